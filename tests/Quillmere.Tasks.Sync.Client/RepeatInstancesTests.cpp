/*
 * Tests how a finished to-do of a repeating series gets its next copy, how a rule set on an
 * instance moves to the series' template, and how a daily tick drives the copying. Tests seed a
 * store through the base fixture's helpers, run an engine over that same store and read back rows,
 * raw field values or the journal length. The template is occurrence 0 with an id like s#0, the
 * first instance keeps the bare id s, and later ones are s#2, s#3 and so on. The fixture's today
 * is Wednesday, 1 May 2024, and expected dates are reckoned from it.
 */
#include "Quillmere.Foundation/Errors.h"
#include "Quillmere.Tasks.Sync.Client/Commands/RepeatDay.h"
#include "Quillmere.Tasks.Sync.Client/Commands/RepeatInstances.h"
#include "Quillmere.Tasks.Sync.Client/Commands/RepeatTemplates.h"
#include "Quillmere.Tasks.Sync.Client/LogbookPolicy.h"

#include "tests/Quillmere.Tasks.Sync.Client/RepeatTestSupport.h"

#include <QTimeZone>

using namespace Quillmere::Tasks::Sync::Client;
using namespace Quillmere::Tasks::Sync::Client::Commands;
using Quillmere::Foundation::ArgumentException;
using Quillmere::Foundation::ArgumentNullException;
using Quillmere::Foundation::Date;
using Quillmere::Foundation::SqliteStatement;

namespace {

using Quillmere::Testing::WeeklyMonday;

// Puts an engine over the base fixture's store and clock. The base is built before the engine and
// destroyed after it, so both borrowed pointers outlive their user.
class RepeatInstancesTest : public Quillmere::Testing::RepeatStoreTest {
protected:
    // No zone is passed here; the expectations below then read completion times as UTC days.
    RepeatInstances engine{store.get(), &clock};

    QStringList ChecklistIds(const QString& todoId)
    {
        QStringList ids;
        for (const ChecklistRow& item : store->Checklist(todoId))
            ids.append(item.Id);
        return ids;
    }
};

// One series "s" whose newest instance is in the given state; what the daily run makes of it.
struct DueCase {
    const char* Name;
    QString Rule;
    // The copy is expected under the next number, so 1 here leads to an id ending in #2.
    int Occurrence;
    // None leaves the newest instance undated, so its completion day is the only day to count
    // from.
    std::optional<QString> When;
    QString Status;
    std::optional<QString> CompletedAt;
    // Further pairs of field name and JSON value for the newest instance; TemplateExtra does the
    // same for the template.
    QList<std::pair<QString, QString>> NewestExtra;
    QList<std::pair<QString, QString>> TemplateExtra;
    std::optional<QString> ExpectedWhen; // none: nothing is created
    // Compared with the stored JSON text, not with a parsed value, so the default stands for a
    // JSON null.
    QString ExpectedDeadline = u"null"_qs;
    QString ExpectedReminder = u"null"_qs;
};

} // namespace

