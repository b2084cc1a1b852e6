/*
 * Exercises quick find at three levels: the QuickFindResults functions that build rows from plain
 * data, the QuickFind popup driven by key presses over a made-up result function, and
 * QuickFindHost over a real store and a fake clock. Targets lists the places one can go; Recent
 * picks from them for an empty query and For ranks them against typed text and adds to-dos. The
 * popup shows such rows and signals a choice, and the host turns the chosen row into a Navigation
 * after closing. Most row lists are compared as strings made by Picture, so a change in kind, key
 * or order shows up at once.
 */
#include "Quillmere.Tasks.App/Controls/PopupHost.h"
#include "Quillmere.Tasks.App/Shell/QuickFind.h"
#include "Quillmere.Tasks.App/Lists/TodoRow.h"
#include "Quillmere.Tasks.App/Keyboard/KeyDispatcher.h"
#include "Quillmere.Tasks.App/Shell/QuickFindHost.h"
#include "Quillmere.Tasks.App/Shell/QuickFindResults.h"
#include "Quillmere.Tasks.App/Controls/ThemeService.h"
#include "Quillmere.Tasks.Sync.Client/FieldJson.h"

#include "tests/Quillmere.Tasks.App/EventLoopWait.h"
#include "tests/Quillmere.Tasks.App/Lists/ListTestSupport.h"
#include "tests/Quillmere.Tasks.Sync.Client/StoreTestSupport.h"
#include "tests/Quillmere.Tasks.Sync.Client/WorkingListTestSupport.h"

#include <QLineEdit>
#include <QListWidget>
#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

using namespace Quillmere::Tasks::App;
using Quillmere::Tasks::Sync::Client::AreaRow;
using Quillmere::Tasks::Sync::Client::ContactRow;
using Quillmere::Tasks::Sync::Client::HeadingRow;
using Quillmere::Tasks::Sync::Client::ProjectRow;
using Quillmere::Tasks::Sync::Client::TagRow;
using Quillmere::Tasks::Sync::Client::TodoRow;
using Quillmere::Testing::ArgumentErrorOf;
using Quillmere::Testing::CapturingLogger;
using Quillmere::Testing::LanguageScope;
using Quillmere::Testing::QueryStore;
using Quillmere::Testing::WaitUntil;

namespace {

// "Kind:Key:Title" per row, the compact picture of a row list the tables compare.
QStringList Picture(const QList<QuickFindEntry>& rows)
{
    QStringList lines;
    for (const QuickFindEntry& row : rows) {
        QString line = ToString(row.Kind);
        // Captions, hints and separators have no key and show their kind alone, as in "Caption".
        if (!row.Key.isEmpty())
            line += u':' + row.Key;
        if (row.Kind == QuickFindKind::Todo)
            line += u':' + row.TodoId.value_or(QString());
        // The current list is marked with a star, as in "List:list:today*".
        if (row.IsCurrent)
            line += u"*"_qs;
        lines.append(line);
    }
    return lines;
}

// Flattens targets to "Kind:Key:Title". The title is needed because a heading carries the key of
// its project, so two headings of one project would otherwise look the same.
QStringList Keys(const QList<QuickFindTarget>& targets)
{
    QStringList keys;
    for (const QuickFindTarget& target : targets)
        keys.append(ToString(target.Kind) + u':' + target.Key + u':' + target.Title);
    return keys;
}

// Builds a project row with just the fields these tests look at. Without further arguments it is
// open and in no area.
ProjectRow Project(const QString& id, const QString& title, std::optional<QString> area = std::nullopt,
                   const QString& status = u"open"_qs)
{
    ProjectRow row;
    row.Id = id;
    row.Title = title;
    row.AreaId = std::move(area);
    row.Status = status;
    return row;
}

// Builds a to-do row in memory, without a store. By default it is open and belongs to no project
// or area.
TodoRow Todo(const QString& id, const QString& title, std::optional<QString> project = std::nullopt,
             std::optional<QString> area = std::nullopt, const QString& status = u"open"_qs)
{
    TodoRow row;
    row.Id = id;
    row.Title = title;
    row.ProjectId = std::move(project);
    row.AreaId = std::move(area);
    row.Status = status;
    return row;
}

// The built-in places in the order Targets has to give them, views before lists. Titles are left
// out here, so the comparison cuts them off as well.
const QStringList BuiltIns{u"View:view:all-projects"_qs,    u"View:view:deadlines"_qs, u"View:view:repeating"_qs,
                           u"View:view:logged-projects"_qs, u"List:list:inbox"_qs,     u"List:list:today"_qs,
                           u"List:list:upcoming"_qs,        u"List:list:anytime"_qs,   u"List:list:someday"_qs,
                           u"List:list:logbook"_qs,         u"List:list:trash"_qs};

class QuickFindResultsTest : public ::testing::Test {
protected:
    // Sets the UI language for the life of each test, since rows such as "Recent" are compared by
    // their text.
    LanguageScope language;
    // Plain targets with titles a query can tell apart.
    QList<QuickFindTarget> targets{
        {QuickFindKind::View, u"view:deadlines"_qs, u"Deadlines"_qs, u"d"_qs},
        {QuickFindKind::List, u"list:inbox"_qs, u"Inbox"_qs, u"i"_qs},
        {QuickFindKind::List, u"list:today"_qs, u"Today"_qs, u"t"_qs},
        {QuickFindKind::Project, u"project:p1"_qs, u"Garden"_qs, u"p"_qs},
        {QuickFindKind::Heading, u"project:p1"_qs, u"Garden shed"_qs, u"h"_qs},
        {QuickFindKind::Area, u"area:a1"_qs, u"Home garden"_qs, u"a"_qs},
        {QuickFindKind::Tag, u"tag:g1"_qs, u"Errand"_qs, u"g"_qs},
        {QuickFindKind::Person, u"person:c1"_qs, u"Dana"_qs, u"c"_qs},
    };
};

} // namespace

