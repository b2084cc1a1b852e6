/*
 * Reads a to-do's journal out of the local store: one fixed SELECT filters and orders the entries
 * in SQL, and a row callback turns each result row into a JournalEntryRow.
 */
#include "Quillmere.Tasks.Sync.Client/JournalQueries.h"

#include "Quillmere.Foundation/Errors.h"
#include "Quillmere.Tasks.Sync.Client/LocalStore.h"

namespace Quillmere::Tasks::Sync::Client {

const QString& JournalQueries::JournalSql()
{
    static const QString text = QStringLiteral(
        "SELECT j.id, j.todo, j.account, j.kind, j.created_at, j.created_hlc, j.device, j.text, j.edited_at, "
        "j.change, j.source FROM journal_entries j JOIN todos t ON t.id = j.todo WHERE j.todo = $todo AND "
        "t.trashed = 0 AND t.deleted = 0 AND j.hidden = 0 AND j.void = 0 AND j.created_hlc IS NOT NULL ORDER BY "
        "j.created_hlc, j.id");
    return text;
}

QList<JournalEntryRow> JournalQueries::Journal(LocalStore* store, const QString& todoId)
{
    if (!store)
        throw Foundation::ArgumentNullException(QStringLiteral("store"));
    return store->Query<JournalEntryRow>(
        JournalSql(),
        [](const Foundation::SqliteStatement& row) {
            // Columns are read by position, so the SELECT list, these indexes and the member order
            // of JournalEntryRow must change together.
            return JournalEntryRow{row.Text(0),         row.Text(1),         row.Text(2),         row.Text(3),
                                   row.Text(4),         row.Text(5),         row.Text(6),         row.OptionalText(7),
                                   row.OptionalText(8), row.OptionalText(9), row.OptionalText(10)};
        },
        {{QStringLiteral("$todo"), todoId}});
}

} // namespace Quillmere::Tasks::Sync::Client
