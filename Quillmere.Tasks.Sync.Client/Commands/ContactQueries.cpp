/*
 * Reads people and their to-dos through fixed SQL texts, with the id bound as $id instead of being
 * pasted into the statement. The public reads check the store first, then the id, then run their
 * statement through the store's query path and map the rows. Deleted rows are filtered out in SQL
 * by every statement, while the trash test differs: the contact reads and the person's list apply
 * it, the plain id list does not.
 */
#include "Quillmere.Tasks.Sync.Client/Commands/ContactQueries.h"

#include "Quillmere.Foundation/Errors.h"
#include "Quillmere.Tasks.Sync.Client/Commands/Arguments.h"
#include "Quillmere.Tasks.Sync.Client/LocalStore.h"
#include "Quillmere.Tasks.Sync.Client/LogbookPolicy.h"

namespace Quillmere::Tasks::Sync::Client::Commands {

using Foundation::ArgumentNullException;
using Foundation::SqliteStatement;

namespace {

// Gives the reads a reference after the null check, so a missing store is reported before an
// invalid id.
LocalStore& RequireStore(LocalStore* store)
{
    if (store == nullptr)
        throw ArgumentNullException(QStringLiteral("store"));
    return *store;
}

// Column 0 is the id, column 1 the title; a NULL title reads as the empty text.
ContactRow ReadContact(const SqliteStatement& row)
{
    return ContactRow{row.Text(0), row.OptionalText(1).value_or(QStringLiteral(""))};
}

// The name must stay the same as the $id placeholder in the statements below.
SqlParameters IdParameter(const QString& id) { return {{QStringLiteral("$id"), id}}; }

} // namespace

// There is no ORDER BY because Contacts sorts the rows afterwards with ContactRow::ByName.
const QString& ContactQueries::ContactsSql()
{
    static const QString text = QStringLiteral("SELECT id, title FROM contacts WHERE deleted = 0 AND trashed = 0");
    return text;
}

const QString& ContactQueries::ContactSql()
{
    static const QString text =
        QStringLiteral("SELECT id, title FROM contacts WHERE id = $id AND deleted = 0 AND trashed = 0");
    return text;
}

// Leaving out the trash and status tests makes this wider than PersonTodosSql: clearing a person
// must also reach to-dos that the lists hide.
const QString& ContactQueries::ContactTodoIdsSql()
{
    static const QString text = QStringLiteral("SELECT id FROM todos WHERE contact_id = $id AND deleted = 0 ORDER BY id");
    return text;
}

// The area comes from the project first and from the to-do only when the project gives none, so a
// to-do in a project sorts under that project's area. The NOT EXISTS clause hides to-dos whose
// project is closed or trashed, and the last EXISTS empties the list once the person is no longer
// live. In the ordering, project_id and heading_id break ties between equal ranks so that groups
// stay together, and t.id makes the order fully determined.
const QString& ContactQueries::PersonTodosSql()
{
    // The working-list clause carries the template, status, pending and trash tests; the store binds
    // the logbook policy into it.
    static const QString text = QStringLiteral("SELECT ") + TodoRow::Columns()
        + QStringLiteral(" FROM todos t LEFT JOIN projects p ON p.id = t.project_id LEFT JOIN areas a ON a.id = "
                         "COALESCE(p.area_id, t.area_id) LEFT JOIN headings h ON h.id = t.heading_id WHERE ")
        + LogbookPolicy::WorkingWithTrashTests()
        + QStringLiteral(" AND NOT EXISTS (SELECT 1 FROM projects sp WHERE sp.id = t.project_id AND sp.deleted = 0 "
                         "AND (sp.status <> 'open' OR sp.trashed = 1)) AND t.contact_id = $id AND EXISTS (SELECT 1 "
                         "FROM contacts pc WHERE pc.id = t.contact_id AND pc.deleted = 0 AND pc.trashed = 0) ORDER BY "
                         "a.rank, p.rank, t.project_id, h.rank, t.heading_id, t.rank, t.id");
    return text;
}

QList<ContactRow> ContactQueries::Contacts(LocalStore* store)
{
    LocalStore& s = RequireStore(store);
    return ContactRow::ByName(s.Query<ContactRow>(ContactsSql(), &ReadContact));
}

// A deleted or trashed contact gives no row, so the caller can't tell it from an unknown id.
std::optional<ContactRow> ContactQueries::Contact(LocalStore* store, const QString& id)
{
    LocalStore& s = RequireStore(store);
    Arguments::RequireText(id, QStringLiteral("id"));
    const QList<ContactRow> rows = s.Query<ContactRow>(ContactSql(), &ReadContact, IdParameter(id));
    if (rows.isEmpty())
        return std::nullopt;
    return rows.first();
}

QList<TodoRow> ContactQueries::PersonTodos(LocalStore* store, const QString& contactId)
{
    LocalStore& s = RequireStore(store);
    Arguments::RequireText(contactId, QStringLiteral("contactId"));
    return s.Query<TodoRow>(PersonTodosSql(), &TodoRow::Read, IdParameter(contactId));
}

QStringList ContactQueries::ContactTodoIds(LocalStore* store, const QString& contactId)
{
    LocalStore& s = RequireStore(store);
    Arguments::RequireText(contactId, QStringLiteral("contactId"));
    const QList<QString> ids = s.Query<QString>(
        ContactTodoIdsSql(), [](const SqliteStatement& row) { return row.Text(0); }, IdParameter(contactId));
    return QStringList(ids);
}

} // namespace Quillmere::Tasks::Sync::Client::Commands
