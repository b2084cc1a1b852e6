/*
 * Turns rows of the shortcut table into accelerators on the page and writes matching chord texts
 * into its menu items. Attach wraps page methods as handlers and passes them to Add, which
 * registers one dispatcher callback per table row. When a key arrives, the callback checks the
 * page, then the focus, then calls the handler, whose bool tells the dispatcher whether the key
 * was handled. The new-to-do key goes to the dispatcher directly and works through the page's
 * button.
 */
#include "Quillmere.Tasks.App/Shell/ShellShortcuts.h"

#include "Quillmere.Tasks.App/Keyboard/KeyDispatcher.h"
#include "Quillmere.Tasks.App/Keyboard/KeyFocusAdapter.h"
#include "Quillmere.Tasks.App/Keyboard/Shortcuts.h"
#include "Quillmere.Tasks.App/Logging/AppLog.h"
#include "Quillmere.Tasks.App/Shell/ShellCursorNavigation.h"
#include "Quillmere.Tasks.App/Shell/ShellPage.h"

#include <QAction>
#include <QPointer>
#include <QToolButton>

#include <algorithm>

namespace Quillmere::Tasks::App {

using namespace Keyboard;

namespace {

using PageHandler = bool (ShellPage::*)();

// Cutting at the first tab makes a repeated call start from the bare label, so chord texts do not
// pile up. A null item is skipped.
void SetChordText(QAction* item, ShortcutCommand command)
{
    if (!item)
        return;
    // the text before any chord text set earlier
    const QString text = item->text().section(u'\t', 0, 0);
    item->setText(Shortcuts::MenuActionText(text, command));
}

} // namespace

QList<ShortcutDefinition> ShellShortcuts::Add(QWidget* page, ShortcutCommand command, std::function<bool()> handler,
                                              bool reversed)
{
    if (!page || !handler)
        return {};
    QList<ShortcutDefinition> rows;
    // A command with no row in the table installs nothing and answers an empty list.
    for (const ShortcutDefinition& row : Shortcuts::All())
        if (row.Command == command)
            rows.append(row);
    if (reversed)
        std::reverse(rows.begin(), rows.end());
    // The weak pointer lets a callback that outlasts the page answer false instead of touching it.
    // Row and handler are captured by value, since the loop's references end before a key arrives.
    QPointer<QWidget> scope(page);
    for (const ShortcutDefinition& row : rows) {
        KeyDispatcher::Instance().AddAccelerator(
            page, row,
            [scope, row, handler] {
                try {
                    // The order matters: Allows is given a page that still exists, and the handler
                    // starts only after both checks have passed.
                    return scope && KeyFocusAdapter::Allows(scope, row) && handler();
                } catch (...) {
                    // Logging can throw as well; the inner catch keeps that exception from
                    // escaping into the dispatcher.
                    try {
                        Logging::AppLog::Crashed(Logging::AppLog::For(QStringLiteral("Focus")),
                                                 QStringLiteral("ShellShortcuts ") + ShortcutCommandName(row.Command),
                                                 std::current_exception());
                    } catch (...) {
                    }
                    return false;
                }
            },
            false);
    }
    return rows;
}

void ShellShortcuts::Attach(ShellPage* page)
{
    if (!page)
        return;
    QPointer<ShellPage> guard(page);
    // Wraps a page method as a handler without arguments. The page is tested at each key press,
    // and data() is needed because QPointer has no ->* operator.
    const auto call = [guard](PageHandler handler) {
        return [guard, handler] { return guard && (guard.data()->*handler)(); };
    };

    // 1.
    Add(page, ShortcutCommand::Back, call(&ShellPage::OnBackAccelerator));
    Add(page, ShortcutCommand::ParentList, call(&ShellPage::OnParentListAccelerator));
    // decided now from the page's state; the launch goes to the system
    Add(page, ShortcutCommand::OpenLink, call(&ShellPage::OnOpenLinkAccelerator));
    Add(page, ShortcutCommand::NewProject, call(&ShellPage::OnNewProjectAccelerator));
    Add(page, ShortcutCommand::NewHeading, call(&ShellPage::OnNewHeadingAccelerator));
    Add(page, ShortcutCommand::HeadingFromSelection, call(&ShellPage::OnHeadingFromSelectionAccelerator));
    Add(page, ShortcutCommand::Rename, call(&ShellPage::OnRenameAccelerator));
    Add(page, ShortcutCommand::TagsWindow, call(&ShellPage::OnTagsAccelerator));
    Add(page, ShortcutCommand::LogCompleted, call(&ShellPage::OnLogCompletedAccelerator));

    // 2.
    SetChordText(page->LogCompletedItem(), ShortcutCommand::LogCompleted);
    SetChordText(page->RenameItem(), ShortcutCommand::Rename);
    SetChordText(page->NewProjectItem(), ShortcutCommand::NewProject);
    SetChordText(page->MoreChecklistItem(), ShortcutCommand::Checklist);
    SetChordText(page->MoreRepeatItem(), ShortcutCommand::Repeat);
    SetChordText(page->MoreDuplicateItem(), ShortcutCommand::Duplicate);

    // 3.
    Add(page, ShortcutCommand::QuickFind, call(&ShellPage::OnQuickFindAccelerator), true);

    // 4. the button's own accelerator: it clicks the button (an enabled, shown one)
    QPointer<QToolButton> button(page->NewTodoButton());
    // This callback bypasses Add, so the button's own state decides here instead of
    // KeyFocusAdapter::Allows.
    if (button) {
        KeyDispatcher::Instance().AddAccelerator(
            page, Shortcuts::Get(ShortcutCommand::NewTodo),
            [button] {
                // isVisibleTo asks whether a hidden widget lies between the button and its window,
                // whatever the window's own state. Answering false leaves the key unhandled.
                if (!button || !button->isEnabled() || !button->isVisibleTo(button->window()))
                    return false;
                button->click();
                return true;
            },
            false);
    }
}

} // namespace Quillmere::Tasks::App
