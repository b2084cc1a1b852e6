#pragma once

#include <QString>
#include <QStringList>

#include <chrono>
#include <optional>

namespace Quillmere::Tasks::App {

// Command-line options and environment variables. A value is looked up in this order: the option,
// then the environment variable (only when set and not blank; its text is used untrimmed), then the
// settings file, then a built-in default. A value found higher up is used even when it proves
// invalid; each reader decides what an invalid value does.
//
// Options and variables of the program:
//   "--data-path" <path>            "QUILLMERE_DATA_PATH"            the data file
//   "--settings-path" <path>        "QUILLMERE_SETTINGS_PATH"        the settings file
//   "--language" <name>             (settings "language")            the UI language
//   "--sync-server" <address>       "QUILLMERE_SYNC_SERVER"          (settings "sync_server")
//   "--completion-pause-ms" <ms>    "QUILLMERE_COMPLETION_PAUSE_MS"  the lists' completion pause
//   "--source-stub" <path>                                           the stub source file
//   "--trace-list-arrows"                                            switch: list-arrow trace
//                                   "QUILLMERE_UPDATE_URL"           the update feed address
class Launch {
public:
    static const QString DataPath;
    static const QString SettingsPath;
    static const QString Language;
    static const QString SyncServer;
    static const QString CompletionPauseMs;
    static const QString SourceStub;
    static const QString TraceListArrows;
    static const QString DataPathVariable;
    static const QString SettingsPathVariable;
    static const QString SyncServerVariable;
    static const QString CompletionPauseVariable;
    static const QString UpdateUrlVariable;

    // The process's arguments as captured from argv before Qt takes its own out (element 0 is the
    // program's path). Set once at the start of main; a restart passes them again.
    static void SetArguments(QStringList arguments);
    static QStringList Arguments();

    // The element after the first one that equals the name exactly; none when no element equals it or
    // it is the last. The value is taken as it is, even when it begins with "--".
    static std::optional<QString> Option(const QString& name);
    static std::optional<QString> Option(const QStringList& arguments, const QString& name);
    // Whether any element equals the switch exactly.
    static bool Switch(const QString& name);
    static bool Switch(const QStringList& arguments, const QString& name);

    // The environment variable's text when it is set and not empty or white space; untrimmed.
    static std::optional<QString> Environment(const QString& name);

    // A whole number of milliseconds greater than 0 (32-bit, invariant, white space around it and a
    // leading sign allowed); none for anything else.
    static std::optional<std::chrono::milliseconds> Milliseconds(const std::optional<QString>& text);

    // The option "--completion-pause-ms", or only when it is absent the variable
    // "QUILLMERE_COMPLETION_PAUSE_MS"; 1 second when that gives no duration.
    static std::chrono::milliseconds CompletionPause();
    static std::chrono::milliseconds CompletionPause(const QStringList& arguments,
                                                     const std::optional<QString>& variable);
};

} // namespace Quillmere::Tasks::App
