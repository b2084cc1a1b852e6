#include "Quillmere.Foundation/Async.h"
#include "Quillmere.Foundation/Errors.h"
#include "Quillmere.Tasks.Sync.Client/Commands/RepeatCommands.h"
#include "Quillmere.Tasks.Sync.Client/Commands/StatusCommands.h"
#include "Quillmere.Tasks.Sync.Client/Commands/TodoStatusActions.h"
#include "Quillmere.Tasks.Sync.Client/History/UndoLog.h"
#include "Quillmere.Tasks.Sync.Client/Commands/LocalFieldChanges.h"
#include "Quillmere.Tasks.Sync.Client/Commands/RepeatRuleCodec.h"
#include "Quillmere.Tasks.Sync.Client/LogbookPolicy.h"
#include "Quillmere.Tasks.Sync.Client/StoreWriter.h"

#include "tests/Quillmere.Tasks.Sync.Client/CommandsTestSupport.h"
#include "tests/Quillmere.Tasks.Sync.Client/RepeatTestSupport.h"

#include <atomic>

using Quillmere::Foundation::Async::Await;
using namespace Quillmere::Tasks::Sync::Client;
using namespace Quillmere::Tasks::Sync::Client::Commands;
using Quillmere::Foundation::ArgumentNullException;
using Quillmere::Foundation::Date;
using Quillmere::Foundation::Instant;
using Quillmere::Foundation::OffsetInstant;
using Quillmere::Testing::Recorder;

namespace {

using Quillmere::Testing::WeeklyMonday;

// Builds a moment on 2024-05-01 from its local wall-clock time. The offset is subtracted to get
// the UTC instant: At(1, 30, 0, 0, 120) is 01:30 at +02:00, so the instant is 23:30 on 2024-04-30.
// The fraction counts ticks of 100 ns, so 5'000'000 is half a second.
OffsetInstant At(int h, int m, int s, std::int64_t fraction = 0, int offsetMinutes = 0)
{
    const Instant local = Instant::FromDateAndTime(Date::FromYmd(2024, 5, 1), h, m, s, fraction);
    return OffsetInstant{local.AddTicks(-offsetMinutes * Instant::TicksPerMinute), offsetMinutes};
}

TodoState StateOf(const TodoRow& row)
{
    TodoState state;
    state.Id = row.Id;
    state.WhenDate = row.WhenDate;
    state.WhenEvening = row.WhenEvening;
    state.Reminder = row.Reminder;
    state.Deadline = row.Deadline;
    state.RepeatRule = row.RepeatRule;
    state.SeriesId = row.SeriesId;
    state.Status = row.Status;
    state.CompletedAt = row.CompletedAt;
    state.Inbox = row.Inbox;
    return state;
}

} // namespace

// ---- planners ----

TEST(StatusCommandsTest, CompleteEntityAlwaysWritesStatusAndUtcInstant)
{
    struct Case {
        OffsetInstant Completion;
        bool Cancel;
        QString Status;
        QString CompletedAt;
    };
    // The fraction is written without trailing zeros and left out when it is zero. The last case
    // shows that the UTC day is written, not the local one.
    const QList<Case> cases{
        {At(12, 0, 0), false, u"\"completed\""_qs, u"\"2024-05-01T12:00:00Z\""_qs},
        {At(12, 0, 0, 5'000'000), false, u"\"completed\""_qs, u"\"2024-05-01T12:00:00.5Z\""_qs},
        {At(12, 0, 0, 1'234'567), true, u"\"canceled\""_qs, u"\"2024-05-01T12:00:00.1234567Z\""_qs},
        {At(1, 30, 0, 0, 120), true, u"\"canceled\""_qs, u"\"2024-04-30T23:30:00Z\""_qs},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.CompletedAt.toStdString());
        // CompleteEntity gets no earlier state to look at, so its inverse is open and null in each
        // case.
        EXPECT_EQ(StatusCommands::CompleteEntity(u"p1"_qs, c.Cancel, c.Completion),
                  (FieldChange{u"p1"_qs,
                               {{u"status"_qs, c.Status}, {u"completed_at"_qs, c.CompletedAt}},
                               {{u"status"_qs, u"\"open\""_qs}, {u"completed_at"_qs, u"null"_qs}}}));
    }
}

