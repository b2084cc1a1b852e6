/*
 * Checks how the Today list is built, marked and extended, using a test store on a fake clock or
 * hand-made row models. One part builds the list and compares it as short text lines, covering
 * rank order, the evening part and grouping by project or area. Another follows the new marks: a
 * stored seen-on day decides which rows count as new, and viewing a row, its leaving the list or
 * dismissing the notice takes the mark away. The marks and the published baseline are shared
 * objects, so several lists, and a reader on another thread, work from the same state. The rest
 * covers where a new draft goes and which rank it gets between its neighbours.
 */
#include "Quillmere.Foundation/Json.h"
#include "Quillmere.Tasks.App/Host/SettingsFile.h"
#include "Quillmere.Tasks.App/Lists/GroupHeader.h"
#include "Quillmere.Tasks.App/Shell/ShellListFactory.h"
#include "Quillmere.Tasks.App/Lists/TodoItem.h"
#include "Quillmere.Tasks.App/Lists/TodayBaseline.h"
#include "Quillmere.Tasks.App/Lists/TodayCreation.h"
#include "Quillmere.Tasks.App/Lists/TodayList.h"
#include "Quillmere.Tasks.App/Lists/TodayListEntries.h"
#include "Quillmere.Tasks.App/Lists/TodayNewMarks.h"

#include "tests/Quillmere.Tasks.App/Lists/ListTestSupport.h"
#include "tests/Quillmere.Tasks.Sync.Client/WorkingListTestSupport.h"
#include "tests/common/TestSupport.h"

#include <QSignalSpy>

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <thread>
#include <vector>

using namespace Quillmere::Tasks::App;
using namespace Quillmere::Tasks::App::Views;
using Quillmere::Foundation::ArgumentException;
using Quillmere::Foundation::Date;
using Quillmere::Foundation::InvalidOperationException;
using Quillmere::Tasks::Sync::Client::TodoRow;
using Quillmere::Tasks::Sync::Client::Commands::NewTodoPlace;
using Quillmere::Testing::ArgumentErrorOf;
using Quillmere::Testing::LanguageScope;
using Quillmere::Testing::QueryStore;

namespace {

const Date Today = Date::FromYmd(2024, 5, 1); // the fake clock's day
// Must name the same day as Today: rows are dated with this text while Build gets the Date value.
const QString TodayIso = u"2024-05-01"_qs;
const QString Yesterday = u"2024-04-30"_qs;
const QString Tomorrow = u"2024-05-02"_qs;

// One line per entry: "# key|title" for a header, the id of a to-do with "*" when it carries the new mark.
QStringList Lines(const ListEntries& entries)
{
    QStringList lines;
    for (const ListEntry& entry : entries) {
        // An entry that is neither a header nor a to-do still adds a line, so an unexpected entry
        // breaks the comparison instead of going unnoticed.
        if (const auto* h = std::get_if<HeaderEntry>(&entry))
            lines.append(u"# "_qs + h->HeaderKey + u'|' + h->Title);
        else if (const auto* t = std::get_if<TodoEntry>(&entry))
            lines.append(t->Row.Id + (t->HasNewMark ? u"*"_qs : QString()));
        else
            lines.append(KeyOf(entry));
    }
    return lines;
}

// Returns a pointer into the given list, or null when no header has the key. The list must stay
// alive while the pointer is used, so callers keep the built entries in a local first.
const HeaderEntry* HeaderOf(const ListEntries& entries, const QString& key)
{
    for (const ListEntry& entry : entries)
        if (const auto* h = std::get_if<HeaderEntry>(&entry); h && h->HeaderKey == key)
            return h;
    return nullptr;
}

// The rank inside a "placement" field's JSON.
QString RankIn(const QString& placementJson)
{
    return Quillmere::Foundation::JsonReader::Parse(placementJson).Find(u"rank")->AsString();
}

// A Today list over a real store on the fake clock, with settings of its own.
class TodayListTest : public ::testing::Test {
protected:
    // The id also serves as the title. A missing date or a false evening flag writes no field at
    // all, so such a row keeps whatever the store gives a fresh to-do.
    void Dated(const QString& id, const QString& rank, const std::optional<QString>& when,
               const std::optional<QString>& deadline = std::nullopt, bool evening = false)
    {
        q.Todo(id, id, rank);
        if (when)
            q.Field(id, u"when_date"_qs, QueryStore::Text(*when));
        if (deadline)
            q.Field(id, u"deadline"_qs, QueryStore::Text(*deadline));
        if (evening)
            q.Field(id, u"when_evening"_qs, u"true"_qs);
    }

    std::unique_ptr<TodayList> NewList()
    {
        // The list gets the address of the fixture's settings and shares its marks and baseline. A
        // second list from the same test therefore starts with the first one's marks, and a test
        // can read the results straight from the members.
        return std::make_unique<TodayList>(q.store, q.time, marks, &settings, baseline);
    }

    LanguageScope language;
    QueryStore q;
    AppSettings settings;
    std::shared_ptr<TodayNewMarks> marks = std::make_shared<TodayNewMarks>();
    std::shared_ptr<TodayBaseline> baseline = std::make_shared<TodayBaseline>();
};

} // namespace