// Seeds one series per case, runs CreateDue and checks either that nothing came out or the whole
// copy. The blocked cases cover an instance that is still open, a paused or trashed template, a
// trashed newest instance, an unreadable rule or completion time, a reached end and a date beyond
// the calendar.
TEST_F(RepeatInstancesTest, DailyRunMakesTheDueCopyOfASeries)
{
    // In the second case the newest instance is dated Monday 1 April. The Mondays from 8 to 29
    // April are already past on 1 May, so a single copy is made for 6 May instead of one per
    // missed week. The third case has the same dates, but its rule turns reminders and deadlines
    // off, so the copy gets neither although the newest instance had both.
    const QList<DueCase> cases{
        {"open newest instance", WeeklyMonday, 1, u"2024-04-29"_qs, u"open"_qs, std::nullopt, {}, {}, std::nullopt},
        {"schedule skips missed dates, shifts deadline, keeps reminder", WeeklyMonday, 1, u"2024-04-01"_qs,
         u"completed"_qs, u"2024-04-01T09:00:00Z"_qs,
         {{u"deadline"_qs, S(u"2024-04-03"_qs)}, {u"reminder"_qs, S(u"09:00"_qs)}}, {}, u"2024-05-06"_qs,
         S(u"2024-05-08"_qs), S(u"09:00"_qs)},
        {"rule without reminders and deadlines",
         u"{\"mode\":\"schedule\",\"unit\":\"week\",\"every\":1,\"start\":\"2024-04-01\",\"days\":[\"mon\"],"
         u"\"reminders\":false,\"deadlines\":false}"_qs,
         1, u"2024-04-01"_qs, u"canceled"_qs, u"2024-04-02T09:00:00Z"_qs,
         {{u"deadline"_qs, S(u"2024-04-03"_qs)}, {u"reminder"_qs, S(u"09:00"_qs)}}, {}, u"2024-05-06"_qs},
        {"after completion counts from the completion day",
         u"{\"mode\":\"after_completion\",\"unit\":\"day\",\"every\":3,\"start\":\"2024-01-01\"}"_qs, 4,
         u"2024-04-28"_qs, u"completed"_qs, u"2024-04-29T22:00:00.5Z"_qs, {{u"deadline"_qs, S(u"2024-04-30"_qs)}}, {},
         u"2024-05-02"_qs, S(u"2024-05-04"_qs)},
        {"undated instance shifts its deadline from the completion day",
         u"{\"mode\":\"after_completion\",\"unit\":\"day\",\"every\":3,\"start\":\"2024-01-01\"}"_qs, 1,
         std::nullopt, u"completed"_qs, u"2024-04-30T08:00:00Z"_qs, {{u"deadline"_qs, S(u"2024-05-01"_qs)}}, {},
         u"2024-05-03"_qs, S(u"2024-05-04"_qs)},
        {"monthly on the 31st clamps to the month's end",
         u"{\"mode\":\"schedule\",\"unit\":\"month\",\"every\":1,\"start\":\"2024-01-31\",\"month_day\":31}"_qs, 3,
         u"2024-03-31"_qs, u"completed"_qs, u"2024-03-31T10:00:00Z"_qs, {}, {}, u"2024-05-31"_qs},
        {"paused template", WeeklyMonday, 1, u"2024-04-29"_qs, u"completed"_qs, u"2024-04-29T09:00:00Z"_qs, {},
         {{u"repeat_paused"_qs, u"true"_qs}}, std::nullopt},
        {"trashed template", WeeklyMonday, 1, u"2024-04-29"_qs, u"completed"_qs, u"2024-04-29T09:00:00Z"_qs, {},
         {{u"trashed"_qs, u"true"_qs}}, std::nullopt},
        {"trashed newest instance stops the series", WeeklyMonday, 1, u"2024-04-29"_qs, u"completed"_qs,
         u"2024-04-29T09:00:00Z"_qs, {{u"trashed"_qs, u"true"_qs}}, {}, std::nullopt},
        {"unreadable rule", u"{\"mode\":\"schedule\"}"_qs, 1, u"2024-04-29"_qs, u"completed"_qs,
         u"2024-04-29T09:00:00Z"_qs, {}, {}, std::nullopt},
        {"unreadable completion", WeeklyMonday, 1, u"2024-04-29"_qs, u"completed"_qs, u"yesterday"_qs, {}, {},
         std::nullopt},
        {"end after 3 reached",
         u"{\"mode\":\"schedule\",\"unit\":\"week\",\"every\":1,\"start\":\"2024-04-01\",\"ends\":{\"after\":3}}"_qs, 3,
         u"2024-04-15"_qs, u"completed"_qs, u"2024-04-15T09:00:00Z"_qs, {}, {}, std::nullopt},
        {"end after 3 not yet reached",
         u"{\"mode\":\"schedule\",\"unit\":\"week\",\"every\":1,\"start\":\"2024-04-01\",\"ends\":{\"after\":3}}"_qs, 2,
         u"2024-04-08"_qs, u"completed"_qs, u"2024-04-08T09:00:00Z"_qs, {}, {}, u"2024-05-06"_qs},
        {"schedule past the last calendar day",
         u"{\"mode\":\"schedule\",\"unit\":\"day\",\"every\":30,\"start\":\"9999-12-20\"}"_qs, 1, u"9999-12-20"_qs,
         u"completed"_qs, u"2024-04-29T09:00:00Z"_qs, {}, {}, std::nullopt},
    };
    // The loop variable must stay a reference: the series number is its distance from the start of
    // the list, which a copied element would not give.
    for (const DueCase& c : cases) {
        SCOPED_TRACE(c.Name);
        // A fresh series id per case keeps the cases apart in one store.
        const QString series = u"s"_qs + QString::number(&c - cases.data());
        Template(series, c.Rule, c.TemplateExtra);
        // Earlier occurrences are not written, even when Occurrence is 3 or 4, so the engine has
        // to go by the number stored on the newest instance and cannot count rows.
        Instance(series, c.Occurrence, c.When, c.Status, c.CompletedAt, c.NewestExtra);

        const QStringList created = engine.CreateDue(today);

        const QString id = series + u'#' + QString::number(c.Occurrence + 1);
        // With an end after 3, occurrence 3 is the last one and no fourth is made, while
        // occurrence 2 still gets its successor. Thirty days after 9999-12-20 would fall beyond
        // 9999-12-31, so that series ends quietly without an error.
        if (!c.ExpectedWhen) {
            EXPECT_TRUE(created.isEmpty()) << created.join(u',').toStdString();
            EXPECT_FALSE(Row(id).has_value());
            continue;
        }
        // Series from earlier cases are still in the store, so the exact list also shows that they
        // add nothing: their copy is still open or they are still blocked.
        EXPECT_EQ(created, QStringList{id});
        const auto row = Row(id);
        ASSERT_TRUE(row.has_value());
        // No case sets title, notes, tags, area or rank, so the expected values are the ones the
        // fixture's helpers write.
        EXPECT_EQ(row->Title, u"Water plants"_qs);
        EXPECT_EQ(row->Notes, u"Use the blue can"_qs);
        EXPECT_EQ(row->Tags, u"[\"t1\"]"_qs);
        EXPECT_EQ(row->AreaId, u"a1"_qs);
        EXPECT_EQ(row->Rank, u"M"_qs);
        EXPECT_TRUE(row->WhenEvening);
        // An after_completion rule ignores the old date: done on 29 April with every 3 days gives
        // 2 May, although the instance was dated 28 April. The undated instance done on 30 April
        // gives 3 May in the same way.
        EXPECT_EQ(row->WhenDate, c.ExpectedWhen);
        // The deadline keeps its distance in days. From 28 to 30 April is two days, so a copy for
        // 2 May is due on 4 May. Without a date the distance runs from the completion day: 30
        // April to 1 May is one day, so a copy for 3 May is due on 4 May.
        EXPECT_EQ(Value(id, u"deadline"_qs), c.ExpectedDeadline);
        EXPECT_EQ(Value(id, u"reminder"_qs), c.ExpectedReminder);
        // The rule stays on the template alone; one found on an instance is what Normalize moves
        // or clears in the template tests below.
        EXPECT_EQ(row->RepeatRule, std::nullopt);
        EXPECT_EQ(row->SeriesId, series);
        EXPECT_EQ(row->Occurrence, c.Occurrence + 1);
        EXPECT_EQ(row->Status, u"open"_qs);
        EXPECT_EQ(row->CompletedAt, std::nullopt);
        EXPECT_FALSE(row->Inbox);
        // A second run the same day finds the new copy open and makes nothing.
        EXPECT_TRUE(engine.CreateDue(today).isEmpty());
    }
}

