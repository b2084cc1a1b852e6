#pragma once

#include <QString>

namespace Quillmere::Tasks::App {
class HeadingItem;
class TodoItem;
} // namespace Quillmere::Tasks::App

namespace Quillmere::Tasks::App::Views {

class TodoListView;

// The drafts of new to-dos and headings of one list view. For now a list that never has a draft.
class ListDrafts {
public:
    explicit ListDrafts(TodoListView* view) : m_view(view) {}
    virtual ~ListDrafts() = default;
    ListDrafts(const ListDrafts&) = delete;
    ListDrafts& operator=(const ListDrafts&) = delete;

    // Whether a new-to-do or new-heading draft row exists.
    virtual bool HasDraft() const { return false; }
    // The new-to-do draft row, or none.
    virtual TodoItem* Draft() const { return nullptr; }
    // The new-heading draft row, or none.
    virtual HeadingItem* HeadingDraft() const { return nullptr; }
    // Starts a new-to-do draft after the selection; answers whether one started.
    virtual bool BeginCreate() { return false; }
    virtual void CommitHeading(HeadingItem* /*item*/, const QString& /*title*/) {}
    virtual void DiscardHeading(HeadingItem* /*item*/) {}
    // Forgets the draft rows and their card (the view unbinds its list).
    virtual void Forget() {}

protected:
    TodoListView* View() const { return m_view; }

private:
    TodoListView* m_view = nullptr;
};

} // namespace Quillmere::Tasks::App::Views