// Starts with no stored seen-on day. Row "a" enters Today by its when date and "b" by its deadline
// alone; neither line carries a star, because the first build has no earlier day to compare with.
TEST_F(TodayListTest, TheFirstBuildStoresTodayAsSeenAndMarksNothing)
{
    Dated(u"a"_qs, u"a1"_qs, TodayIso);
    Dated(u"b"_qs, u"a2"_qs, std::nullopt, TodayIso);
    auto list = NewList();
    // Checked between creating and building the list, which shows that the build is what stores
    // the day.
    ASSERT_EQ(settings.TodaySeenOn, std::nullopt);

    EXPECT_EQ(Lines(list->Build(Today, language.Culture())), (QStringList{u"a"_qs, u"b"_qs}));
    EXPECT_EQ(settings.TodaySeenOn, TodayIso);
    // Saved to the settings file and published for the writer thread.
    EXPECT_EQ(SettingsFile::Load(SettingsFile::ResolvePath()).TodaySeenOn, TodayIso);
    EXPECT_EQ(baseline->SeenOn(), TodayIso);
    EXPECT_EQ(list->NoticeText(), std::nullopt);
    EXPECT_TRUE(marks->MarkedIds().isEmpty());
}

TEST_F(TodayListTest, OptionsAndFlags)
{
    auto list = NewList();
    TodoListOptions options;
    options.AllowCreate = true;
    options.Check = CheckMode::Complete;
    options.AllowTrash = true;
    options.AllowUndo = true;
    // The whole struct is compared, so an option that is switched on beyond the ones set above
    // also fails the test.
    EXPECT_EQ(list->Options(), options);
    EXPECT_EQ(list->RowView(), RowView::Today);
    EXPECT_TRUE(list->SupportsTagFilter());
    EXPECT_FALSE(list->ShowsTodayMark());
    EXPECT_TRUE(list->CanReorder());
    // Each call passes a single null with the other arguments valid, so the reported name shows
    // which argument was refused.
    EXPECT_EQ(ArgumentErrorOf([&] { TodayList(nullptr, q.time, marks, &settings, baseline); }), u"store"_qs);
    EXPECT_EQ(ArgumentErrorOf([&] { TodayList(q.store, nullptr, marks, &settings, baseline); }), u"time"_qs);
    EXPECT_EQ(ArgumentErrorOf([&] { TodayList(q.store, q.time, nullptr, &settings, baseline); }), u"marks"_qs);
    EXPECT_EQ(ArgumentErrorOf([&] { TodayList(q.store, q.time, marks, nullptr, baseline); }), u"settings"_qs);
    EXPECT_EQ(ArgumentErrorOf([&] { TodayList(q.store, q.time, marks, &settings, nullptr); }), u"baseline"_qs);
}

// A row's when date and deadline both count, but just those that have arrived by today. With
// seen-on 2024-04-30, a when date of 05-02 is still ahead, so a deadline of 05-01 decides and the
// row is new. A deadline of 04-20 beside a when date of 05-01 is the earlier of the two and not
// after 04-30, so that row is not new.
TEST(TodayNewMarkRule, TheEarliestDateThatPutTheRowIntoTodayMustLieAfterSeenOn)
{
    struct Case {
        const char* name;
        std::optional<QString> when;
        std::optional<QString> deadline;
        QString status;
        bool trashed;
        std::optional<QString> seenOn;
        bool isNew;
    };
    const std::optional<QString> none;
    const QString open = u"open"_qs;
    const std::vector<Case> cases = {
        {"when today after yesterday", TodayIso, none, open, false, Yesterday, true},
        {"when tomorrow, deadline today", Tomorrow, TodayIso, open, false, Yesterday, true},
        {"someday with deadline today", u"someday"_qs, TodayIso, open, false, Yesterday, true},
        {"when yesterday is not after yesterday", Yesterday, none, open, false, Yesterday, false},
        {"an older deadline is the earliest", TodayIso, u"2024-04-20"_qs, open, false, Yesterday, false},
        {"seen today", TodayIso, none, open, false, TodayIso, false},
        {"no seen-on", TodayIso, none, open, false, none, false},
        {"only future dates", Tomorrow, Tomorrow, open, false, Yesterday, false},
        {"not a ten-character date", u"2024-5-1"_qs, none, open, false, Yesterday, false},
        {"completed", TodayIso, none, u"completed"_qs, false, Yesterday, false},
        {"canceled", TodayIso, none, u"canceled"_qs, false, Yesterday, false},
        {"trashed", TodayIso, none, open, true, Yesterday, false},
    };
    for (const Case& c : cases) {
        // Puts the case name into the failure output, since all cases fail at the same line.
        SCOPED_TRACE(c.name);
        TodoRow row;
        row.Id = u"t"_qs;
        row.WhenDate = c.when;
        row.Deadline = c.deadline;
        row.Status = c.status;
        row.Trashed = c.trashed;
        EXPECT_EQ(TodayNewMarks::IsNew(row, TodayIso, c.seenOn), c.isNew);
    }
    // Case has no column for the deleted flag, so it is checked outside the table, with the same
    // date and seen-on day as the first case.
    TodoRow deleted;
    deleted.Id = u"d"_qs;
    deleted.WhenDate = TodayIso;
    deleted.Deleted = true;
    EXPECT_FALSE(TodayNewMarks::IsNew(deleted, TodayIso, Yesterday));
}

