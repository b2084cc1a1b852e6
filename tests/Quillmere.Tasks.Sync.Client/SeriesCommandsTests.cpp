/*
 * Follows repeating to-dos through their life in a store: reading what a series is and what comes
 * next, setting a rule, stopping the series and starting it again. A series consists of a template
 * named "<series>#0", which holds the rule, and copies numbered by occurrence, the first of which
 * bears the series id itself. The planning commands return a list of field writes and leave the
 * store alone, so tests compare that list first, then pass it to Write and read the rows back.
 * Rules are compared through RepeatRuleCodec::ToJson, which gives equal rules equal text.
 */
#include "Quillmere.Foundation/Errors.h"
#include "Quillmere.Tasks.Sync.Client/Commands/RepeatCommands.h"
#include "Quillmere.Tasks.Sync.Client/Commands/RepeatInstances.h"
#include "Quillmere.Tasks.Sync.Client/Commands/RepeatRuleCodec.h"
#include "Quillmere.Tasks.Sync.Client/Commands/SeriesCommands.h"
#include "Quillmere.Tasks.Sync.Client/Commands/SeriesSnapshots.h"
#include "Quillmere.Tasks.Sync.Client/Commands/TodoStatusActions.h"
#include "Quillmere.Tasks.Sync.Client/LogbookPolicy.h"

#include "tests/Quillmere.Tasks.Sync.Client/CommandsTestSupport.h"
#include "tests/Quillmere.Tasks.Sync.Client/RepeatTestSupport.h"

#include <QRegularExpression>

using namespace Quillmere::Tasks::Sync::Client;
using namespace Quillmere::Tasks::Sync::Client::Commands;
using Quillmere::Foundation::ArgumentException;
using Quillmere::Foundation::ArgumentNullException;
using Quillmere::Foundation::Date;
using Quillmere::Foundation::Instant;
using Quillmere::Foundation::OffsetInstant;
using Quillmere::Tasks::Core::RepeatRule;

namespace {

using Quillmere::Testing::WeeklyMonday;
const QString Daily = u"{\"mode\":\"schedule\",\"unit\":\"day\",\"every\":1,\"start\":\"2024-01-01\"}"_qs;
const QString AfterCompletion = u"{\"mode\":\"after_completion\",\"unit\":\"day\",\"every\":2,\"start\":\"2024-01-01\"}"_qs;
// Thirty days after 9999-12-20 lies beyond 9999-12-31, so this rule has a first date but no next
// one.
const QString PastCalendar = u"{\"mode\":\"schedule\",\"unit\":\"day\",\"every\":30,\"start\":\"9999-12-20\"}"_qs;

// The text must hold a rule that parses, as the result is dereferenced at once. Tests for
// unreadable rules pass their JSON straight to the template instead.
RepeatRule RuleOf(const QString& json) { return *RepeatRuleCodec::Parse(json); }

// Message and parameter name of a refused call as one value, so a single comparison checks both.
struct Failure {
    QString Message;
    QString Param;
    bool operator==(const Failure&) const = default;
};
void PrintTo(const Failure& f, std::ostream* out) { *out << (f.Message + u" / "_qs + f.Param).toStdString(); }

// Runs the call and turns an ArgumentException, or one derived from it, into a value. Other
// exceptions pass through and fail the test, and a call that succeeds gives "(no error)", which
// matches none of the expected failures.
Failure FailureOf(const std::function<void()>& call)
{
    try {
        call();
    } catch (const ArgumentException& e) {
        return {e.Message(), e.ParamName()};
    }
    return {u"(no error)"_qs, {}};
}

class SeriesTest : public Quillmere::Testing::RepeatStoreTest {
protected:
    static LocalField F(const QString& id, const QString& field, const QString& value)
    {
        return LocalField{u"todo"_qs, id, field, value};
    }
    void Complete(const QString& id, int hour)
    {
        const auto row = Row(id);
        TodoState state;
        state.Id = id;
        state.SeriesId = row->SeriesId;
        state.Status = row->Status;
        const OffsetInstant at{Instant::FromDateAndTime(today, hour, 0, 0), 0};
        TodoStatusActions::Write(*store, clock, {TodoStatusChange{state, false, false, {}}}, at, today, time);
    }
};

} // namespace

