/*
 * Checks which to-dos and projects the store's lists return, and in what order, by writing fields
 * through QueryStore and comparing row ids. The logbook policy decides whether a finished to-do
 * still shows in the working lists or has gone to the Logbook, so several tests switch the mode or
 * move the clock over unchanged data. Others cover containers that are trashed, deleted or absent,
 * deadlines, paging and bad arguments. The last test fills stores at random and compares the order
 * of Anytime with an SQL statement run on the same rows.
 */
#include "Quillmere.Foundation/Errors.h"
#include "Quillmere.Tasks.Sync.Client/LocalStore.h"

#include "tests/Quillmere.Tasks.Sync.Client/WorkingListTestSupport.h"
#include "tests/common/TestSupport.h"

#include <QJsonArray>
#include <QJsonDocument>

#include <chrono>
#include <random>

using namespace Quillmere::Tasks::Sync::Client;
using Quillmere::Foundation::ArgumentOutOfRangeException;
using Quillmere::Foundation::Date;
using Quillmere::Foundation::Instant;
using Quillmere::Testing::QueryStore;

namespace {

// Matches the day the fake clock starts on in UTC. The list queries take the day as an argument,
// while Working, IsPending and Logbook take none, so the two must agree for the results to fit
// together.
const Date today = Date::FromYmd(2024, 5, 1);

class WorkingListTest : public ::testing::Test {
protected:
    // GoogleTest builds a new fixture for each test, so every test starts with an empty store of
    // its own.
    QueryStore q;
    LocalStore& s() { return *q.store; }
    QStringList Ids(const QList<TodoRow>& rows) { return QueryStore::Ids(rows); }
};

} // namespace

// One store, the same to-dos, read under each logbook mode.
TEST_F(WorkingListTest, ListsFollowTheLogbookModeInEveryList)
{
    // All four are dated today or earlier, so their dates alone would put each of them in Today;
    // only the logbook mode separates them. Ranks a to d fix the order of the working lists, and
    // the completion times run the other way, from newest to oldest.
    q.Todo(u"open"_qs, u"open"_qs, u"a"_qs);
    q.Field(u"open"_qs, u"when_date"_qs, u"\"2024-05-01\""_qs);
    q.Todo(u"doneToday"_qs, u"done today"_qs, u"b"_qs);
    q.Field(u"doneToday"_qs, u"when_date"_qs, u"\"2024-04-30\""_qs);
    q.Finish(u"doneToday"_qs, Instant::FromDateAndTime(today, 8, 0, 0));
    q.Todo(u"doneYesterday"_qs, u"done yesterday"_qs, u"c"_qs);
    q.Field(u"doneYesterday"_qs, u"when_date"_qs, u"\"2024-04-30\""_qs);
    q.Finish(u"doneYesterday"_qs, Instant::FromDateAndTime(today.AddDays(-1), 23, 59, 0));
    q.Todo(u"cancelledLastWeek"_qs, u"cancelled"_qs, u"d"_qs);
    q.Field(u"cancelledLastWeek"_qs, u"when_date"_qs, u"\"2024-04-20\""_qs);
    q.Finish(u"cancelledLastWeek"_qs, u"canceled"_qs, u"2024-04-24T10:00:00Z"_qs);

    struct Case {
        QString mode;
        std::optional<Instant> through;
        QStringList today;
        QStringList logbook;
    };
    // Daily keeps only the completion from 08:00 today. Manually with no cutoff keeps all three
    // finished to-dos in the lists. With a cutoff of 23:59 yesterday, the to-do finished at
    // exactly that instant is logged, so the cutoff is inclusive.
    const Case cases[] = {
        {u"Immediately"_qs, std::nullopt, {u"open"_qs}, {u"doneToday"_qs, u"doneYesterday"_qs, u"cancelledLastWeek"_qs}},
        {u"Daily"_qs, std::nullopt, {u"open"_qs, u"doneToday"_qs}, {u"doneYesterday"_qs, u"cancelledLastWeek"_qs}},
        {u"Manually"_qs, std::nullopt, {u"open"_qs, u"doneToday"_qs, u"doneYesterday"_qs, u"cancelledLastWeek"_qs}, {}},
        {u"Manually"_qs, Instant::FromDateAndTime(today.AddDays(-1), 23, 59, 0), {u"open"_qs, u"doneToday"_qs},
         {u"doneYesterday"_qs, u"cancelledLastWeek"_qs}},
    };
    for (const Case& c : cases) {
        // Only the policy changes between cases; no to-do is written again, so the lists must
        // apply the mode when they are read.
        q.UseMode(c.mode, c.through);
        SCOPED_TRACE(c.mode.toStdString());
        EXPECT_EQ(Ids(s().Today(today)), c.today);
        EXPECT_EQ(Ids(s().Anytime(today)), c.today);
        EXPECT_EQ(Ids(s().OpenTodos()), c.today);
        EXPECT_EQ(Ids(s().Logbook(10, 0)), c.logbook);
        EXPECT_EQ(s().TodayCount(today), 1); // counts never count finished to-dos
        // The test for a single row has to agree with the list query, finished rows that are still
        // showing included.
        for (const TodoRow& row : s().Today(today))
            EXPECT_TRUE(s().Working(row)) << row.Id.toStdString();
    }
}