TEST_F(QuickFindResultsTest, TargetsListViewsListsProjectsWithHeadingsAreasPeopleAndTagsInOrder)
{
    // p1 stands outside any area and p2 is in a1. Neither the completed p3 nor p4, whose area
    // "gone" is not in the list, may become a target.
    const QList<ProjectRow> projects{Project(u"p1"_qs, u"Loose"_qs), Project(u"p2"_qs, u"In area"_qs, u"a1"_qs),
                                     Project(u"p3"_qs, u"Done"_qs, std::nullopt, u"completed"_qs),
                                     Project(u"p4"_qs, u"Lost area"_qs, u"gone"_qs)};
    const QList<AreaRow> areas{{u"a1"_qs, u"Home"_qs, {}, {}, false, false, {}}};
    // The headings arrive in the opposite order to their projects, so the expected list shows that
    // each is placed straight after its own project.
    const QList<HeadingRow> headings{{u"h2"_qs, u"Second"_qs, u"p2"_qs, {}, false, false},
                                     {u"h1"_qs, u"First"_qs, u"p1"_qs, {}, false, false}};
    // The child tag comes first in the input, yet its parent g1 has to be listed before it.
    const QList<TagRow> tags{{u"g2"_qs, u"Child"_qs, u"g1"_qs, u"a1"_qs, {}, false, false},
                             {u"g1"_qs, u"Parent"_qs, {}, u"a1"_qs, {}, false, false}};
    const QList<ContactRow> contacts{{u"c1"_qs, u"Dana"_qs}};

    // After the built-ins come the project without an area, then the area followed by its project,
    // then people and tags.
    QStringList expected = BuiltIns;
    expected += {u"Project:project:p1:Loose"_qs,   u"Heading:project:p1:First"_qs,  u"Area:area:a1:Home"_qs,
                 u"Project:project:p2:In area"_qs, u"Heading:project:p2:Second"_qs, u"Person:person:c1:Dana"_qs,
                 u"Tag:tag:g1:Parent"_qs,          u"Tag:tag:g2:Child"_qs};
    QStringList got;
    // Built-ins lose their title here: "List:list:inbox:Inbox" becomes "List:list:inbox". Other
    // targets are compared with their title.
    for (const QString& key : Keys(QuickFindResults::Targets(&projects, &areas, &headings, &tags, &contacts)))
        got.append(key.startsWith(u"View:") || key.startsWith(u"List:") ? key.section(u':', 0, 2) : key);
    EXPECT_EQ(got, expected);
}

TEST_F(QuickFindResultsTest, NullArgumentsAreNamed)
{
    const QList<ProjectRow> projects;
    const QList<AreaRow> areas;
    const QList<HeadingRow> headings;
    const QList<TagRow> tags;
    // ArgumentErrorOf gives the name of the argument that was refused, or "no error" when the call
    // goes through.
    EXPECT_EQ(ArgumentErrorOf([&] { QuickFindResults::Targets(nullptr, &areas, &headings, &tags, nullptr); }),
              u"projects"_qs);
    EXPECT_EQ(ArgumentErrorOf([&] { QuickFindResults::Targets(&projects, &areas, &headings, nullptr, nullptr); }),
              u"tags"_qs);
    // Contacts are the one list that may be null; the other four are given here and nothing is
    // refused.
    EXPECT_EQ(ArgumentErrorOf([&] { QuickFindResults::Targets(&projects, &areas, &headings, &tags, nullptr); }),
              u"no error"_qs);
    const QStringList history;
    EXPECT_EQ(ArgumentErrorOf([&] { QuickFindResults::Recent(nullptr, &history, u"x"_qs); }), u"targets"_qs);
    EXPECT_EQ(ArgumentErrorOf([&] { QuickFindResults::Recent(&targets, nullptr, u"x"_qs); }), u"history"_qs);
    const QString query = u"a"_qs;
    const QStringList readings;
    const QList<TodoRow> found;
    // Projects and areas are null here too, so this also fixes that the query is the argument
    // reported first.
    EXPECT_EQ(ArgumentErrorOf([&] { QuickFindResults::For(nullptr, &readings, &targets, &found, nullptr, nullptr); }),
              u"query"_qs);
    EXPECT_EQ(ArgumentErrorOf([&] { QuickFindResults::For(&query, &readings, &targets, nullptr, nullptr, nullptr); }),
              u"found"_qs);
    const TodoRow todo = Todo(u"t"_qs, u"T"_qs);
    const ProjectsById noProjects;
    EXPECT_EQ(ArgumentErrorOf([&] { QuickFindResults::OwnerKey(&todo, &noProjects, nullptr); }), u"areas"_qs);
}

