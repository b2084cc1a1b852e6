/*
 * Checks how one interface language is chosen from three inputs: the stored setting, a command
 * option and the user's own language list. Two tables compare what AppLanguage returns, while the
 * last test runs LanguageStartup::Apply and reads the outcome back from Preference, Language and
 * the default QLocale. That default belongs to the whole process, so the last test saves it before
 * the first Apply and puts it back at the end.
 */
#include "Quillmere.Tasks.App/Host/AppLanguage.h"
#include "Quillmere.Tasks.App/Host/LanguageStartup.h"

#include "tests/common/TestSupport.h"

#include <QLocale>

#include <gtest/gtest.h>

#include <optional>
#include <vector>

using namespace Quillmere::Tasks::App;

// Letter case is the one difference forgiven: "DE-de" gives "de-DE", while a bare language,
// another region, an underscore or a leading space gives no preference.
TEST(AppLanguage, PreferenceTable)
{
    const std::vector<std::pair<std::optional<QString>, QString>> cases = {
        {QStringLiteral("en-us"), QStringLiteral("en-US")},
        {QStringLiteral("EN-US"), QStringLiteral("en-US")},
        {QStringLiteral("eN-Us"), QStringLiteral("en-US")},
        {QStringLiteral("ru-ru"), QStringLiteral("ru-RU")},
        {QStringLiteral("DE-de"), QStringLiteral("de-DE")},
        {QStringLiteral("es-ES"), QStringLiteral("es-ES")},
        {QStringLiteral("fr-fr"), QStringLiteral("fr-FR")},
        {QStringLiteral("en"), QString()},
        {QStringLiteral("en-GB"), QString()},
        {QStringLiteral("de_DE"), QString()},
        {QStringLiteral(" de-DE"), QString()},
        {QStringLiteral(""), QString()},
        {std::nullopt, QString()},
    };
    for (const auto& [text, expected] : cases) {
        SCOPED_TRACE(text.value_or(QStringLiteral("(none)")).toStdString());
        const QString preference = AppLanguage::Preference(text);
        EXPECT_EQ(preference, expected);
        // QString compares null and empty as equal, so the check above can't tell them apart. This
        // one holds the answer to empty rather than null.
        EXPECT_FALSE(preference.isNull());
    }
}

// A known preferred tag wins; otherwise the user's list is walked in order, matching by language
// and ignoring the region. With "zh-Hans-CN" and "fr-CA" the first has no match and the second
// gives "fr-FR"; en-US is left when nothing matches.
TEST(AppLanguage, ResolveTable)
{
    struct Case {
        std::optional<QString> preferred;
        QStringList user;
        QString expected;
    };
    const std::vector<Case> cases = {
        {std::nullopt, {QStringLiteral("pt-BR"), QStringLiteral("de-AT")}, QStringLiteral("de-DE")},
        {std::nullopt, {QStringLiteral("pt-BR"), QStringLiteral("ja-JP")}, QStringLiteral("en-US")},
        {std::nullopt, {}, QStringLiteral("en-US")},
        {QStringLiteral("FR-fr"), {QStringLiteral("de-DE")}, QStringLiteral("fr-FR")},
        {QStringLiteral("klingon"), {QStringLiteral("es-MX"), QStringLiteral("ru-RU")}, QStringLiteral("es-ES")},
        {QStringLiteral(""), {QStringLiteral("RU")}, QStringLiteral("ru-RU")},
        {std::nullopt, {QStringLiteral("en-GB"), QStringLiteral("fr-FR")}, QStringLiteral("en-US")},
        {std::nullopt, {QStringLiteral("zh-Hans-CN"), QStringLiteral("fr-CA")}, QStringLiteral("fr-FR")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.preferred.value_or(QStringLiteral("(none)")).toStdString() + " / " +
                     c.user.join(u',').toStdString());
        EXPECT_EQ(AppLanguage::Resolve(c.preferred, c.user), c.expected);
    }
}

TEST(LanguageStartup, OptionWinsAndThePreferenceComesFromTheSetting)
{
    // A default-constructed QLocale copies the current default, so this must come before the first
    // Apply.
    const QLocale previous;
    struct Case {
        std::optional<QString> setting;
        std::optional<QString> option;
        QStringList user;
        QString preference;
        QString language;
    };
    const std::vector<Case> cases = {
        {QStringLiteral("ru-ru"),
         std::nullopt,
         {QStringLiteral("de-DE")},
         QStringLiteral("ru-RU"),
         QStringLiteral("ru-RU")},
        {QStringLiteral("ru-RU"),
         QStringLiteral("es-es"),
         {QStringLiteral("de-DE")},
         QStringLiteral("ru-RU"),
         QStringLiteral("es-ES")},
        // An unknown option falls back to the user's languages, not to the setting.
        {QStringLiteral("ru-RU"),
         QStringLiteral("xx"),
         {QStringLiteral("de-CH")},
         QStringLiteral("ru-RU"),
         QStringLiteral("de-DE")},
        {QStringLiteral(""), std::nullopt, {QStringLiteral("fr-BE")}, QString(), QStringLiteral("fr-FR")},
        {std::nullopt, std::nullopt, {QStringLiteral("pt-PT")}, QString(), QStringLiteral("en-US")},
        {QStringLiteral("en"), std::nullopt, {QStringLiteral("es-AR")}, QString(), QStringLiteral("es-ES")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.language.toStdString());
        LanguageStartup::Apply(c.setting, c.option, c.user);
        EXPECT_EQ(LanguageStartup::Preference(), c.preference);
        EXPECT_EQ(LanguageStartup::Language(), c.language);
        // QLocale names use an underscore, so "de-DE" is expected as "de_DE".
        EXPECT_EQ(QLocale().name(), QString(c.language).replace(u'-', u'_'));
    }
    // The German decimal comma shows that number formatting follows the chosen language, not just
    // the locale's name.
    LanguageStartup::Apply(std::nullopt, QStringLiteral("de-DE"), {});
    EXPECT_EQ(QLocale().toString(1.5, 'f', 1), QStringLiteral("1,5"));
    QLocale::setDefault(previous);
}
