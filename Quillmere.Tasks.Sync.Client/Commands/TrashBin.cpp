/*
 * Turns trash entries into permanent deletions. Both entry points collect targets from the store's
 * trash lists and hand them to Delete, which stamps one operation per target and appends them as a
 * single batch. The list order is also the stamp order, because the clock is asked target by
 * target.
 */
#include "Quillmere.Tasks.Sync.Client/Commands/TrashBin.h"

#include "Quillmere.Foundation/Errors.h"
#include "Quillmere.Tasks.Sync.Client/ChecklistRow.h"
#include "Quillmere.Tasks.Sync.Client/Commands/Arguments.h"
#include "Quillmere.Tasks.Sync.Client/DeviceClock.h"
#include "Quillmere.Tasks.Sync.Client/FieldNames.h"
#include "Quillmere.Tasks.Sync.Client/LocalStore.h"
#include "Quillmere.Tasks.Sync.Client/ProjectRow.h"
#include "Quillmere.Tasks.Sync.Client/TodoRow.h"

#include <QSet>

namespace Quillmere::Tasks::Sync::Client::Commands {

namespace {

void AddChecklist(LocalStore& store, const QString& todoId, QList<TrashTarget>& targets)
{
    for (const ChecklistRow& item : store.Checklist(todoId))
        targets.append(TrashTarget{ChecklistItemType(), item.Id});
}

int Delete(LocalStore& store, DeviceClock& clock, const QList<TrashTarget>& targets)
{
    // With nothing to delete, neither the clock moves nor the store is written.
    if (targets.isEmpty())
        return 0;
    QList<Sync::Core::Operation> operations;
    operations.reserve(targets.size());
    for (const TrashTarget& target : targets)
        operations.append(clock.Stamp(target.EntityType, target.EntityId, DeletedField(), TrueJson()));
    return store.AppendLocalBatch(operations);
}

} // namespace

QList<TrashTarget> TrashBin::PurgeTodos(LocalStore* store, DeviceClock* clock, const QStringList& ids)
{
    Arguments::RequireStoreAndClock(store, clock);
    const QSet<QString> chosen(ids.cbegin(), ids.cend());
    QList<TrashTarget> targets;
    // Walking the trash instead of the ids gives the list's order, and an id passed twice still
    // yields one target.
    for (const TodoRow& todo : store->Trash()) {
        if (!chosen.contains(todo.Id))
            continue;
        targets.append(TrashTarget{TodoType(), todo.Id});
        AddChecklist(*store, todo.Id, targets);
    }
    Delete(*store, *clock, targets);
    return targets;
}

int TrashBin::EmptyTrash(LocalStore* store, DeviceClock* clock)
{
    Arguments::RequireStoreAndClock(store, clock);
    QList<TrashTarget> targets;
    QSet<QString> seen; // by id alone
    // A trashed to-do can also be a member of a trashed project. It is then taken in the first
    // loop, with its checklist, and skipped when ProjectMembers names it again; its checklist
    // items need no check of their own, as they are added only with their to-do.
    const auto remove = [&](const QString& type, const QString& id) {
        if (seen.contains(id))
            return;
        seen.insert(id);
        targets.append(TrashTarget{type, id});
        if (type == TodoType())
            AddChecklist(*store, id, targets);
    };
    for (const TodoRow& todo : store->Trash())
        remove(TodoType(), todo.Id);
    for (const ProjectRow& project : store->TrashProjects()) {
        remove(QStringLiteral("project"), project.Id);
        for (const auto& [kind, id] : store->ProjectMembers(project.Id))
            remove(kind, id);
    }
    return Delete(*store, *clock, targets);
}

} // namespace Quillmere::Tasks::Sync::Client::Commands