TEST_F(TodayListTest, NewArrivalsAreMarkedUntilViewedAndDoNotComeBackMarked)
{
    // With this day as seen-on, "old", dated on that very day, is not new, while the three rows
    // that came in by a when date or deadline of 05-01 are.
    settings.TodaySeenOn = Yesterday;
    Dated(u"new"_qs, u"a1"_qs, TodayIso);
    Dated(u"old"_qs, u"a2"_qs, Yesterday);
    Dated(u"due"_qs, u"a3"_qs, std::nullopt, TodayIso);
    Dated(u"gone"_qs, u"a4"_qs, TodayIso);
    auto list = NewList();

    EXPECT_EQ(Lines(list->Build(Today, language.Culture())),
              (QStringList{u"new*"_qs, u"old"_qs, u"due*"_qs, u"gone*"_qs}));
    EXPECT_EQ(list->NoticeText(), u"3 new to-dos in Today"_qs);
    EXPECT_EQ(settings.TodaySeenOn, Yesterday); // a set baseline is left alone

    // Acting on a row removes its mark once.
    EXPECT_TRUE(list->MarkViewed(u"new"_qs));
    // The result tells whether a mark was really removed: the second call finds none left, and
    // "old" had none to begin with.
    EXPECT_FALSE(list->MarkViewed(u"new"_qs));
    EXPECT_FALSE(list->MarkViewed(u"old"_qs));

    // A row that leaves Today and comes back the same day is not marked again.
    q.Field(u"gone"_qs, u"when_date"_qs, QueryStore::Text(Tomorrow));
    // This build while "gone" is away matters. Without it the two date changes would cancel out
    // before the list was built again, and no departure would be tested.
    EXPECT_EQ(Lines(list->Build(Today, language.Culture())), (QStringList{u"new"_qs, u"old"_qs, u"due*"_qs}));
    q.Field(u"gone"_qs, u"when_date"_qs, QueryStore::Text(TodayIso));
    EXPECT_EQ(Lines(list->Build(Today, language.Culture())),
              (QStringList{u"new"_qs, u"old"_qs, u"due*"_qs, u"gone"_qs}));
    // Of the three marks, "new" was viewed and "gone" left the list, so "due" alone remains. This
    // also covers the singular wording of the notice.
    EXPECT_EQ(list->NoticeText(), u"1 new to-do in Today"_qs);

    // The marks belong to the shell: a new definition (a list switch) keeps them.
    auto again = NewList();
    EXPECT_EQ(Lines(again->Build(Today, language.Culture())),
              (QStringList{u"new"_qs, u"old"_qs, u"due*"_qs, u"gone"_qs}));
}

// Dismissing moves the seen-on day from 04-30 to 05-01. The row dated 05-01 is then no longer
// after it, so it stays in the list but loses its star, and the notice goes away.
TEST_F(TodayListTest, DismissingTheNoticeAcknowledgesTodayAndClearsEveryMark)
{
    settings.TodaySeenOn = Yesterday;
    Dated(u"new"_qs, u"a1"_qs, TodayIso);
    auto list = NewList();
    // Attached before the build, so the count of one further down also shows that building raises
    // no Changed signal of its own.
    QSignalSpy changed(list.get(), &ListDefinition::Changed);
    list->Build(Today, language.Culture());
    ASSERT_TRUE(list->NoticeText().has_value());
    // The fixture's baseline starts out unpublished, so by now the list has published the stored
    // day, although it did not have to change the setting.
    EXPECT_EQ(baseline->SeenOn(), Yesterday);

    list->NoticeDismissed();
    EXPECT_EQ(changed.count(), 1);
    EXPECT_EQ(settings.TodaySeenOn, TodayIso);
    EXPECT_EQ(SettingsFile::Load(SettingsFile::ResolvePath()).TodaySeenOn, TodayIso);
    // The new day has to reach all three places: the settings in memory, the settings file and the
    // published baseline. If one lagged behind, its reader would go on comparing with 04-30.
    EXPECT_EQ(baseline->SeenOn(), TodayIso);
    EXPECT_EQ(Lines(list->Build(Today, language.Culture())), (QStringList{u"new"_qs}));
    EXPECT_EQ(list->NoticeText(), std::nullopt);
}

// The day comes from the argument to Build, so the test moves on a day without touching the fake
// clock. The seen-on day stays at 04-30 throughout, which keeps a row dated 05-01 new on 05-02 as
// well.
TEST_F(TodayListTest, ANewDayStartsANewBaseline)
{
    settings.TodaySeenOn = Yesterday;
    Dated(u"a"_qs, u"a1"_qs, TodayIso);
    auto list = NewList();
    list->Build(Today, language.Culture());
    ASSERT_TRUE(list->MarkViewed(u"a"_qs));

    // Tomorrow "a" is still after the baseline; the viewed set of the old day is forgotten.
    EXPECT_EQ(Lines(list->Build(Today.AddDays(1), language.Culture())), (QStringList{u"a*"_qs}));
}

