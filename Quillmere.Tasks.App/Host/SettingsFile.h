#pragma once

#include "Quillmere.Foundation/Logging.h"
#include "Quillmere.Tasks.App/Lists/AppSettings.h"

#include <QByteArray>
#include <QString>
#include <QStringView>

#include <memory>

namespace Quillmere::Tasks::App {

// The settings file, "settings.json": where it is, its text, reading and writing it, and the keeper
// that makes AppSettings::Current the file's and AppSettings::Save write there.
class SettingsFile {
public:
    // "--settings-path", else QUILLMERE_SETTINGS_PATH when set and not blank, else
    // "<XDG data home>/Quillmere/Tasks/settings.json"; a relative path is relative to the current folder.
    static QString ResolvePath();

    // Reads the file. No file gives the defaults silently. An unreadable or malformed file gives the
    // defaults and event 120: the file is first copied beside itself as "<name>.unreadable" (replacing an
    // older copy), so the next save does not destroy what the user had. Without a logger the event goes
    // to the "Settings" logger; before the application log has started it is kept and written once
    // when the log is up (ReportPending). Other failures propagate.
    static AppSettings Load(const QString& path, const std::shared_ptr<Foundation::ILogger>& logger = {});

    // Writes the whole object to ResolvePath atomically. Input/output failures and access denials are
    // swallowed (the object keeps its values and the next save tries again); others propagate.
    static void Save(const AppSettings& settings);

    // The file's text: UTF-8 without byte-order mark, two-space indent, "\r\n" line ends.
    static QByteArray ToJson(const AppSettings& settings);
    // Parses the file's text into a new object that starts from the defaults; the JSON literal null
    // gives the defaults. Malformed text or a member of the wrong type throws FormatException.
    static AppSettings FromJson(QStringView text);

    // Writes the event of an unreadable file that was loaded before the application log started, once,
    // as soon as the log is running. Called by the start-up after the log starts, and by Current.
    static void ReportPending();

    // Makes the file the keeper of the settings: AppSettings::Current is loaded from ResolvePath on its
    // first access (from the UI thread during start-up) and never reloaded, and AppSettings::Save is
    // Save. Called once at start, before any part reads the settings.
    static void Install();
};

} // namespace Quillmere::Tasks::App
