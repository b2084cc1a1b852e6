#include "Quillmere.Foundation/Culture.h"
#include "Quillmere.Foundation/Errors.h"
#include "Quillmere.Tasks.Sync.Client/Commands/DeadlineCommands.h"
#include "Quillmere.Tasks.Sync.Client/Commands/DraftDates.h"
#include "Quillmere.Tasks.Sync.Client/Commands/InboxCommands.h"
#include "Quillmere.Tasks.Sync.Client/Commands/ReminderCommands.h"
#include "Quillmere.Tasks.Sync.Client/Commands/WhenCommands.h"

#include "tests/Quillmere.Tasks.Sync.Client/CommandsTestSupport.h"
#include "tests/common/TestSupport.h"

using namespace Quillmere::Tasks::Sync::Client::Commands;
using Quillmere::Foundation::ArgumentNullException;
using Quillmere::Foundation::ArgumentOutOfRangeException;
using Quillmere::Foundation::Culture;
using Quillmere::Foundation::Date;
using Quillmere::Foundation::FormatException;
using Quillmere::Tasks::Core::WhenValue;

namespace {

const Date Today = Date::FromYmd(2025, 3, 10);

QString Day(int offset) { return Today.AddDays(offset).ToIso(); }
// Adds the quotes but escapes nothing, so it suits only texts without quotes or backslashes, such
// as the dates and times here.
QString Json(const QString& text) { return u"\""_qs + text + u"\""_qs; }
// This is the JSON text for a cleared field. It is not a null QString, which DraftDates::Apply
// refuses.
const QString Null = u"null"_qs;

// Only the id is set, so a test starts with no dates and outside the inbox and adds just what its
// case needs.
TodoState State()
{
    TodoState state;
    state.Id = u"t1"_qs;
    return state;
}

FieldChange Change(QList<FieldPair> fields, QList<FieldPair> inverse)
{
    return FieldChange{u"t1"_qs, std::move(fields), std::move(inverse)};
}

} // namespace

TEST(CommandsWhenTest, SameDatedWhenChangesNothingUnlessTheTodoIsInTheInbox)
{
    TodoState state = State();
    state.WhenDate = Day(2);
    state.WhenEvening = true;
    state.Reminder = u"09:30"_qs;

    // Date, evening and reminder all equal the stored values, so there is nothing to write.
    EXPECT_EQ(WhenCommands::Set(&state, WhenValue::EveningOf(Today.AddDays(2)), u"09:30"_qs, Today), std::nullopt);

    state.Inbox = true;
    // Choosing the same When still counts as sorting the to-do, so the inbox flag is the only
    // field written and the unchanged When is left out.
    EXPECT_EQ(WhenCommands::Set(&state, WhenValue::EveningOf(Today.AddDays(2)), u"09:30"_qs, Today),
              Change({{u"inbox"_qs, u"false"_qs}}, {{u"inbox"_qs, u"true"_qs}}));
}

TEST(CommandsWhenTest, ChangingOnlyTheReminderRewritesTheWhenPair)
{
    TodoState state = State();
    state.WhenDate = Day(0);
    state.Reminder = u"08:00"_qs;

    // The date and evening are written together even though only the reminder differs, and the
    // inverse repeats them with their equal old values.
    EXPECT_EQ(WhenCommands::Set(&state, WhenValue::OnDate(Today), u"10:15"_qs, Today),
              Change({{u"when_date"_qs, Json(Day(0))}, {u"when_evening"_qs, u"false"_qs}, {u"reminder"_qs, Json(u"10:15"_qs)}},
                     {{u"when_date"_qs, Json(Day(0))}, {u"when_evening"_qs, u"false"_qs}, {u"reminder"_qs, Json(u"08:00"_qs)}}));
}