// The checklist comes from the template s#0, not from the completed instance, which has no items
// here. Trashed items are left out and check marks are reset.
TEST_F(RepeatInstancesTest, CopyTakesTheTemplatesLiveChecklistUncheckedWithNullForAMissingRank)
{
    Template(u"s"_qs, WeeklyMonday);
    ChecklistItem(u"c1"_qs, u"s#0"_qs, u"M"_qs, u"Fill can"_qs, true);
    ChecklistItem(u"c2"_qs, u"s#0"_qs, std::nullopt, u"Check soil"_qs, true);
    ChecklistItem(u"c3"_qs, u"s#0"_qs, u"N"_qs, u"Gone"_qs, false);
    // The item is created first and trashed by a later write, so its row still exists and has to
    // be filtered out.
    Write({LocalField{u"checklist_item"_qs, u"c3"_qs, u"trashed"_qs, u"true"_qs}});
    Instance(u"s"_qs, 1, u"2024-04-29"_qs, u"completed"_qs, u"2024-04-29T09:00:00Z"_qs);

    ASSERT_EQ(engine.CreateDue(today), QStringList{u"s#2"_qs});

    const QList<ChecklistRow> items = store->Checklist(u"s#2"_qs);
    ASSERT_EQ(items.size(), 2);
    // The rankless item sorts first (NULL rank).
    EXPECT_EQ(items[0], (ChecklistRow{u"s#2/c2"_qs, u"s#2"_qs, std::nullopt, u"Check soil"_qs, false}));
    // Each copied item's id joins the new to-do's id and the source item's id, so c1 becomes
    // s#2/c1 and cannot clash with the items of another occurrence.
    EXPECT_EQ(items[1], (ChecklistRow{u"s#2/c1"_qs, u"s#2"_qs, u"M"_qs, u"Fill can"_qs, false}));
    // The raw value shows that a missing rank is written as an explicit null and the key is not
    // left out.
    EXPECT_EQ(Value(u"s#2/c2"_qs, u"placement"_qs, u"checklist_item"_qs), u"{\"todo_id\":\"s#2\",\"rank\":null}"_qs);
}