TEST_F(WorkingListTest, DailyMovesTodaysCompletionsToTheLogbookAfterLocalMidnight)
{
    // Berlin is ahead of UTC, so a day boundary taken in UTC would give a different answer here:
    // t1, finished at local midnight, has a UTC date of the 26th and still belongs to the 27th.
    QueryStore berlin("Europe/Berlin");
    // The night of the autumn change: 2024-10-27, midnight Berlin is 2024-10-26T22:00Z.
    berlin.SetNow(berlin.Local(2024, 10, 27, 20, 0));
    berlin.Todo(u"t1"_qs, u"water plants"_qs, u"a"_qs);
    berlin.Field(u"t1"_qs, u"when_date"_qs, u"\"2024-10-27\""_qs);
    berlin.Finish(u"t1"_qs, berlin.Local(2024, 10, 27, 0, 0));
    berlin.Todo(u"t2"_qs, u"late"_qs, u"b"_qs);
    berlin.Field(u"t2"_qs, u"when_date"_qs, u"\"2024-10-26\""_qs);
    // One minute before local midnight, so this one is already in the Logbook when t1 is not.
    berlin.Finish(u"t2"_qs, berlin.Local(2024, 10, 26, 23, 59));
    berlin.UseMode(u"Daily"_qs);
    const Date day = berlin.store->LocalToday();
    EXPECT_EQ(day, Date::FromYmd(2024, 10, 27));
    EXPECT_EQ(QueryStore::Ids(berlin.store->Today(day)), QStringList{u"t1"_qs});
    EXPECT_EQ(QueryStore::Ids(berlin.store->Logbook(10, 0)), QStringList{u"t2"_qs});
    // t1 is on the list but finished, and the count leaves finished to-dos out.
    EXPECT_EQ(berlin.store->TodayCount(day), 0);

    // Midnight on the 28th is 23:00Z on the 27th, as the offset is one hour by then. Nothing is
    // written in between; the passing of local midnight is enough to move t1.
    berlin.SetNow(berlin.Local(2024, 10, 28, 0, 0));
    const Date next = berlin.store->LocalToday();
    EXPECT_EQ(next, Date::FromYmd(2024, 10, 28));
    EXPECT_TRUE(berlin.store->Today(next).isEmpty());
    // Newest completion first: t1 was finished one minute after t2.
    EXPECT_EQ(QueryStore::Ids(berlin.store->Logbook(10, 0)), (QStringList{u"t1"_qs, u"t2"_qs}));
}

