#pragma once

class QMenu;

namespace Quillmere::Tasks::App {
class TodoItem;
}

namespace Quillmere::Tasks::App::Views {

class RowContainer;

// The context menu of a to-do's row. Asked whenever a container is dressed for its row: on realisation,
// on recycling for another row and again when the row's values change (answer the same menu then). The
// menu answered is shown on a context-menu request over the row; the container holds it weakly, so the
// menu belongs to the implementation (or is parented to the container). UI thread only.
class RowMenu {
public:
    virtual ~RowMenu() = default;

    // The menu for the item's row, or none (no context menu).
    virtual QMenu* For(RowContainer* container, TodoItem* item) = 0;
};

// Rows without a context menu.
class NoRowMenu final : public RowMenu {
public:
    QMenu* For(RowContainer*, TodoItem*) override { return nullptr; }
};

} // namespace Quillmere::Tasks::App::Views