TEST(StatusCommandsTest, ReopenRestoresTheStatesStatusInItsInverse)
{
    TodoState state;
    state.Id = u"t1"_qs;
    state.Status = u"canceled"_qs;
    state.CompletedAt = u"2024-04-30T08:00:00Z"_qs;
    EXPECT_EQ(StatusCommands::Reopen(&state),
              (FieldChange{u"t1"_qs,
                           {{u"status"_qs, u"\"open\""_qs}, {u"completed_at"_qs, u"null"_qs}},
                           {{u"status"_qs, u"\"canceled\""_qs}, {u"completed_at"_qs, u"\"2024-04-30T08:00:00Z\""_qs}}}));
    state.Status = u"open"_qs;
    state.CompletedAt.reset();
    EXPECT_EQ(StatusCommands::Reopen(&state).Inverse,
              (QList<FieldPair>{{u"status"_qs, u"\"open\""_qs}, {u"completed_at"_qs, u"null"_qs}}));
    try {
        StatusCommands::Reopen(nullptr);
        ADD_FAILURE() << "expected an error";
    } catch (const ArgumentNullException& e) {
        EXPECT_EQ(e.ParamName(), u"todo"_qs);
    }
}

// ---- the status writer job ----

namespace {

class StatusActionsTest : public Quillmere::Testing::RepeatStoreTest {
protected:
    // Under this policy a completion stays pending, which is what lets a later reopen take back
    // the series copy it made.
    StatusActionsTest() { store->SetLogbookPolicy(LogbookPolicy(u"Manually"_qs)); }

    // Writes the changes as one batch and answers its inverse. Each copy the job reports is
    // recorded as "finished->copy"; the record is not cleared between runs, so it adds up over a
    // test.
    LocalActionResult Run(const QList<TodoStatusChange>& changes, const OffsetInstant& completion = At(12, 0, 0))
    {
        return TodoStatusActions::Write(*store, clock, changes, completion, today, time,
                                        [this](const QString& done, const QString& copy) {
                                            copies.Add(done + u"->"_qs + copy);
                                        });
    }
    TodoStatusChange Complete(const QString& id, bool cancel = false, QList<FieldPair> extra = {})
    {
        return TodoStatusChange{StateOf(*Row(id)), false, cancel, std::move(extra)};
    }
    TodoStatusChange Reopen(const QString& id) { return TodoStatusChange{StateOf(*Row(id)), true, false, {}}; }

    static LocalField F(const QString& id, const QString& field, const QString& value)
    {
        return LocalField{u"todo"_qs, id, field, value};
    }

    Recorder copies;
};

} // namespace

// The inverse comes from the store and is not assumed to be open: the second completion must hand
// back 12:00 and the cancel 13:00, each the value that the run before it had written.
TEST_F(StatusActionsTest, StatusFieldsAndTheirInversesFromTheStore)
{
    Todo(u"t"_qs, {{u"title"_qs, S(u"Call"_qs)}});

    EXPECT_EQ(Run({Complete(u"t"_qs)}).Inverse,
              (QList<LocalField>{F(u"t"_qs, u"status"_qs, S(u"open"_qs)), F(u"t"_qs, u"completed_at"_qs, u"null"_qs)}));
    EXPECT_EQ(Row(u"t"_qs)->Status, u"completed"_qs);
    EXPECT_EQ(Row(u"t"_qs)->CompletedAt, u"2024-05-01T12:00:00Z"_qs);

    // Completing again writes the new instant; cancelling records the previous values.
    EXPECT_EQ(Run({Complete(u"t"_qs)}, At(13, 0, 0)).Inverse,
              (QList<LocalField>{F(u"t"_qs, u"status"_qs, S(u"completed"_qs)),
                                 F(u"t"_qs, u"completed_at"_qs, S(u"2024-05-01T12:00:00Z"_qs))}));
    EXPECT_EQ(Row(u"t"_qs)->CompletedAt, u"2024-05-01T13:00:00Z"_qs);
    EXPECT_EQ(Run({Complete(u"t"_qs, true)}, At(14, 0, 0, 5'000'000)).Inverse,
              (QList<LocalField>{F(u"t"_qs, u"status"_qs, S(u"completed"_qs)),
                                 F(u"t"_qs, u"completed_at"_qs, S(u"2024-05-01T13:00:00Z"_qs))}));
    EXPECT_EQ(Row(u"t"_qs)->Status, u"canceled"_qs);
    EXPECT_EQ(Row(u"t"_qs)->CompletedAt, u"2024-05-01T14:00:00.5Z"_qs);
    EXPECT_TRUE(copies.Lines().isEmpty());
}

