/*
 * Defines the list of one contact's to-dos: the contact id given at construction both selects the
 * rows Build reads from the store and places the to-dos created in the list.
 */
#include "Quillmere.Tasks.App/Lists/PersonList.h"

#include "Quillmere.Foundation/Errors.h"
#include "Quillmere.Tasks.App/Lists/ListGroups.h"
#include "Quillmere.Tasks.Sync.Client/Commands/ContactQueries.h"
#include "Quillmere.Tasks.Sync.Client/LocalStore.h"

namespace Quillmere::Tasks::App::Views {

using Sync::Client::Commands::NewTodoPlace;

PersonList::PersonList(std::shared_ptr<Sync::Client::LocalStore> store, const QString& contactId, QObject* parent)
    : ListDefinition(parent), m_store(std::move(store)), m_contactId(contactId)
{
    // Tests the member, because the parameter has already been moved from.
    if (!m_store)
        throw Foundation::ArgumentNullException(QStringLiteral("store"));
    if (m_contactId.isEmpty())
        throw Foundation::ArgumentException(QStringLiteral("The contact id is empty."), QStringLiteral("contactId"));
}

TodoListOptions PersonList::DefaultOptions()
{
    TodoListOptions options;
    options.AllowCreate = true;
    options.Check = CheckMode::Complete;
    options.AllowTrash = true;
    options.AllowUndo = true;
    options.EmptyGlyph = QString(QChar(0xE77B));
    return options;
}

// The group key is ignored, since Build makes no groups and the person alone decides the place.
NewTodoPlace PersonList::NewTodoPlaceIn(const std::optional<QString>&) const
{
    return NewTodoPlace::WithPerson(m_contactId);
}

// Queries the store anew on each call and keeps the query's order; the date and the culture play
// no part.
ListEntries PersonList::Build(Foundation::Date, const Foundation::Culture*)
{
    ListEntries entries;
    for (const Sync::Client::TodoRow& row :
         Sync::Client::Commands::ContactQueries::PersonTodos(m_store.get(), m_contactId))
        entries.append(ListGroups::Plain(row));
    return entries;
}

} // namespace Quillmere::Tasks::App::Views
