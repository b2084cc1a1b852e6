/*
 * Checks search text matching, the search, tag and project lists, and the factory that picks a
 * list from a kind and an id. The list tests write rows into a QueryStore, hand its store to a
 * list and call Build with a fixed day and the culture of a LanguageScope. Where content and order
 * matter, Lines flattens the entries to strings, so headers, rows, subtitles and counts are
 * compared in a single assertion.
 */
#include "Quillmere.Tasks.App/Controls/SearchText.h"
#include "Quillmere.Tasks.App/Lists/TemporaryViews.h"
#include "Quillmere.Tasks.App/Lists/DeadlinesList.h"
#include "Quillmere.Tasks.App/Lists/TemporaryLists.h"

#include "tests/Quillmere.Tasks.App/Lists/ListTestSupport.h"
#include "tests/Quillmere.Tasks.Sync.Client/WorkingListTestSupport.h"

#include <QSignalSpy>

#include <gtest/gtest.h>

using namespace Quillmere::Tasks::App;
using namespace Quillmere::Tasks::App::Views;
using Quillmere::Foundation::Date;
using Quillmere::Tasks::Sync::Core::Operation;
using Quillmere::Testing::ArgumentErrorOf;
using Quillmere::Testing::LanguageScope;
using Quillmere::Testing::QueryStore;

namespace {

// Fixed so that no expected list depends on the day the tests run.
const Date Today = Date::FromYmd(2024, 5, 1);

// "# key|title" for a header, "= id|count" for a project, "id" or "id/subtitle" for a to-do.
QStringList Lines(const ListEntries& entries)
{
    QStringList lines;
    for (const ListEntry& entry : entries) {
        // An entry that matches none of the three branches adds no line, so comparing Lines alone
        // would not reveal it.
        if (const auto* h = std::get_if<HeaderEntry>(&entry))
            lines.append(u"# "_qs + h->HeaderKey + u'|' + h->Title);
        else if (const auto* p = std::get_if<ProjectEntry>(&entry))
            lines.append(u"= "_qs + p->Row.Id + u'|' + (p->Count ? QString::number(*p->Count) : u"-"_qs));
        else if (const auto* t = std::get_if<TodoEntry>(&entry))
            lines.append(t->Subtitle ? t->Row.Id + u'/' + *t->Subtitle : t->Row.Id);
    }
    return lines;
}

// A store with an area, a project in it, a project without area and a few to-dos.
class TemporaryListTest : public ::testing::Test {
protected:
    // Tests rely on these ids and titles in their expected lines: a to-do placed in P appears
    // under "# project:P|Paint", one placed in A under "# area:A|Home".
    TemporaryListTest()
    {
        q.Area(u"A"_qs, u"Home"_qs, u"a1"_qs);
        q.Area(u"B"_qs, u"Work"_qs, u"a2"_qs);
        q.Project(u"P"_qs, u"Paint"_qs, u"A"_qs, u"a1"_qs);
        q.Project(u"Q"_qs, u"Quilt"_qs, std::nullopt, u"a2"_qs);
    }
    // Writes the title first and the placement second; passing nullopt for both project and area
    // leaves the to-do loose, which puts it ahead of the headed groups in search results.
    void Todo(const QString& id, const QString& title, const std::optional<QString>& project,
              const std::optional<QString>& area, const QString& rank)
    {
        q.Todo(id, title);
        q.Place(id, project, std::nullopt, area, rank);
    }

    // Members are destroyed in reverse order, so the language scope outlives the store.
    LanguageScope language;
    QueryStore q;
};

} // namespace

