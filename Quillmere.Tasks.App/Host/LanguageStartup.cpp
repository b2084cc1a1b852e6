/*
 * Settles the UI language from the setting, the command-line option and the user's languages,
 * keeps it beside the normalised setting in one locked state, and makes it Qt's default locale.
 * The getters copy from that state, so until Apply has run they return its initial values.
 */
#include "Quillmere.Tasks.App/Host/LanguageStartup.h"

#include "Quillmere.Tasks.App/Controls/AppLanguage.h"
#include "Quillmere.Tasks.App/Lists/AppSettings.h"
#include "Quillmere.Tasks.App/Host/Launch.h"

#include <QLocale>

#include <mutex>

namespace Quillmere::Tasks::App {

namespace {

struct Chosen {
    std::mutex Lock;
    QString Preference = QStringLiteral("");
    QString Language = QStringLiteral("en-US");
};

Chosen& State()
{
    static Chosen state;
    return state;
}

} // namespace

void LanguageStartup::Apply()
{
    Apply(AppSettings::Current().Language, Launch::Option(Launch::Language), QLocale::system().uiLanguages());
}

void LanguageStartup::Apply(const std::optional<QString>& setting, const std::optional<QString>& option,
                            const QStringList& userLanguages)
{
    const QString preference = AppLanguage::Preference(setting);
    // The option outranks the setting for this run only. The state still gets the setting's own
    // preference, so starting with "--language" does not alter what Preference reports.
    const std::optional<QString> wanted = option ? option : std::optional<QString>(preference);
    const QString language = AppLanguage::Resolve(wanted, userLanguages);
    {
        std::lock_guard guard(State().Lock);
        State().Preference = preference;
        State().Language = language;
    }
    QLocale::setDefault(QLocale(language));
}

QString LanguageStartup::Preference()
{
    std::lock_guard guard(State().Lock);
    return State().Preference;
}

QString LanguageStartup::Language()
{
    std::lock_guard guard(State().Lock);
    return State().Language;
}

} // namespace Quillmere::Tasks::App
