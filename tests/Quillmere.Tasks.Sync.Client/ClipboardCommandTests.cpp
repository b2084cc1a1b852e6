/*
 * Checks how a task read from the clipboard is planned as a batch of field changes for a new to-do
 * and its checklist items. The plan is compared with what the ordinary new to-do command builds
 * from the same content, then tried with finished, empty, null and random input. Ids, day,
 * completion time and digit are all fixed, so two plans of the same task can be compared whole.
 */
#include "Quillmere.Foundation/Json.h"
#include "Quillmere.Tasks.Core/ClipboardMarkdown.h"
#include "Quillmere.Tasks.Sync.Client/Commands/ClipboardCommands.h"
#include "Quillmere.Tasks.Sync.Client/Commands/NewTodoCommands.h"
#include "Quillmere.Tasks.Sync.Client/Commands/NewTodoContent.h"

#include "tests/Quillmere.Tasks.Sync.Client/CommandsTestSupport.h"
#include "tests/Quillmere.Tasks.Sync.Client/SidebarTestSupport.h"

#include <random>

namespace {

using namespace Quillmere::Tasks::Sync::Client;
using namespace Quillmere::Tasks::Sync::Client::Commands;
using Quillmere::Foundation::ArgumentNullException;
using Quillmere::Foundation::Date;
using Quillmere::Foundation::Instant;
using Quillmere::Foundation::JsonReader;
using Quillmere::Tasks::Core::ClipboardChecklistItem;
using Quillmere::Tasks::Core::ClipboardMarkdown;
using Quillmere::Tasks::Core::ClipboardTask;
using Quillmere::Testing::ArgumentFailure;

const QChar Digit = u'3';
const Date Today = Date::FromYmd(2024, 5, 1);
// Built from Today, which must therefore be defined above it. It comes back in the completed case
// as "2024-05-01T12:30:15Z".
const Instant Completed = Instant::FromDateAndTime(Today, 12, 30, 15);

// Ids "id1", "id2", ... in the order they are asked for.
ClipboardCommands::IdSource Counter()
{
    // The number is held by a shared pointer, so copies of the source go on with one sequence
    // instead of each starting again at id1.
    auto next = std::make_shared<int>(0);
    return [next] { return u"id"_qs + QString::number(++*next); };
}

// Every call takes a new counter, so the to-do is id1 each time and the results of two calls can
// be compared directly.
std::optional<NewTodoBatch> Paste(const ClipboardTask& task, const NewTodoPlace& place = NewTodoPlace::InInbox())
{
    return ClipboardCommands::Create(&task, u"a5"_qs, &place, Today, Completed, Counter(), Digit);
}

TEST(ClipboardCommands, PastedTaskBecomesTheSameBatchAsANewTodo)
{
    const ClipboardTask task{u"Buy milk"_qs, false, u"two litres"_qs,
                             {ClipboardChecklistItem{u"shop"_qs, true}, ClipboardChecklistItem{u"pay"_qs, false}}};
    const NewTodoPlace place = NewTodoPlace::InArea(u"home"_qs);
    NewTodoContent content = NewTodoContent::Titled(u"Buy milk"_qs, &place);
    content.Notes = u"two litres"_qs;
    content.Checklist = {NewChecklistItem{u"shop"_qs, true}, NewChecklistItem{u"pay"_qs, false}};
    // One source serves both the to-do and its items: the call in the argument list takes id1, and
    // the items continue from id2, as they must in the pasted batch.
    const auto ids = Counter();
    const std::optional<NewTodoBatch> expected =
        NewTodoCommands::Create(ids(), u"a5"_qs, &place, &content, Today, ids, Digit);

    const std::optional<NewTodoBatch> batch = Paste(task, place);
    ASSERT_TRUE(batch.has_value());
    EXPECT_EQ(batch, expected);
    EXPECT_EQ(batch->Todo.EntityId, u"id1"_qs);
    EXPECT_EQ(batch->ChecklistItems.size(), 2);
    EXPECT_EQ(batch->Todo.Fields.first(), (FieldPair{u"title"_qs, u"\"Buy milk\""_qs}));
}

TEST(ClipboardCommands, ATaskMarkedDoneIsCreatedCompleted)
{
    ClipboardTask task{u"Filed taxes"_qs, true, QString(), {ClipboardChecklistItem{u"sign"_qs, true}}};
    const std::optional<NewTodoBatch> done = Paste(task);
    // The same task without the mark is the baseline, so that any difference between the batches
    // comes from being done.
    task.Completed = false;
    const std::optional<NewTodoBatch> open = Paste(task);
    ASSERT_TRUE(done.has_value());
    ASSERT_TRUE(open.has_value());

    // Being done only appends to the plan: the open fields come first, unchanged, then the status
    // and the completion time in this order.
    QList<FieldPair> fields = open->Todo.Fields;
    fields.append({u"status"_qs, u"\"completed\""_qs});
    fields.append({u"completed_at"_qs, u"\"2024-05-01T12:30:15Z\""_qs});
    EXPECT_EQ(done->Todo.EntityId, open->Todo.EntityId);
    EXPECT_EQ(done->Todo.Fields, fields);
    // Undoing the paste deletes the to-do and its items.
    EXPECT_EQ(done->Todo.Inverse, (QList<FieldPair>{{u"deleted"_qs, u"true"_qs}}));
    EXPECT_EQ(done->ChecklistItems, open->ChecklistItems);
}

TEST(ClipboardCommands, AnEmptyTaskCreatesNothingEvenWhenDone)
{
    for (const bool completed : {false, true}) {
        EXPECT_EQ(Paste(ClipboardTask{u""_qs, completed, u""_qs, {}}), std::nullopt);
        EXPECT_EQ(Paste(ClipboardTask{QString(), completed, QString(), {}}), std::nullopt);
        // Blank counts as empty, for the title and the checklist item alike, and even a ticked
        // item does not make the task worth creating.
        EXPECT_EQ(Paste(ClipboardTask{u"   "_qs, completed, u""_qs, {ClipboardChecklistItem{u" "_qs, true}}}),
                  std::nullopt);
    }
}

TEST(ClipboardCommands, NullTextsArePastedAsEmptyTexts)
{
    // The notes alone are enough for a to-do. Its null title becomes the JSON text of an empty
    // string, while the item without a title is dropped.
    const std::optional<NewTodoBatch> batch =
        Paste(ClipboardTask{QString(), false, u"only notes"_qs, {ClipboardChecklistItem{QString(), false}}});
    ASSERT_TRUE(batch.has_value());
    EXPECT_EQ(batch->Todo.Fields.first(), (FieldPair{u"title"_qs, u"\"\""_qs}));
    EXPECT_TRUE(batch->ChecklistItems.isEmpty());
}

// Pasted text comes from anywhere: whatever the clipboard reader makes of it is planned as valid
// field JSON or refused, never a failure.
TEST(ClipboardCommands, AnyPastedTextIsPlannedCleanly)
{
    const QString pieces[] = {u"- [x] "_qs, u"- [ ] "_qs, u"* "_qs, u"\n"_qs, u"\r\n"_qs, u"  "_qs, u"\t"_qs,
                              u"#"_qs, u"\""_qs, u"\\"_qs, QString(QChar(0)), u"\u001f"_qs, QString(QChar(0xd800)),
                              QString(QChar(0xdc00)), u"\U0001F600"_qs, u"\u200b"_qs, u"<b>"_qs, u"]("_qs, u"x"_qs,
                              u"Title"_qs, u"`"_qs, u"> "_qs, u"1. "_qs, u"\u2028"_qs};
    // A fixed seed lets a failing round be repeated with the same standard library.
    std::mt19937 random(20240501);
    std::uniform_int_distribution<int> pick(0, int(std::size(pieces)) - 1);
    std::uniform_int_distribution<int> length(0, 40);
    int planned = 0;
    for (int round = 0; round < 400; ++round) {
        QString text = u""_qs; // the clipboard reader refuses only a null text
        for (int n = length(random); n > 0; --n)
            text += pieces[pick(random)];
        for (const ClipboardTask& task : ClipboardMarkdown::Import(text)) {
            // Declared outside the assertion, whose macro runs the assignment in a block of its
            // own.
            std::optional<NewTodoBatch> batch;
            ASSERT_NO_THROW(batch = Paste(task)) << text.toStdString();
            if (!batch)
                continue;
            ++planned;
            // Puts the to-do in one list with its items, so every field value of the batch goes
            // through the same parse.
            QList<FieldChange> changes = batch->ChecklistItems;
            changes.prepend(batch->Todo);
            for (const FieldChange& change : changes) {
                for (const FieldPair& pair : change.Fields)
                    EXPECT_NO_THROW(JsonReader::Parse(pair.second)) << pair.second.toStdString();
            }
        }
    }
    // Refused tasks are skipped above, so without this the test would pass even if nothing was
    // ever planned.
    EXPECT_GT(planned, 0);
}

TEST(ClipboardCommands, AbsentArgumentsAreNamed)
{
    const ClipboardTask task{u"x"_qs, false, QString(), {}};
    const NewTodoPlace place = NewTodoPlace::InInbox();
    const QString null = u": Value cannot be null."_qs;
    // Each call leaves out one required argument, and the message must begin with its name. The
    // second argument is nullopt in all three and is never the one reported.
    EXPECT_EQ(ArgumentFailure<ArgumentNullException>([&] {
                  ClipboardCommands::Create(nullptr, std::nullopt, &place, Today, Completed, Counter(), Digit);
              }),
              u"task"_qs + null);
    EXPECT_EQ(ArgumentFailure<ArgumentNullException>([&] {
                  ClipboardCommands::Create(&task, std::nullopt, nullptr, Today, Completed, Counter(), Digit);
              }),
              u"place"_qs + null);
    EXPECT_EQ(ArgumentFailure<ArgumentNullException>([&] {
                  // The empty braces make a source with no function in it, which has to be refused
                  // as a null argument before an id is asked for.
                  ClipboardCommands::Create(&task, std::nullopt, &place, Today, Completed, {}, Digit);
              }),
              u"newId"_qs + null);
}

} // namespace