TEST(SearchText, NotesFragments)
{
    const QString ten = u"0123456789milk and more"_qs;
    // The match starts at index 10, too near the start for anything to be cut, and the text keeps
    // its own case although the query is upper case.
    EXPECT_EQ(SearchText::NotesFragment(ten, u"MILK"_qs), ten);
    const QString hundred = QString(100, u'x') + u"milk"_qs;
    // The match starts at index 100 and the fragment at 76, so 24 characters of lead-in are kept.
    EXPECT_EQ(SearchText::NotesFragment(hundred, u"milk"_qs), hundred.mid(76));
    // CRLF and a lone LF each become one " ¶ ", and the blanks around the query are ignored.
    EXPECT_EQ(SearchText::NotesFragment(u"first\r\nsecond\nmilk"_qs, u" milk "_qs), u"first ¶ second ¶ milk"_qs);
    EXPECT_EQ(SearchText::NotesFragment(u"bread"_qs, u"milk"_qs), std::nullopt);
    EXPECT_EQ(SearchText::NotesFragment(std::nullopt, u"milk"_qs), std::nullopt);
    // Pairs are start and length. Matches do not overlap: after the hit at 0 the scan resumes at
    // 2, so the possible hit at 1 is not reported.
    EXPECT_EQ(SearchText::Matches(u"aaaa"_qs, u"aa"_qs), (QList<std::pair<int, int>>{{0, 2}, {2, 2}}));
}

TEST_F(TemporaryListTest, SearchGroupsOpenMatchesFirstAndShowsNotesOnlyWhenTheTitleMisses)
{
    Todo(u"loose"_qs, u"Buy milk"_qs, std::nullopt, std::nullopt, u"a1"_qs);
    Todo(u"inArea"_qs, u"Errand"_qs, std::nullopt, u"A"_qs, u"a2"_qs);
    // The title "Errand" does not match, so this row is found through its notes and carries them
    // as its subtitle.
    q.Field(u"inArea"_qs, u"notes"_qs, QueryStore::Text(u"oat MILK too"_qs));
    Todo(u"done"_qs, u"Milk the cow"_qs, u"P"_qs, std::nullopt, u"a3"_qs);
    // Ranked a3, before "open" at a4, yet expected after it: within a project, finished matches
    // follow open ones whatever their rank.
    q.Finish(u"done"_qs, q.time->UtcNow());
    Todo(u"open"_qs, u"milk paint"_qs, u"P"_qs, std::nullopt, u"a4"_qs);
    Todo(u"quilt"_qs, u"Milk crate"_qs, u"Q"_qs, std::nullopt, u"a5"_qs);
    Todo(u"other"_qs, u"Bread"_qs, std::nullopt, std::nullopt, u"a6"_qs);

    SearchList search(q.store, u"  milk "_qs);
    EXPECT_EQ(search.Highlight(), u"milk"_qs);
    const QStringList lines = Lines(search.Build(Today, language.Culture()));
    EXPECT_EQ(lines, (QStringList{u"loose"_qs, u"# area:A|Home"_qs, u"inArea/oat MILK too"_qs, u"# project:P|Paint"_qs,
                                  u"open"_qs, u"done"_qs, u"# project:Q|Quilt"_qs, u"quilt"_qs}))
        << lines.join(u", "_qs).toStdString();

    QSignalSpy changed(&search, &ListDefinition::Changed);
    // The same text again must not raise Changed, so views are not rebuilt for nothing.
    search.SetQuery(u"  milk "_qs);
    EXPECT_EQ(changed.count(), 0);
    search.SetQuery(u""_qs);
    EXPECT_EQ(changed.count(), 1);
    EXPECT_EQ(search.Highlight(), std::nullopt);
    EXPECT_TRUE(search.Build(Today, language.Culture()).isEmpty());
    // nullptr becomes a null QString, which is rejected with an error naming the "text" argument.
    EXPECT_EQ(ArgumentErrorOf([&] { search.SetQuery(nullptr); }), u"text"_qs);
}

TEST(SearchList, ShowsAtMostAThousandMatches)
{
    LanguageScope language;
    QueryStore q;
    QList<Operation> batch;
    for (int i = 0; i < 1500; ++i)
        batch.append(Quillmere::Testing::MakeOp(u"todo"_qs, u"t%1"_qs.arg(i), u"title"_qs,
                                                QueryStore::Text(u"milk %1"_qs.arg(i)), Quillmere::Testing::Stamp(1'700'000'000'000 + i)));
    // All 1500 to-dos match "milk" and go in as one batch. They have no project or area, so no
    // header is added and the entry count equals the row count, which must stop at MaxRows.
    q.store->AppendLocalBatch(batch);
    SearchList search(q.store, u"milk"_qs);
    EXPECT_EQ(search.Build(Today, language.Culture()).size(), SearchList::MaxRows);
}