// Two separate objects play the two sides: "shown" holds the marks on display, and "observer"
// compares the rows of one call with those of the call before. What the observer reports as
// departed is then handed to "shown", together with the day and the seen-on day it was found
// under.
TEST(TodayNewMarks, DeparturesAreConsumedOnlyForTheSameBaseline)
{
    TodoRow row;
    row.Id = u"a"_qs;
    row.WhenDate = TodayIso;
    TodayNewMarks shown;
    TodayNewMarks observer;
    shown.Refresh(QList<TodoRow>{row}, Today, Yesterday);
    ASSERT_TRUE(shown.IsMarked(u"a"_qs));

    // The writer-thread observer sees "a" before a write and not after it.
    EXPECT_TRUE(observer.ObserveDepartures(QList<TodoRow>{row}, Today, Yesterday).isEmpty());
    // The same day and seen-on day as in the call before, but without the row, so "a" is reported
    // as departed. The first call had nothing earlier to compare with and returned an empty list.
    const QStringList departed = observer.ObserveDepartures(QList<TodoRow>{}, Today, Yesterday);
    EXPECT_EQ(departed, (QStringList{u"a"_qs}));

    // A departure found under another seen-on day, or on another day as in the next call, is
    // refused: the result is false and the mark stays. Otherwise a late report could clear a mark
    // that belongs to a newer baseline.
    EXPECT_FALSE(shown.ConsumeDepartures(departed, Today, TodayIso));
    EXPECT_FALSE(shown.ConsumeDepartures(departed, Today.AddDays(1), Yesterday));
    EXPECT_TRUE(shown.IsMarked(u"a"_qs));
    EXPECT_TRUE(shown.ConsumeDepartures(departed, Today, Yesterday));
    EXPECT_FALSE(shown.IsMarked(u"a"_qs));
    // It stays unmarked when it is seen again under the same baseline.
    shown.Refresh(QList<TodoRow>{row}, Today, Yesterday);
    EXPECT_FALSE(shown.IsMarked(u"a"_qs));

    EXPECT_EQ(ArgumentErrorOf([&] { shown.Refresh(nullptr, Today, Yesterday); }), u"rows"_qs);
    EXPECT_EQ(ArgumentErrorOf([&] { observer.ObserveDepartures(nullptr, Today, Yesterday); }), u"rows"_qs);
}

// The evening flag counts only together with today's date. "lastNight" has the flag but is dated
// 04-30, so it stands among the day rows, ahead of "day" because a2 sorts before a3.
TEST_F(TodayListTest, OnlyThisEveningsToDosStandUnderTheEveningHeader)
{
    Dated(u"tonight"_qs, u"a1"_qs, TodayIso, std::nullopt, true);
    Dated(u"lastNight"_qs, u"a2"_qs, Yesterday, std::nullopt, true);
    Dated(u"day"_qs, u"a3"_qs, TodayIso);
    auto list = NewList();

    const ListEntries entries = list->Build(Today, language.Culture());
    EXPECT_EQ(Lines(entries), (QStringList{u"lastNight"_qs, u"day"_qs, u"# evening|This Evening"_qs, u"tonight"_qs}));
    const HeaderEntry* evening = HeaderOf(entries, u"evening"_qs);
    ASSERT_NE(evening, nullptr);
    EXPECT_EQ(evening->Glyph, QString(QChar(0xE708)));

    // Without an evening to-do there is no header; grouping never touches the evening part.
    q.Field(u"tonight"_qs, u"when_evening"_qs, u"false"_qs);
    // With its flag off, "tonight" returns to the day part and comes first by its rank a1.
    EXPECT_EQ(Lines(list->Build(Today, language.Culture())), (QStringList{u"tonight"_qs, u"lastNight"_qs, u"day"_qs}));
}

// Gives the rows ranks that cut across their groups, so that rank order and grouped order give
// clearly different lists. Area A holds project P, area B holds project R, and project Q has no
// area.
class TodayGroupingTest : public TodayListTest {
protected:
    TodayGroupingTest()
    {
        q.Area(u"A"_qs, u"Home"_qs, u"a1"_qs);
        q.Area(u"B"_qs, u"Work"_qs, u"a2"_qs);
        q.Project(u"P"_qs, u"Paint"_qs, u"A"_qs, u"a1"_qs);
        q.Project(u"R"_qs, u"Report"_qs, u"B"_qs, u"a2"_qs);
        q.Project(u"Q"_qs, u"Quilt"_qs, std::nullopt, u"a3"_qs);
        // Some texts serve twice here: "a1" is the id of the to-do placed directly in area A, and
        // also a rank used by other rows.
        In(u"p1"_qs, u"P"_qs, std::nullopt, u"a5"_qs);
        In(u"a1"_qs, std::nullopt, u"A"_qs, u"a4"_qs);
        In(u"q1"_qs, u"Q"_qs, std::nullopt, u"a3"_qs);
        In(u"loose"_qs, std::nullopt, std::nullopt, u"a9"_qs);
        // Two rows with one rank: the id decides.
        In(u"r2"_qs, u"R"_qs, std::nullopt, u"a1"_qs);
        In(u"r1"_qs, u"R"_qs, std::nullopt, u"a1"_qs);
        // Has the lowest rank of all, a0, yet must come last, since the evening part follows the
        // whole day part.
        In(u"eve"_qs, u"P"_qs, std::nullopt, u"a0"_qs);
        q.Field(u"eve"_qs, u"when_evening"_qs, u"true"_qs);
        // Project R's progress: one of its three to-dos is done (a done one in the future).
        In(u"done"_qs, u"R"_qs, std::nullopt, u"b0"_qs);
        // Replaces the date of today that In has just written, which keeps this row out of the
        // day's lines while it still counts in its project's progress.
        q.Field(u"done"_qs, u"when_date"_qs, QueryStore::Text(Tomorrow));
        q.Finish(u"done"_qs, q.Local(2024, 4, 1, 9, 0));
        // With today as the seen-on day no row is new, so the expected lines need no stars.
        settings.TodaySeenOn = TodayIso;
    }