TEST_F(WorkingListTest, InboxAndAnytimeFollowContainers)
{
    // A trashed area and a deleted project both send their to-dos to the Inbox, whereas a trashed
    // project hides its to-dos from the lists checked here.
    q.Area(u"liveArea"_qs, u"Home"_qs);
    q.Area(u"trashedArea"_qs, u"Old"_qs);
    q.Flag(u"area"_qs, u"trashedArea"_qs, u"trashed"_qs);
    q.Project(u"deletedProject"_qs, u"gone"_qs);
    q.Flag(u"project"_qs, u"deletedProject"_qs, u"deleted"_qs);
    q.Project(u"trashedProject"_qs, u"bin"_qs);
    q.Flag(u"project"_qs, u"trashedProject"_qs, u"trashed"_qs);

    // Having no container is not enough for the Inbox: without the inbox flag this to-do shows in
    // Anytime instead.
    q.Todo(u"loose"_qs, u"no inbox flag"_qs, u"a"_qs);
    q.Todo(u"flagged"_qs, u"inbox"_qs, u"b"_qs);
    q.Field(u"flagged"_qs, u"inbox"_qs, u"true"_qs);
    q.Todo(u"flaggedDue"_qs, u"due today"_qs, u"c"_qs);
    q.Field(u"flaggedDue"_qs, u"inbox"_qs, u"true"_qs);
    // A deadline that falls today takes a flagged to-do out of the Inbox and into Today and
    // Anytime.
    q.Field(u"flaggedDue"_qs, u"deadline"_qs, u"\"2024-05-01\""_qs);
    q.Todo(u"inDeletedProject"_qs, u"orphan"_qs);
    q.Place(u"inDeletedProject"_qs, u"deletedProject"_qs, {}, {}, u"d"_qs);
    q.Todo(u"inTrashedArea"_qs, u"area gone"_qs);
    q.Place(u"inTrashedArea"_qs, {}, {}, u"trashedArea"_qs, u"e"_qs);
    q.Todo(u"inTrashedProject"_qs, u"hidden"_qs);
    q.Place(u"inTrashedProject"_qs, u"trashedProject"_qs, {}, {}, u"f"_qs);
    q.Todo(u"inArea"_qs, u"home"_qs);
    q.Place(u"inArea"_qs, {}, {}, u"liveArea"_qs, u"g"_qs);

    // In rank order b, d, e. The last two never had the inbox flag; they are here because of their
    // containers.
    EXPECT_EQ(Ids(s().Inbox(today)), (QStringList{u"flagged"_qs, u"inDeletedProject"_qs, u"inTrashedArea"_qs}));
    EXPECT_EQ(s().InboxCount(today), 3);
    // Anytime orders by area rank first (no area sorts first), then rank.
    EXPECT_EQ(Ids(s().Anytime(today)), (QStringList{u"loose"_qs, u"flaggedDue"_qs, u"inArea"_qs}));
    EXPECT_EQ(Ids(s().Today(today)), QStringList{u"flaggedDue"_qs});
    EXPECT_EQ(s().TodayDueCount(today), 1);
    // OpenTodos is checked as well, so the to-do must be hidden there too and not just in the
    // lists for a given day.
    for (const auto& list : {s().Inbox(today), s().Today(today), s().Anytime(today), s().OpenTodos()})
        EXPECT_FALSE(Ids(list).contains(u"inTrashedProject"_qs));
}