TEST_F(QuickFindResultsTest, RecentRowsTable)
{
    struct Case {
        const char* name;
        QStringList history;
        QString current;
        QStringList rows;
    };
    const QStringList hintAndCaption{u"Caption"_qs, u"Hint"_qs};
    // History runs from oldest to newest and is read from its end. In the first case that gives
    // a1, inbox and g1, and the older inbox visit is dropped as already shown. In the third, the
    // current view and the five latest visits fill the six places, so person:c1, the oldest, falls
    // out. A current key that is a search gets no row, which leaves just the caption and the hint
    // when there is no history either.
    const Case cases[] = {
        {"current first, then the latest visits back, each once",
         {u"list:inbox"_qs, u"tag:g1"_qs, u"list:inbox"_qs, u"area:a1"_qs},
         u"list:today"_qs,
         {u"Caption"_qs, u"List:list:today*"_qs, u"Area:area:a1"_qs, u"List:list:inbox"_qs, u"Tag:tag:g1"_qs,
          u"Hint"_qs}},
        {"a search list and unknown keys take no place",
         {u"project:deleted"_qs, u"list:inbox"_qs},
         u"search:milk"_qs,
         {u"Caption"_qs, u"List:list:inbox"_qs, u"Hint"_qs}},
        {"at most six, headings never",
         {u"person:c1"_qs, u"tag:g1"_qs, u"area:a1"_qs, u"project:p1"_qs, u"list:today"_qs, u"list:inbox"_qs},
         u"view:deadlines"_qs,
         {u"Caption"_qs, u"View:view:deadlines*"_qs, u"List:list:inbox"_qs, u"List:list:today"_qs,
          u"Project:project:p1"_qs, u"Area:area:a1"_qs, u"Tag:tag:g1"_qs, u"Hint"_qs}},
        {"nothing visited", {}, u"search:"_qs, hintAndCaption},
    };
    for (const Case& c : cases) {
        const QList<QuickFindEntry> rows = QuickFindResults::Recent(targets, c.history, c.current);
        EXPECT_EQ(Picture(rows), c.rows) << c.name;
        EXPECT_EQ(rows.front().Title, u"Recent"_qs);
        EXPECT_EQ(rows.back().Title, u"Quickly switch lists, find to-dos, search for tags\u2026"_qs);
        // The first and last rows are text only, so the selection must not be able to land on
        // them.
        EXPECT_FALSE(rows.front().CanBeChosen());
        EXPECT_FALSE(rows.back().CanBeChosen());
    }
}

TEST_F(QuickFindResultsTest, QueryRowsTable)
{
    // The to-dos are given as already found: t3 is shown for "garden" although its title lacks the
    // word. There are four because at most three are shown, so t4 is left out.
    const QList<TodoRow> four{Todo(u"t1"_qs, u"Garden gloves"_qs, u"p1"_qs), Todo(u"t2"_qs, u"Rake garden"_qs),
                              Todo(u"t3"_qs, u"Seeds"_qs), Todo(u"t4"_qs, u"Fourth"_qs)};
    struct Case {
        const char* name;
        QString query;
        QList<TodoRow> found;
        QStringList rows;
    };
    // For "garden", "Garden" and "Garden shed" match as prefixes and "Home garden" at a word
    // start. For "d", Deadlines and Dana start with it, while Today, Garden, Garden shed, Home
    // garden and Errand merely contain it and follow in target order; Inbox has no "d" and is left
    // out. The spaces around a query are trimmed before it goes into the search key.
    const Case cases[] = {
        {"prefix before word start before substring; a project before its heading",
         u"  garden "_qs,
         four,
         {u"Project:project:p1"_qs, u"Heading:project:p1"_qs, u"Area:area:a1"_qs, u"Separator"_qs, u"Todo:t1"_qs,
          u"Todo:t2"_qs, u"Todo:t3"_qs, u"Separator"_qs, u"ContinueSearch:search:garden"_qs}},
        {"equal grades keep target order: a view before a list",
         u"d"_qs,
         {},
         {u"View:view:deadlines"_qs, u"Person:person:c1"_qs, u"List:list:today"_qs, u"Project:project:p1"_qs,
          u"Heading:project:p1"_qs, u"Area:area:a1"_qs, u"Tag:tag:g1"_qs, u"Separator"_qs,
          u"ContinueSearch:search:d"_qs}},
        {"to-dos without targets have no leading separator",
         u"zzq"_qs,
         {four[2]},
         {u"Todo:t3"_qs, u"Separator"_qs, u"ContinueSearch:search:zzq"_qs}},
        {"nothing matches", u" milk  "_qs, {}, {u"ContinueSearch:search:milk"_qs}},
    };
    // The map supplies the project title that becomes the subtitle of t1.
    const ProjectsById projects{{u"p1"_qs, Project(u"p1"_qs, u"Garden"_qs)}};
    for (const Case& c : cases) {
        const QList<QuickFindEntry> rows = QuickFindResults::For(c.query, {}, targets, c.found, projects, {});
        EXPECT_EQ(Picture(rows), c.rows) << c.name;
        EXPECT_EQ(rows.back().Title, u"Continue Search"_qs);
    }
    // Three targets and a separator come first, so index 4 is the first to-do.
    const QList<QuickFindEntry> rows = QuickFindResults::For(u"garden"_qs, {}, targets, four, projects, {});
    const QuickFindEntry& todo = rows[4];
    EXPECT_EQ(todo.Title, u"Garden gloves"_qs);
    EXPECT_EQ(todo.Subtitle, u"Garden"_qs);
    EXPECT_EQ(todo.Row, four[0]);
    EXPECT_EQ(todo.Glyph, QString(QChar(0xE739)));
}