    // Unlike Dated, this sets the rank along with the project or area through Place, and dates
    // every row today.
    void In(const QString& id, const std::optional<QString>& project, const std::optional<QString>& area,
            const QString& rank)
    {
        q.Todo(id, id);
        q.Place(id, project, std::nullopt, area, rank);
        q.Field(id, u"when_date"_qs, QueryStore::Text(TodayIso));
    }
};

// The order follows the ranks alone: a1 twice, a3, a4, a5, a9. "r2" was added before "r1", so the
// tie is not settled by the order of creation.
TEST_F(TodayGroupingTest, GroupingOffShowsTheDayInRankOrder)
{
    auto list = NewList();
    EXPECT_EQ(Lines(list->Build(Today, language.Culture())),
              (QStringList{u"r1"_qs, u"r2"_qs, u"q1"_qs, u"a1"_qs, u"p1"_qs, u"loose"_qs, u"# evening|This Evening"_qs,
                           u"eve"_qs}));
}

// Inside area A its own row "a1" comes before project P, although P could not be told apart by
// rank alone. Project R appears without a header for its area B, because no to-do lies directly in
// B.
TEST_F(TodayGroupingTest, GroupingOnPutsLooseRowsAndProjectsWithoutAreaBeforeTheAreas)
{
    settings.GroupTodayByProjectOrArea = true;
    auto list = NewList();
    const ListEntries entries = list->Build(Today, language.Culture());
    EXPECT_EQ(Lines(entries), (QStringList{u"loose"_qs, u"# project:Q|Quilt"_qs, u"q1"_qs, u"# area:A|Home"_qs,
                                           u"a1"_qs, u"# project:P|Paint"_qs, u"p1"_qs, u"# project:R|Report"_qs,
                                           u"r1"_qs, u"r2"_qs, u"# evening|This Evening"_qs, u"eve"_qs}));

    const HeaderEntry* report = HeaderOf(entries, u"project:R"_qs);
    ASSERT_NE(report, nullptr);
    ASSERT_TRUE(report->Fraction.has_value());
    // The to-dos of R are r1, r2 and the finished one, which gives one done out of three even
    // though just two of them are listed.
    EXPECT_DOUBLE_EQ(*report->Fraction, 1.0 / 3.0);
    EXPECT_EQ(report->ProjectId, u"R"_qs);
    EXPECT_EQ(report->Glyph, std::nullopt);
    // The two kinds of header differ in what they carry: an area has a glyph and no project id, a
    // project has a project id and a fraction but no glyph.
    const HeaderEntry* home = HeaderOf(entries, u"area:A"_qs);
    ASSERT_NE(home, nullptr);
    EXPECT_EQ(home->Glyph, QString(QChar(0xE8B7)));
    EXPECT_EQ(home->ProjectId, std::nullopt);
    EXPECT_EQ(HeaderOf(entries, u"area:B"_qs), nullptr); // no rows of its own
}

// No project or area is added to the store here, so the ids in the expected places come from the
// header key itself. A project header fills in the project and leaves the area empty. Keys are
// matched by exact case: "Evening" is not the evening header and gives a plain place for the day.
TEST_F(TodayListTest, ANewToDoUnderAGroupHeaderTakesItsPlace)
{
    auto list = NewList();
    NewTodoPlace inProject = NewTodoPlace::Today(Today, false);
    inProject.ProjectId = u"P"_qs;
    NewTodoPlace inArea = NewTodoPlace::Today(Today, false);
    inArea.AreaId = u"A"_qs;
    const std::vector<std::pair<std::optional<QString>, NewTodoPlace>> cases = {
        {std::nullopt, NewTodoPlace::Today(Today, false)},
        {u"evening"_qs, NewTodoPlace::Today(Today, true)},
        {u"project:P"_qs, inProject},
        {u"area:A"_qs, inArea},
        {u"Evening"_qs, NewTodoPlace::Today(Today, false)},
    };
    for (const auto& [key, place] : cases) {
        SCOPED_TRACE(key.value_or(u"(none)"_qs).toStdString());
        EXPECT_EQ(list->NewTodoPlaceIn(key), place);
    }
}

