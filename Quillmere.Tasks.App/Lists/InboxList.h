#pragma once

#include "Quillmere.Tasks.App/Lists/ListDefinition.h"
#include "Quillmere.Tasks.App/Lists/ListOrder.h"

#include <memory>

namespace Quillmere::Tasks::Sync::Client {
class LocalStore;
}

namespace Quillmere::Tasks::App::Views {

// The Inbox: the unsorted to-dos in the store's order.
class InboxList final : public ListDefinition {
    Q_OBJECT

public:
    // A null store fails with ArgumentNullException ("store").
    explicit InboxList(std::shared_ptr<Sync::Client::LocalStore> store, QObject* parent = nullptr);

    static TodoListOptions DefaultOptions();
    // The order of the Inbox's rows, which its full read and its patch both follow: rank, then id.
    static const ListOrder& Order() { return ListOrder::ByRank(); }

    TodoListOptions Options() const override { return DefaultOptions(); }
    Views::RowView RowView() const override { return Views::RowView::Inbox; }
    Sync::Client::Commands::NewTodoPlace NewTodoPlaceIn(const std::optional<QString>& groupKey) const override;
    bool EntriesFollowStore() const override { return true; }
    bool TextsStayInOwnRow() const override { return true; }
    // Each written to-do read through the Inbox's one-row statement, put in the Inbox's order.
    bool PatchEntries(EntryEdits& edits, const QStringList& todoIds, Foundation::Date today,
                      const Foundation::Culture* culture) override;
    ListEntries Build(Foundation::Date today, const Foundation::Culture* culture) override;

private:
    std::shared_ptr<Sync::Client::LocalStore> m_store;
};

} // namespace Quillmere::Tasks::App::Views