// Series a has no further date within the calendar. The run must pass over it and still serve b
// and c, whose ids sort after it.
TEST_F(RepeatInstancesTest, ASeriesPastTheCalendarDoesNotStopTheRunForOthers)
{
    Template(u"a"_qs, u"{\"mode\":\"schedule\",\"unit\":\"day\",\"every\":30,\"start\":\"9999-12-20\"}"_qs);
    Instance(u"a"_qs, 1, u"9999-12-20"_qs, u"completed"_qs, u"2024-04-29T09:00:00Z"_qs);
    Template(u"b"_qs, WeeklyMonday);
    Instance(u"b"_qs, 1, u"2024-04-29"_qs, u"completed"_qs, u"2024-04-29T09:00:00Z"_qs);
    Template(u"c"_qs, WeeklyMonday);
    Instance(u"c"_qs, 1, u"2024-04-22"_qs, u"completed"_qs, u"2024-04-22T09:00:00Z"_qs);

    // Both weekly series move on to 6 May, though c had also missed 29 April; each still gets just
    // one copy.
    EXPECT_EQ(engine.CreateDue(today), (QStringList{u"b#2"_qs, u"c#2"_qs}));
}

// A copy has to arrive together with the record that ties it to the completion it came from, and
// as local operations that can still be sent.
TEST_F(RepeatInstancesTest, CreateWritesTheCopyWithItsCreationProof)
{
    // Under this policy the completion of 29 April still counts as pending on 1 May, so the run
    // does not expire the proof it has recorded.
    store->SetLogbookPolicy(LogbookPolicy(u"Manually"_qs));
    Template(u"s"_qs, WeeklyMonday);
    Instance(u"s"_qs, 1, u"2024-04-29"_qs, u"completed"_qs, u"2024-04-29T09:00:00Z"_qs);

    ASSERT_EQ(engine.CreateDue(today), QStringList{u"s#2"_qs});
    // The lookup needs both the source id and its completion time; it answers only while the copy
    // is unchanged.
    EXPECT_EQ(store->UntouchedRepeatSuccessor(u"s"_qs, u"2024-04-29T09:00:00Z"_qs), u"s#2"_qs);
    // The copy's operations are pending journal rows of this device.
    bool found = false;
    for (const auto& operation : store->PendingOperations(1000))
        found = found || (operation.EntityId == u"s#2"_qs && operation.Field == u"occurrence"_qs && operation.Value == u"2"_qs);
    EXPECT_TRUE(found);
}

// CreateDue also clears out old proofs, even on a run that creates nothing.
TEST_F(RepeatInstancesTest, ExpiresProofsOfCompletionsNoLongerPending)
{
    store->SetLogbookPolicy(LogbookPolicy(u"Manually"_qs));
    Template(u"s"_qs, WeeklyMonday);
    Instance(u"s"_qs, 1, u"2024-04-29"_qs, u"completed"_qs, u"2024-04-29T09:00:00Z"_qs);
    ASSERT_EQ(engine.CreateDue(today), QStringList{u"s#2"_qs});

    // Under this policy a completion leaves the pending state at once, so the proof recorded above
    // loses its ground.
    store->SetLogbookPolicy(LogbookPolicy(u"Immediately"_qs));
    // The list is empty because s#2 is still open, yet the same call removes the successor entry
    // checked next.
    EXPECT_TRUE(engine.CreateDue(today).isEmpty());
    EXPECT_EQ(store->Meta(u"repeat_successor:s"_qs), std::nullopt);
}