TEST_F(StatusActionsTest, AdditionalFieldsFollowTheStatusInTheSameAction)
{
    Todo(u"t"_qs, {{u"title"_qs, S(u"Call"_qs)}, {u"status"_qs, S(u"completed"_qs)}});
    // Reopens and moves to the inbox at once. The row was set up without a completion time, so the
    // inverse has null for completed_at although the status was completed.
    const TodoStatusChange change{StateOf(*Row(u"t"_qs)), true, false, {{u"inbox"_qs, u"true"_qs}}};
    // Used below as an index into the journal page, to skip the set-up operations. This holds
    // while the whole journal fits in one page of 1000.
    const std::int64_t before = store->JournalLength();

    EXPECT_EQ(Run({change}).Inverse,
              (QList<LocalField>{F(u"t"_qs, u"status"_qs, S(u"completed"_qs)),
                                 F(u"t"_qs, u"completed_at"_qs, u"null"_qs), F(u"t"_qs, u"inbox"_qs, u"false"_qs)}));
    const auto page = store->ReadJournalPage(0, 1000);
    QStringList written;
    for (qsizetype i = before; i < page.size(); ++i)
        written.append(page[i].Operation.Field);
    EXPECT_EQ(written, (QStringList{u"status"_qs, u"completed_at"_qs, u"inbox"_qs}));
    EXPECT_TRUE(Row(u"t"_qs)->Inbox);
}