// The Inbox finds the to-dos of missing or deleted projects and areas among many projects: ids of
// missing containers sort before, between and after the live ones, and a to-do placed in a live
// project that is also in a missing area stays out, as does one of a deleted project in a live area.
// The list, its count and the one-row test agree.
TEST_F(WorkingListTest, InboxHoldsTheToDosOfEveryMissingOrDeletedContainer)
{
    q.Area(u"m_liveArea"_qs, u"Home"_qs);
    q.Area(u"m_deletedArea"_qs, u"Old"_qs);
    q.Flag(u"area"_qs, u"m_deletedArea"_qs, u"deleted"_qs);
    // Two digits keep text order equal to number order, from m_project00 to m_project11. The id
    // m_project03x in the cases then sorts between projects 03 and 04.
    for (int p = 0; p < 12; ++p)
        q.Project(QStringLiteral("m_project%1").arg(p, 2, 10, QChar(u'0')), u"p"_qs);
    q.Flag(u"project"_qs, u"m_project07"_qs, u"deleted"_qs);
    struct Case {
        QString Id;
        std::optional<QString> Project;
        std::optional<QString> Area;
        bool InInbox;
    };
    // None of these gets the inbox flag, so the containers alone decide. A live project keeps its
    // to-do out whatever its area is, a live area does the same for a to-do of a deleted project,
    // and a to-do placed nowhere stays out.
    const QList<Case> cases{
        {u"beforeAll"_qs, u"a_missing"_qs, std::nullopt, true},
        {u"between"_qs, u"m_project03x"_qs, std::nullopt, true},
        {u"afterAll"_qs, u"z_missing"_qs, std::nullopt, true},
        {u"deletedProject"_qs, u"m_project07"_qs, std::nullopt, true},
        {u"deletedProjectLiveArea"_qs, u"m_project07"_qs, u"m_liveArea"_qs, false},
        {u"liveProject"_qs, u"m_project05"_qs, std::nullopt, false},
        {u"liveProjectMissingArea"_qs, u"m_project05"_qs, u"a_goneArea"_qs, false},
        {u"missingArea"_qs, std::nullopt, u"a_goneArea"_qs, true},
        {u"deletedArea"_qs, std::nullopt, u"m_deletedArea"_qs, true},
        {u"liveArea"_qs, std::nullopt, u"m_liveArea"_qs, false},
        {u"missingAreaAfter"_qs, std::nullopt, u"z_goneArea"_qs, true},
        {u"nowhere"_qs, std::nullopt, std::nullopt, false},
    };
    QStringList expected;
    int rank = 0;
    for (const Case& c : cases) {
        q.Todo(c.Id, c.Id);
        // Ranks r00 to r11 follow the order of the cases, so expected can be built in the same
        // loop. Without the padding r10 would sort before r2.
        q.Place(c.Id, c.Project, {}, c.Area, QStringLiteral("r%1").arg(rank++, 2, 10, QChar(u'0')));
        if (c.InInbox)
            expected.append(c.Id);
    }
    // Every live project holds to-dos too, so the index has many ids to step over.
    for (int p = 0; p < 12; ++p) {
        // Each project gets one filler, all ranked r99, so the single one that reaches the Inbox
        // comes after every case.
        const QString id = QStringLiteral("filler%1").arg(p);
        q.Todo(id, id);
        q.Place(id, QStringLiteral("m_project%1").arg(p, 2, 10, QChar(u'0')), {}, {}, u"r99"_qs);
    }
    expected.append(u"filler7"_qs); // in the deleted project

    // Seven cases and filler7 make eight rows, and the count query must give the same number.
    EXPECT_EQ(Ids(s().Inbox(today)), expected);
    EXPECT_EQ(s().InboxCount(today), expected.size());
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Id.toStdString());
        // The lookup of one row takes its own path to the answer, so it is checked for the cases
        // that stay out as well as for those that belong.
        EXPECT_EQ(s().WorkingListRow(c.Id, LocalStore::WorkingList::Inbox, today).has_value(), c.InInbox);
    }
}

