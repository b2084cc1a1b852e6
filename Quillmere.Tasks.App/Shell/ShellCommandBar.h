#pragma once

#include <QWidget>

class QAction;
class QMenu;
class QToolButton;

namespace Quillmere::Tasks::App {

// The command bar under the list: new to-do, new heading, When and Move in list mode; Move, Delete and
// More (Checklist, Repeat, Duplicate) while a card is open; and the new-list button (project, area,
// person) of the pane's footer. It only holds the buttons and menus; the page connects their clicks to
// its handlers and sets their states.
class ShellCommandBar final : public QWidget {
    Q_OBJECT

public:
    explicit ShellCommandBar(QWidget* parent = nullptr);

    // Shows the buttons of the card layout (Move, Delete, More) or of the list layout (new to-do, new
    // heading, When, Move). Move is shown in both.
    void SetCardMode(bool cardOpen);
    bool IsCardMode() const { return m_cardMode; }

    QToolButton* NewTodoButton() const { return m_newTodo; }
    QToolButton* NewHeadingButton() const { return m_newHeading; }
    QToolButton* WhenButton() const { return m_when; }
    QToolButton* MoveButton() const { return m_move; }
    QToolButton* DeleteButton() const { return m_delete; }
    QToolButton* MoreButton() const { return m_more; }
    QAction* MoreChecklistItem() const { return m_moreChecklist; }
    QAction* MoreRepeatItem() const { return m_moreRepeat; }
    QAction* MoreDuplicateItem() const { return m_moreDuplicate; }
    // Shows the selected to-do in its project or area (its text is set as the menu opens).
    QAction* MoreShowInParentItem() const { return m_moreShowInParent; }

    // The new-list button lives in the pane's footer; the page places it there.
    QToolButton* NewListButton() const { return m_newList; }
    QAction* NewProjectItem() const { return m_newProject; }
    QAction* NewAreaItem() const { return m_newArea; }
    QAction* NewPersonItem() const { return m_newPerson; }

private:
    QToolButton* m_newTodo = nullptr;
    QToolButton* m_newHeading = nullptr;
    QToolButton* m_when = nullptr;
    QToolButton* m_move = nullptr;
    QToolButton* m_delete = nullptr;
    QToolButton* m_more = nullptr;
    QMenu* m_moreMenu = nullptr;
    QAction* m_moreChecklist = nullptr;
    QAction* m_moreRepeat = nullptr;
    QAction* m_moreDuplicate = nullptr;
    QAction* m_moreShowInParent = nullptr;
    QToolButton* m_newList = nullptr;
    QMenu* m_newListMenu = nullptr;
    QAction* m_newProject = nullptr;
    QAction* m_newArea = nullptr;
    QAction* m_newPerson = nullptr;
    bool m_cardMode = false;
};

} // namespace Quillmere::Tasks::App