TEST_F(QuickFindResultsTest, ReadingsMatchTargetsTypedInAnotherLayout)
{
    // The caller passes the other readings of the typed text. "Er" occurs in "Errand" and in no
    // other target, while the search row keeps the text as it was typed.
    const QList<QuickFindEntry> rows =
        QuickFindResults::For(u"Ут"_qs, {u"Er"_qs}, targets, QList<TodoRow>{}, ProjectsById{}, AreasById{});
    EXPECT_EQ(Picture(rows), (QStringList{u"Tag:tag:g1"_qs, u"Separator"_qs, u"ContinueSearch:search:Ут"_qs}));
}

TEST_F(QuickFindResultsTest, OwnerKeyTable)
{
    const ProjectsById projects{{u"p1"_qs, Project(u"p1"_qs, u"Open"_qs)},
                                {u"p2"_qs, Project(u"p2"_qs, u"Closed"_qs, std::nullopt, u"completed"_qs)}};
    const AreasById areas{{u"a1"_qs, AreaRow{u"a1"_qs, u"Home"_qs, {}, {}, false, false, {}}}};
    struct Case {
        const char* name;
        TodoRow todo;
        std::optional<QString> key;
    };
    // The project decides first: an open one holds the to-do even when the to-do is closed, and a
    // closed or missing one sends it to the logbook. Without a project, a closed to-do goes to the
    // logbook whatever its area, and an open one goes to its area if that is known. The cases with
    // nullopt have no owner, and QuickFindHost::Destination has to find a list for them itself.
    const Case cases[] = {
        {"open project", Todo(u"t"_qs, u"T"_qs, u"p1"_qs), u"project:p1"_qs},
        {"closed to-do in an open project", Todo(u"t"_qs, u"T"_qs, u"p1"_qs, {}, u"completed"_qs), u"project:p1"_qs},
        {"project not open", Todo(u"t"_qs, u"T"_qs, u"p2"_qs), u"list:logbook"_qs},
        {"project missing", Todo(u"t"_qs, u"T"_qs, u"p9"_qs), u"list:logbook"_qs},
        {"open in a known area", Todo(u"t"_qs, u"T"_qs, {}, u"a1"_qs), u"area:a1"_qs},
        {"open in an unknown area", Todo(u"t"_qs, u"T"_qs, {}, u"a9"_qs), std::nullopt},
        {"open in nothing", Todo(u"t"_qs, u"T"_qs), std::nullopt},
        {"completed in nothing", Todo(u"t"_qs, u"T"_qs, {}, {}, u"completed"_qs), u"list:logbook"_qs},
        {"canceled in an area", Todo(u"t"_qs, u"T"_qs, {}, u"a1"_qs, u"canceled"_qs), u"list:logbook"_qs},
    };
    for (const Case& c : cases)
        EXPECT_EQ(QuickFindResults::OwnerKey(c.todo, projects, areas), c.key) << c.name;
}

namespace {

// Quick find over a real store on a fake clock (1 May 2024, UTC).
class QuickFindHostTest : public ::testing::Test {
protected:
    void Todo(const QString& id, const QString& title) { db.Todo(id, title, u"a1"_qs); }
    void Set(const QString& id, const QString& field, const QString& value)
    {
        // Dates go in as text as well, in the form "2024-05-01".
        db.Field(id, field, QueryStore::Text(value));
    }

    LanguageScope language;
    QueryStore db;
};

} // namespace

TEST_F(QuickFindHostTest, SearchTextIsMatchedAsTypedNotAsAPattern)
{
    Todo(u"t-mark"_qs, u"Rate 5%_'x"_qs);
    Todo(u"t-percent"_qs, u"Rate 5% of it"_qs);
    Todo(u"t-under"_qs, u"snake_case"_qs);
    Todo(u"t-quote"_qs, u"it's fine"_qs);
    Todo(u"t-any"_qs, u"anything at all"_qs);
    QuickFindHost host(db.store, db.time);
    // Results answers a function from query text to rows, the same shape that the popup takes. In
    // a SQL LIKE pattern % and _ are wildcards, and "it's fine" would then match too; taken
    // literally, the three characters stand side by side only in t-mark.
    const auto rows = host.Results({}, u"list:inbox"_qs)(u"%_'"_qs);
    EXPECT_EQ(Picture(rows), (QStringList{u"Todo:t-mark"_qs, u"Separator"_qs, u"ContinueSearch:search:%_'"_qs}));
}

TEST_F(QuickFindHostTest, TodayRowCountsDueOnlyForDeadlinesUpToToday)
{
    Todo(u"t-due"_qs, u"Due today"_qs);
    Set(u"t-due"_qs, u"when_date"_qs, u"2024-05-01"_qs);
    Set(u"t-due"_qs, u"deadline"_qs, u"2024-05-01"_qs);
    Todo(u"t-later"_qs, u"Due later"_qs);
    Set(u"t-later"_qs, u"when_date"_qs, u"2024-05-01"_qs);
    Set(u"t-later"_qs, u"deadline"_qs, u"2024-05-09"_qs);
    Todo(u"t-plain"_qs, u"Plain"_qs);
    // A start date in the past still belongs to Today, so this one is counted although it has no
    // deadline.
    Set(u"t-plain"_qs, u"when_date"_qs, u"2024-04-20"_qs);

    QuickFindHost host(db.store, db.time);
    // The empty query gives the recent rows, where Today appears as the current list.
    const auto today = [&] {
        for (const QuickFindEntry& row : host.Results({}, u"list:today"_qs)(QString()))
            if (row.Key == u"list:today"_qs)
                return row;
        // Without a Today row the blank entry makes the checks below fail instead of reading a row
        // that is not there.
        return QuickFindEntry{};
    }();
    // Due and Count do not overlap: t-due is the one due, and t-later and t-plain make up the
    // count of two.
    EXPECT_EQ(today.Due, 1);
    EXPECT_EQ(today.Count, 2);
    EXPECT_TRUE(today.IsCurrent);

    // The day comes from the time provider: a week later both deadlines are due.
    db.SetNow(db.Local(2024, 5, 10, 9, 0));
    // This time Today is found by typing "tod", so the counts are filled in for matched rows as
    // well as for recent ones.
    for (const QuickFindEntry& row : host.Results({}, u"list:inbox"_qs)(u"tod"_qs)) {
        if (row.Key == u"list:today"_qs) {
            // The deadlines of 1 and 9 May have both been reached by 10 May, which leaves t-plain
            // alone in the count.
            EXPECT_EQ(row.Due, 2);
            EXPECT_EQ(row.Count, 1);
        }
    }
}

