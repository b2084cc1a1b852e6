/*
 * Supplies the Inbox's rows from the local store, either as a full list or as a patch for single
 * to-dos. Build reads and arranges all rows; PatchEntries rereads just the given ids and puts each
 * at its place in the existing entries. Both go by Order, so a patched list keeps the sequence of
 * a full read.
 */
#include "Quillmere.Tasks.App/Lists/InboxList.h"

#include "Quillmere.Foundation/Errors.h"
#include "Quillmere.Tasks.App/Lists/ListGroups.h"
#include "Quillmere.Tasks.Sync.Client/LocalStore.h"

namespace Quillmere::Tasks::App::Views {

using Sync::Client::Commands::NewTodoPlace;

InboxList::InboxList(std::shared_ptr<Sync::Client::LocalStore> store, QObject* parent)
    : ListDefinition(parent), m_store(std::move(store))
{
    // The member is tested because the parameter has been moved from and is null by now.
    if (!m_store)
        throw Foundation::ArgumentNullException(QStringLiteral("store"));
}

TodoListOptions InboxList::DefaultOptions()
{
    TodoListOptions options;
    options.AllowCreate = true;
    options.Check = CheckMode::Complete;
    options.AllowTrash = true;
    options.AllowUndo = true;
    return options;
}

NewTodoPlace InboxList::NewTodoPlaceIn(const std::optional<QString>&) const
{
    return NewTodoPlace::InInbox();
}

ListEntries InboxList::Build(Foundation::Date today, const Foundation::Culture*)
{
    QList<Sync::Client::TodoRow> rows = m_store->Inbox(today);
    // PatchEntries looks up positions by this same order, which works only if the full list was
    // arranged by it.
    Order().Arrange(rows);
    ListEntries entries;
    entries.reserve(rows.size());
    for (const Sync::Client::TodoRow& row : std::as_const(rows))
        entries.append(ListGroups::Plain(row));
    return entries;
}

} // namespace Quillmere::Tasks::App::Views

namespace Quillmere::Tasks::App::Views {

bool InboxList::PatchEntries(EntryEdits& edits, const QStringList& todoIds, Foundation::Date today,
                             const Foundation::Culture*)
{
    using Sync::Client::LocalStore;
    for (const QString& id : todoIds) {
        // The old entry goes first, so the position is found among the other rows only. A to-do
        // that has left the Inbox yields no row and stays removed; an id given twice is removed
        // and inserted again, leaving one entry.
        if (const qsizetype at = edits.IndexOfTodo(id); at >= 0)
            edits.Remove(at);
        const std::optional<Sync::Client::TodoRow> row = m_store->WorkingListRow(id, LocalStore::WorkingList::Inbox, today);
        if (row)
            edits.Insert(Order().IndexIn(edits.Entries(), 0, edits.Entries().size(), *row), ListGroups::Plain(*row));
    }
    return true;
}

} // namespace Quillmere::Tasks::App::Views