TEST(CommandsWhenTest, SomedayDropsTheReminderAndTheEveningAndLeavesTheInbox)
{
    TodoState state = State();
    state.WhenDate = Day(1);
    state.WhenEvening = true;
    state.Reminder = u"19:00"_qs;
    state.Inbox = true;

    // The 19:00 passed in is ignored, because someday carries no reminder. The inverse keeps all
    // four old values, so one undo restores date, evening, reminder and inbox.
    EXPECT_EQ(WhenCommands::Set(&state, WhenValue::SomedayValue(), u"19:00"_qs, Today),
              Change({{u"when_date"_qs, Json(u"someday"_qs)}, {u"when_evening"_qs, u"false"_qs}, {u"reminder"_qs, Null},
                      {u"inbox"_qs, u"false"_qs}},
                     {{u"when_date"_qs, Json(Day(1))}, {u"when_evening"_qs, u"true"_qs}, {u"reminder"_qs, Json(u"19:00"_qs)},
                      {u"inbox"_qs, u"true"_qs}}));
}

TEST(CommandsWhenTest, ClearingTheWhenDismissesADueDeadlineOnly)
{
    // A deadline is due when it is today or earlier. A dismissal counts only for the date it
    // names: with the deadline at -1, a dismissal of -1 needs no new write, while one of -5
    // belongs to another date and is replaced.
    const struct {
        int deadline;
        std::optional<int> dismissed;
        bool dismiss;
    } cases[] = {
        {-1, std::nullopt, true}, {0, std::nullopt, true}, {1, std::nullopt, false},
        {-1, -1, false},          {-1, -5, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.deadline);
        TodoState state = State();
        state.WhenDate = Day(3);
        state.Deadline = Day(c.deadline);
        if (c.dismissed)
            state.DeadlineDismissed = Day(*c.dismissed);

        const auto change = WhenCommands::Set(&state, std::nullopt, std::nullopt, Today);
        ASSERT_TRUE(change.has_value());
        QList<FieldPair> fields = {{u"when_date"_qs, Null}, {u"when_evening"_qs, u"false"_qs}};
        QList<FieldPair> inverse = {{u"when_date"_qs, Json(Day(3))}, {u"when_evening"_qs, u"false"_qs}};
        if (c.dismiss) {
            // What is stored is the date of the dismissed deadline and not a flag, which is how a
            // later deadline can be told apart from the dismissed one.
            fields.append({u"deadline_dismissed"_qs, Json(Day(c.deadline))});
            inverse.append({u"deadline_dismissed"_qs, c.dismissed ? Json(Day(*c.dismissed)) : Null});
        }
        EXPECT_EQ(*change, Change(fields, inverse));
    }
}

TEST(CommandsWhenTest, ClearingTheWhenOfAnUndatedTodoWithADueDeadlineStillDismissesIt)
{
    TodoState state = State();
    state.Deadline = Day(-2);
    // The When is already empty, so the dismissal is the only value that differs. The When pair is
    // still written, with the same old and new values.
    EXPECT_EQ(WhenCommands::Set(&state, std::nullopt, std::nullopt, Today),
              Change({{u"when_date"_qs, Null}, {u"when_evening"_qs, u"false"_qs}, {u"deadline_dismissed"_qs, Json(Day(-2))}},
                     {{u"when_date"_qs, Null}, {u"when_evening"_qs, u"false"_qs}, {u"deadline_dismissed"_qs, Null}}));
}

TEST(CommandsWhenTest, ShiftMovesForwardClampsToTodayAndKeepsPastDatesInPlace)
{
    // A past date, a missing date and someday all count from today when moved forward, so 7 days
    // ago plus 1 gives tomorrow and not 6 days ago. A step back leaves all three as they are. A
    // future date counts from itself but stops at today, so 2 minus 3 gives 0.
    const struct {
        std::optional<QString> when;
        bool evening;
        int days;
        std::optional<int> expected; // offset from today; none = no change
        bool expectedEvening;
    } cases[] = {
        {Day(0), false, -1, std::nullopt, false}, // today is not moved back
        {Day(-3), false, -2, std::nullopt, false},
        {Day(2), true, -3, 0, true},  // two days ahead, back three: lands on today, evening kept
        {Day(-7), true, 1, 1, false}, // last week + 1: tomorrow, past date loses its evening
        {Day(4), true, 1, 5, true},
        {std::nullopt, false, 0, std::nullopt, false},
        {std::nullopt, false, -2, std::nullopt, false},
        {std::nullopt, false, 3, 3, false},
        {u"someday"_qs, false, 2, 2, false},
        {u"someday"_qs, false, -1, std::nullopt, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.days);
        TodoState state = State();
        state.WhenDate = c.when;
        state.WhenEvening = c.evening;
        const auto change = WhenCommands::Shift(&state, c.days, Today);
        if (!c.expected) {
            EXPECT_EQ(change, std::nullopt);
            continue;
        }
        ASSERT_TRUE(change.has_value());
        // Guards the two index accesses below. Only the When pair is compared, so further fields
        // would not fail this test.
        ASSERT_GE(change->Fields.size(), 2);
        EXPECT_EQ(change->Fields[0], (FieldPair{u"when_date"_qs, Json(Day(*c.expected))}));
        EXPECT_EQ(change->Fields[1], (FieldPair{u"when_evening"_qs, c.expectedEvening ? u"true"_qs : u"false"_qs}));
    }
}

