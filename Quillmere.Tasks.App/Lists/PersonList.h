#pragma once

#include "Quillmere.Tasks.App/Lists/ListDefinition.h"

#include <memory>

namespace Quillmere::Tasks::Sync::Client {
class LocalStore;
}

namespace Quillmere::Tasks::App::Views {

// One person's to-dos; a new to-do is assigned to the person.
class PersonList final : public ListDefinition {
    Q_OBJECT

public:
    // A null store fails with ArgumentNullException ("store"), an empty contact id with ArgumentException
    // ("contactId").
    PersonList(std::shared_ptr<Sync::Client::LocalStore> store, const QString& contactId, QObject* parent = nullptr);

    static TodoListOptions DefaultOptions();

    const QString& ContactId() const { return m_contactId; }

    TodoListOptions Options() const override { return DefaultOptions(); }
    Views::RowView RowView() const override { return Views::RowView::Person; }
    Sync::Client::Commands::NewTodoPlace NewTodoPlaceIn(const std::optional<QString>& groupKey) const override;
    ListEntries Build(Foundation::Date today, const Foundation::Culture* culture) override;

private:
    std::shared_ptr<Sync::Client::LocalStore> m_store;
    QString m_contactId;
};

} // namespace Quillmere::Tasks::App::Views