TEST_F(QuickFindHostTest, ChosenTodosLeadToTheListThatHoldsThem)
{
    Todo(u"t-loose"_qs, u"Loose milk"_qs);
    Todo(u"t-done"_qs, u"Done milk"_qs);
    // A finished to-do is still found by the query, but it has to lead to the logbook.
    db.Finish(u"t-done"_qs, db.Local(2024, 4, 30, 10, 0));
    Todo(u"t-inbox"_qs, u"Inbox milk"_qs);
    // The inbox flag is what separates this to-do from t-loose, which leads to Anytime. Neither
    // has a project or an area.
    db.Flag(u"todo"_qs, u"t-inbox"_qs, u"inbox"_qs);
    QuickFindHost host(db.store, db.time);
    const auto rows = host.Results({}, u"list:inbox"_qs)(u"milk"_qs);
    QHash<QString, QuickFindNavigation> byId;
    // Separators and the search row have no to-do id and are skipped; the search row is checked on
    // its own below.
    for (const QuickFindEntry& row : rows)
        if (row.TodoId)
            byId.insert(*row.TodoId, host.Destination(row));
    ASSERT_EQ(byId.size(), 3);
    EXPECT_EQ(byId[u"t-loose"_qs], (QuickFindNavigation{u"list:anytime"_qs, u"t-loose"_qs, false}));
    EXPECT_EQ(byId[u"t-done"_qs], (QuickFindNavigation{u"list:logbook"_qs, u"t-done"_qs, false}));
    EXPECT_EQ(byId[u"t-inbox"_qs], (QuickFindNavigation{u"list:inbox"_qs, u"t-inbox"_qs, false}));
    // The search row leads to its own key with no to-do to select, and it is the one destination
    // here whose last field is true.
    EXPECT_EQ(host.Destination(rows.back()), (QuickFindNavigation{u"search:milk"_qs, std::nullopt, true}));
}

namespace {

// Opens a popup on "g" over a fixed set of rows: a caption, inbox, a separator, today, a separator
// and the search row. The rows that can be chosen are thus split by rows that cannot, and no store
// is needed.
class QuickFindPopupTest : public ::testing::Test {
protected:
    QuickFindPopupTest() : popup(nullptr, nullptr, nullptr, logger)
    {
        popup.resize(400, 400);
        popup.show();
        popup.Open(
            u"g"_qs,
            [this](const QString& text) {
                // Counts the calls, so that a test can tell a repeated request from a reused
                // answer.
                ++asked;
                QList<QuickFindEntry> rows;
                // Deleting the "g" has to leave an empty list, which the Backspace and Enter
                // checks rely on.
                if (text.isEmpty())
                    return rows;
                for (const QString& key :
                     {u"caption"_qs, u"list:inbox"_qs, u"-"_qs, u"list:today"_qs, u"-"_qs, u"search:g"_qs}) {
                    QuickFindEntry row;
                    row.Kind = key == u"caption"_qs         ? QuickFindKind::Caption
                               : key == u"-"_qs             ? QuickFindKind::Separator
                               : key.startsWith(u"search:") ? QuickFindKind::ContinueSearch
                                                            : QuickFindKind::List;
                    // CanBeChosen goes by the kind, so the kind has to be set before this line.
                    row.Key = row.CanBeChosen() ? key : QString();
                    row.Title = key;
                    rows.append(row);
                }
                return rows;
            },
            0);
    }
    // Keys go to the query box, which handles the arrows, Enter and Escape for the list as well as
    // the typing.
    void Press(int key) { QTest::keyClick(popup.QueryBox(), static_cast<Qt::Key>(key)); }
    QString Selected() const
    {
        const int index = popup.SelectedIndex();
        // An index below zero means that no row is selected.
        return index < 0 ? u"none"_qs : popup.Shown()[index].Key;
    }

    LanguageScope language;
    // Has to stay above popup: members are initialised in the order they are declared, and the
    // popup's constructor is given this logger.
    std::shared_ptr<CapturingLogger> logger = std::make_shared<CapturingLogger>();
    Controls::QuickFind popup;
    int asked = 0;
};

} // namespace