TEST_F(WorkingListTest, TodayOrdersEveningLastAndHonoursDismissedDeadlines)
{
    // Ranks follow the order of creation, so a place in the result that differs from it comes from
    // another rule. This to-do has the lowest rank and still ends up last.
    q.Todo(u"eveningToday"_qs, u"a"_qs, u"a"_qs);
    q.Field(u"eveningToday"_qs, u"when_date"_qs, u"\"2024-05-01\""_qs);
    q.Field(u"eveningToday"_qs, u"when_evening"_qs, u"true"_qs);
    q.Todo(u"eveningYesterday"_qs, u"b"_qs, u"b"_qs);
    q.Field(u"eveningYesterday"_qs, u"when_date"_qs, u"\"2024-04-30\""_qs);
    // The evening flag counts only on the to-do's own date. Dated yesterday, this one sorts by
    // rank b among the ordinary rows.
    q.Field(u"eveningYesterday"_qs, u"when_evening"_qs, u"true"_qs);
    q.Todo(u"plain"_qs, u"c"_qs, u"c"_qs);
    q.Field(u"plain"_qs, u"when_date"_qs, u"\"2024-05-01\""_qs);
    q.Todo(u"dismissed"_qs, u"d"_qs, u"d"_qs);
    q.Field(u"dismissed"_qs, u"deadline"_qs, u"\"2024-05-01\""_qs);
    // The dismissal names the same date as the deadline, and with no date of its own the to-do has
    // nothing left to bring it into Today.
    q.Field(u"dismissed"_qs, u"deadline_dismissed"_qs, u"\"2024-05-01\""_qs);
    q.Todo(u"dismissedButDated"_qs, u"e"_qs, u"e"_qs);
    q.Field(u"dismissedButDated"_qs, u"when_date"_qs, u"\"2024-04-29\""_qs);
    q.Field(u"dismissedButDated"_qs, u"deadline"_qs, u"\"2024-05-01\""_qs);
    // The same dismissal does not matter here, because the date of 2024-04-29 is enough to put the
    // to-do in Today.
    q.Field(u"dismissedButDated"_qs, u"deadline_dismissed"_qs, u"\"2024-05-01\""_qs);
    q.Todo(u"somedayDue"_qs, u"f"_qs, u"f"_qs);
    q.Field(u"somedayDue"_qs, u"when_date"_qs, u"\"someday\""_qs);
    // A deadline that has come brings a someday to-do into Today and Anytime and takes it off the
    // Someday list.
    q.Field(u"somedayDue"_qs, u"deadline"_qs, u"\"2024-05-01\""_qs);
    q.Todo(u"futureOverdue"_qs, u"g"_qs, u"g"_qs);
    q.Field(u"futureOverdue"_qs, u"when_date"_qs, u"\"2024-05-03\""_qs);
    // A start date still ahead wins over a deadline already past: the to-do stays in Upcoming and
    // out of Today.
    q.Field(u"futureOverdue"_qs, u"deadline"_qs, u"\"2024-04-30\""_qs);
    q.Todo(u"someday"_qs, u"h"_qs, u"h"_qs);
    q.Field(u"someday"_qs, u"when_date"_qs, u"\"someday\""_qs);

    EXPECT_EQ(Ids(s().Today(today)), (QStringList{u"eveningYesterday"_qs, u"plain"_qs, u"dismissedButDated"_qs,
                                                  u"somedayDue"_qs, u"eveningToday"_qs}));
    EXPECT_EQ(s().TodayCount(today), 5);
    // Of the five rows in Today, two have a deadline: dismissedButDated and somedayDue.
    EXPECT_EQ(s().TodayDueCount(today), 2);
    EXPECT_TRUE(Ids(s().Anytime(today)).contains(u"somedayDue"_qs));
    EXPECT_EQ(Ids(s().Someday(today)), QStringList{u"someday"_qs});
    EXPECT_EQ(Ids(s().Upcoming(today)), QStringList{u"futureOverdue"_qs});
    // Earliest deadline first, so the one of 04-30 leads and the three of 05-01 follow by rank d,
    // e, f. A dismissed deadline is still listed.
    EXPECT_EQ(Ids(s().DeadlineTodos()),
              (QStringList{u"futureOverdue"_qs, u"dismissed"_qs, u"dismissedButDated"_qs, u"somedayDue"_qs}));
}

TEST_F(WorkingListTest, RepeatingPutsUndatedLastAndLeavesTemplatesOut)
{
    // Ranks a, b, c run against the expected order, so sorting by rank alone would fail. The real
    // date comes first, then someday, then no date.
    for (const auto& [id, when, rank] : {std::tuple{u"s1"_qs, u"null"_qs, u"a"_qs}, std::tuple{u"s2"_qs, u"\"someday\""_qs, u"b"_qs},
                                        std::tuple{u"s3"_qs, u"\"2024-06-01\""_qs, u"c"_qs},
                                        std::tuple{u"s1#0"_qs, u"\"2024-01-01\""_qs, u"d"_qs}}) {
        q.Todo(id, id, rank);
        q.Field(id, u"series_id"_qs, QueryStore::Text(u"s1"_qs));
        q.Field(id, u"when_date"_qs, when);
        // Only s1#0 gets occurrence 0. It has the earliest date, so it would head the list if it
        // were not left out.
        q.Field(id, u"occurrence"_qs, id.endsWith(u"#0"_qs) ? u"0"_qs : u"1"_qs);
    }
    EXPECT_EQ(Ids(s().RepeatingTodos()), (QStringList{u"s3"_qs, u"s2"_qs, u"s1"_qs}));
}

