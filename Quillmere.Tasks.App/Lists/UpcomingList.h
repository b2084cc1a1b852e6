#pragma once

#include "Quillmere.Tasks.App/Lists/ListDefinition.h"

#include <memory>

namespace Quillmere::Foundation {
class TimeProvider;
}
namespace Quillmere::Tasks::Sync::Client {
class LocalStore;
}

namespace Quillmere::Tasks::App::Views {

// The Upcoming list: the coming days one by one, later dates by month, then the repeating to-dos.
class UpcomingList final : public ListDefinition {
    Q_OBJECT

public:
    // A null store or time provider fails with ArgumentNullException ("store", "time").
    UpcomingList(std::shared_ptr<Sync::Client::LocalStore> store, std::shared_ptr<Foundation::TimeProvider> time,
                 QObject* parent = nullptr);

    static TodoListOptions DefaultOptions();

    TodoListOptions Options() const override { return DefaultOptions(); }
    Views::RowView RowView() const override { return Views::RowView::Upcoming; }
    bool SupportsTagFilter() const override { return true; }
    // A "day:" group gives that day; anything else tomorrow.
    Sync::Client::Commands::NewTodoPlace NewTodoPlaceIn(const std::optional<QString>& groupKey) const override;
    bool EntriesFollowStore() const override { return true; }
    ListEntries Build(Foundation::Date today, const Foundation::Culture* culture) override;

private:
    std::shared_ptr<Sync::Client::LocalStore> m_store;
    std::shared_ptr<Foundation::TimeProvider> m_time;
};

} // namespace Quillmere::Tasks::App::Views