TEST_F(QuickFindPopupTest, UpAndDownStepOverRowsThatCannotBeChosen)
{
    EXPECT_EQ(popup.QueryBox()->text(), u"g"_qs);
    // The cursor stands after the opening text, so typing goes on from there instead of replacing
    // it.
    EXPECT_EQ(popup.QueryBox()->cursorPosition(), 1);
    EXPECT_EQ(asked, 1);
    EXPECT_EQ(Selected(), u"list:inbox"_qs);
    // The selection stops at the first and the last row that can be chosen and does not wrap
    // round.
    Press(Qt::Key_Up);
    EXPECT_EQ(Selected(), u"list:inbox"_qs);
    Press(Qt::Key_Down);
    EXPECT_EQ(Selected(), u"list:today"_qs);
    Press(Qt::Key_Down);
    EXPECT_EQ(Selected(), u"search:g"_qs);
    Press(Qt::Key_Down);
    EXPECT_EQ(Selected(), u"search:g"_qs);
    Press(Qt::Key_Up);
    EXPECT_EQ(Selected(), u"list:today"_qs);
    // Each of the five presses is logged, including the two that leave the selection where it was.
    EXPECT_EQ(logger->Lines().filter(u"FocusNavigation"_qs),
              (QStringList{u"FocusNavigation Up Preview QuickFind QuickFind none true"_qs,
                           u"FocusNavigation Down Preview QuickFind QuickFind none true"_qs,
                           u"FocusNavigation Down Preview QuickFind QuickFind none true"_qs,
                           u"FocusNavigation Down Preview QuickFind QuickFind none true"_qs,
                           u"FocusNavigation Up Preview QuickFind QuickFind none true"_qs}));
    EXPECT_EQ(logger->events.front().EventId, 465);
}

TEST_F(QuickFindPopupTest, EnterChoosesTheSelectedRowEscapeAndBackDismiss)
{
    QSignalSpy chosen(&popup, &Controls::QuickFind::Chosen);
    QSignalSpy dismissed(&popup, &Controls::QuickFind::Dismissed);
    // One step down passes the separator and lands on today, so that is the row Enter has to
    // report.
    Press(Qt::Key_Down);
    Press(Qt::Key_Return);
    ASSERT_EQ(chosen.size(), 1);
    EXPECT_EQ(chosen[0][0].value<QuickFindEntry>().Key, u"list:today"_qs);
    // Dismissed is a signal: with no host listening, the box goes on taking the keys below.
    Press(Qt::Key_Escape);
    EXPECT_EQ(dismissed.size(), 1);
    Press(Qt::Key_Backspace); // removes the "g"
    EXPECT_EQ(dismissed.size(), 1);
    EXPECT_EQ(popup.QueryBox()->text(), QString());
    EXPECT_EQ(popup.Shown().size(), 0);
    EXPECT_EQ(Selected(), u"none"_qs);
    // Backspace dismisses once there is no text left to remove; while there was text, it edited.
    Press(Qt::Key_Backspace);
    EXPECT_EQ(dismissed.size(), 2);
    Press(Qt::Key_Return); // nothing to choose
    EXPECT_EQ(chosen.size(), 1);
    // Six keys were pressed after opening, and the two Backspaces leave no line of this kind.
    EXPECT_EQ(logger->Lines().filter(u"FocusNavigation"_qs).size(), 4); // Down, Enter, Escape, Enter
}

TEST_F(QuickFindPopupTest, RowsCarryTheirAutomationIdsAndTheSameTextIsNotAskedTwice)
{
    // The popup already shows the rows for "g", so the count must stay at the one request made on
    // opening.
    popup.ShowFor(u"g"_qs);
    EXPECT_EQ(asked, 1);
    QStringList names;
    for (int i = 0; i < popup.ResultList()->count(); ++i)
        names.append(popup.ResultList()->itemWidget(popup.ResultList()->item(i))->objectName());
    // List rows are named by their key. The search row is named by its kind although it has a key,
    // so its name does not change with the query.
    EXPECT_EQ(names,
              (QStringList{u"QuickFind_Caption"_qs, u"QuickFind_list:inbox"_qs, u"QuickFind_Separator"_qs,
                           u"QuickFind_list:today"_qs, u"QuickFind_Separator"_qs, u"QuickFind_ContinueSearch"_qs}));
    QuickFindEntry heading;
    heading.Kind = QuickFindKind::Heading;
    heading.Title = u"Shed"_qs;
    // A heading shares its project's key, so its name is made from the title.
    EXPECT_EQ(Controls::QuickFind::AutomationIdOf(heading), u"QuickFind_heading_Shed"_qs);
    QuickFindEntry todo;
    todo.Kind = QuickFindKind::Todo;
    todo.TodoId = u"t-1"_qs;
    EXPECT_EQ(Controls::QuickFind::AutomationIdOf(todo), u"QuickFind_todo_t-1"_qs);
    // A null QString is refused as the text, and below an empty function as the results.
    EXPECT_EQ(ArgumentErrorOf([&] {
                  popup.Open(
                      QString(), [](const QString&) { return QList<QuickFindEntry>(); }, 0);
              }),
              u"text"_qs);
    EXPECT_EQ(ArgumentErrorOf([&] { popup.Open(u"x"_qs, {}, 0); }), u"results"_qs);
}

