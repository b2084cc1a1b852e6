/*
 * Checks how list keys are split and looked up, and what the two catalogues of descriptors, the
 * lists and the temporary views, contain in each supported language. A full key has a kind and an
 * id around a colon; temporary views are found by the full key, lists by the bare id. Titles are
 * read once and then kept, so a change of language shows only after the catalogues are reset, and
 * the tests depend on that order.
 */
#include "Quillmere.Tasks.App/Lists/ListKey.h"
#include "Quillmere.Tasks.App/Lists/Lists.h"
#include "Quillmere.Tasks.App/Lists/TemporaryViews.h"

#include "tests/Quillmere.Tasks.App/Lists/ListTestSupport.h"
#include "tests/common/TestSupport.h"

using namespace Quillmere::Tasks::App;
using Quillmere::Testing::ArgumentErrorOf;
using Quillmere::Testing::LanguageScope;

// The kind is what stands before the first colon, and everything after it is the id, further
// colons included.
TEST(ListKeys, SplitAtTheFirstColonAndTellTemporaryKeys)
{
    // One key with its expected parts, and whether a list opened under it is temporary.
    struct Case {
        QString key;
        QString kind;
        QString id;
        bool temporary;
    };
    // The edges are the point of the table: "search:a:b" gives kind search and id "a:b";
    // "settings" has no colon and is all kind with an empty id; "view:" is temporary although it
    // names no view, because only the kind counts; "View:deadlines" is not, because case matters.
    const Case cases[] = {
        {u"list:inbox"_qs, u"list"_qs, u"inbox"_qs, false},
        {u"project:p1"_qs, u"project"_qs, u"p1"_qs, false},
        {u"area:a1"_qs, u"area"_qs, u"a1"_qs, false},
        {u"person:c1"_qs, u"person"_qs, u"c1"_qs, false},
        {u"search:a:b"_qs, u"search"_qs, u"a:b"_qs, true},
        {u"search:"_qs, u"search"_qs, u""_qs, true},
        {u"tag:t1"_qs, u"tag"_qs, u"t1"_qs, true},
        {u"view:deadlines"_qs, u"view"_qs, u"deadlines"_qs, true},
        {u"view:"_qs, u"view"_qs, u""_qs, true},
        {u"View:deadlines"_qs, u"View"_qs, u"deadlines"_qs, false},
        {u"settings"_qs, u"settings"_qs, u""_qs, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.key.toStdString());
        const ListKey key = ListKey::Split(c.key);
        EXPECT_EQ(key.Kind, c.kind);
        EXPECT_EQ(key.Id, c.id);
        EXPECT_EQ(TemporaryViews::IsTemporary(c.key), c.temporary);
    }
    // A null key has no kind at all and must be answered with false, not with an error.
    EXPECT_FALSE(TemporaryViews::IsTemporary(QString()));
}

// An unknown key gives an empty result in both catalogues, never a nearest match, so callers have
// to handle the missing descriptor.
TEST(ListKeys, ViewsAndListsAreFoundOnlyByTheirOwnKeys)
{
    LanguageScope english;
    EXPECT_EQ(TemporaryViews::ByKey(u"view:deadlines"_qs), TemporaryViews::Deadlines());
    EXPECT_EQ(TemporaryViews::ByKey(u"view:logged-projects"_qs), TemporaryViews::LoggedProjects());
    EXPECT_EQ(TemporaryViews::ByKey(u"view:"_qs), std::nullopt);
    EXPECT_EQ(TemporaryViews::ByKey(u"View:deadlines"_qs), std::nullopt);
    // The kind is right but inbox belongs to the other catalogue; the lookup does not cross over
    // to it.
    EXPECT_EQ(TemporaryViews::ByKey(u"view:inbox"_qs), std::nullopt);
    EXPECT_EQ(TemporaryViews::ByKey(u"deadlines"_qs), std::nullopt);
    EXPECT_EQ(TemporaryViews::ByKey(QString()), std::nullopt);

    // Unlike the views, lists are looked up without their kind. A full key such as "list:inbox"
    // has to be split first and only its id passed on.
    EXPECT_EQ(Lists::ByKey(u"inbox"_qs), Lists::Inbox());
    EXPECT_EQ(Lists::ByKey(u"trash"_qs), Lists::Trash());
    EXPECT_EQ(Lists::ByKey(u"list:inbox"_qs), std::nullopt);
    EXPECT_EQ(Lists::ByKey(u"Inbox"_qs), std::nullopt);
    EXPECT_EQ(Lists::ByKey(u"settings"_qs), std::nullopt);
    EXPECT_EQ(Lists::ByKey(QString()), std::nullopt);

    // Key puts the kind back in front of the descriptor's own key, "repeating" becoming
    // "view:repeating", so its result can go straight into ByKey.
    EXPECT_EQ(TemporaryViews::Key(TemporaryViews::Repeating()), u"view:repeating"_qs);
    EXPECT_EQ(TemporaryViews::ByKey(TemporaryViews::Key(TemporaryViews::AllProjects())), TemporaryViews::AllProjects());
    // A null view is a caller's mistake and raises an argument error that names the parameter,
    // where an unknown key merely finds nothing.
    EXPECT_EQ(ArgumentErrorOf([] { TemporaryViews::Key(nullptr); }), u"view"_qs);
}