TEST(CommandsWhenTest, ShiftKeepsTheReminderAndFailsPastTheLastDate)
{
    TodoState state = State();
    state.WhenDate = Day(1);
    state.Reminder = u"07:00"_qs;
    const auto change = WhenCommands::Shift(&state, 1, Today);
    ASSERT_TRUE(change.has_value());
    EXPECT_EQ(change->Fields.size(), 2); // the reminder is unchanged

    // Two days on would pass 9999-12-31, the last date there is, so the shift throws and does not
    // stop at the end.
    state.WhenDate = u"9999-12-30"_qs;
    EXPECT_THROW(WhenCommands::Shift(&state, 2, Today), ArgumentOutOfRangeException);
    state.WhenDate = std::nullopt;
    // Without a date the count starts at today, and today plus the highest day number is out of
    // range as well.
    EXPECT_THROW(WhenCommands::Shift(&state, Date::MaxDayNumber, Today), ArgumentOutOfRangeException);
    // A huge step back from a future date lands on today instead of failing.
    state.WhenDate = Day(5);
    // Five million days before 2025 is far below year 1, which is only about 740,000 days back.
    // The limit at today has to apply without failing on that date first.
    const auto back = WhenCommands::Shift(&state, -5'000'000, Today);
    ASSERT_TRUE(back.has_value());
    EXPECT_EQ(back->Fields[0].second, Json(Day(0)));
}

TEST(CommandsDeadlineTest, SetWritesTheDeadlineAndClearsItsDismissal)
{
    TodoState state = State();
    state.WhenDate = Day(0);
    state.Deadline = Day(5);
    // The same deadline with no dismissal to clear gives no change.
    EXPECT_EQ(DeadlineCommands::Set(&state, Today.AddDays(5), Today), std::nullopt);

    // The same deadline again, but dismissed: the dismissal is cleared.
    state.DeadlineDismissed = Day(5);
    EXPECT_EQ(DeadlineCommands::Set(&state, Today.AddDays(5), Today),
              Change({{u"deadline"_qs, Json(Day(5))}, {u"deadline_dismissed"_qs, Null}},
                     {{u"deadline"_qs, Json(Day(5))}, {u"deadline_dismissed"_qs, Json(Day(5))}}));

    state.DeadlineDismissed = std::nullopt;
    // Removing the deadline also writes the dismissal, even though it is already null, so the two
    // fields travel as a pair here too.
    EXPECT_EQ(DeadlineCommands::Set(&state, std::nullopt, Today),
              Change({{u"deadline"_qs, Null}, {u"deadline_dismissed"_qs, Null}},
                     {{u"deadline"_qs, Json(Day(5))}, {u"deadline_dismissed"_qs, Null}}));
}

TEST(CommandsDeadlineTest, MovingADueDeadlineOfAnUndatedTodoIntoTheFutureKeepsItInToday)
{
    TodoState state = State();
    state.Deadline = Day(-1);
    // The overdue deadline was what put this undated to-do in Today. Moving it 7 days on would
    // take it out, so today is written as its When, and the inverse puts the empty When back.
    EXPECT_EQ(DeadlineCommands::Set(&state, Today.AddDays(7), Today),
              Change({{u"deadline"_qs, Json(Day(7))}, {u"deadline_dismissed"_qs, Null}, {u"when_date"_qs, Json(Day(0))}},
                     {{u"deadline"_qs, Json(Day(-1))}, {u"deadline_dismissed"_qs, Null}, {u"when_date"_qs, Null}}));

    // Not when the old deadline was dismissed, the to-do is dated, or the new deadline is not later.
    TodoState dismissed = state;
    dismissed.DeadlineDismissed = Day(-1);
    // Two fields are the deadline and its dismissal, which means no When was added.
    EXPECT_EQ(DeadlineCommands::Set(&dismissed, Today.AddDays(7), Today)->Fields.size(), 2);
    // Copied from the original state, not from the dismissed one, so the date is the only
    // difference being tested.
    TodoState dated = state;
    dated.WhenDate = Day(3);
    EXPECT_EQ(DeadlineCommands::Set(&dated, Today.AddDays(7), Today)->Fields.size(), 2);
}