// Row models as the list view shows them.
class TodayCreationTest : public ::testing::Test {
protected:
    // Frees the rows, drafts and headers made by the helpers. The item lists in the tests hold
    // bare pointers and own nothing.
    ~TodayCreationTest() override { qDeleteAll(owned); }

    // Builds a row model without a store, dated today and with the id as title. The fixture keeps
    // ownership of the returned item.
    TodoItem* Row(const QString& id, const std::optional<QString>& rank, bool evening = false,
                  const std::optional<QString>& project = std::nullopt,
                  const std::optional<QString>& area = std::nullopt)
    {
        TodoRow row;
        row.Id = id;
        row.Title = id;
        row.Rank = rank;
        row.WhenDate = TodayIso;
        row.WhenEvening = evening;
        row.ProjectId = project;
        row.AreaId = area;
        auto* item = new TodoItem(id);
        item->Update(row, Today, language.Culture());
        owned.append(item);
        return item;
    }
    TodoItem* Draft()
    {
        // Ownership passes from the unique pointer to the fixture's list, which deletes the draft
        // at the end of the test.
        TodoItem* draft = TodoItem::New().release();
        owned.append(draft);
        return draft;
    }
    GroupHeader* Header(const QString& key)
    {
        auto* header = new GroupHeader(key, key, std::nullopt);
        owned.append(header);
        return header;
    }

    LanguageScope language;
    QList<QObject*> owned;
};

// The expected index is the anchor's position plus one. "loose" at 0 gives 1, "p" at 1 gives 2,
// and "e" at 3 gives 4, as the header at 2 counts as an item too. The place takes over the
// anchor's project, area and evening state, so the draft joins the group it appears in.
TEST_F(TodayCreationTest, TheDraftGoesBelowTheAnchorWithItsPlaceOrAtTheTop)
{
    TodoItem* loose = Row(u"loose"_qs, u"a1"_qs);
    TodoItem* inProject = Row(u"p"_qs, u"a2"_qs, false, u"P"_qs, u"A"_qs);
    TodoItem* tonight = Row(u"e"_qs, u"a3"_qs, true, std::nullopt, u"B"_qs);
    // Deliberately left out of the items below, to serve as an anchor that is not on show.
    TodoItem* outside = Row(u"x"_qs, u"a4"_qs);
    TodoItem* unsaved = Draft();
    const QList<QObject*> items = {loose, inProject, Header(u"evening"_qs), tonight, unsaved};

    NewTodoPlace projectPlace = NewTodoPlace::Today(Today, false);
    projectPlace.ProjectId = u"P"_qs;
    projectPlace.AreaId = u"A"_qs;
    NewTodoPlace eveningPlace = NewTodoPlace::Today(Today, true);
    eveningPlace.AreaId = u"B"_qs;
    const NewTodoPlace top = NewTodoPlace::Today(Today, false);
    EXPECT_EQ(TodayCreation::Context(&items, nullptr, Today), (TodayCreationContext{0, top}));
    EXPECT_EQ(TodayCreation::Context(&items, loose, Today), (TodayCreationContext{1, top}));
    EXPECT_EQ(TodayCreation::Context(&items, inProject, Today), (TodayCreationContext{2, projectPlace}));
    EXPECT_EQ(TodayCreation::Context(&items, tonight, Today), (TodayCreationContext{4, eveningPlace}));
    // An anchor that is not shown, or has no stored row, puts the draft at the top.
    EXPECT_EQ(TodayCreation::Context(&items, outside, Today), (TodayCreationContext{0, top}));
    EXPECT_EQ(TodayCreation::Context(&items, unsaved, Today), (TodayCreationContext{0, top}));
    // An evening row of another day does not make the place an evening one.
    EXPECT_EQ(TodayCreation::Context(&items, tonight, Today.AddDays(1)).Place.Evening, false);

    EXPECT_EQ(ArgumentErrorOf([&] { TodayCreation::Context(nullptr, loose, Today); }), u"items"_qs);
}

// Ranks are compared as text, and the new one must fall strictly between a1 and a5. The second
// draft in between has no rank and is passed over, so "below" sets the upper limit.
TEST_F(TodayCreationTest, TheDraftRanksBetweenTheRowAboveAndTheFirstRowBelow)
{
    TodoItem* above = Row(u"above"_qs, u"a1"_qs);
    TodoItem* draft = Draft();
    TodoItem* unsaved = Draft();
    TodoItem* below = Row(u"below"_qs, u"a5"_qs);
    const QList<QObject*> items = {above, draft, unsaved, below};

    const TodayCreationRanks ranks = TodayCreation::Ranks(&items, draft, above, false, u'7');
    EXPECT_GT(ranks.Rank, u"a1"_qs);
    EXPECT_LT(ranks.Rank, u"a5"_qs);
    // The character handed in ends up as the last one of the rank.
    EXPECT_TRUE(ranks.Rank.endsWith(u'7'));
    // There was room between the neighbours, so no existing row has to be re-ranked.
    EXPECT_TRUE(ranks.Moves.isEmpty());

    // Without a row above, or with nothing below, one side is open.
    EXPECT_LT(TodayCreation::Ranks(&items, draft, nullptr, false, u'7').Rank, u"a5"_qs);
    const QList<QObject*> last = {above, draft};
    EXPECT_GT(TodayCreation::Ranks(&last, draft, above, false, u'7').Rank, u"a1"_qs);
}