TEST_F(QuickFindHostTest, NavigationIsRaisedOnceAfterThePopupClosed)
{
    Todo(u"t-milk"_qs, u"Buy milk"_qs);
    QuickFindHost host(db.store, db.time);
    QWidget anchor;
    anchor.resize(600, 300);
    anchor.show();
    QList<QuickFindNavigation> raised;
    QList<bool> openWhenRaised;
    // Records whether the popup was still open at the moment of the signal, which could not be
    // told afterwards.
    QObject::connect(&host, &QuickFindHost::Navigation, [&](const QuickFindNavigation& navigation) {
        raised.append(navigation);
        openWhenRaised.append(host.IsOpen());
    });

    host.Open(&anchor, u"milk"_qs, {}, u"list:inbox"_qs);
    ASSERT_TRUE(host.IsOpen());
    // Two thirds of the anchor's height of 300 is 200.
    EXPECT_EQ(host.Content()->ResultList()->maximumHeight(), 200);
    const QStringList shown = Picture(host.Content()->Shown());
    EXPECT_EQ(shown, (QStringList{u"Todo:t-milk"_qs, u"Separator"_qs, u"ContinueSearch:search:milk"_qs}));
    // The to-do row shows its own row model in a list-row control.
    auto* row = qobject_cast<Controls::TodoRow*>(
        host.Content()->ResultList()->itemWidget(host.Content()->ResultList()->item(0)));
    ASSERT_NE(row, nullptr);
    ASSERT_NE(row->Item(), nullptr);
    // The row holds a model of the to-do, from which the title is read here.
    EXPECT_EQ(row->Item()->Title(), u"Buy milk"_qs);
    EXPECT_EQ(row->objectName(), u"QuickFind_todo_t-milk"_qs);

    // The first row that can be chosen is selected on opening, so Enter takes the to-do without an
    // arrow key.
    QTest::keyClick(host.Content()->QueryBox(), Qt::Key_Return);
    EXPECT_FALSE(host.IsOpen());
    ASSERT_EQ(raised.size(), 1);
    EXPECT_EQ(raised[0], (QuickFindNavigation{u"list:anytime"_qs, u"t-milk"_qs, false}));
    EXPECT_EQ(openWhenRaised, QList<bool>{false});

    // Closing without a choice raises nothing.
    host.Open(&anchor, u"zzz"_qs, {}, u"list:inbox"_qs);
    // Escape goes through the popup's own key handling, while the hide below closes it from
    // outside. Neither may add to the one navigation raised earlier.
    QTest::keyClick(host.Content()->QueryBox(), Qt::Key_Escape);
    EXPECT_FALSE(host.IsOpen());
    host.Open(&anchor, u"zzz"_qs, {}, u"list:inbox"_qs);
    host.Popup()->hide();
    EXPECT_EQ(raised.size(), 1);

    EXPECT_EQ(ArgumentErrorOf([&] { host.Open(nullptr, u"x"_qs, {}, u"list:inbox"_qs); }), u"anchor"_qs);
}

TEST_F(QuickFindHostTest, ThePopupShowsItsRowsWithoutScrollingUpToTwoThirdsOfTheAnchor)
{
    Todo(u"t-milk"_qs, u"Buy milk"_qs);
    QuickFindHost host(db.store, db.time);
    QWidget anchor;
    anchor.resize(600, 300);
    anchor.show();
    host.Open(&anchor, u"milk"_qs, {}, u"list:inbox"_qs);
    QListWidget* list = host.Content()->ResultList();
    // Adds up the heights the rows ask for, which is what the list must measure when nothing has
    // to scroll.
    const auto rowsHeight = [list] {
        int height = 0;
        for (int i = 0; i < list->count(); ++i)
            height += list->item(i)->sizeHint().height();
        return height;
    };
    ASSERT_EQ(list->count(), 3);
    // The size may settle only after events have run, so it is waited for instead of read once.
    EXPECT_TRUE(WaitUntil([&] { return list->height() == rowsHeight(); })) << list->height();
    // Kept as a yardstick: the popup must grow beyond this height with many rows and fall below it
    // with two.
    const int fewRows = host.Popup()->height();

    // Every built-in list and view with an "a" in its title: more rows than 200 units hold.
    host.Content()->QueryBox()->setText(u"a"_qs);
    // Makes sure that the rows really ask for more than the limit; otherwise the check for 200
    // would say nothing about the cap.
    EXPECT_GT(rowsHeight(), 200);
    EXPECT_TRUE(WaitUntil([&] { return list->height() == 200; })) << list->height();
    EXPECT_GT(host.Popup()->height(), fewRows);

    // And it shrinks again: the no-match line and "Continue Search".
    host.Content()->QueryBox()->setText(u"zzz"_qs);
    ASSERT_EQ(list->count(), 2);
    // With two rows the limit no longer applies, so the list has to give back the height it took
    // for the long result.
    EXPECT_TRUE(WaitUntil([&] { return list->height() == rowsHeight(); })) << list->height();
    EXPECT_TRUE(WaitUntil([&] { return host.Popup()->height() < fewRows; })) << host.Popup()->height();
    host.Popup()->hide();
}

// A query that finds no list and no to-do says so in the UI language, in a line over "Continue Search",
// which stays selected; a query that finds something, and the empty query, show no such line.
TEST_F(QuickFindHostTest, AQueryThatFindsNothingSaysSo)
{
    // Set before the host is created, so that the texts of the popup are made in German.
    const LanguageScope german(u"de-DE"_qs);
    Todo(u"t-milk"_qs, u"Buy milk"_qs);
    QuickFindHost host(db.store, db.time);
    QWidget anchor;
    anchor.resize(600, 300);
    anchor.show();
    host.Open(&anchor, u"qqxz"_qs, {}, u"list:inbox"_qs);
    Controls::QuickFind* find = host.Content();
    // QueryRowsTable expects a lone search row from For when nothing matches, so the extra line
    // belongs to what the host shows.
    EXPECT_EQ(Picture(find->Shown()), (QStringList{u"Hint"_qs, u"ContinueSearch:search:qqxz"_qs}));
    EXPECT_EQ(find->Shown().at(0).Title, u"Keine Treffer"_qs);
    // The no-match line is a hint and cannot be chosen, so the selection starts at index 1 and Up
    // cannot move it to 0.
    EXPECT_EQ(find->SelectedIndex(), 1);
    QTest::keyClick(find->QueryBox(), Qt::Key_Up);
    EXPECT_EQ(find->SelectedIndex(), 1);

    // "milk" finds the to-do, "Eingang" finds the inbox by its German title, and the empty text
    // shows the recent rows.
    for (const QString& found : {u"milk"_qs, u"Eingang"_qs, QString()}) {
        SCOPED_TRACE(found.toStdString());
        find->QueryBox()->setText(found);
        for (const QuickFindEntry& row : find->Shown())
            EXPECT_NE(row.Title, u"Keine Treffer"_qs);
    }
    // The line has to come back after queries that did find something.
    find->QueryBox()->setText(u"qqxz"_qs);
    EXPECT_EQ(find->Shown().at(0).Title, u"Keine Treffer"_qs);
    host.Popup()->hide();
}