namespace {

// Packs each descriptor into one text so that a mismatch prints readably: key, title, the glyph's
// first UTF-16 unit in hex, and the glyph's length. The Inbox becomes "inbox|Inbox|E715|1". A
// glyph must not be empty, since its first unit is read.
QStringList Lines(const QList<ListDescriptor>& descriptors)
{
    QStringList lines;
    for (const ListDescriptor& d : descriptors)
        lines.append(d.Key + u'|' + d.Title + u'|' + QString::number(d.Glyph.at(0).unicode(), 16).toUpper() + u'|' +
                     QString::number(d.Glyph.size()));
    return lines;
}

} // namespace

TEST(ListCatalogues, GlyphsAndTitlesInEveryLanguage)
{
    // The expected lines for one language, in catalogue order, because whole lists are compared.
    struct Case {
        QString language;
        QStringList lists;
        QStringList views;
    };
    // Keys and glyphs are the same in every language; only the titles differ. A new list or view
    // therefore needs its line in each of the five blocks, at the same position.
    const Case cases[] = {
        {u"en-US"_qs,
         {u"inbox|Inbox|E715|1"_qs, u"today|Today|E734|1"_qs, u"upcoming|Upcoming|E787|1"_qs,
          u"anytime|Anytime|E81E|1"_qs, u"someday|Someday|E7B8|1"_qs, u"logbook|Logbook|E73A|1"_qs,
          u"trash|Trash|E74D|1"_qs},
         {u"all-projects|All Projects|E71D|1"_qs, u"deadlines|Deadlines|E7C1|1"_qs, u"repeating|Repeating|E8EE|1"_qs,
          u"logged-projects|Logged Projects|E930|1"_qs}},
        {u"ru-RU"_qs,
         {u"inbox|Входящие|E715|1"_qs, u"today|Сегодня|E734|1"_qs, u"upcoming|Предстоящие|E787|1"_qs,
          u"anytime|В любое время|E81E|1"_qs, u"someday|Когда-нибудь|E7B8|1"_qs, u"logbook|Журнал|E73A|1"_qs,
          u"trash|Корзина|E74D|1"_qs},
         {u"all-projects|Все проекты|E71D|1"_qs, u"deadlines|Сроки|E7C1|1"_qs, u"repeating|Повторяющиеся|E8EE|1"_qs,
          u"logged-projects|Завершённые проекты|E930|1"_qs}},
        {u"de-DE"_qs,
         {u"inbox|Eingang|E715|1"_qs, u"today|Heute|E734|1"_qs, u"upcoming|Demnächst|E787|1"_qs,
          u"anytime|Jederzeit|E81E|1"_qs, u"someday|Irgendwann|E7B8|1"_qs, u"logbook|Logbuch|E73A|1"_qs,
          u"trash|Papierkorb|E74D|1"_qs},
         {u"all-projects|Alle Projekte|E71D|1"_qs, u"deadlines|Fristen|E7C1|1"_qs, u"repeating|Wiederkehrend|E8EE|1"_qs,
          u"logged-projects|Erledigte Projekte|E930|1"_qs}},
        {u"es-ES"_qs,
         {u"inbox|Entrada|E715|1"_qs, u"today|Hoy|E734|1"_qs, u"upcoming|Próximas|E787|1"_qs,
          u"anytime|En cualquier momento|E81E|1"_qs, u"someday|Algún día|E7B8|1"_qs, u"logbook|Registro|E73A|1"_qs,
          u"trash|Papelera|E74D|1"_qs},
         {u"all-projects|Todos los proyectos|E71D|1"_qs, u"deadlines|Fechas límite|E7C1|1"_qs,
          u"repeating|Repetitivas|E8EE|1"_qs, u"logged-projects|Proyectos registrados|E930|1"_qs}},
        {u"fr-FR"_qs,
         {u"inbox|Boîte de réception|E715|1"_qs, u"today|Aujourd’hui|E734|1"_qs, u"upcoming|À venir|E787|1"_qs,
          u"anytime|À tout moment|E81E|1"_qs, u"someday|Un jour|E7B8|1"_qs, u"logbook|Journal|E73A|1"_qs,
          u"trash|Corbeille|E74D|1"_qs},
         {u"all-projects|Tous les projets|E71D|1"_qs, u"deadlines|Échéances|E7C1|1"_qs,
          u"repeating|Récurrentes|E8EE|1"_qs, u"logged-projects|Projets archivés|E930|1"_qs}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.language.toStdString());
        // A new scope for each round, so that the titles are read again in that language instead
        // of being kept from the round before.
        LanguageScope language(c.language);
        EXPECT_EQ(Lines(Lists::All()), c.lists);
        EXPECT_EQ(Lines(TemporaryViews::All()), c.views);
        // The named accessors must agree with the positions in the catalogue: Someday is fifth, at
        // index 4, and Deadlines second, at index 1. Reordering a catalogue breaks this even if
        // every title is right.
        EXPECT_EQ(Lists::Someday(), Lists::All().at(4));
        EXPECT_EQ(TemporaryViews::Deadlines(), TemporaryViews::All().at(1));
    }
}

