#pragma once

#include "Quillmere.Tasks.App/Lists/ListDefinition.h"
#include "Quillmere.Tasks.App/Lists/ListOrder.h"

#include <memory>

namespace Quillmere::Tasks::Sync::Client {
class LocalStore;
}

namespace Quillmere::Tasks::App::Views {

// Someday: to-dos and projects put off without a date. To-dos inside projects stay hidden until the
// footer link shows them, grouped by project.
class SomedayList final : public ListDefinition {
    Q_OBJECT

public:
    // A null store fails with ArgumentNullException ("store").
    explicit SomedayList(std::shared_ptr<Sync::Client::LocalStore> store, QObject* parent = nullptr);

    static TodoListOptions DefaultOptions();
    // The order of Someday's to-dos, outside projects and in each project's group, which its full read
    // and its patch both follow: rank, then id.
    static const ListOrder& Order() { return ListOrder::ByRank(); }

    bool ShowsProjectItems() const { return m_showProjectItems; }

    TodoListOptions Options() const override { return DefaultOptions(); }
    Views::RowView RowView() const override { return Views::RowView::Someday; }
    Sync::Client::Commands::NewTodoPlace NewTodoPlaceIn(const std::optional<QString>& groupKey) const override;
    std::optional<QString> FooterLinkText() const override;
    // Shows or hides the to-dos inside projects and raises Changed.
    void FooterLinkInvoked() override;
    bool EntriesFollowStore() const override { return true; }
    bool TextsStayInOwnRow() const override { return true; }
    // While project items are hidden: each written to-do read through Someday's one-row statement and put
    // in Someday's order among the rows outside projects; the someday projects take their progress now.
    bool PatchEntries(EntryEdits& edits, const QStringList& todoIds, Foundation::Date today,
                      const Foundation::Culture* culture) override;
    ListEntries Build(Foundation::Date today, const Foundation::Culture* culture) override;

private:
    std::shared_ptr<Sync::Client::LocalStore> m_store;
    bool m_showProjectItems = false;
};

} // namespace Quillmere::Tasks::App::Views