// A screen reader names the box that takes the keyboard as quick find opens.
TEST_F(QuickFindHostTest, TheQueryBoxIsNamedInTheUiLanguage)
{
    const LanguageScope german(u"de-DE"_qs);
    QuickFindHost host(db.store, db.time);
    QWidget anchor;
    anchor.resize(600, 300);
    anchor.show();
    // The name must not depend on any text having been typed, so the popup opens on an empty
    // query.
    host.Open(&anchor, QString(), {}, u"list:inbox"_qs);
    EXPECT_EQ(host.Content()->QueryBox()->accessibleName(), u"Schnellsuche"_qs);
    host.Popup()->hide();
}

TEST_F(QuickFindHostTest, TypingALetterOrDigitInAListOpensQuickFindWithIt)
{
    QuickFindHost host(db.store, db.time);
    QWidget page;
    page.resize(400, 300);
    auto* surface = new QWidget(&page);
    // A plain QWidget takes no focus by default, and this one stands for the list that has the
    // keyboard.
    surface->setFocusPolicy(Qt::StrongFocus);
    auto* box = new QLineEdit(&page);
    page.show();
    auto& dispatcher = Quillmere::Tasks::App::Keyboard::KeyDispatcher::Instance();
    // The dispatcher is a shared instance that outlives this page, which is why the page is
    // unregistered again below.
    dispatcher.RegisterWindow(&page);
    bool listShown = true;
    QStringList opened;
    // The first function says whether a list is on show and is switched through listShown; the
    // second receives the typed character and opens the popup with it.
    host.Attach(
        &page, [&] { return listShown; },
        [&](const QString& text) {
            opened.append(text);
            host.Open(&page, text, {}, u"list:inbox"_qs);
        });

    surface->setFocus();
    QTest::keyClick(surface, Qt::Key_Comma, Qt::NoModifier); // not a letter or digit
    QTest::keyClick(surface, Qt::Key_G);
    EXPECT_EQ(opened, QStringList{u"g"_qs});
    ASSERT_TRUE(host.IsOpen());
    EXPECT_EQ(host.Content()->QueryBox()->text(), u"g"_qs);
    EXPECT_EQ(host.Content()->QueryBox()->cursorPosition(), 1);
    // The key goes to the page beneath the popup and must not start a second opening.
    QTest::keyClick(surface, Qt::Key_H); // the popup is open already
    EXPECT_EQ(opened, QStringList{u"g"_qs});
    host.Popup()->hide();

    listShown = false;
    // With listShown false even a digit on the focused surface opens nothing.
    QTest::keyClick(surface, Qt::Key_7);
    box->setFocus();
    listShown = true;
    // A list counts as shown again, so what holds the popup back here is the text box, which keeps
    // the digit for itself.
    QTest::keyClick(box, Qt::Key_7);
    EXPECT_EQ(opened, QStringList{u"g"_qs});
    EXPECT_EQ(box->text(), u"7"_qs);

    surface->setFocus();
    // The same digit now opens quick find, which shows that closing the popup left the attached
    // page working.
    QTest::keyClick(surface, Qt::Key_7);
    EXPECT_EQ(opened, (QStringList{u"g"_qs, u"7"_qs}));
    dispatcher.UnregisterWindow(&page);

    EXPECT_EQ(ArgumentErrorOf([&] {
                  host.Attach(
                      nullptr, [] { return true; }, [](const QString&) {});
              }),
              u"page"_qs);
    // Empty functions are refused at once, when attaching, and not at the first key press.
    EXPECT_EQ(ArgumentErrorOf([&] { host.Attach(&page, {}, [](const QString&) {}); }), u"canOpen"_qs);
    EXPECT_EQ(ArgumentErrorOf([&] { host.Attach(&page, [] { return true; }, {}); }), u"open"_qs);
}

TEST_F(QuickFindHostTest, ThePopupTakesTheThemeCurrentWhenItOpens)
{
    QuickFindHost host(db.store, db.time);
    QWidget anchor;
    anchor.resize(600, 300);
    anchor.show();
    // One host is opened twice, so the second round shows that the palette is taken anew on each
    // opening and not kept from the first.
    for (const ElementTheme theme : {ElementTheme::Dark, ElementTheme::Light}) {
        ThemeService::Set(theme);
        host.Open(&anchor, u"x"_qs, {}, u"list:inbox"_qs);
        EXPECT_EQ(host.Popup()->palette().color(QPalette::Window),
                  ThemeService::PaletteOf(theme).color(QPalette::Window));
        host.Popup()->hide();
    }
    // The theme is shared by the whole process, so it is put back for the tests that run after
    // this one.
    ThemeService::Set(ElementTheme::Default);
}
