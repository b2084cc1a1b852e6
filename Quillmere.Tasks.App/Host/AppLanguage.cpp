/*
 * Maps language tags onto a fixed list whose order matters, since Resolve takes the first entry
 * that shares a base language.
 */
#include "Quillmere.Tasks.App/Host/AppLanguage.h"

namespace Quillmere::Tasks::App {

const QStringList& AppLanguage::Supported()
{
    // Built once on the first call, so the returned reference stays valid afterwards.
    static const QStringList languages{QStringLiteral("en-US"), QStringLiteral("ru-RU"), QStringLiteral("de-DE"),
                                       QStringLiteral("es-ES"), QStringLiteral("fr-FR")};
    return languages;
}

QString AppLanguage::Preference(const std::optional<QString>& text)
{
    if (!text)
        return QStringLiteral("");
    const QString lower = text->toLower();
    for (const QString& language : Supported()) {
        // Returns the listed spelling, so "DE-de" becomes "de-DE".
        if (lower == language.toLower())
            return language;
    }
    return QStringLiteral("");
}

QString AppLanguage::Resolve(const std::optional<QString>& preferred, const QStringList& userLanguages)
{
    const QString preference = Preference(preferred);
    if (!preference.isEmpty())
        return preference;
    for (const QString& user : userLanguages) {
        // With "pt-BR" then "fr-CA", "pt" matches nothing and "fr" gives "fr-FR".
        const QString base = user.section(u'-', 0, 0).toLower();
        for (const QString& language : Supported()) {
            if (base == language.left(2).toLower())
                return language;
        }
    }
    return QStringLiteral("en-US");
}

} // namespace Quillmere::Tasks::App