// The row after the header has rank a2, below the a8 of the row above. Taken as a neighbour it
// would leave no valid gap; with the header ending the segment, the draft has nothing below it and
// just needs a rank above a8.
TEST_F(TodayCreationTest, TheSegmentBelowEndsAtTheNextGroup)
{
    TodoItem* above = Row(u"above"_qs, u"a8"_qs);
    TodoItem* draft = Draft();
    TodoItem* lower = Row(u"lower"_qs, u"a2"_qs);
    // Rows of the next group rank lower; they are not the draft's neighbours.
    const QList<QObject*> ungrouped = {above, draft, Header(u"evening"_qs), lower};
    EXPECT_GT(TodayCreation::Ranks(&ungrouped, draft, above, false, u'1').Rank, u"a8"_qs);
    // The fourth argument says whether the list is grouped. The same items are used with true here
    // and with false further down, so the flag alone decides whether a project header ends the
    // segment.
    const QList<QObject*> grouped = {above, draft, Header(u"project:P"_qs), lower};
    EXPECT_GT(TodayCreation::Ranks(&grouped, draft, above, true, u'1').Rank, u"a8"_qs);
    // Ungrouped, only the evening header ends the segment.
    EXPECT_THROW(TodayCreation::Ranks(&grouped, draft, above, false, u'1'), InvalidOperationException);
}

// No rank fits between a5 and a5, so the draft goes above a5 and the tied rows move behind it. The
// result must read a5, draft, t1, t2, t3, a6, which keeps the order on screen. "next" already has
// a rank of its own and is not moved.
TEST_F(TodayCreationTest, TiedRanksBelowTheDraftAreReRankedAfterIt)
{
    TodoItem* above = Row(u"above"_qs, u"a5"_qs);
    TodoItem* draft = Draft();
    TodoItem* t1 = Row(u"t1"_qs, u"a5"_qs);
    TodoItem* t2 = Row(u"t2"_qs, u"a5"_qs);
    TodoItem* t3 = Row(u"t3"_qs, u"a5"_qs);
    TodoItem* next = Row(u"next"_qs, u"a6"_qs);
    const QList<QObject*> items = {above, draft, t1, t2, t3, next};

    const TodayCreationRanks ranks = TodayCreation::Ranks(&items, draft, above, false, u'3');
    EXPECT_GT(ranks.Rank, u"a5"_qs);
    ASSERT_EQ(ranks.Moves.size(), 3);
    // Starts at the draft's rank and then follows each move, so the loop proves one rising chain
    // and not merely that each rank lies below a6.
    QString previous = ranks.Rank;
    const QStringList ids = {u"t1"_qs, u"t2"_qs, u"t3"_qs};
    for (int i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        const auto& move = ranks.Moves[i];
        EXPECT_EQ(move.EntityId, ids[i]);
        ASSERT_EQ(move.Fields.size(), 1);
        EXPECT_EQ(move.Fields[0].first, u"placement"_qs);
        const QString rank = RankIn(move.Fields[0].second);
        EXPECT_GT(rank, previous);
        EXPECT_LT(rank, u"a6"_qs);
        previous = rank;
        // Undoing puts the tie back.
        ASSERT_EQ(move.Inverse.size(), 1);
        EXPECT_EQ(RankIn(move.Inverse[0].second), u"a5"_qs);
    }
}

TEST_F(TodayCreationTest, RanksRefusesADraftThatIsNotShownAndRowsOutOfOrder)
{
    TodoItem* above = Row(u"above"_qs, u"a5"_qs);
    TodoItem* draft = Draft();
    TodoItem* below = Row(u"below"_qs, u"a1"_qs);
    const QList<QObject*> items = {above, draft, below};

    EXPECT_EQ(ArgumentErrorOf([&] { TodayCreation::Ranks(nullptr, draft, above, false, u'1'); }), u"items"_qs);
    try {
        // A fresh draft that is not among the items. It reports the same parameter name as the
        // null draft below, so the message is checked as well.
        TodayCreation::Ranks(&items, Draft(), above, false, u'1');
        // Reached only when nothing was thrown; without it a missing exception would let the test
        // pass.
        ADD_FAILURE() << "no error";
    } catch (const ArgumentException& e) {
        EXPECT_EQ(e.ParamName(), u"draft"_qs);
        EXPECT_EQ(e.Message(), u"Draft must be in visible items."_qs);
    }
    EXPECT_EQ(ArgumentErrorOf([&] { TodayCreation::Ranks(&items, nullptr, above, false, u'1'); }), u"draft"_qs);
    try {
        // The row above has a5 and the one below a1, so no rank can lie above the first and below
        // the second.
        TodayCreation::Ranks(&items, draft, above, false, u'1');
        ADD_FAILURE() << "no error";
    } catch (const InvalidOperationException& e) {
        EXPECT_EQ(e.Message(), u"Today rows are not in ascending rank order."_qs);
    }
}