TEST_F(WorkingListTest, LogbookPagesNewestFirstAndPutsUnreadableCompletionsLast)
{
    // Offsets count when times are compared: 10:00+02:00 on 04-02 is 08:00Z, still later than old.
    // The trashed to-do has the latest completion of all and would come first if trash were
    // included.
    q.Todo(u"old"_qs, u"old"_qs);
    q.Finish(u"old"_qs, u"completed"_qs, u"2024-04-01T10:00:00Z"_qs);
    q.Todo(u"new"_qs, u"new"_qs);
    q.Finish(u"new"_qs, u"completed"_qs, u"2024-04-02T10:00:00+02:00"_qs);
    q.Todo(u"odd"_qs, u"odd"_qs);
    q.Finish(u"odd"_qs, u"completed"_qs, u"not a time"_qs);
    q.Todo(u"trashed"_qs, u"trashed"_qs);
    q.Finish(u"trashed"_qs, u"completed"_qs, u"2024-04-03T10:00:00Z"_qs);
    q.Flag(u"todo"_qs, u"trashed"_qs, u"trashed"_qs);

    for (const QString& mode : {u"Immediately"_qs, u"Daily"_qs}) {
        q.UseMode(mode);
        EXPECT_EQ(Ids(s().Logbook(10, 0)), (QStringList{u"new"_qs, u"old"_qs, u"odd"_qs})) << mode.toStdString();
        // The first argument limits the number of rows and the second skips rows: one row after
        // skipping one is the second newest. A limit of zero gives an empty list and no error.
        EXPECT_EQ(Ids(s().Logbook(1, 1)), QStringList{u"old"_qs});
        EXPECT_TRUE(s().Logbook(0, 0).isEmpty());
    }
    // Under Manually without anything logged an unreadable completion is still never pending.
    q.UseMode(u"Manually"_qs);
    // With nothing logged, new and old are still pending and so are missing here.
    EXPECT_EQ(Ids(s().Logbook(10, 0)), QStringList{u"odd"_qs});
    EXPECT_THROW_MESSAGE(s().Logbook(-1, 0), ArgumentOutOfRangeException,
                         u"Specified argument was out of the range of valid values."_qs);
    // Caught by hand to read the parameter name, which shows that the offset was rejected and not
    // the limit. ADD_FAILURE covers the case where nothing is thrown.
    try {
        s().Logbook(1, -1);
        ADD_FAILURE();
    } catch (const ArgumentOutOfRangeException& e) {
        EXPECT_EQ(e.ParamName(), u"offset"_qs);
    }
}

TEST_F(WorkingListTest, TrashOrdersByTheTrashedRegisterStamp)
{
    // Stamps decide, not the order the operations arrive in.
    q.Todo(u"a"_qs, u"a"_qs);
    q.Todo(u"b"_qs, u"b"_qs);
    // Appended directly because Put would choose the stamp itself. Both stamps are above those of
    // the store helper's counter, and the to-do with the higher one is listed first.
    s().AppendLocal(Quillmere::Testing::MakeOp(u"todo"_qs, u"b"_qs, u"trashed"_qs, u"true"_qs,
                                               Quillmere::Testing::Stamp(1'800'000'000'000, 0, u"devB"_qs), u"devB"_qs));
    s().AppendLocal(Quillmere::Testing::MakeOp(u"todo"_qs, u"a"_qs, u"trashed"_qs, u"true"_qs,
                                               Quillmere::Testing::Stamp(1'900'000'000'000, 0, u"devA"_qs), u"devA"_qs));
    EXPECT_EQ(Ids(s().Trash()), (QStringList{u"a"_qs, u"b"_qs}));
    // Trashed projects come from a query of their own, apart from the trashed to-dos.
    q.Project(u"p"_qs, u"p"_qs);
    q.Flag(u"project"_qs, u"p"_qs, u"trashed"_qs);
    EXPECT_EQ(QueryStore::Ids(s().TrashProjects()), QStringList{u"p"_qs});
}

