#include "Quillmere.Tasks.App/Shell/ShellCommandBar.h"

#include "Quillmere.Tasks.App/Controls/MenuPlacement.h"
#include "Quillmere.Tasks.App/Controls/Strings.h"
#include "Quillmere.Tasks.App/Keyboard/FocusContext.h"

#include <QAction>
#include <QHBoxLayout>
#include <QMenu>
#include <QStyleOptionToolButton>
#include <QStylePainter>
#include <QToolButton>

namespace Quillmere::Tasks::App {

namespace {

// A button with text whose press opens its menu, drawn as its text alone, as the program's other menu
// buttons show no arrow (the list menu's dots, the tag bar's More). The style puts the menu arrow in the
// button's lower right corner, over the end of a text that fills the button: a five-pixel triangle
// stuck to the last letter, read as a stray glyph. Assistive technology still reads a button with a
// menu.
class TextMenuButton final : public QToolButton {
public:
    using QToolButton::QToolButton;

protected:
    void paintEvent(QPaintEvent*) override
    {
        QStylePainter painter(this);
        QStyleOptionToolButton option;
        initStyleOption(&option);
        option.features &= ~QStyleOptionToolButton::HasMenu;
        painter.drawComplexControl(QStyle::CC_ToolButton, option);
    }
};

QToolButton* Button(QWidget* parent, const char* name, const QString& text, bool menu = false)
{
    auto* button = menu ? new TextMenuButton(parent) : new QToolButton(parent);
    button->setObjectName(QLatin1String(name));
    button->setText(text);
    button->setToolButtonStyle(Qt::ToolButtonTextOnly);
    button->setAutoRaise(true);
    button->setFocusPolicy(Qt::TabFocus);
    return button;
}

QAction* Item(QMenu* menu, const char* name, const QString& text)
{
    QAction* action = menu->addAction(text);
    action->setObjectName(QLatin1String(name));
    return action;
}

} // namespace

ShellCommandBar::ShellCommandBar(QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("ActionsBar"));
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(4);

    m_newTodo = Button(this, "NewTodoButton", Strings::Get(QStringLiteral("ShellPage_NewTodo.Label")));
    m_newHeading = Button(this, "NewHeadingButton", Strings::Get(QStringLiteral("ShellPage_NewHeading.Label")));
    m_when = Button(this, "WhenButton", Strings::Get(QStringLiteral("ShellPage_When.Label")));
    m_move = Button(this, "MoveButton", Strings::Get(QStringLiteral("Shell_Move")));
    m_delete = Button(this, "DeleteButton", Strings::Get(QStringLiteral("ShellPage_Delete.Label")));
    m_more = Button(this, "MoreButton", Strings::Get(QStringLiteral("ShellPage_More.Label")), true);
    m_more->setPopupMode(QToolButton::InstantPopup);
    m_moreMenu = new QMenu(m_more);
    m_moreMenu->setObjectName(QStringLiteral("More"));
    m_moreChecklist = Item(m_moreMenu, "MoreChecklistItem", Strings::Get(QStringLiteral("ShellPage_Checklist.Text")));
    m_moreRepeat = Item(m_moreMenu, "MoreRepeatItem", Strings::Get(QStringLiteral("ShellPage_Repeat.Text")));
    m_moreDuplicate = Item(m_moreMenu, "MoreDuplicateItem", Strings::Get(QStringLiteral("ShellPage_Duplicate.Text")));
    m_moreShowInParent = Item(m_moreMenu, "MoreShowInParentItem", QString());
    m_more->setMenu(m_moreMenu);
    Controls::MenuPlacement::KeepInside(m_moreMenu, m_more);

    row->addStretch(1);
    for (QToolButton* button : {m_newTodo, m_newHeading, m_when, m_move, m_delete, m_more})
        row->addWidget(button);
    row->addStretch(1);

    // The new-list button is built here with the other commands; the page moves it into the pane.
    m_newList = Button(this, Keyboard::FocusContext::SidebarFooterName,
                       Strings::Get(QStringLiteral("ShellPage_NewList.Label")), true);
    m_newList->setPopupMode(QToolButton::InstantPopup);
    m_newListMenu = new QMenu(m_newList);
    m_newListMenu->setObjectName(QStringLiteral("NewListMenu"));
    m_newProject = Item(m_newListMenu, "NewProjectItem", Strings::Get(QStringLiteral("ShellPage_NewProject.Text")));
    m_newArea = Item(m_newListMenu, "NewAreaItem", Strings::Get(QStringLiteral("ShellPage_NewArea.Text")));
    m_newPerson = Item(m_newListMenu, "NewPersonItem", Strings::Get(QStringLiteral("ShellPage_NewPerson.Text")));
    m_newList->setMenu(m_newListMenu);
    Controls::MenuPlacement::KeepInside(m_newListMenu, m_newList);
    m_newList->hide();

    SetCardMode(false);
}

void ShellCommandBar::SetCardMode(bool cardOpen)
{
    m_cardMode = cardOpen;
    m_newTodo->setVisible(!cardOpen);
    m_newHeading->setVisible(!cardOpen);
    m_when->setVisible(!cardOpen);
    m_delete->setVisible(cardOpen);
    m_more->setVisible(cardOpen);
}

} // namespace Quillmere::Tasks::App