// Goes through the list's own hooks instead of the static functions, to show that the list hands
// on its grouping setting.
TEST_F(TodayListTest, TheHooksPlaceDraftsWithTheGroupingSetting)
{
    auto list = NewList();
    TodoRow row;
    row.Id = u"above"_qs;
    row.Rank = u"a8"_qs;
    row.WhenDate = TodayIso;
    TodoItem above(row.Id);
    above.Update(row, Today, language.Culture());
    // The same row is reused with a new id and rank; the date stays as set above.
    row.Id = u"lower"_qs;
    row.Rank = u"a2"_qs;
    TodoItem lower(row.Id);
    lower.Update(row, Today, language.Culture());
    std::unique_ptr<TodoItem> draft = TodoItem::New();
    GroupHeader header(u"project:P"_qs, u"Paint"_qs, std::nullopt);
    const QList<QObject*> items = {&above, draft.get(), &header, &lower};

    EXPECT_EQ(list->NewTodoCreation(items, &above), (TodayCreationContext{1, NewTodoPlace::Today(Today, false)}));
    // Ungrouped the project header does not end the segment, so the lower rank below is out of order.
    EXPECT_THROW(list->NewTodoCreationRanks(items, draft.get(), &above, u'1'), InvalidOperationException);
    // Changed after the list was created, and the next call already follows it, so the setting is
    // read at the time of the call. The header now ends the segment and the draft only has to rank
    // above a8.
    settings.GroupTodayByProjectOrArea = true;
    EXPECT_GT(list->NewTodoCreationRanks(items, draft.get(), &above, u'1')->Rank, u"a8"_qs);
}

TEST(TodayBaseline, ReadersOnOtherThreadsSeeWhatWasPublished)
{
    TodayBaseline baseline;
    EXPECT_FALSE(baseline.IsPublished());
    EXPECT_EQ(baseline.SeenOn(), std::nullopt);
    AppSettings settings;
    settings.TodaySeenOn = Yesterday;
    baseline.PublishFrom(settings);

    std::optional<QString> seen;
    bool published = false;
    // Joining the thread before the values are checked makes its writes visible here, so two plain
    // variables are enough.
    std::thread([&] {
        seen = baseline.SeenOn();
        published = baseline.IsPublished();
    }).join();
    EXPECT_TRUE(published);
    EXPECT_EQ(seen, Yesterday);

    // Publishing and reading at once: a reader only ever sees a whole published value.
    const QStringList values = {Yesterday, TodayIso, Tomorrow};
    // Read by the reader threads while this thread sets it, hence atomic. The counter is atomic
    // because several readers may raise it at once.
    std::atomic<bool> stop = false;
    std::atomic<int> torn = 0;
    std::vector<std::thread> readers;
    for (int r = 0; r < 3; ++r)
        readers.emplace_back([&] {
            while (!stop) {
                const std::optional<QString> value = baseline.SeenOn();
                // An empty value is accepted too, since the loop below publishes one on every
                // fourth turn.
                if (value && !values.contains(*value))
                    ++torn;
            }
        });
    // Cycles through the three days and then an empty value. The last turn has i = 2999, and 2999
    // % 4 is 3, so the run ends on empty.
    for (int i = 0; i < 3000; ++i)
        baseline.Publish(i % 4 == 3 ? std::nullopt : std::optional<QString>(values[i % 4]));
    // Must come before the joins: the readers loop until they see it, and joining first would wait
    // forever.
    stop = true;
    for (std::thread& reader : readers)
        reader.join();
    EXPECT_EQ(torn, 0);
    EXPECT_EQ(baseline.SeenOn(), std::nullopt); // the last one published (i = 2999)
}

// Two lists asked for one after the other stand for switching away from Today and back. The second
// must show "a" without a star, as it was viewed in the first; with marks of its own it would show
// "a*", because the seen-on day is still 04-30.
TEST(TodayListFactory, TodaysListsShareTheFactorysMarksAndBaseline)
{
    LanguageScope language;
    QueryStore q;
    AppSettings settings;
    settings.TodaySeenOn = Yesterday;
    q.Todo(u"a"_qs, u"a"_qs, u"a1"_qs);
    q.Field(u"a"_qs, u"when_date"_qs, QueryStore::Text(TodayIso));
    const ShellListFactory factory(q.store, q.time, &settings);
    // Published from the start, before Today is built.
    EXPECT_EQ(factory.TodayBaseline()->SeenOn(), Yesterday);

    std::unique_ptr<ListDefinition> first = factory.For(u"list"_qs, u"today"_qs);
    // The factory returns the base type, so the cast confirms that this kind and id really give a
    // Today list.
    ASSERT_NE(dynamic_cast<TodayList*>(first.get()), nullptr);
    first->Build(Today, language.Culture());
    // The mark was set by the list's build but is read through the factory, which shows that both
    // use the same marks object.
    EXPECT_TRUE(factory.TodayMarks()->IsMarked(u"a"_qs));
    EXPECT_TRUE(first->MarkViewed(u"a"_qs));

    std::unique_ptr<ListDefinition> second = factory.For(u"list"_qs, u"today"_qs);
    EXPECT_EQ(Lines(second->Build(Today, language.Culture())), (QStringList{u"a"_qs}));
}