// ---- snapshots ----

TEST_F(SeriesTest, SeriesAnswersNoneOutsideALiveSeries)
{
    Todo(u"plain"_qs, {{u"title"_qs, S(u"Plain"_qs)}});
    Instance(u"orphan"_qs, 1, u"2024-04-29"_qs); // no template at all
    Template(u"trash"_qs, WeeklyMonday, {{u"trashed"_qs, u"true"_qs}});
    Instance(u"trash"_qs, 1, u"2024-04-29"_qs);
    // This rule has neither a mode nor a unit, so it cannot be read, and its series counts as
    // having no live template.
    Template(u"bad"_qs, u"{\"every\":1}"_qs);
    Instance(u"bad"_qs, 1, u"2024-04-29"_qs);
    // The id has the form of a template's id, but occurrence 4 says otherwise; the id alone must
    // not make a template.
    Todo(u"odd#0"_qs, {{u"repeat_rule"_qs, WeeklyMonday}, {u"series_id"_qs, S(u"odd"_qs)}, {u"occurrence"_qs, u"4"_qs}});
    Instance(u"odd"_qs, 1, u"2024-04-29"_qs); // "template" with a non-zero occurrence

    // The last id was not written at all: an unknown to-do is answered like one without a series,
    // not with an error.
    for (const QString& id : {u"plain"_qs, u"orphan"_qs, u"trash"_qs, u"bad"_qs, u"odd"_qs, u"missing"_qs}) {
        SCOPED_TRACE(id.toStdString());
        EXPECT_EQ(SeriesSnapshots::Series(store.get(), id, today), std::nullopt);
    }
    try {
        SeriesSnapshots::Series(nullptr, u"plain"_qs, today);
        ADD_FAILURE() << "expected an error";
    } catch (const ArgumentNullException& e) {
        EXPECT_EQ(e.ParamName(), u"store"_qs);
    }
}

TEST_F(SeriesTest, SeriesTellsRolePreviousCopyAndWhatComesNext)
{
    Template(u"s"_qs, WeeklyMonday);
    Instance(u"s"_qs, 1, u"2024-04-15"_qs, u"completed"_qs, u"2024-04-15T09:00:00Z"_qs);
    Instance(u"s"_qs, 2, u"2024-04-22"_qs, u"completed"_qs, u"2024-04-22T09:00:00Z"_qs);
    // Only the newest copy has a deadline, and the snapshots of all members of the series report
    // it as waiting. The cases of the next test have no deadline and expect false.
    Instance(u"s"_qs, 3, u"2024-04-29"_qs, u"open"_qs, std::nullopt, {{u"deadline"_qs, S(u"2024-05-02"_qs)}});
    const QString rule = RepeatRuleCodec::ToJson(RuleOf(WeeklyMonday));

    // What all four snapshots share. They differ only in role and previous copy, and the first
    // copy equals this base because nothing comes before it.
    const SeriesSnapshot base{u"s#0"_qs, u"copy"_qs, rule, false, false, std::nullopt, true, true};
    SeriesSnapshot tmpl = base;
    tmpl.Role = u"template"_qs;
    // For the template the previous copy is the newest one, the third, whereas a copy names the
    // one just before itself.
    tmpl.PreviousCopyId = u"s#3"_qs;
    SeriesSnapshot third = base;
    third.PreviousCopyId = u"s#2"_qs;
    SeriesSnapshot second = base;
    second.PreviousCopyId = u"s"_qs;

    EXPECT_EQ(SeriesSnapshots::Series(store.get(), u"s#0"_qs, today), tmpl);
    EXPECT_EQ(SeriesSnapshots::Series(store.get(), u"s#3"_qs, today), third);
    EXPECT_EQ(SeriesSnapshots::Series(store.get(), u"s#2"_qs, today), second);
    EXPECT_EQ(SeriesSnapshots::Series(store.get(), u"s"_qs, today), base);
}