TEST(ListCatalogues, TitlesStayInTheLanguageOfTheirFirstUse)
{
    LanguageScope english;
    // These reads are part of the setup: they make both catalogues take their titles in English
    // before the language changes.
    ASSERT_EQ(Lists::Today().Title, u"Today"_qs);
    ASSERT_EQ(TemporaryViews::Deadlines().Title, u"Deadlines"_qs);
    // Kept to show later that a reset refreshes the descriptor in place.
    const ListDescriptor* today = &Lists::Today();
    // The locale and the string table are switched directly, without a new LanguageScope, because
    // the catalogues must not be reset along with them.
    QLocale::setDefault(QLocale(u"de-DE"_qs));
    Strings::Use(Strings::EmbeddedLookup(u"de-DE"_qs));
    EXPECT_EQ(Lists::Today().Title, u"Today"_qs);
    EXPECT_EQ(TemporaryViews::Deadlines().Title, u"Deadlines"_qs);
    // The reset hook reads them again, and the descriptors keep their addresses.
    Lists::ResetForTesting();
    TemporaryViews::ResetForTesting();
    EXPECT_EQ(Lists::Today().Title, u"Heute"_qs);
    EXPECT_EQ(TemporaryViews::Deadlines().Title, u"Fristen"_qs);
    // Code that holds a pointer to a descriptor may keep it across a reset and will find the new
    // title behind it.
    EXPECT_EQ(&Lists::Today(), today);
}

TEST(ListCatalogues, DescriptorsHaveTheRecordTextForm)
{
    // Three distinct values, so that swapped fields would show in the text; they are written
    // without quotes, in the order key, title, glyph.
    const ListDescriptor d{u"inbox"_qs, u"Inbox"_qs, u"x"_qs};
    EXPECT_EQ(d.ToString(), u"ListDescriptor { Key = inbox, Title = Inbox, Glyph = x }"_qs);
}