TEST(CommandsDeadlineTest, ADeadlineDueByTodayTakesTheTodoOutOfTheInbox)
{
    TodoState state = State();
    state.Inbox = true;
    // A deadline of today already counts as due. The inbox field comes after the deadline pair,
    // which is why the last entry is checked on both sides.
    const auto due = DeadlineCommands::Set(&state, Today, Today);
    ASSERT_TRUE(due.has_value());
    EXPECT_EQ(due->Fields.last(), (FieldPair{u"inbox"_qs, u"false"_qs}));
    EXPECT_EQ(due->Inverse.last(), (FieldPair{u"inbox"_qs, u"true"_qs}));

    // Tomorrow is not due yet, so only the deadline pair is written and the to-do stays in the
    // inbox.
    const auto later = DeadlineCommands::Set(&state, Today.AddDays(1), Today);
    ASSERT_TRUE(later.has_value());
    EXPECT_EQ(later->Fields.size(), 2);
}

TEST(CommandsDeadlineTest, ShiftMovesAnExistingDeadlineWithoutClamping)
{
    TodoState state = State();
    // With no deadline to move, a shift of zero or less does nothing, while a positive one counts
    // from today: 2 gives the day after tomorrow.
    EXPECT_EQ(DeadlineCommands::Shift(&state, 0, Today), std::nullopt);
    EXPECT_EQ(DeadlineCommands::Shift(&state, -1, Today), std::nullopt);
    EXPECT_EQ(DeadlineCommands::Shift(&state, 2, Today)->Fields[0], (FieldPair{u"deadline"_qs, Json(Day(2))}));

    state.Deadline = Day(1);
    // Unlike a When, a deadline may move into the past: 1 minus 4 gives 3 days ago and is not held
    // at today.
    EXPECT_EQ(DeadlineCommands::Shift(&state, -4, Today)->Fields[0], (FieldPair{u"deadline"_qs, Json(Day(-3))}));
    state.Deadline = u"9999-12-31"_qs;
    EXPECT_THROW(DeadlineCommands::Shift(&state, 1, Today), ArgumentOutOfRangeException);
    // With no stop at today, the first possible date is a real limit, and stepping back from it
    // throws just as passing the last date does.
    state.Deadline = u"0001-01-01"_qs;
    EXPECT_THROW(DeadlineCommands::Shift(&state, -1, Today), ArgumentOutOfRangeException);
}

TEST(CommandsReminderTest, ReadableTextUnreadableTextAndClearing)
{
    const Culture* culture = &Culture::Invariant();
    TodoState state = State();
    state.WhenDate = u"someday"_qs;

    for (const QString& bad : {u"no time"_qs, u""_qs, u"   "_qs}) {
        SCOPED_TRACE(bad.toStdString());
        // Unreadable text gives false and no change. Empty or blank text counts as unreadable too
        // and does not clear the reminder; only an absent value does that.
        EXPECT_EQ(ReminderCommands::Set(&state, bad, culture, Today), (ReminderChange{false, std::nullopt}));
    }

    // A readable reminder dates a someday to-do today.
    EXPECT_EQ(ReminderCommands::Set(&state, u"9:30 PM"_qs, culture, Today),
              (ReminderChange{true, Change({{u"when_date"_qs, Json(Day(0))}, {u"when_evening"_qs, u"false"_qs},
                                            {u"reminder"_qs, Json(u"21:30"_qs)}},
                                           {{u"when_date"_qs, Json(u"someday"_qs)}, {u"when_evening"_qs, u"false"_qs},
                                            {u"reminder"_qs, Null}})}));

    // Clearing keeps the dated When and its evening.
    TodoState dated = State();
    dated.WhenDate = Day(4);
    dated.WhenEvening = true;
    dated.Reminder = u"20:00"_qs;
    // An absent text is a valid request to clear, so the result is true and carries a change.
    EXPECT_EQ(ReminderCommands::Set(&dated, std::nullopt, culture, Today),
              (ReminderChange{true, Change({{u"when_date"_qs, Json(Day(4))}, {u"when_evening"_qs, u"true"_qs},
                                            {u"reminder"_qs, Null}},
                                           {{u"when_date"_qs, Json(Day(4))}, {u"when_evening"_qs, u"true"_qs},
                                            {u"reminder"_qs, Json(u"20:00"_qs)}})}));
}

