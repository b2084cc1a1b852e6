/*
 * Turns one pasted task into a planned to-do by building a content object and handing it to
 * NewTodoCommands, which does the placing. Completion is not part of that plan: its two fields are
 * added afterwards, and only when a batch came back.
 */
#include "Quillmere.Tasks.Sync.Client/Commands/ClipboardCommands.h"

#include "Quillmere.Foundation/Errors.h"
#include "Quillmere.Tasks.Sync.Client/Commands/NewTodoCommands.h"
#include "Quillmere.Tasks.Sync.Client/Commands/NewTodoContent.h"
#include "Quillmere.Tasks.Sync.Client/FieldJson.h"
#include "Quillmere.Tasks.Sync.Client/FieldNames.h"

namespace Quillmere::Tasks::Sync::Client::Commands {

using Foundation::ArgumentNullException;

namespace {

// A null QString becomes a non-null empty one, so a task lacking a title or notes reaches the
// planner as empty text.
QString NotNull(const QString& text) { return text.isNull() ? QStringLiteral("") : text; }

} // namespace

std::optional<NewTodoBatch> ClipboardCommands::Create(const Tasks::Core::ClipboardTask* task,
                                                      const std::optional<QString>& rank, const NewTodoPlace* place,
                                                      Foundation::Date today, Foundation::Instant completedAt,
                                                      const IdSource& newId, QChar rankDigit)
{
    if (task == nullptr)
        throw ArgumentNullException(QStringLiteral("task"));
    if (place == nullptr)
        throw ArgumentNullException(QStringLiteral("place"));
    if (!newId)
        throw ArgumentNullException(QStringLiteral("newId"));

    NewTodoContent content = NewTodoContent::Titled(NotNull(task->Title), place);
    content.Notes = NotNull(task->Notes);
    for (const Tasks::Core::ClipboardChecklistItem& item : task->Checklist)
        content.Checklist.append(NewChecklistItem{NotNull(item.Title), item.Checked});

    // The to-do's id is drawn here, before the planner runs, so it comes ahead of any id the
    // planner takes from the same source. It is used up even when no batch results.
    std::optional<NewTodoBatch> batch =
        NewTodoCommands::Create(newId(), rank, place, &content, today, newId, rankDigit);
    if (!batch || !task->Completed)
        return batch;
    // The status and its completion time are appended together, so a finished to-do is not written
    // without the moment it was completed.
    batch->Todo.Fields.append({StatusField(), FieldJson::Of(QStringLiteral("completed"))});
    batch->Todo.Fields.append({CompletedAtField(), FieldJson::Of(completedAt.ToUtcText())});
    return batch;
}

} // namespace Quillmere::Tasks::Sync::Client::Commands