TEST_F(SeriesTest, SeriesReportsEndsPausingAndTheCalendarsEdge)
{
    struct Case {
        const char* Name;
        QString Rule;
        int Occurrence;
        QString When;
        QList<std::pair<QString, QString>> TemplateExtra;
        bool Paused, Ended, CanCreateNext, DeadlineWaiting;
    };
    const QString endAfter3 =
        u"{\"mode\":\"schedule\",\"unit\":\"week\",\"every\":1,\"start\":\"2024-04-01\",\"ends\":{\"after\":3},"
        u"\"deadlines\":false}"_qs;
    const QString endOn =
        u"{\"mode\":\"schedule\",\"unit\":\"week\",\"every\":1,\"start\":\"2024-04-01\",\"ends\":{\"on\":\"2024-05-05\"}}"_qs;
    // In the third case the next Monday after 2024-04-29 is 2024-05-06, one day past the end date,
    // so the series has ended. With an end after 3, the third occurrence ends it and the second
    // leaves one to come. Pausing does not end a series: a next copy could still be made.
    const QList<Case> cases{
        {"end after 3 at occurrence 3", endAfter3, 3, u"2024-04-15"_qs, {}, false, true, false, false},
        {"end after 3 at occurrence 2", endAfter3, 2, u"2024-04-08"_qs, {}, false, false, true, false},
        {"end on before the next date", endOn, 5, u"2024-04-29"_qs, {}, false, true, false, false},
        {"paused", WeeklyMonday, 1, u"2024-04-29"_qs, {{u"repeat_paused"_qs, u"true"_qs}}, true, false, true, false},
        {"past the last calendar day", PastCalendar, 1, u"9999-12-20"_qs, {}, false, true, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        // The position in the list names the series e0, e1 and so on, so the cases share one store
        // without touching each other.
        const QString series = u"e"_qs + QString::number(&c - cases.data());
        Template(series, c.Rule, c.TemplateExtra);
        Instance(series, c.Occurrence, c.When);
        // Asked through the template, whose answer depends on the newest copy written just before.
        const auto snapshot = SeriesSnapshots::Series(store.get(), series + u"#0"_qs, today);
        ASSERT_TRUE(snapshot.has_value());
        EXPECT_EQ(snapshot->Rule, RepeatRuleCodec::ToJson(RuleOf(c.Rule)));
        EXPECT_EQ(snapshot->Paused, c.Paused);
        EXPECT_EQ(snapshot->Ended, c.Ended);
        EXPECT_EQ(snapshot->CanCreateNext, c.CanCreateNext);
        EXPECT_EQ(snapshot->DeadlineWaiting, c.DeadlineWaiting);
    }
}

TEST_F(SeriesTest, SeriesTemplatesListsLiveTemplatesOutsideClosedProjects)
{
    Write({LocalField{u"project"_qs, u"done"_qs, u"status"_qs, S(u"completed"_qs)},
           LocalField{u"project"_qs, u"open"_qs, u"title"_qs, S(u"Open"_qs)}});
    const auto in = [](const QString& project, const QString& rank) {
        return std::pair{u"placement"_qs, u"{\"project_id\":\""_qs + project + u"\",\"heading_id\":null,\"area_id\":null,\"rank\":\""_qs + rank + u"\"}"_qs};
    };
    // Ranks decide first, so c with rank A leads; a and b share rank B and follow by id, although
    // b was written first.
    Template(u"b"_qs, WeeklyMonday, {in(u"open"_qs, u"B"_qs)});
    // No project has this id. A template in an unknown project is still listed; only a closed
    // project hides its templates.
    Template(u"a"_qs, WeeklyMonday, {in(u"none"_qs, u"B"_qs)});
    Template(u"c"_qs, WeeklyMonday, {in(u"open"_qs, u"A"_qs)});
    Template(u"closed"_qs, WeeklyMonday, {in(u"done"_qs, u"A"_qs)});
    Template(u"trashed"_qs, WeeklyMonday, {{u"trashed"_qs, u"true"_qs}});
    // The extra field replaces the weekly rule, and a template whose rule is null no longer counts
    // as live.
    Template(u"stopped"_qs, WeeklyMonday, {{u"repeat_rule"_qs, u"null"_qs}});
    Template(u"finished"_qs, WeeklyMonday, {{u"status"_qs, S(u"completed"_qs)}});
    // An ordinary copy, which must not appear in a list of templates.
    Instance(u"x"_qs, 1, u"2024-04-29"_qs);

    QStringList ids;
    for (const TodoRow& row : SeriesSnapshots::SeriesTemplates(store.get()))
        ids.append(row.Id);
    EXPECT_EQ(ids, (QStringList{u"c#0"_qs, u"a#0"_qs, u"b#0"_qs}));
}

// ---- setting a rule on a draft ----

TEST(RepeatCommandsSetTest, RuleGoesOnTheDraftItself)
{
    TodoState plain;
    plain.Id = u"n1"_qs;
    TodoState repeating = plain;
    repeating.RepeatRule = RepeatRuleCodec::ToJson(RuleOf(Daily));
    repeating.SeriesId = u"n1"_qs;
    const QString daily = RepeatRuleCodec::ToJson(RuleOf(Daily));
    const QString weekly = RepeatRuleCodec::ToJson(RuleOf(WeeklyMonday));

    struct Case {
        const char* Name;
        TodoState State;
        std::optional<RepeatRule> Rule;
        std::optional<FieldChange> Expected;
    };
    // In each expected change the first list holds the new values and the second the values
    // before. The second case writes its keys in another order and adds "reminders", yet yields
    // the same normalised rule and so no change. Clearing a rule sets repeat_rule alone to null
    // and leaves series_id and occurrence in place.
    const QList<Case> cases{
        {"first rule makes a series", plain, RuleOf(Daily),
         FieldChange{u"n1"_qs,
                     {{u"repeat_rule"_qs, daily}, {u"series_id"_qs, u"\"n1\""_qs}, {u"occurrence"_qs, u"1"_qs}},
                     {{u"repeat_rule"_qs, u"null"_qs}, {u"series_id"_qs, u"null"_qs}, {u"occurrence"_qs, u"null"_qs}}}},
        {"same rule after normalisation", repeating,
         RuleOf(u"{\"unit\":\"day\",\"mode\":\"schedule\",\"start\":\"2024-01-01\",\"every\":1,\"reminders\":true}"_qs),
         std::nullopt},
        {"other rule", repeating, RuleOf(WeeklyMonday),
         FieldChange{u"n1"_qs, {{u"repeat_rule"_qs, weekly}}, {{u"repeat_rule"_qs, daily}}}},
        {"clearing keeps the series fields", repeating, std::nullopt,
         FieldChange{u"n1"_qs, {{u"repeat_rule"_qs, u"null"_qs}}, {{u"repeat_rule"_qs, daily}}}},
        {"clearing nothing", plain, std::nullopt, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        EXPECT_EQ(RepeatCommands::Set(&c.State, c.Rule), c.Expected);
    }
    try {
        RepeatCommands::Set(nullptr, std::nullopt);
        ADD_FAILURE() << "expected an error";
    } catch (const ArgumentNullException& e) {
        EXPECT_EQ(e.ParamName(), u"todo"_qs);
    }
}

// ---- setting a rule on a stored to-do ----

TEST_F(SeriesTest, PlanSetRepeatStartsASeriesNamedByTheTodo)
{
    Todo(u"a"_qs, {{u"title"_qs, S(u"Stretch"_qs)},
                   {u"when_date"_qs, S(u"2024-04-29"_qs)},
                   {u"when_evening"_qs, u"true"_qs},
                   {u"repeat_rule"_qs, Daily}});
    // A checked item, to show that the checklist goes to the template with its ticks. The copy's
    // id puts the template's id in front: "a#0/c1".
    ChecklistItem(u"c1"_qs, u"a"_qs, u"M"_qs, u"Legs"_qs, true);
    const QString json = RepeatRuleCodec::ToJson(RuleOf(WeeklyMonday));

    const SeriesChange change = RepeatCommands::PlanSetRepeat(store.get(), &clock, u"a"_qs, RuleOf(WeeklyMonday), today);

    EXPECT_EQ(change.ResultId, u"a"_qs);
    // The comparison covers the order of the writes too. Title, notes, tags, placement and evening
    // are taken over from the to-do; date, status, deadline, reminder, contact and the like are
    // reset to a template's values, with "someday" as its date. The writes on the to-do itself
    // come last.
    QList<LocalField> expected{F(u"a#0"_qs, u"title"_qs, S(u"Stretch"_qs)),
                               F(u"a#0"_qs, u"notes"_qs, Value(u"a"_qs, u"notes"_qs)),
                               F(u"a#0"_qs, u"tags"_qs, Value(u"a"_qs, u"tags"_qs)),
                               F(u"a#0"_qs, u"placement"_qs, Value(u"a"_qs, u"placement"_qs)),
                               F(u"a#0"_qs, u"when_evening"_qs, u"true"_qs),
                               F(u"a#0"_qs, u"occurrence"_qs, u"0"_qs),
                               F(u"a#0"_qs, u"when_date"_qs, S(u"someday"_qs)),
                               F(u"a#0"_qs, u"repeat_paused"_qs, u"false"_qs),
                               F(u"a#0"_qs, u"status"_qs, S(u"open"_qs)),
                               F(u"a#0"_qs, u"completed_at"_qs, u"null"_qs),
                               F(u"a#0"_qs, u"trashed"_qs, u"false"_qs),
                               F(u"a#0"_qs, u"deleted"_qs, u"false"_qs),
                               F(u"a#0"_qs, u"deadline"_qs, u"null"_qs),
                               F(u"a#0"_qs, u"reminder"_qs, u"null"_qs),
                               F(u"a#0"_qs, u"inbox"_qs, u"false"_qs),
                               F(u"a#0"_qs, u"contact_id"_qs, u"null"_qs),
                               F(u"a#0"_qs, u"source_link"_qs, u"null"_qs),
                               {u"checklist_item"_qs, u"a#0/c1"_qs, u"placement"_qs, u"{\"todo_id\":\"a#0\",\"rank\":\"M\"}"_qs},
                               {u"checklist_item"_qs, u"a#0/c1"_qs, u"title"_qs, S(u"Legs"_qs)},
                               {u"checklist_item"_qs, u"a#0/c1"_qs, u"checked"_qs, u"true"_qs},
                               {u"checklist_item"_qs, u"a#0/c1"_qs, u"trashed"_qs, u"false"_qs},
                               {u"checklist_item"_qs, u"a#0/c1"_qs, u"deleted"_qs, u"false"_qs},
                               F(u"a#0"_qs, u"repeat_rule"_qs, json),
                               F(u"a#0"_qs, u"series_id"_qs, S(u"a"_qs)),
                               F(u"a"_qs, u"repeat_rule"_qs, u"null"_qs),
                               F(u"a"_qs, u"series_id"_qs, S(u"a"_qs)),
                               F(u"a"_qs, u"occurrence"_qs, u"1"_qs)};
    EXPECT_EQ(change.Fields, expected);

    // Up to here nothing was stored. The checks below read the rows back and confirm that the
    // planned fields really form a live series.
    Write(change.Fields);
    EXPECT_EQ(Row(u"a"_qs)->Occurrence, 1);
    EXPECT_EQ(Row(u"a"_qs)->RepeatRule, std::nullopt);
    EXPECT_EQ(SeriesSnapshots::Series(store.get(), u"a"_qs, today)->TemplateId, u"a#0"_qs);

    // The same rule again changes nothing; another rule is one write on the template.
    EXPECT_TRUE(RepeatCommands::PlanSetRepeat(store.get(), &clock, u"a"_qs, RuleOf(WeeklyMonday), today).Fields.isEmpty());
    // The call names the copy, but the write goes to the template, since the rule lives there once
    // a series exists. The result id is still the to-do that was asked about.
    EXPECT_EQ(RepeatCommands::PlanSetRepeat(store.get(), &clock, u"a"_qs, RuleOf(Daily), today),
              (SeriesChange{u"a"_qs, {F(u"a#0"_qs, u"repeat_rule"_qs, RepeatRuleCodec::ToJson(RuleOf(Daily)))}}));
}

TEST_F(SeriesTest, PlanSetRepeatWithoutRuleStopsOrDoesNothing)
{
    Template(u"s"_qs, WeeklyMonday);
    Instance(u"s"_qs, 1, u"2024-04-29"_qs);
    Todo(u"plain"_qs, {{u"title"_qs, S(u"Plain"_qs)}});

    // Taking the rule away from a series is the same as stopping it, down to the same fields in
    // the same order.
    EXPECT_EQ(RepeatCommands::PlanSetRepeat(store.get(), &clock, u"s"_qs, std::nullopt, today),
              SeriesCommands::Plan(store.get(), &clock, u"s"_qs, u"stop"_qs, today));
    // Guards the comparison above, which two empty plans would also satisfy.
    EXPECT_FALSE(RepeatCommands::PlanSetRepeat(store.get(), &clock, u"s"_qs, std::nullopt, today).Fields.isEmpty());
    EXPECT_EQ(RepeatCommands::PlanSetRepeat(store.get(), &clock, u"plain"_qs, std::nullopt, today),
              (SeriesChange{u"plain"_qs, {}}));
}

// A to-do that already belongs to a series needs a live template to take the rule, so an orphaned
// copy and one whose template is in the trash are both refused instead of starting a new series.
TEST_F(SeriesTest, PlanSetRepeatRefusals)
{
    Instance(u"orphan"_qs, 1, u"2024-04-29"_qs);
    Template(u"trash"_qs, WeeklyMonday, {{u"trashed"_qs, u"true"_qs}});
    Instance(u"trash"_qs, 1, u"2024-04-29"_qs);
    const RepeatRule rule = RuleOf(WeeklyMonday);
    const Failure unknown{u"Unknown to-do"_qs, u"id"_qs};
    const Failure live{u"Expected live series template"_qs, u"id"_qs};
    EXPECT_EQ(FailureOf([&] { RepeatCommands::PlanSetRepeat(store.get(), &clock, u"nope"_qs, rule, today); }), unknown);
    EXPECT_EQ(FailureOf([&] { RepeatCommands::PlanSetRepeat(store.get(), &clock, u"orphan"_qs, rule, today); }), live);
    EXPECT_EQ(FailureOf([&] { RepeatCommands::PlanSetRepeat(store.get(), &clock, u"trash"_qs, rule, today); }), live);
    // The to-do "x" does not exist either, so getting "store" and then "clock" shows that null
    // arguments are reported before the id is looked up.
    EXPECT_EQ(FailureOf([&] { RepeatCommands::PlanSetRepeat(nullptr, &clock, u"x"_qs, rule, today); }).Param, u"store"_qs);
    EXPECT_EQ(FailureOf([&] { RepeatCommands::PlanSetRepeat(store.get(), nullptr, u"x"_qs, rule, today); }).Param, u"clock"_qs);
}

// ---- stopping, and starting again ----

TEST_F(SeriesTest, StopTurnsTheSeriesIntoOrdinaryTodosDatedOnTheNextDate)
{
    struct Case {
        const char* Name;
        QString Rule;
        QString NewestWhen;
        QString TemplateWhen;
    };
    // Monday 2024-04-29 plus a week gives 2024-05-06, even when the rule has ended, because
    // stopping ignores the end. After completion, 2024-04-20 plus two days would be 2024-04-22,
    // but the expected date is 2024-05-01. A rule with no next date left gets that same day
    // instead of an error.
    const QList<Case> cases{
        {"weekly on Monday", WeeklyMonday, u"2024-04-29"_qs, u"2024-05-06"_qs},
        {"an ended series still gets its next date",
         u"{\"mode\":\"schedule\",\"unit\":\"week\",\"every\":1,\"start\":\"2024-04-01\",\"ends\":{\"after\":1}}"_qs,
         u"2024-04-29"_qs, u"2024-05-06"_qs},
        {"after completion", AfterCompletion, u"2024-04-20"_qs, u"2024-05-01"_qs},
        {"no date past the calendar", PastCalendar, u"9999-12-20"_qs, u"2024-05-01"_qs},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        const QString series = u"s"_qs + QString::number(&c - cases.data());
        // Paused at the start, so that the reset of repeat_paused to false is a real change in the
        // store.
        Template(series, c.Rule, {{u"repeat_paused"_qs, u"true"_qs}});
        Instance(series, 1, u"2024-04-22"_qs, u"completed"_qs, u"2024-04-22T09:00:00Z"_qs);
        Instance(series, 2, c.NewestWhen);
        const QString copy = series + u"#2"_qs, tmpl = series + u"#0"_qs;

        // Stop is asked for on the newest copy, but the result names the template: it is the to-do
        // that lives on with the next date.
        const SeriesChange change = SeriesCommands::Plan(store.get(), &clock, copy, u"stop"_qs, today);

        // The template loses its rule and series fields and takes a date. The copies, the
        // completed one included, lose only series_id and occurrence, so what was done stays
        // recorded as it was.
        EXPECT_EQ(change, (SeriesChange{tmpl,
                                        {F(tmpl, u"repeat_rule"_qs, u"null"_qs), F(tmpl, u"repeat_paused"_qs, u"false"_qs),
                                         F(tmpl, u"series_id"_qs, u"null"_qs), F(tmpl, u"occurrence"_qs, u"null"_qs),
                                         F(tmpl, u"when_date"_qs, S(c.TemplateWhen)), F(series, u"series_id"_qs, u"null"_qs),
                                         F(series, u"occurrence"_qs, u"null"_qs), F(copy, u"series_id"_qs, u"null"_qs),
                                         F(copy, u"occurrence"_qs, u"null"_qs)}}));
        Write(change.Fields);
        EXPECT_EQ(SeriesSnapshots::Series(store.get(), copy, today), std::nullopt);
        EXPECT_EQ(Row(tmpl)->WhenDate, c.TemplateWhen);
    }
}

TEST_F(SeriesTest, StopRefusals)
{
    Todo(u"plain"_qs, {{u"title"_qs, S(u"Plain"_qs)}});
    Instance(u"orphan"_qs, 1, u"2024-04-29"_qs);
    Template(u"bad"_qs, u"{\"every\":1}"_qs);
    Instance(u"bad"_qs, 1, u"2024-04-29"_qs);
    // A live template without a single copy: stopping has no copy to count the next date from.
    Template(u"empty"_qs, WeeklyMonday);
    const auto stop = [&](const QString& id, const QString& action = u"stop"_qs) {
        return FailureOf([&] { SeriesCommands::Plan(store.get(), &clock, id, action, today); });
    };
    // "plain" has no series either, yet the answer is about the action, so the action is checked
    // before the to-do.
    EXPECT_EQ(stop(u"plain"_qs, u"pause"_qs), (Failure{u"Unknown series action"_qs, u"action"_qs}));
    EXPECT_EQ(stop(u"nope"_qs), (Failure{u"Unknown to-do"_qs, u"id"_qs}));
    EXPECT_EQ(stop(u"plain"_qs), (Failure{u"Expected series"_qs, u"id"_qs}));
    EXPECT_EQ(stop(u"orphan"_qs), (Failure{u"Expected live series template"_qs, u"id"_qs}));
    EXPECT_EQ(stop(u"bad"_qs), (Failure{u"Expected live series template"_qs, u"id"_qs}));
    // The only refusal here without a parameter name, hence the empty string.
    EXPECT_EQ(stop(u"empty#0"_qs), (Failure{u"Expected series copy"_qs, QString()}));
}

// After a stop the former template "a#0" and copy "a#2" remain as ordinary to-dos. A new series on
// "a" under the old name would write over them, so it has to get another series id.
TEST_F(SeriesTest, RestartingAStoppedSeriesLeavesItsFormerTodosAlone)
{
    store->SetLogbookPolicy(LogbookPolicy(u"Manually"_qs));
    Todo(u"a"_qs, {{u"title"_qs, S(u"Stretch"_qs)}, {u"when_date"_qs, S(u"2024-04-29"_qs)}});
    Write(RepeatCommands::PlanSetRepeat(store.get(), &clock, u"a"_qs, RuleOf(WeeklyMonday), today).Fields);
    // Completing the first instance creates "a#2", which the next line relies on.
    Complete(u"a"_qs, 9);
    ASSERT_TRUE(Row(u"a#2"_qs).has_value());
    Write(SeriesCommands::Plan(store.get(), &clock, u"a#2"_qs, u"stop"_qs, today).Fields);
    // Opens the completed to-do again, so that it can be the first instance of a second series.
    Todo(u"a"_qs, {{u"status"_qs, S(u"open"_qs)}, {u"completed_at"_qs, u"null"_qs}});
    // Row texts and fingerprint are taken before the restart and compared after it, to show that
    // the former to-dos were not written to.
    const QString formerTemplate = Row(u"a#0"_qs)->ToString();
    const QString formerCopy = Row(u"a#2"_qs)->ToString();
    const QString formerItemStamp = store->RepeatVersionFingerprint(u"a#0"_qs);

    const SeriesChange restart = RepeatCommands::PlanSetRepeat(store.get(), &clock, u"a"_qs, RuleOf(Daily), today);

    // The new id is not known beforehand, so it is read out of the plan. The value is JSON text,
    // and cutting one character at each end removes the quotes.
    QString series;
    for (const LocalField& field : restart.Fields) {
        if (field.EntityId == u"a"_qs && field.Field == u"series_id"_qs)
            series = field.Value.mid(1, field.Value.size() - 2);
    }
    // "a" is taken by the to-dos left from the first series, so the id is a generated one of 32
    // hex digits and no longer the to-do's own id.
    EXPECT_TRUE(QRegularExpression(u"^[0-9a-f]{32}$"_qs).match(series).hasMatch()) << series.toStdString();
    // Allows writes to "a", to the new template and to its checklist items, whose ids begin with
    // the template's id. A write to "a#0" or "a#2" would fail here even if it changed nothing.
    for (const LocalField& field : restart.Fields)
        EXPECT_TRUE(field.EntityId == u"a"_qs || field.EntityId.startsWith(series + u"#0"_qs))
            << field.EntityId.toStdString();
    Write(restart.Fields);
    EXPECT_EQ(Row(u"a"_qs)->SeriesId, series);
    EXPECT_EQ(Row(u"a"_qs)->Occurrence, 1);
    EXPECT_EQ(Row(series + u"#0"_qs)->RepeatRule, RepeatRuleCodec::ToJson(RuleOf(Daily)));
    EXPECT_EQ(Row(u"a#0"_qs)->ToString(), formerTemplate);
    EXPECT_EQ(Row(u"a#2"_qs)->ToString(), formerCopy);
    EXPECT_EQ(store->RepeatVersionFingerprint(u"a#0"_qs), formerItemStamp);

    // The new series runs: completing its first instance makes the new series' second copy.
    Complete(u"a"_qs, 10);
    // The second copy is named after the new series, not after "a", whose "a#2" must still be the
    // old row.
    EXPECT_EQ(Row(series + u"#2"_qs)->WhenDate, u"2024-05-01"_qs);
    EXPECT_EQ(Row(u"a#2"_qs)->ToString(), formerCopy);
    const auto snapshot = SeriesSnapshots::Series(store.get(), series + u"#2"_qs, today);
    ASSERT_TRUE(snapshot.has_value());
    // The first instance kept its own id when the series got a generated one, so the previous copy
    // is "a" and not the series id.
    EXPECT_EQ(snapshot->PreviousCopyId, u"a"_qs);
}

TEST_F(SeriesTest, AFreshTodoKeepsItsOwnIdAsSeriesId)
{
    // Only ids of the form "<id>#..." count as taken, not the to-do itself or look-alike ids.
    Todo(u"b"_qs, {{u"title"_qs, S(u"B"_qs)}});
    Todo(u"b0"_qs, {{u"title"_qs, S(u"B0"_qs)}});
    Todo(u"xb#0"_qs, {{u"title"_qs, S(u"XB"_qs)}});
    // "b0" lacks the "#" and "xb#0" does not begin with "b", so a loose text match would wrongly
    // call the id taken.
    EXPECT_FALSE(RepeatCommands::SeriesIdTaken(*store, u"b"_qs));
    const SeriesChange change = RepeatCommands::PlanSetRepeat(store.get(), &clock, u"b"_qs, RuleOf(Daily), today);
    // The plan ends with the to-do's own series_id and occurrence, so the last two fields show
    // which name the series got.
    EXPECT_EQ(change.Fields.back(), F(u"b"_qs, u"occurrence"_qs, u"1"_qs));
    EXPECT_EQ(change.Fields[change.Fields.size() - 2], F(u"b"_qs, u"series_id"_qs, S(u"b"_qs)));

    // A single checklist item under "b#0" is enough to take the id, even though no to-do "b#0" was
    // written; a new template would otherwise inherit the leftover item.
    Write({LocalField{u"checklist_item"_qs, u"b#0/x"_qs, u"title"_qs, S(u"left over"_qs)}});
    EXPECT_TRUE(RepeatCommands::SeriesIdTaken(*store, u"b"_qs));
}