TEST(CommandsDateTest, AbsentArgumentsAreNamed)
{
    const TodoState state = State();
    EXPECT_THROW_MESSAGE(WhenCommands::Set(nullptr, std::nullopt, std::nullopt, Today), ArgumentNullException,
                         u"Value cannot be null."_qs);
    // Catches only ArgumentNullException and returns the parameter name. If nothing is thrown it
    // returns a null string, which matches none of the expected names.
    const auto paramOf = [](auto call) {
        try {
            call();
        } catch (const ArgumentNullException& e) {
            return e.ParamName();
        }
        return QString();
    };
    EXPECT_EQ(paramOf([] { WhenCommands::Set(nullptr, std::nullopt, std::nullopt, Today); }), u"todo"_qs);
    EXPECT_EQ(paramOf([] { WhenCommands::Shift(nullptr, 1, Today); }), u"todo"_qs);
    EXPECT_EQ(paramOf([] { DeadlineCommands::Set(nullptr, std::nullopt, Today); }), u"todo"_qs);
    EXPECT_EQ(paramOf([] { DeadlineCommands::Shift(nullptr, 1, Today); }), u"todo"_qs);
    EXPECT_EQ(paramOf([] { ReminderCommands::Set(nullptr, std::nullopt, &Culture::Invariant(), Today); }), u"todo"_qs);
    // The to-do is valid here, so the error can only come from the missing culture, even though
    // clearing a reminder has no text to read.
    EXPECT_EQ(paramOf([&] { ReminderCommands::Set(&state, std::nullopt, nullptr, Today); }), u"culture"_qs);
    // A null string in place of the JSON is an error, while the JSON text null is the normal way
    // to clear a field.
    EXPECT_EQ(paramOf([] { DraftDates{}.Apply(FieldChange{QString(), {{u"reminder"_qs, QString()}}, {}}); }), u"json"_qs);
}

TEST(CommandsDraftDatesTest, StateIsAnOpenTodoWithoutIdCarryingTheDraftDates)
{
    // An evening When is spread over two state fields, the ISO date and the evening flag, while
    // the reminder is carried over as text.
    const DraftDates draft{WhenValue::EveningOf(Today), u"18:00"_qs, Today.AddDays(3)};
    TodoState expected;
    expected.WhenDate = Day(0);
    expected.WhenEvening = true;
    expected.Reminder = u"18:00"_qs;
    expected.Deadline = Day(3);
    // Comparing with a state built from defaults also shows that the draft sets nothing else, such
    // as the inbox flag or the status.
    EXPECT_EQ(draft.State(), expected);
    EXPECT_TRUE(draft.State().Id.isEmpty());
    EXPECT_EQ(DraftDates{}.State(), TodoState{});
}