// (rule, instance date, action) -> what the series holds after the status write.
TEST_F(StatusActionsTest, CompletingASeriesInstanceMakesItsNextCopy)
{
    struct Case {
        const char* Name;
        QString Rule;
        std::optional<QString> When;
        bool Cancel;
        QList<std::pair<QString, QString>> TemplateExtra;
        std::optional<QString> CopyWhen; // none: no copy
    };
    // 2024-04-29 is a Monday, so the weekly rule gives 2024-05-06. The after-completion rule
    // counts two days from 2024-05-01 and gives 2024-05-03, with no instance date needed. A series
    // ending after 1 is used up by its first instance, and 30 days past 9999-12-20 falls beyond
    // 9999-12-31, so neither gets a copy.
    const QList<Case> cases{
        {"weekly schedule", WeeklyMonday, u"2024-04-29"_qs, false, {}, u"2024-05-06"_qs},
        {"cancelling counts as finishing", WeeklyMonday, u"2024-04-29"_qs, true, {}, u"2024-05-06"_qs},
        {"after completion from today",
         u"{\"mode\":\"after_completion\",\"unit\":\"day\",\"every\":2,\"start\":\"2024-01-01\"}"_qs, std::nullopt,
         false, {}, u"2024-05-03"_qs},
        {"paused template", WeeklyMonday, u"2024-04-29"_qs, false, {{u"repeat_paused"_qs, u"true"_qs}}, std::nullopt},
        {"trashed template", WeeklyMonday, u"2024-04-29"_qs, false, {{u"trashed"_qs, u"true"_qs}}, std::nullopt},
        {"ended series",
         u"{\"mode\":\"schedule\",\"unit\":\"week\",\"every\":1,\"start\":\"2024-04-29\",\"ends\":{\"after\":1}}"_qs,
         u"2024-04-29"_qs, false, {}, std::nullopt},
        {"schedule past the last calendar day",
         u"{\"mode\":\"schedule\",\"unit\":\"day\",\"every\":30,\"start\":\"9999-12-20\"}"_qs, u"9999-12-20"_qs, false,
         {}, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        // The position in the list gives each case a series of its own, s0 to s6, because all
        // cases share one store. This works only while c is a reference into cases, not a copy.
        const QString series = u"s"_qs + QString::number(&c - cases.data());
        const QString copyId = series + u"#2"_qs;
        Template(series, c.Rule, c.TemplateExtra);
        Instance(series, 1, c.When);
        copies.Clear();

        const LocalActionResult result = Run({Complete(series, c.Cancel)});

        EXPECT_EQ(Row(series)->Status, c.Cancel ? u"canceled"_qs : u"completed"_qs);
        if (!c.CopyWhen) {
            EXPECT_FALSE(Row(copyId).has_value());
            EXPECT_TRUE(copies.Lines().isEmpty());
            EXPECT_EQ(result.Inverse.size(), 2);
            continue;
        }
        const auto copy = Row(copyId);
        ASSERT_TRUE(copy.has_value());
        EXPECT_EQ(copy->WhenDate, c.CopyWhen);
        EXPECT_EQ(copy->Occurrence, 2);
        EXPECT_EQ(copy->Status, u"open"_qs);
        EXPECT_EQ(copies.Lines(), QStringList{series + u"->"_qs + copyId});
        // The inverse: the status pair, then the copy's creation (deleting it first).
        ASSERT_GT(result.Inverse.size(), 3);
        EXPECT_EQ(result.Inverse[2], F(copyId, u"deleted"_qs, u"true"_qs));
        EXPECT_EQ(store->UntouchedRepeatSuccessor(series, Row(series)->CompletedAt), copyId);
    }
}

TEST_F(StatusActionsTest, ReopeningAPendingCompletionRemovesItsUntouchedCopy)
{
    Template(u"s"_qs, WeeklyMonday);
    Instance(u"s"_qs, 1, u"2024-04-29"_qs);
    Run({Complete(u"s"_qs)});
    ASSERT_TRUE(Row(u"s#2"_qs).has_value());
    EXPECT_EQ(TodoStatusActions::PendingSuccessor(*store, u"s"_qs, time), u"s#2"_qs);

    const LocalActionResult result = Run({Reopen(u"s"_qs)});

    EXPECT_EQ(Row(u"s"_qs)->Status, u"open"_qs);
    EXPECT_FALSE(Row(u"s#2"_qs).has_value());
    // The copy is taken away by setting its deleted field, not by erasing its operations, so the
    // inverse can bring it back with deleted set to false.
    EXPECT_EQ(Value(u"s#2"_qs, u"deleted"_qs), u"true"_qs);
    EXPECT_EQ(result.Inverse.back(), F(u"s#2"_qs, u"deleted"_qs, u"false"_qs));
    EXPECT_TRUE(copies.Lines().size() == 1); // only the completion's copy
}

TEST_F(StatusActionsTest, ReopeningKeepsACopyThatWasEditedOrWhoseCompletionIsLogged)
{
    // Edited copy.
    Template(u"e"_qs, WeeklyMonday);
    Instance(u"e"_qs, 1, u"2024-04-29"_qs);
    Run({Complete(u"e"_qs)});
    // Writing one field to the copy is enough: it no longer counts as a pending successor, and the
    // reopen leaves it alone.
    Todo(u"e#2"_qs, {{u"title"_qs, S(u"Water the ferns"_qs)}});
    EXPECT_EQ(TodoStatusActions::PendingSuccessor(*store, u"e"_qs, time), std::nullopt);
    Run({Reopen(u"e"_qs)});
    EXPECT_TRUE(Row(u"e#2"_qs).has_value());

    // Completion already logged.
    Template(u"l"_qs, WeeklyMonday);
    Instance(u"l"_qs, 1, u"2024-04-29"_qs);
    Run({Complete(u"l"_qs)});
    // The policy changes only after the completion, so the same finished row goes from pending to
    // logged. The reopen still sets the status to open, but the copy stays.
    store->SetLogbookPolicy(LogbookPolicy(u"Immediately"_qs));
    EXPECT_EQ(TodoStatusActions::PendingSuccessor(*store, u"l"_qs, time), std::nullopt);
    Run({Reopen(u"l"_qs)});
    EXPECT_EQ(Row(u"l"_qs)->Status, u"open"_qs);
    EXPECT_TRUE(Row(u"l#2"_qs).has_value());
}

TEST_F(StatusActionsTest, ABatchFinishingTwoInstancesMakesOneCopy)
{
    Template(u"s"_qs, WeeklyMonday);
    Instance(u"s"_qs, 1, u"2024-04-22"_qs);
    // Instance 2 already exists and is finished, so the copy made for s must skip its number and
    // its date: it becomes s#3 on 2024-05-06, not s#2 on 2024-04-29.
    Instance(u"s"_qs, 2, u"2024-04-29"_qs, u"canceled"_qs, u"2024-04-29T08:00:00Z"_qs);

    // Both states are read before the run. The first change makes s#3, and the second must add no
    // s#4, as the series already goes on.
    Run({Complete(u"s"_qs), Complete(u"s#2"_qs)});

    EXPECT_EQ(copies.Lines(), QStringList{u"s->s#3"_qs});
    EXPECT_EQ(Row(u"s#3"_qs)->WhenDate, u"2024-05-06"_qs);
    EXPECT_FALSE(Row(u"s#4"_qs).has_value());
}

TEST_F(StatusActionsTest, TemplatesAreNormalisedFirstOutsideTheInverse)
{
    // A rule set on a new to-do stays on it until the engine moves it to a template.
    Todo(u"a"_qs, {{u"title"_qs, S(u"Stretch"_qs)}, {u"when_date"_qs, S(u"2024-04-29"_qs)}});
    TodoState draft = StateOf(*Row(u"a"_qs));
    const auto set = RepeatCommands::Set(&draft, RepeatRuleCodec::Parse(WeeklyMonday));
    ASSERT_TRUE(set.has_value());
    Write(LocalFieldChanges::Of(u"todo"_qs, *set));

    const LocalActionResult result = Run({Complete(u"a"_qs)});

    // The run has split the to-do: the rule now sits on the template a#0, and a is left as an
    // instance without a rule.
    EXPECT_EQ(Row(u"a#0"_qs)->RepeatRule, WeeklyMonday);
    EXPECT_EQ(Row(u"a"_qs)->RepeatRule, std::nullopt);
    EXPECT_EQ(Row(u"a#2"_qs)->Title, u"Stretch"_qs);
    EXPECT_EQ(Row(u"a#2"_qs)->WhenDate, u"2024-05-06"_qs);
    EXPECT_EQ(result.Inverse.front(), F(u"a"_qs, u"status"_qs, S(u"open"_qs)));
    // Undoing the completion must not undo that split, so no field of the template may appear in
    // the inverse.
    for (const LocalField& field : result.Inverse)
        EXPECT_NE(field.EntityId, u"a#0"_qs);
}

TEST_F(StatusActionsTest, AFailureWritesNothingOfTheBatch)
{
    Template(u"s"_qs, WeeklyMonday);
    Instance(u"s"_qs, 1, u"2024-04-29"_qs);
    const std::int64_t before = store->JournalLength();
    // An empty field name is refused by the stamp after the first change was written.
    EXPECT_THROW(Run({Complete(u"s"_qs), TodoStatusChange{StateOf(*Row(u"s"_qs)), false, false, {{u""_qs, u"1"_qs}}}}),
                 Quillmere::Foundation::ArgumentException);
    // The changes of a batch stand or fall together: the completion of s, written first, must be
    // gone from the journal, the rows and the meta values, since the caller got no inverse to undo
    // it with.
    EXPECT_EQ(store->JournalLength(), before);
    EXPECT_EQ(Row(u"s"_qs)->Status, u"open"_qs);
    EXPECT_FALSE(Row(u"s#2"_qs).has_value());
    EXPECT_EQ(store->Meta(u"repeat_successor:s"_qs), std::nullopt);
}

// ---- the undo log's entry points ----

namespace {

// Sends status changes through the undo log to a StoreWriter. The calls queue the write, so its
// results may be read only after Flush, and failures shows whether a queued job failed, which the
// returned entry can't tell.
class StatusWriterTest : public Quillmere::Testing::RepeatStoreTest {
protected:
    StatusWriterTest()
    {
        store->SetLogbookPolicy(LogbookPolicy(u"Manually"_qs));
        Template(u"s"_qs, WeeklyMonday);
        Instance(u"s"_qs, 1, u"2024-04-29"_qs);
        Todo(u"t"_qs, {{u"title"_qs, S(u"Call"_qs)}});
        // The series and the to-do are written first, while no writer is attached to the store and
        // the test thread may write directly.
        writer = std::make_unique<StoreWriter>(store);
        writer->Failed().Subscribe([this](const std::exception_ptr&) { ++failures; });
    }
    // Disposed in the destructor's body, before the members are destroyed, because the Failed
    // handler reaches into this fixture.
    ~StatusWriterTest() override { writer->Dispose(); }

    void Flush() { ASSERT_TRUE(Await(writer->Flush())); }

    // The undo log stamps with the fixture's clock: one device has one clock, so the status writes
    // are always later than the writes that set the series up. (The fixture owns the clock.)
    std::shared_ptr<DeviceClock> shared{std::shared_ptr<DeviceClock>(), &clock};
    std::unique_ptr<StoreWriter> writer;
    std::unique_ptr<History::UndoLog> undo;
    std::atomic<int> failures{0};

    History::UndoLog& Undo()
    {
        if (!undo)
            undo = std::make_unique<History::UndoLog>(*writer, store, [this] { return shared; }, [] { return true; });
        return *undo;
    }
};

} // namespace

TEST_F(StatusWriterTest, ArgumentsAndEmptyBatches)
{
    const QList<TodoStatusChange> none;
    const auto param = [](const std::function<void()>& call) {
        try {
            call();
        } catch (const ArgumentNullException& e) {
            return e.ParamName();
        }
        return u"(none)"_qs;
    };
    EXPECT_EQ(param([&] { Undo().ChangeTodoStatuses(nullptr, At(12, 0, 0), today, time); }), u"changes"_qs);
    // An empty list does not excuse the null time: the arguments are checked before the batch is
    // found to be empty.
    EXPECT_EQ(param([&] { Undo().ChangeTodoStatuses(&none, At(12, 0, 0), today, nullptr); }), u"time"_qs);
    EXPECT_EQ(param([&] { Undo().Reopen(nullptr, time); }), u"state"_qs);
    TodoState state;
    EXPECT_EQ(param([&] { Undo().Reopen(&state, nullptr); }), u"time"_qs);
    EXPECT_EQ(Undo().ChangeTodoStatuses(&none, At(12, 0, 0), today, time), nullptr);
    EXPECT_TRUE(Undo().UndoStack().isEmpty());
}

TEST_F(StatusWriterTest, CompletionIsOneUndoStepThatTakesTheCopyAlong)
{
    const TodoState s = StateOf(*Row(u"s"_qs));
    const TodoState t = StateOf(*Row(u"t"_qs));
    const QList<TodoStatusChange> changes{{s, false, false, {}}, {t, false, true, {}}};
    Recorder copies;

    // The entry is filled in on return, so it is checked ahead of the flush. The callback's lines
    // are sure to be there only after it, and copies, captured by reference, must live until then.
    const auto entry =
        Undo().ChangeTodoStatuses(&changes, At(12, 0, 0), today, time, [&](const QString& done, const QString& copy) {
            copies.Add(done + u"->"_qs + copy);
        });
    ASSERT_NE(entry, nullptr);
    EXPECT_EQ(entry->Select, (QStringList{u"s"_qs, u"t"_qs}));
    EXPECT_EQ(entry->Reopens, (QStringList{u"s"_qs, u"t"_qs}));
    EXPECT_TRUE(entry->IsLocalAction);
    Flush();
    EXPECT_EQ(copies.Lines(), QStringList{u"s->s#2"_qs});
    EXPECT_EQ(Row(u"t"_qs)->Status, u"canceled"_qs);
    ASSERT_TRUE(Row(u"s#2"_qs).has_value());

    // The undo: the popped entry is replayed and goes to the redo stack. One step takes back both
    // to-dos and s#2.
    Undo().Replay(Undo().Pop(), History::UndoLog::Stack::Redo);
    Flush();
    EXPECT_EQ(Row(u"s"_qs)->Status, u"open"_qs);
    EXPECT_EQ(Row(u"t"_qs)->Status, u"open"_qs);
    EXPECT_FALSE(Row(u"s#2"_qs).has_value());

    // The redo brings the copy back under the same id and with the same date, not as an s#3.
    Undo().Replay(Undo().PopRedo(), History::UndoLog::Stack::Undo);
    Flush();
    EXPECT_EQ(Row(u"s"_qs)->Status, u"completed"_qs);
    EXPECT_EQ(Row(u"s#2"_qs)->WhenDate, u"2024-05-06"_qs);
    EXPECT_EQ(failures.load(), 0);
}

TEST_F(StatusWriterTest, ReopenTakesBackAPendingCompletionWithItsCopy)
{
    const QList<TodoStatusChange> changes{{StateOf(*Row(u"s"_qs)), false, false, {}}};
    Undo().ChangeTodoStatuses(&changes, At(12, 0, 0), today, time);
    Flush();
    ASSERT_TRUE(Row(u"s#2"_qs).has_value());

    // Read again after the flush, because the snapshot in changes still says open.
    const TodoState completed = StateOf(*Row(u"s"_qs));
    const auto entry = Undo().Reopen(&completed, time);
    ASSERT_NE(entry, nullptr);
    EXPECT_EQ(entry->Select, QStringList{u"s"_qs});
    EXPECT_TRUE(entry->Reopens.isEmpty());
    Flush();
    EXPECT_EQ(Row(u"s"_qs)->Status, u"open"_qs);
    EXPECT_FALSE(Row(u"s#2"_qs).has_value());
    EXPECT_EQ(failures.load(), 0);
}
