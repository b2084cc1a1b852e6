#pragma once

#include "Quillmere.Tasks.App/Lists/ListDefinition.h"

#include <memory>

namespace Quillmere::Tasks::Sync::Client {
class LocalStore;
}

namespace Quillmere::Tasks::App::Views {

// The deadlines view: overdue, due today, then by month, then the repeating to-dos.
class DeadlinesList final : public ListDefinition {
    Q_OBJECT

public:
    // A null store fails with ArgumentNullException ("store").
    explicit DeadlinesList(std::shared_ptr<Sync::Client::LocalStore> store, QObject* parent = nullptr);

    static TodoListOptions DefaultOptions();

    TodoListOptions Options() const override { return DefaultOptions(); }
    Views::RowView RowView() const override { return Views::RowView::Deadlines; }
    bool CanReorder() const override { return false; }
    bool SupportsTagFilter() const override { return true; }
    ListEntries Build(Foundation::Date today, const Foundation::Culture* culture) override;

private:
    std::shared_ptr<Sync::Client::LocalStore> m_store;
};

} // namespace Quillmere::Tasks::App::Views