TEST(CommandsDraftDatesTest, ApplyFoldsThePlannedWritesIntoTheDraft)
{
    const DraftDates draft{WhenValue::OnDate(Today), u"08:00"_qs, std::nullopt};
    // The commands return no change when nothing needs writing, and folding that in must leave the
    // draft as it was.
    EXPECT_EQ(draft.Apply(std::nullopt), draft);

    // Writes are folded in order, so the second when_date wins and the result is day 4, with the
    // evening set in between still kept. The draft has no place for the inbox flag or the
    // dismissal, so those two writes have no effect.
    const FieldChange change{QString(),
                             {{u"when_date"_qs, Json(Day(1))},
                              {u"when_evening"_qs, u"true"_qs},
                              {u"reminder"_qs, Null},
                              {u"deadline"_qs, Json(Day(2))},
                              {u"deadline_dismissed"_qs, Null},
                              {u"inbox"_qs, u"false"_qs},
                              {u"when_date"_qs, Json(Day(4))}},
                             {}};
    EXPECT_EQ(draft.Apply(change), (DraftDates{WhenValue::EveningOf(Today.AddDays(4)), std::nullopt, Today.AddDays(2)}));

    // Someday has no evening, so the flag written along with it is dropped.
    const FieldChange someday{QString(), {{u"when_date"_qs, Json(u"someday"_qs)}, {u"when_evening"_qs, u"true"_qs}}, {}};
    EXPECT_EQ(draft.Apply(someday).When, WhenValue::SomedayValue());
    // A deadline text that is no date reads as no deadline and does not throw. The reminder is not
    // mentioned in the change, so 08:00 stays.
    const FieldChange cleared{QString(), {{u"when_date"_qs, Null}, {u"deadline"_qs, Json(u"soon"_qs)}}, {}};
    EXPECT_EQ(draft.Apply(cleared), (DraftDates{std::nullopt, u"08:00"_qs, std::nullopt}));

    // Only a proper JSON boolean is accepted for the evening, so 1 throws, in contrast to the
    // unreadable date above.
    const FieldChange bad{QString(), {{u"when_evening"_qs, u"1"_qs}}, {}};
    EXPECT_THROW(draft.Apply(bad), FormatException);
}

TEST(CommandsDraftDatesTest, SetReminderDatesAnUndatedDraftAndRefusesUnreadableText)
{
    const DraftDates draft{std::nullopt, std::nullopt, Today.AddDays(1)};
    // "0745" is read as 07:45. The draft had no When, so the reminder gives it today, and the
    // deadline is carried over untouched.
    const auto [dated, valid] = draft.SetReminder(u"0745"_qs, &Culture::Invariant(), Today);
    EXPECT_TRUE(valid);
    EXPECT_EQ(dated, (DraftDates{WhenValue::OnDate(Today), u"07:45"_qs, Today.AddDays(1)}));

    // On unreadable text the draft comes back unchanged next to the false, so the caller can keep
    // using the returned value either way.
    const auto [same, readable] = dated.SetReminder(u"later"_qs, &Culture::Invariant(), Today);
    EXPECT_FALSE(readable);
    EXPECT_EQ(same, dated);
}

TEST(CommandsInboxTest, SortAppendsOnlyForATodoInTheInbox)
{
    QList<FieldPair> fields = {{u"a"_qs, u"1"_qs}};
    QList<FieldPair> inverse;
    // Outside the inbox both lists must stay as they are, so that no needless write or inverse is
    // added.
    InboxCommands::Sort(false, fields, inverse);
    EXPECT_EQ(fields.size(), 1);
    EXPECT_TRUE(inverse.isEmpty());
    // The pair is appended to the caller's lists and the earlier entry stays in front, so this can
    // be the last step in building a change.
    InboxCommands::Sort(true, fields, inverse);
    EXPECT_EQ(fields, (QList<FieldPair>{{u"a"_qs, u"1"_qs}, {u"inbox"_qs, u"false"_qs}}));
    EXPECT_EQ(inverse, (QList<FieldPair>{{u"inbox"_qs, u"true"_qs}}));
}

TEST(CommandsRecordTest, TodoStateAndFieldChangeTextForms)
{
    TodoState state = State();
    state.TagIds = {u"g1"_qs, u"g2"_qs};
    // Absent values print as nothing, which is why two spaces stand before the closing brace.
    // Booleans print as False, and tags as a bracketed list.
    EXPECT_EQ(state.ToString(),
              u"TodoState { Id = t1, WhenDate = , WhenEvening = False, Reminder = , Deadline = , RepeatRule = , "
              u"SeriesId = , TagIds = [g1, g2], Status = open, CompletedAt = , Inbox = False, ContactId = , "
              u"DeadlineDismissed =  }"_qs);
    // Field values appear as their raw JSON, so the quotes around x are part of the output, and an
    // empty inverse prints as a pair of brackets.
    EXPECT_EQ(Change({{u"title"_qs, Json(u"x"_qs)}}, {}).ToString(),
              u"FieldChange { EntityId = t1, Fields = [(title, \"x\")], Inverse = [] }"_qs);
}
