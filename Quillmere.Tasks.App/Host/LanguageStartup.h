#pragma once

#include <QString>
#include <QStringList>

#include <optional>

namespace Quillmere::Tasks::App {

// Chooses the UI language once, at the very start of the program, before any text is looked up. A
// language chosen later in the settings takes effect at the next start.
class LanguageStartup {
public:
    // Resolves the language from the option "--language", else the "language" setting, else the
    // user's languages (QLocale::system().uiLanguages()), and makes its culture the default of the
    // process (QLocale::setDefault), which every thread follows.
    static void Apply();
    // The same with the inputs given: the setting's value, the option's value and the user's languages.
    static void Apply(const std::optional<QString>& setting, const std::optional<QString>& option,
                      const QStringList& userLanguages);

    // The "language" setting as read at start, normalised (one of the five, or the empty text). The
    // general settings page compares a new choice with it to tell whether a restart is needed.
    static QString Preference();
    // The resolved UI language ("de-DE"); "en-US" before Apply. The start line of the log names it, and
    // the text lookup is made for it.
    static QString Language();
};

} // namespace Quillmere::Tasks::App