TEST_F(WorkingListTest, ProjectListsIgnoreThePolicy)
{
    // Under Manually with nothing logged, a to-do finished like this would stay pending, yet the
    // project is in the Logbook at once.
    q.Project(u"done"_qs, u"done"_qs);
    q.Put(u"project"_qs, u"done"_qs, u"status"_qs, QueryStore::Text(u"completed"_qs));
    q.Put(u"project"_qs, u"done"_qs, u"completed_at"_qs, QueryStore::Text(u"2024-05-01T11:00:00Z"_qs));
    q.Project(u"later"_qs, u"later"_qs);
    q.Put(u"project"_qs, u"later"_qs, u"when_date"_qs, QueryStore::Text(u"someday"_qs));
    q.UseMode(u"Manually"_qs);
    EXPECT_EQ(QueryStore::Ids(s().LogbookProjects()), QStringList{u"done"_qs});
    EXPECT_EQ(QueryStore::Ids(s().SomedayProjects()), QStringList{u"later"_qs});
}

TEST_F(WorkingListTest, RowRulesMatchTheWorkingClause)
{
    q.UseMode(u"Daily"_qs);
    // These rows are built in memory and never stored, so the rules must work from the row's own
    // fields, the policy and the clock. A row with its default status counts as open.
    TodoRow open;
    open.Id = u"o"_qs;
    TodoRow pending;
    pending.Id = u"p"_qs;
    pending.Status = u"completed"_qs;
    pending.CompletedAt = u"2024-05-01T09:00:00Z"_qs;
    TodoRow logged = pending;
    // Under Daily on 2024-05-01, a completion from the day before is already logged, so the row is
    // neither pending nor working.
    logged.CompletedAt = u"2024-04-30T09:00:00Z"_qs;
    TodoRow trashedOpen = open;
    trashedOpen.Trashed = true;
    TodoRow trashedPending = pending;
    // Trash overrides the rest: a row finished today stops being pending once it is trashed.
    trashedPending.Trashed = true;

    EXPECT_TRUE(s().Working(open));
    EXPECT_TRUE(s().Working(pending));
    EXPECT_TRUE(s().IsPending(pending));
    EXPECT_FALSE(s().Working(logged));
    EXPECT_FALSE(s().Working(trashedOpen));
    EXPECT_FALSE(s().IsPending(trashedPending));

    struct Case {
        QList<TodoRow> rows;
        bool expected;
    };
    // The open row sits in the middle of ten pending ones, so looking at just the first or last
    // row would give the wrong answer.
    QList<TodoRow> tenPending(10, pending);
    QList<TodoRow> withOpen = tenPending;
    withOpen.insert(5, open);
    // True needs at least one pending row and no open one. Logged rows and trashed open rows
    // neither help nor block, and an empty selection gives false.
    const Case cases[] = {
        {{}, false},
        {tenPending, true},
        {withOpen, false},
        {{logged, logged}, false},
        {{trashedOpen, pending}, true},
        {{logged, pending}, true},
    };
    for (const Case& c : cases)
        EXPECT_EQ(s().CanLogCompleted(c.rows), c.expected) << c.rows.size();
}

