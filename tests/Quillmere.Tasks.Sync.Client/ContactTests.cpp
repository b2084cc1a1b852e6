/*
 * Covers what the client reads and writes about contacts. The query tests fill a store through the
 * fixture and check which contacts and to-dos come back and in what order, including the
 * difference between the to-dos shown for a person and the wider set of ids that point at that
 * person. The command tests need no store: commands turn their arguments into field changes paired
 * with the changes that undo them. Both halves end by checking the parameter name and message of
 * rejected arguments.
 */
#include "Quillmere.Tasks.Sync.Client/Commands/ContactCommands.h"
#include "Quillmere.Tasks.Sync.Client/Commands/ContactQueries.h"
#include "Quillmere.Tasks.Sync.Client/LocalStore.h"

#include "tests/Quillmere.Tasks.Sync.Client/CommandsTestSupport.h"
#include "tests/Quillmere.Tasks.Sync.Client/SidebarTestSupport.h"
#include "tests/Quillmere.Tasks.Sync.Client/WorkingListTestSupport.h"

#include <QCollator>
#include <QLocale>

namespace {

using namespace Quillmere::Tasks::Sync::Client;
using namespace Quillmere::Tasks::Sync::Client::Commands;
using Quillmere::Foundation::ArgumentException;
using Quillmere::Foundation::ArgumentNullException;
using Quillmere::Testing::ArgumentFailure;
using Quillmere::Testing::QueryStore;

// Null and empty text are separate failures with separate messages, so callers can rely on telling
// them apart.
const QString NullMessage = u"Value cannot be null."_qs;
const QString EmptyMessage = u"The value cannot be an empty string."_qs;

class ContactQueriesTest : public ::testing::Test {
protected:
    QueryStore s;