// BuildCopy takes the occurrence and date from the caller's plan and only assembles the fields. It
// refuses a series without a live template or readable rule, but a pause does not stop it, unlike
// CreateDue.
TEST_F(RepeatInstancesTest, BuildCopyNeedsALiveSeriesButIgnoresPausing)
{
    struct Case {
        const char* Name;
        QString Rule;
        QList<std::pair<QString, QString>> TemplateExtra;
        bool WithTemplate;
        bool Fails;
    };
    const QList<Case> cases{
        {"missing template", WeeklyMonday, {}, false, true},
        {"trashed template", WeeklyMonday, {{u"trashed"_qs, u"true"_qs}}, true, true},
        {"unreadable rule", u"{\"unit\":\"week\"}"_qs, {}, true, true},
        {"paused template", WeeklyMonday, {{u"repeat_paused"_qs, u"true"_qs}}, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        const QString series = u"p"_qs + QString::number(&c - cases.data());
        // The missing template case skips this write, so its series has an instance but no
        // occurrence 0.
        if (c.WithTemplate)
            Template(series, c.Rule, c.TemplateExtra);
        Instance(series, 1, u"2024-04-29"_qs, u"completed"_qs, u"2024-04-29T09:00:00Z"_qs);
        const Quillmere::Tasks::Core::InstancePlan plan{2, Date::FromYmd(2024, 5, 6)};
        if (c.Fails) {
            // A plain try block is used because both the message and the parameter name are
            // checked; the failure line is reached only if nothing was thrown.
            try {
                engine.BuildCopy(series, plan);
                ADD_FAILURE() << "expected an argument error";
            } catch (const ArgumentException& e) {
                EXPECT_EQ(e.Message(), u"Expected live series"_qs);
                // The error concerns the state of the series and not one particular argument, so
                // no parameter is named.
                EXPECT_EQ(e.ParamName(), QString());
            }
        } else {
            const RepeatCreation copy = engine.BuildCopy(series, plan);
            EXPECT_EQ(copy.Id, series + u"#2"_qs);
            EXPECT_EQ(copy.Source.Id, series);
            // An assertion that ends the test here protects the indexed reads below. The count
            // covers the to-do alone, as the series has no checklist.
            ASSERT_EQ(copy.Fields.size(), 15);
            QStringList order;
            for (const LocalField& field : copy.Fields)
                order.append(field.Field);
            // The order of the fields is part of the contract checked here; index 4 is when_date
            // and index 10 is occurrence.
            EXPECT_EQ(order.join(u','),
                      u"title,notes,placement,tags,when_date,when_evening,deadline,reminder,repeat_rule,series_id,"
                      u"occurrence,status,completed_at,trashed,deleted"_qs);
            EXPECT_EQ(copy.Fields[4].Value, S(u"2024-05-06"_qs));
            EXPECT_EQ(copy.Fields[10].Value, u"2"_qs);
        }
    }
}

// State condenses a series' instances and its template into what the planner needs. It returns
// nothing if there are no instances, or if the template is paused and the caller did not ask for
// paused series.
TEST_F(RepeatInstancesTest, StateReadsTheNewestInstanceAndTheTemplate)
{
    Template(u"s"_qs, WeeklyMonday);
    Instance(u"s"_qs, 1, u"2024-04-22"_qs, u"open"_qs);
    Instance(u"s"_qs, 2, u"2024-04-29"_qs, u"completed"_qs, u"2024-04-29T23:30:00Z"_qs);
    // These rows are read once and reused after the template is paused below, so the change in the
    // answer shows that State looks up the template in the store itself.
    const QList<TodoRow> rows = store->SeriesInstances(u"s"_qs);

    const auto state = engine.State(&rows, false);
    ASSERT_TRUE(state.has_value());
    EXPECT_EQ(state->LastOccurrence, 2);
    EXPECT_EQ(state->LastDate, Date::FromYmd(2024, 4, 29));
    EXPECT_EQ(state->LastCompletedOn, Date::FromYmd(2024, 4, 29));
    // Number, date and completion day come from occurrence 2, but this flag looks at the other
    // instances too: occurrence 1 is still open.
    EXPECT_TRUE(state->HasOpenInstance);
    EXPECT_FALSE(state->Stopped);

    // The same completion lies on the next day east of UTC.
    RepeatInstances east(store.get(), &clock, QTimeZone(10 * 3600));
    EXPECT_EQ(east.State(&rows, false)->LastCompletedOn, Date::FromYmd(2024, 4, 30));

    Todo(u"s#0"_qs, {{u"repeat_paused"_qs, u"true"_qs}});
    EXPECT_FALSE(engine.State(&rows, false).has_value());
    EXPECT_TRUE(engine.State(&rows, true).has_value());

    // An empty list is a valid question with no answer, while a null pointer is a caller's error
    // and throws.
    const QList<TodoRow> none;
    EXPECT_FALSE(engine.State(&none, true).has_value());
    EXPECT_THROW_MESSAGE(engine.State(nullptr, true), ArgumentNullException, u"Value cannot be null."_qs);
}

// The day of a completion depends on the zone, so each text is read by a UTC engine and by one
// five hours behind.
TEST_F(RepeatInstancesTest, CompletedOnReadsCompletionTextsInTheEnginesZone)
{
    RepeatInstances west(store.get(), &clock, QTimeZone(-5 * 3600));
    // 03:00 UTC on 29 April is 22:00 on the 28th in the west. 01:00 at +02:00 is 23:00 UTC on the
    // 28th, so there both agree. Midnight of 0001-01-01 at +05:00 falls before year 1 in UTC and
    // has no date, so it yields nothing, just like unreadable or absent text.
    const QList<std::tuple<std::optional<QString>, std::optional<Date>, std::optional<Date>>> cases{
        {u"2024-04-29T09:00:00Z"_qs, Date::FromYmd(2024, 4, 29), Date::FromYmd(2024, 4, 29)},
        {u"2024-04-29T03:00:00Z"_qs, Date::FromYmd(2024, 4, 29), Date::FromYmd(2024, 4, 28)},
        {u"2024-04-29T03:00:00"_qs, Date::FromYmd(2024, 4, 29), Date::FromYmd(2024, 4, 28)}, // no offset: UTC
        {u"2024-04-29T01:00:00+02:00"_qs, Date::FromYmd(2024, 4, 28), Date::FromYmd(2024, 4, 28)},
        {u"0001-01-01T00:00:00+05:00"_qs, std::nullopt, std::nullopt},
        {u"soon"_qs, std::nullopt, std::nullopt},
        {std::nullopt, std::nullopt, std::nullopt},
    };
    for (const auto& [text, utc, inWest] : cases) {
        SCOPED_TRACE(text.value_or(u"(none)"_qs).toStdString());
        EXPECT_EQ(engine.CompletedOn(text), utc);
        EXPECT_EQ(west.CompletedOn(text), inWest);
    }
}

// The id is computed from series and number alone, so the same occurrence gets the same id
// wherever it is made. Number 1 is the exception and keeps the bare series id.
TEST(RepeatInstanceIdTest, FollowsFromSeriesAndOccurrence)
{
    EXPECT_EQ(RepeatInstances::InstanceId(u"s"_qs, 1), u"s"_qs);
    EXPECT_EQ(RepeatInstances::InstanceId(u"s"_qs, 0), u"s#0"_qs);
    EXPECT_EQ(RepeatInstances::InstanceId(u"s"_qs, 5), u"s#5"_qs);
    EXPECT_EQ(RepeatInstances::InstanceId(u"s"_qs, 12345), u"s#12345"_qs);
}

TEST_F(RepeatInstancesTest, ConstructorsNameMissingArguments)
{
    // Returns the parameter name carried by the exception. If the call does not throw, the
    // placeholder matches no expected name and the comparison fails.
    const auto param = [](const std::function<void()>& call) {
        try {
            call();
        } catch (const ArgumentNullException& e) {
            return e.ParamName();
        }
        return u"(none)"_qs;
    };
    EXPECT_EQ(param([&] { RepeatInstances(nullptr, &clock); }), u"store"_qs);
    EXPECT_EQ(param([&] { RepeatInstances(store.get(), nullptr); }), u"clock"_qs);
    EXPECT_EQ(param([&] { RepeatDay(nullptr); }), u"instances"_qs);
}

// ---- template normalisation ----

class RepeatTemplatesTest : public Quillmere::Testing::RepeatStoreTest {
protected:
    // Works on the same store and clock as the base fixture's helpers, so it sees what they have
    // written.
    RepeatTemplates templates{store.get(), &clock};
};

// An instance that carries a rule but has no occurrence 0 founds the template: Normalize copies
// its content to a#0, moves the rule there and clears it on the instance.
TEST_F(RepeatTemplatesTest, RuleOnAnInstanceWithoutTemplateBecomesTheTemplate)
{
    Todo(u"a"_qs, {{u"title"_qs, S(u"Pay rent"_qs)},
                   {u"notes"_qs, S(u"Bank"_qs)},
                   {u"tags"_qs, u"[\"t1\"]"_qs},
                   {u"placement"_qs, u"{\"project_id\":\"p1\",\"heading_id\":null,\"area_id\":null,\"rank\":\"K\"}"_qs},
                   {u"when_date"_qs, S(u"2024-05-01"_qs)},
                   {u"deadline"_qs, S(u"2024-05-03"_qs)},
                   {u"reminder"_qs, S(u"08:00"_qs)},
                   {u"inbox"_qs, u"true"_qs},
                   {u"repeat_rule"_qs, WeeklyMonday},
                   {u"series_id"_qs, S(u"a"_qs)},
                   {u"occurrence"_qs, u"1"_qs}});
    ChecklistItem(u"c1"_qs, u"a"_qs, u"M"_qs, u"Sign"_qs, true);
    // Taken after the seeding, so the difference below counts only what Normalize writes.
    const std::int64_t before = store->JournalLength();

    // 7 copied fields, 12 fixed values, 5 per checklist item, and the instance's cleared rule.
    EXPECT_EQ(templates.Normalize(), 7 + 12 + 5 + 1);

    const auto tmpl = Row(u"a#0"_qs);
    ASSERT_TRUE(tmpl.has_value());
    EXPECT_EQ(tmpl->Title, u"Pay rent"_qs);
    EXPECT_EQ(tmpl->Notes, u"Bank"_qs);
    EXPECT_EQ(tmpl->ProjectId, u"p1"_qs);
    EXPECT_EQ(tmpl->Rank, u"K"_qs);
    EXPECT_EQ(tmpl->RepeatRule, WeeklyMonday);
    EXPECT_EQ(tmpl->SeriesId, u"a"_qs);
    EXPECT_EQ(tmpl->Occurrence, 0);
    // A template is no task for a certain day: it is parked under someday, and the instance's
    // deadline, reminder and inbox mark are not carried over.
    EXPECT_EQ(tmpl->WhenDate, u"someday"_qs);
    EXPECT_EQ(tmpl->Status, u"open"_qs);
    EXPECT_FALSE(tmpl->Inbox);
    EXPECT_EQ(tmpl->Deadline, std::nullopt);
    EXPECT_EQ(tmpl->Reminder, std::nullopt);
    // The check mark is kept on the template's item; it is reset only when an instance is made
    // from the template.
    EXPECT_EQ(store->Checklist(u"a#0"_qs),
              (QList<ChecklistRow>{{u"a#0/c1"_qs, u"a#0"_qs, u"M"_qs, u"Sign"_qs, true}}));
    EXPECT_EQ(Row(u"a"_qs)->RepeatRule, std::nullopt);
    // The return value of Normalize and the growth of the journal agree: 7 + 12 + 5 + 1 = 25.
    EXPECT_EQ(store->JournalLength() - before, 25);
    // One action tagged Repeat: no change-journal entries, and nothing left to do.
    EXPECT_EQ(templates.Normalize(), 0);
}

// If both the template and an instance hold a rule, the one written later wins. Either way the
// instance's rule is cleared, so the series ends up with a single rule.
TEST_F(RepeatTemplatesTest, NewerInstanceRuleReplacesTheTemplatesOlderOneIsOnlyCleared)
{
    // Two rules that differ from the weekly one make it visible which of them survived.
    const QString daily = u"{\"mode\":\"schedule\",\"unit\":\"day\",\"every\":1,\"start\":\"2024-01-01\"}"_qs;
    const QString monthly = u"{\"mode\":\"schedule\",\"unit\":\"month\",\"every\":1,\"start\":\"2024-01-01\"}"_qs;

    // Newer: the instance's rule is written after the template's.
    Template(u"n"_qs, WeeklyMonday);
    // The order of these writes is the test's input, since it decides which rule is the later one;
    // swapping them would swap the outcomes.
    Instance(u"n"_qs, 1, u"2024-04-29"_qs);
    Todo(u"n"_qs, {{u"repeat_rule"_qs, daily}});
    // Older: the template's rule is written after the instance's.
    Instance(u"o"_qs, 1, u"2024-04-29"_qs, u"open"_qs, std::nullopt, {{u"repeat_rule"_qs, monthly}});
    Template(u"o"_qs, WeeklyMonday);

    const QList<TodoRow> newer = store->SeriesInstances(u"n"_qs);
    // TransferSeries only returns the fields to write. The store stays as it is until Normalize
    // runs, which is why the same work is still there to be counted below.
    EXPECT_EQ(templates.TransferSeries(u"n"_qs, newer),
              (QList<LocalField>{{u"todo"_qs, u"n#0"_qs, u"repeat_rule"_qs, daily},
                                 {u"todo"_qs, u"n"_qs, u"repeat_rule"_qs, u"null"_qs}}));
    const QList<TodoRow> older = store->SeriesInstances(u"o"_qs);
    EXPECT_EQ(templates.TransferSeries(u"o"_qs, older),
              (QList<LocalField>{{u"todo"_qs, u"o"_qs, u"repeat_rule"_qs, u"null"_qs}}));

    // Two writes for n, the new template rule and the cleared instance rule, plus one for o.
    EXPECT_EQ(templates.Normalize(), 3);
    EXPECT_EQ(Row(u"n#0"_qs)->RepeatRule, daily);
    EXPECT_EQ(Row(u"o#0"_qs)->RepeatRule, WeeklyMonday);
    EXPECT_EQ(Row(u"n"_qs)->RepeatRule, std::nullopt);
    EXPECT_EQ(Row(u"o"_qs)->RepeatRule, std::nullopt);
}

// Normalize must not add journal rows to a store that is already in order, or each run would
// produce operations to send.
TEST_F(RepeatTemplatesTest, NothingToDoWritesNothing)
{
    Template(u"s"_qs, WeeklyMonday);
    Instance(u"s"_qs, 1, u"2024-04-29"_qs);
    // A trashed instance with a rule and no template does not found a series.
    Instance(u"t"_qs, 1, u"2024-04-29"_qs, u"open"_qs, std::nullopt,
             {{u"trashed"_qs, u"true"_qs}, {u"repeat_rule"_qs, WeeklyMonday}});
    EXPECT_TRUE(templates.TransferSeries(u"t"_qs, store->SeriesInstances(u"t"_qs)).isEmpty());
    const std::int64_t before = store->JournalLength();
    EXPECT_EQ(templates.Normalize(), 0);
    EXPECT_EQ(store->JournalLength(), before);
    // The trashed instance keeps its rule: without a template to hold it, clearing it would lose
    // the rule.
    EXPECT_EQ(Row(u"t"_qs)->RepeatRule, WeeklyMonday);
    EXPECT_FALSE(Row(u"t#0"_qs).has_value());
}

// ---- the daily tick ----

namespace {

// Keeps each event as one line of id, name and formatted message, so that a test can compare the
// whole log at once.
class RecordingLogger : public Quillmere::Foundation::ILogger {
public:
    void Log(const Quillmere::Foundation::LogEvent& event) override
    {
        Lines.append(QString::number(event.EventId) + u' ' + event.EventName + u' '
                     + Quillmere::Foundation::FormatLogTemplate(event.MessageTemplate, event.Values));
    }
    QStringList Lines;
};

} // namespace

// The first tick does the day's work but returns false and logs nothing, because no earlier day is
// known to have changed. Later ticks act only if the day differs from the last one.
TEST_F(RepeatInstancesTest, TickRunsOncePerDayAndLogsOnlyRealDayChanges)
{
    auto logger = std::make_shared<RecordingLogger>();
    RepeatDay day(std::make_shared<RepeatInstances>(store.get(), &clock), logger);
    Template(u"s"_qs, WeeklyMonday);
    Instance(u"s"_qs, 1, u"2024-04-29"_qs, u"completed"_qs, u"2024-04-29T09:00:00Z"_qs);

    EXPECT_FALSE(day.Tick(today)); // first tick: the work, silently
    EXPECT_TRUE(Row(u"s#2"_qs).has_value());
    EXPECT_TRUE(logger->Lines.isEmpty());

    // Completing the copy makes the next one due, so a missing s#3 after the second tick shows
    // that the engine was not run again.
    Todo(u"s#2"_qs, {{u"status"_qs, S(u"completed"_qs)}, {u"completed_at"_qs, S(u"2024-05-01T10:00:00Z"_qs)}});
    EXPECT_FALSE(day.Tick(today)); // same day: nothing at all
    EXPECT_FALSE(Row(u"s#3"_qs).has_value());
    EXPECT_TRUE(logger->Lines.isEmpty());

    EXPECT_TRUE(day.Tick(today.AddDays(1)));
    EXPECT_EQ(logger->Lines, QStringList{u"2 DayChanged Day changed to 2024-05-02"_qs});
    // The last instance was dated 6 May though it was done on 1 May. The schedule goes on from
    // that date, so the next Monday is 13 May and 6 May is not handed out twice.
    EXPECT_EQ(Row(u"s#3"_qs)->WhenDate, u"2024-05-13"_qs);
    EXPECT_EQ(day.LastDay(), today.AddDays(1));
}