TEST_F(TemporaryListTest, ATagListShowsOnlyGroupsWithTaggedRows)
{
    Todo(u"tagged"_qs, u"Tagged"_qs, u"P"_qs, std::nullopt, u"a1"_qs);
    // Tags are stored as the text of a JSON array of tag ids, here holding just T.
    q.Field(u"tagged"_qs, u"tags"_qs, u"[\"T\"]"_qs);
    Todo(u"plain"_qs, u"Plain"_qs, std::nullopt, u"B"_qs, u"a2"_qs);
    TagList list(q.store, u"T"_qs);
    // "plain" has no tag, so both its row and the header of its area B are left out.
    EXPECT_EQ(Lines(list.Build(Today, language.Culture())), (QStringList{u"# project:P|Paint"_qs, u"tagged"_qs}));
    EXPECT_EQ(ArgumentErrorOf([&] { TagList(q.store, QString()); }), u"tagId"_qs);
}

TEST_F(TemporaryListTest, TheViewsAndTheirFactory)
{
    Todo(u"p1"_qs, u"p1"_qs, u"P"_qs, std::nullopt, u"a1"_qs);
    Todo(u"p2"_qs, u"p2"_qs, u"P"_qs, std::nullopt, u"a2"_qs);
    q.Finish(u"p2"_qs, q.time->UtcNow());
    q.Project(u"D"_qs, u"Done"_qs, u"B"_qs, u"a3"_qs);
    // Completion takes two fields, the status and the time. D is the only project in area B, so
    // once it is completed the Work header vanishes from the all-projects list too.
    q.Put(u"project"_qs, u"D"_qs, u"status"_qs, QueryStore::Text(u"completed"_qs));
    q.Put(u"project"_qs, u"D"_qs, u"completed_at"_qs, QueryStore::Text(q.time->UtcNow().ToUtcText()));

    QStringList opened;
    // Records the key of each view a list asks to open, in place of real navigation.
    const auto open = [&](const ListDescriptor& view) { opened.append(TemporaryViews::Key(view)); };
    auto all = TemporaryViewLists::For(u"view"_qs, u"all-projects"_qs, q.store, open);
    ASSERT_NE(all, nullptr);
    // Q has no area and comes first without a header, with a count of 0. P holds two to-dos but
    // counts 1, because p2 is finished.
    EXPECT_EQ(Lines(all->Build(Today, language.Culture())), (QStringList{u"= Q|0"_qs, u"# area:A|Home"_qs, u"= P|1"_qs}));
    EXPECT_EQ(all->FooterLinkText(), u"Show completed projects"_qs);
    all->FooterLinkInvoked();
    EXPECT_EQ(opened, QStringList{u"view:logged-projects"_qs});

    auto logged = TemporaryViewLists::For(u"view"_qs, u"logged-projects"_qs, q.store, open);
    ASSERT_NE(logged, nullptr);
    // The dash means the row has no count at all, unlike the 0 shown for Q above.
    EXPECT_EQ(Lines(logged->Build(Today, language.Culture())), QStringList{u"= D|-"_qs});

    // The temporary list lives until the end of the statement, long enough for the cast result to
    // be compared with null.
    EXPECT_NE(dynamic_cast<DeadlinesList*>(TemporaryViewLists::For(u"view"_qs, u"deadlines"_qs, q.store, open).get()),
              nullptr);
    EXPECT_NE(dynamic_cast<RepeatingList*>(TemporaryViewLists::For(u"view"_qs, u"repeating"_qs, q.store, open).get()),
              nullptr);
    EXPECT_NE(dynamic_cast<TagList*>(TemporaryViewLists::For(u"tag"_qs, u"T"_qs, q.store, open).get()), nullptr);
    // An unknown view id and an unsupported kind both give a null list instead of an error, so
    // callers have to check the result before using it.
    EXPECT_EQ(TemporaryViewLists::For(u"view"_qs, u"nope"_qs, q.store, open), nullptr);
    EXPECT_EQ(TemporaryViewLists::For(u"list"_qs, u"inbox"_qs, q.store, open), nullptr);
}