// Anytime on random stores, in the order of its own statement's ORDER BY run over the same rows:
// ranks absent, empty, tied and beyond ASCII (characters past U+FFFF against U+E000..U+FFFF, which
// code units and code points order differently), projects with and without areas, to-dos with an
// area of their own as well, headings of other projects and containers that do not exist.
TEST(AnytimeOrderTest, FollowsTheListStatementsOrder)
{
    // U+1F600 starts with the unit D83D in UTF-16 and so sorts before U+FF21 there, but by code
    // point, as in UTF-8 bytes, it sorts after. The rank "a" is listed twice to make ties more
    // frequent.
    const QList<std::optional<QString>> ranks{std::nullopt, u""_qs,         u"a"_qs,          u"A"_qs,
                                              u"b"_qs,      u"é"_qs,        u"e\u0301"_qs,    u"\uFF21"_qs,
                                              u"\U0001F600"_qs, u"a\U0001F600"_qs, u"a\uFF21"_qs, u"a"_qs};
    for (unsigned seed = 1; seed <= 8; ++seed) {
        // A failure names its seed, so that one round can be run again on its own.
        SCOPED_TRACE(seed);
        std::mt19937 random(seed);
        const auto pick = [&](const auto& list) { return list[qsizetype(random() % list.size())]; };
        QueryStore q;
        const QStringList areas{u"area0"_qs, u"area1"_qs, u"area2"_qs};
        for (const QString& area : areas) {
            q.Put(u"area"_qs, area, u"title"_qs, QueryStore::Text(area));
            // An absent rank writes no field at all, while the empty rank is written as an empty
            // string, so both states occur in the store.
            if (const auto rank = pick(ranks))
                q.Put(u"area"_qs, area, u"rank"_qs, QueryStore::Text(*rank));
        }
        // goneArea is never created, so a project or to-do placed there points at nothing. The
        // same holds for goneProject and goneHeading below.
        const QList<std::optional<QString>> areaChoices{std::nullopt, areas[0], areas[1], areas[2], u"goneArea"_qs};
        QStringList projects;
        QStringList headings;
        for (int p = 0; p < 5; ++p) {
            const QString project = QStringLiteral("project%1").arg(p);
            projects.append(project);
            q.Put(u"project"_qs, project, u"title"_qs, QueryStore::Text(project));
            q.Put(u"project"_qs, project, u"project_placement"_qs,
                  FieldJson::Of(ProjectPlacement{pick(areaChoices), pick(ranks)}));
            for (int h = 0; h < 2; ++h) {
                const QString heading = project + QStringLiteral("h%1").arg(h);
                headings.append(heading);
                q.Put(u"heading"_qs, heading, u"title"_qs, QueryStore::Text(heading));
                q.Put(u"heading"_qs, heading, u"heading_placement"_qs,
                      FieldJson::Of(HeadingPlacement{project, pick(ranks)}));
            }
        }
        QList<std::optional<QString>> projectChoices{std::nullopt, std::nullopt, u"goneProject"_qs};
        for (const QString& project : projects)
            projectChoices.append(project);
        // Empty choices are repeated to give them more weight. The heading is drawn independently
        // of the project, so a to-do can name a heading of some other project.
        QList<std::optional<QString>> headingChoices{std::nullopt, std::nullopt, std::nullopt, u"goneHeading"_qs};
        for (const QString& heading : headings)
            headingChoices.append(heading);
        // The id is the last sort key, so the prefixes bring the same difference between code
        // units and code points into ties on all the other keys.
        const QStringList idPrefixes{u"t"_qs, u"\uFF21"_qs, u"\U0001F600"_qs};
        QStringList written;
        for (int t = 0; t < 80; ++t) {
            const QString id = idPrefixes[t % 3] + QString::number(t);
            written.append(id);
            q.Todo(id, id);
            q.Place(id, pick(projectChoices), pick(headingChoices), pick(areaChoices), pick(ranks));
            // About a third of the to-dos keep no date, so Anytime is read with dated and undated
            // rows mixed.
            if (random() % 3 != 0)
                q.Field(id, u"when_date"_qs, QueryStore::Text(today.ToIso()));
        }
        const QStringList ids = QueryStore::Ids(q.store->Anytime(today));
        // Guards against a comparison that passes because hardly any rows came back; 80 were
        // written.
        ASSERT_GT(ids.size(), 40);
        QJsonArray array;
        for (const QString& id : ids)
            array.append(id);
        // The ids come from Anytime itself, so this checks the order and not which rows belong.
        // The left joins keep to-dos whose container does not exist, and their missing ranks are
        // NULL, which SQLite sorts first. A project's area takes precedence over the to-do's own.
        // Ending on the unique t.id leaves no ties, so just one order is right.
        const QStringList expected = q.store->Query<QString>(
            u"SELECT t.id FROM todos t LEFT JOIN projects p ON p.id = t.project_id LEFT JOIN areas a ON a.id = "
            "COALESCE(p.area_id, t.area_id) LEFT JOIN headings h ON h.id = t.heading_id WHERE t.id IN (SELECT value "
            "FROM json_each($ids)) ORDER BY a.rank, p.rank, t.project_id, h.rank, t.heading_id, t.rank, t.id"_qs,
            [](const Quillmere::Foundation::SqliteStatement& row) { return row.Text(0); },
            {{u"$ids"_qs, QString::fromUtf8(QJsonDocument(array).toJson(QJsonDocument::Compact))}});
        EXPECT_EQ(ids, expected);
    }
}