    // Takes JSON rather than plain text, so that a test can store a JSON null as the title.
    void Person(const QString& id, const QString& titleJson) { s.Put(u"contact"_qs, id, u"title"_qs, titleJson); }
    // The to-do's id doubles as its title, and the contact is written as a separate field
    // afterwards.
    void Assigned(const QString& todo, const QString& contact, const QString& rank)
    {
        s.Todo(todo, todo, rank);
        s.Field(todo, u"contact_id"_qs, QueryStore::Text(contact));
    }
};

TEST_F(ContactQueriesTest, ContactsAreLiveOnesByNameIgnoringCase)
{
    Person(u"c1"_qs, QueryStore::Text(u"Bob"_qs));
    Person(u"c2"_qs, QueryStore::Text(u"Alice"_qs));
    Person(u"c3"_qs, u"null"_qs);
    Person(u"c4"_qs, QueryStore::Text(u"alice"_qs));
    // Aaron and Abe would both sort ahead of Alice, so a deleted or trashed contact that slipped
    // through would shift the expected order.
    Person(u"gone"_qs, QueryStore::Text(u"Aaron"_qs));
    s.Flag(u"contact"_qs, u"gone"_qs, u"deleted"_qs);
    Person(u"binned"_qs, QueryStore::Text(u"Abe"_qs));
    s.Flag(u"contact"_qs, u"binned"_qs, u"trashed"_qs);

    const QList<ContactRow> contacts = ContactQueries::Contacts(s.store.get());
    // The untitled one first, then Alice and alice (equal ignoring case, so by id), then Bob.
    EXPECT_EQ(QueryStore::Ids(contacts), (QStringList{u"c3"_qs, u"c2"_qs, u"c4"_qs, u"c1"_qs}));
    // A JSON null title is read as an empty string that is present, not as a missing value.
    ASSERT_TRUE(contacts[0].Title.has_value());
    EXPECT_TRUE(!contacts[0].Title->isNull() && contacts[0].Title->isEmpty());
}

TEST_F(ContactQueriesTest, ContactsFollowTheUiLanguagesCollation)
{
    Person(u"c1"_qs, QueryStore::Text(u"\u00d6rjan"_qs));
    Person(u"c2"_qs, QueryStore::Text(u"zed"_qs));
    // A default-constructed QLocale takes on the current default, which makes it the value to
    // restore.
    const QLocale previous;
    // Swedish sorts the letter after z, English with the o; no single fixed order passes both.
    for (const QLocale& ui : {QLocale(QLocale::Swedish, QLocale::Sweden), QLocale(QLocale::English, QLocale::UnitedStates)}) {
        // The default locale is shared by the whole process, so it is put back straight after the
        // query, before anything is compared, and later tests do not inherit it.
        QLocale::setDefault(ui);
        const QStringList ids = QueryStore::Ids(ContactQueries::Contacts(s.store.get()));
        QLocale::setDefault(previous);
        QCollator collator(ui);
        collator.setCaseSensitivity(Qt::CaseInsensitive);
        // The expected order is asked of QCollator with the same locale and case rule instead of
        // being written down, because collation can differ between the platforms Qt runs on.
        const bool orjanFirst = collator.compare(u"\u00d6rjan"_qs, u"zed"_qs) < 0;
        EXPECT_EQ(ids, orjanFirst ? (QStringList{u"c1"_qs, u"c2"_qs}) : (QStringList{u"c2"_qs, u"c1"_qs}))
            << ui.name().toStdString();
    }
}

TEST_F(ContactQueriesTest, ContactIsFoundOnlyWhileLive)
{
    Person(u"c"_qs, QueryStore::Text(u"Carol"_qs));
    Person(u"n"_qs, u"null"_qs);
    Person(u"gone"_qs, QueryStore::Text(u"Gone"_qs));
    s.Flag(u"contact"_qs, u"gone"_qs, u"deleted"_qs);
    Person(u"binned"_qs, QueryStore::Text(u"Binned"_qs));
    s.Flag(u"contact"_qs, u"binned"_qs, u"trashed"_qs);

    EXPECT_EQ(ContactQueries::Contact(s.store.get(), u"c"_qs), (ContactRow{u"c"_qs, u"Carol"_qs}));
    // An untitled contact is still found, with an empty title. Deleted, trashed and unknown ids
    // all give no value rather than an error.
    EXPECT_EQ(ContactQueries::Contact(s.store.get(), u"n"_qs), (ContactRow{u"n"_qs, u""_qs}));
    EXPECT_EQ(ContactQueries::Contact(s.store.get(), u"gone"_qs), std::nullopt);
    EXPECT_EQ(ContactQueries::Contact(s.store.get(), u"binned"_qs), std::nullopt);
    EXPECT_EQ(ContactQueries::Contact(s.store.get(), u"nobody"_qs), std::nullopt);
}

TEST_F(ContactQueriesTest, PersonTodosAreTheWorkingOnesInListOrder)
{
    Person(u"c"_qs, QueryStore::Text(u"Carol"_qs));
    Person(u"other"_qs, QueryStore::Text(u"Other"_qs));
    s.Area(u"A"_qs, u"Area"_qs, u"a1"_qs);
    s.Project(u"P"_qs, u"Project"_qs, u"A"_qs, u"a1"_qs);
    s.Project(u"Done"_qs, u"Done"_qs, std::nullopt, u"a2"_qs);
    // A completed project takes its open to-dos out of the person's list, which is why inDone is
    // missing from both lists below although it is neither finished nor trashed itself.
    s.Put(u"project"_qs, u"Done"_qs, u"status"_qs, QueryStore::Text(u"completed"_qs));

    Assigned(u"t1"_qs, u"c"_qs, u"a3"_qs);
    Assigned(u"t2"_qs, u"c"_qs, u"a1"_qs);
    Assigned(u"t3"_qs, u"c"_qs, u"a0"_qs);
    // t3 has the lowest rank, a0, yet comes last: its rank counts within project P, and to-dos
    // outside a project are listed first. Among those, t2 at a1 precedes t1 at a3.
    s.Place(u"t3"_qs, u"P"_qs, std::nullopt, std::nullopt, u"a0"_qs);
    Assigned(u"trashed"_qs, u"c"_qs, u"a1"_qs);
    s.Flag(u"todo"_qs, u"trashed"_qs, u"trashed"_qs);
    Assigned(u"deleted"_qs, u"c"_qs, u"a1"_qs);
    s.Flag(u"todo"_qs, u"deleted"_qs, u"deleted"_qs);
    Assigned(u"template"_qs, u"c"_qs, u"a1"_qs);
    // Occurrence 0 marks the template of a repeating series, which is not work to be done and so
    // stays off the person's list.
    s.Field(u"template"_qs, u"occurrence"_qs, u"0"_qs);
    Assigned(u"finished"_qs, u"c"_qs, u"a1"_qs);
    s.Finish(u"finished"_qs, s.Local(2024, 5, 1, 11, 0));
    Assigned(u"inDone"_qs, u"c"_qs, u"a1"_qs);
    s.Place(u"inDone"_qs, u"Done"_qs, std::nullopt, std::nullopt, u"a1"_qs);
    Assigned(u"others"_qs, u"other"_qs, u"a1"_qs);

    EXPECT_EQ(QueryStore::Ids(ContactQueries::PersonTodos(s.store.get(), u"c"_qs)),
              (QStringList{u"t2"_qs, u"t1"_qs, u"t3"_qs}));
    // The mode decides how long completed to-dos stay listed. Under Manually the finished one is
    // still there, ahead of t2, which shares its rank a1.
    s.UseMode(u"Manually"_qs);
    EXPECT_EQ(QueryStore::Ids(ContactQueries::PersonTodos(s.store.get(), u"c"_qs)),
              (QStringList{u"finished"_qs, u"t2"_qs, u"t1"_qs, u"t3"_qs}));

    // This wider set takes in finished and trashed to-dos, templates and those of completed
    // projects, and leaves out only the deleted one and the one assigned to somebody else. It is
    // ordered by id, not by rank.
    EXPECT_EQ(ContactQueries::ContactTodoIds(s.store.get(), u"c"_qs),
              (QStringList{u"finished"_qs, u"inDone"_qs, u"t1"_qs, u"t2"_qs, u"t3"_qs, u"template"_qs, u"trashed"_qs}));
    EXPECT_EQ(ContactQueries::ContactTodoIds(s.store.get(), u"nobody"_qs), QStringList{});
}

TEST_F(ContactQueriesTest, ADeletedPersonListsNoTodosButStillOwnsTheirIds)
{
    Person(u"gone"_qs, QueryStore::Text(u"Gone"_qs));
    Assigned(u"t"_qs, u"gone"_qs, u"a1"_qs);
    s.Flag(u"contact"_qs, u"gone"_qs, u"deleted"_qs);
    EXPECT_TRUE(ContactQueries::PersonTodos(s.store.get(), u"gone"_qs).isEmpty());
    // The to-do still refers to the deleted contact, so its id must stay reachable for the
    // reference to be cleared.
    EXPECT_EQ(ContactQueries::ContactTodoIds(s.store.get(), u"gone"_qs), QStringList{u"t"_qs});
}

TEST_F(ContactQueriesTest, ArgumentsAreChecked)
{
    LocalStore* store = s.store.get();
    // Each entry pairs the expected "parameter: message" text with a deferred call. Where both
    // arguments are bad, as in Contact with a null store and a null id, the store is reported, so
    // it has to be checked first.
    const QList<std::pair<QString, std::function<void()>>> cases{
        {u"store: "_qs + NullMessage, [] { ContactQueries::Contacts(nullptr); }},
        {u"store: "_qs + NullMessage, [] { ContactQueries::Contact(nullptr, QString()); }},
        {u"id: "_qs + NullMessage, [&] { ContactQueries::Contact(store, QString()); }},
        {u"id: "_qs + EmptyMessage, [&] { ContactQueries::Contact(store, u""_qs); }},
        {u"store: "_qs + NullMessage, [] { ContactQueries::PersonTodos(nullptr, u"c"_qs); }},
        {u"contactId: "_qs + NullMessage, [&] { ContactQueries::PersonTodos(store, QString()); }},
        {u"contactId: "_qs + EmptyMessage, [&] { ContactQueries::PersonTodos(store, u""_qs); }},
        {u"store: "_qs + NullMessage, [] { ContactQueries::ContactTodoIds(nullptr, u"c"_qs); }},
        {u"contactId: "_qs + NullMessage, [&] { ContactQueries::ContactTodoIds(store, QString()); }},
        {u"contactId: "_qs + EmptyMessage, [&] { ContactQueries::ContactTodoIds(store, u""_qs); }},
    };
    for (const auto& [failure, call] : cases)
        EXPECT_EQ(ArgumentFailure(call), failure);
}

// Assign is given just an id and the current contact; the id t reappears in the expected changes.
TodoState WithPerson(const std::optional<QString>& contact)
{
    TodoState state;
    state.Id = u"t"_qs;
    state.ContactId = contact;
    return state;
}

TEST(ContactCommands, CreateWritesTheTitleAndUndoesByDeleting)
{
    // A change holds the id, the fields to write and the fields that undo it. Undoing a creation
    // marks the contact deleted instead of removing its title.
    EXPECT_EQ(ContactCommands::Create(u"c"_qs, u"New person"_qs),
              (FieldChange{u"c"_qs, {{u"title"_qs, u"\"New person\""_qs}}, {{u"deleted"_qs, u"true"_qs}}}));
    // A null title is written as an empty JSON string, not as a JSON null.
    EXPECT_EQ(ContactCommands::Create(u"c"_qs, QString()).Fields,
              (QList<FieldPair>{{u"title"_qs, u"\"\""_qs}}));
}

TEST(ContactCommands, DeleteClearsEveryTodoInOrder)
{
    const QStringList none;
    // A contact without to-dos is passed as an empty list, which is valid; a null list is rejected
    // further down. The deletion carries no undo fields.
    EXPECT_EQ(ContactCommands::Delete(u"c"_qs, &none),
              (ContactDeletion{FieldChange{u"c"_qs, {{u"deleted"_qs, u"true"_qs}}, {}}, {}}));
    const QStringList ids{u"t2"_qs, u"t1"_qs};
    // The changes follow the order of the ids passed in, t2 before t1, without sorting.
    EXPECT_EQ(ContactCommands::Delete(u"c"_qs, &ids).Todos,
              (QList<FieldChange>{FieldChange{u"t2"_qs, {{u"contact_id"_qs, u"null"_qs}}, {}},
                                  FieldChange{u"t1"_qs, {{u"contact_id"_qs, u"null"_qs}}, {}}}));
}

TEST(ContactCommands, AssignChangesOnlyADifferentPerson)
{
    // No change results when the person stays the same, including none to none. Otherwise the undo
    // holds the previous person, with JSON null for nobody. Ids are compared by case, so going
    // from c to C is a real change.
    const struct {
        std::optional<QString> current;
        std::optional<QString> wanted;
        std::optional<FieldChange> change;
    } cases[] = {
        {u"c"_qs, u"c"_qs, std::nullopt},
        {std::nullopt, std::nullopt, std::nullopt},
        {std::nullopt, u"c"_qs, FieldChange{u"t"_qs, {{u"contact_id"_qs, u"\"c\""_qs}}, {{u"contact_id"_qs, u"null"_qs}}}},
        {u"c"_qs, std::nullopt, FieldChange{u"t"_qs, {{u"contact_id"_qs, u"null"_qs}}, {{u"contact_id"_qs, u"\"c\""_qs}}}},
        {u"c"_qs, u"C"_qs, FieldChange{u"t"_qs, {{u"contact_id"_qs, u"\"C\""_qs}}, {{u"contact_id"_qs, u"\"c\""_qs}}}},
    };
    for (const auto& c : cases) {
        const TodoState state = WithPerson(c.current);
        EXPECT_EQ(ContactCommands::Assign(&state, c.wanted), c.change);
    }
}

TEST(ContactCommands, ArgumentsAreChecked)
{
    const QStringList none;
    const QList<std::pair<QString, std::function<void()>>> cases{
        {u"id: "_qs + NullMessage, [] { ContactCommands::Create(QString(), u"x"_qs); }},
        {u"id: "_qs + EmptyMessage, [] { ContactCommands::Create(u""_qs, u"x"_qs); }},
        {u"contactId: "_qs + NullMessage, [&] { ContactCommands::Delete(QString(), &none); }},
        {u"contactId: "_qs + EmptyMessage, [&] { ContactCommands::Delete(u""_qs, &none); }},
        {u"todoIds: "_qs + NullMessage, [] { ContactCommands::Delete(u"c"_qs, nullptr); }},
        {u"todo: "_qs + NullMessage, [] { ContactCommands::Assign(nullptr, u"c"_qs); }},
    };
    // Calls run one at a time here, so each failure is compared with its own expected text.
    for (const auto& [failure, call] : cases)
        EXPECT_EQ(ArgumentFailure(call), failure);
}

} // namespace
