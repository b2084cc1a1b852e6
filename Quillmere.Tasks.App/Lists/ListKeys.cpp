/*
 * Carries out keyboard commands on the selected rows of a list view. A key arrives through one of
 * two routers registered with the key dispatcher; Decide collects the focus facts and lets
 * KeyOwnership name the key's recipient and phase, and each router acts on command decisions of
 * its own phase. Most commands end in Execute, which hands them to the view, its actions, the
 * clipboard, the menu or the row commands. The boolean that travels back says whether the key was
 * used, not whether the action succeeded: where an exception is caught here, it is reported
 * through the view's actions and the key still counts as handled.
 */
#include "Quillmere.Tasks.App/Lists/ListKeys.h"

#include "Quillmere.Navigation/PopupOwnership.h"
#include "Quillmere.Tasks.App/Host/FocusSnapshot.h"
#include "Quillmere.Tasks.App/Keyboard/FocusContext.h"
#include "Quillmere.Tasks.App/Keyboard/KeyDispatcher.h"
#include "Quillmere.Tasks.App/Keyboard/KeyFocusAdapter.h"
#include "Quillmere.Tasks.App/Keyboard/KeyOwnership.h"
#include "Quillmere.Tasks.App/Keyboard/Shortcuts.h"
#include "Quillmere.Tasks.App/Lists/RowCommands.h"
#include "Quillmere.Tasks.App/Lists/TodoItem.h"
#include "Quillmere.Tasks.App/Lists/Items.h"
#include "Quillmere.Tasks.App/Lists/ListActions.h"
#include "Quillmere.Tasks.App/Lists/ListClipboard.h"
#include "Quillmere.Tasks.App/Lists/ListDefinition.h"
#include "Quillmere.Tasks.App/Lists/ListDrafts.h"
#include "Quillmere.Tasks.App/Lists/ListPosition.h"
#include "Quillmere.Tasks.App/Lists/ListPositions.h"
#include "Quillmere.Tasks.App/Lists/RowMenu.h"
#include "Quillmere.Tasks.App/Lists/SurfaceListView.h"
#include "Quillmere.Tasks.App/Lists/TodoListView.h"

#include <QCoreApplication>
#include <QKeyEvent>
#include <QSet>

namespace Quillmere::Tasks::App::Views {

using Core::WhenValue;
using Keyboard::KeyDecision;
using Keyboard::KeyPhase;
using Keyboard::KeyRecipient;
using Keyboard::ShortcutCommand;
using Keyboard::ShortcutModifiers;
using C = Keyboard::ShortcutCommand;

namespace {

// Windows virtual-key codes, the numbering KeyInput::Key uses here, not Qt::Key values.
constexpr std::int32_t KeyUp = 38;
constexpr std::int32_t KeyDown = 40;

} // namespace

ListKeys::ListKeys(TodoListView* view, RowCommands* commands, ListClipboard* clipboard, RowMenu* menu)
    : m_view(view), m_commands(commands), m_clipboard(clipboard), m_menu(menu)
{
    // Without a view or an application object no router is registered and both ids stay 0, which
    // the destructor reads as nothing to remove.
    if (m_view && QCoreApplication::instance())
        Attach();
}

ListKeys::~ListKeys()
{
    // The router functions capture this, so they have to leave the dispatcher before the object
    // does. Once the application object is gone the dispatcher is not touched any more.
    if (!QCoreApplication::instance())
        return;
    Keyboard::KeyDispatcher& dispatcher = Keyboard::KeyDispatcher::Instance();
    if (m_previewRouter)
        dispatcher.Remove(m_previewRouter);
    if (m_bubbleRouter)
        dispatcher.Remove(m_bubbleRouter);
}

void ListKeys::Attach()
{
    Keyboard::KeyDispatcher& dispatcher = Keyboard::KeyDispatcher::Instance();
    // Decide runs anew for each key and each phase, so a focus change between Preview and Bubble
    // is taken into account.
    m_previewRouter = dispatcher.AddPreview(
        m_view, [this](const Keyboard::KeyInput& input) { return OnPreviewKeyDown(input, Decide(input)); });
    m_bubbleRouter = dispatcher.AddBubble(
        m_view, [this](const Keyboard::KeyInput& input) { return TryHandle(Decide(input), input.Key); });
}

void ListKeys::DetachPreviewRouter()
{
    if (m_previewRouter && QCoreApplication::instance())
        Keyboard::KeyDispatcher::Instance().Remove(m_previewRouter);
    // Zero keeps the destructor from removing the same router again and makes a second call do
    // nothing.
    m_previewRouter = 0;
}

Keyboard::KeyFocus ListKeys::FocusOf() const
{
    // The adapter supplies the general focus facts in Shell scope; the assignments below then set
    // the facts that come from this list's own state.
    Keyboard::KeyFocus focus = Keyboard::KeyFocusAdapter::Capture(m_view, Keyboard::ShortcutScope::Shell);
    focus.ListVisible = m_view->isVisible();
    focus.CanCreateHere = m_view->CanCreateHere();
    focus.HasDraft = m_view->HasDraft();
    focus.HasLastSelected = m_view->LastSelected() != nullptr;
    focus.CardGone = m_view->CardGone();
    return focus;
}

KeyDecision ListKeys::Decide(const Keyboard::KeyInput& input) const
{
    return Keyboard::KeyOwnership::ResolveEvent(FocusOf(), input.Key, input.Modifiers, input.Text);
}

std::optional<QChar> ListKeys::TagCharacterOf(std::int32_t key)
{
    const std::optional<QChar> character = Keyboard::Shortcuts::TagCharacter(key);
    if (!character)
        return std::nullopt;
    // Only A-Z reach here as letters; digits stay as they are.
    return character->toLower();
}

// ---- phases ----

bool ListKeys::TryHandle(const KeyDecision& decision, std::int32_t key)
{
    // The phase test keeps a command meant for Preview from running a second time when its key
    // goes on to bubble.
    if (decision.Recipient != KeyRecipient::Command || decision.Phase != KeyPhase::Bubble)
        return false;
    return Execute(decision.Command, key);
}

bool ListKeys::OnPreviewKeyDown(const Keyboard::KeyInput& input, const KeyDecision& decision)
{
    bool handled = false;
    QWidget* source = input.Focus;
    if (decision.Recipient == KeyRecipient::Command && decision.Phase == KeyPhase::Preview) {
        if (!decision.Command)
            return false;
        switch (*decision.Command) {
        case C::OpenSelection:
            // The order matters: a focused project section wins over a selected project, and a
            // card is expanded only when neither of them opened.
            handled = m_view->OpenFocusedProjectSection() || m_view->OpenSelectedProject();
            // Only Enter (the command's first chord) on a row itself opens its card.
            if (!handled && input.Key == Keyboard::Shortcuts::Get(C::OpenSelection).KeyCode &&
                Keyboard::FocusContext::Path(source, FocusSnapshot::OpenPopups()).IsListItemDirect)
                handled = m_view->ExpandSelection();
            break;
        case C::ClearSelection:
            // Done here because the check needs the source widget, which Execute does not receive;
            // Execute answers false for this command.
            handled = ClearSelection(source);
            break;
        default:
            handled = Execute(decision.Command, input.Key);
            break;
        }
    } else if (decision.Recipient == KeyRecipient::Native && source && source == m_view->ListControl() &&
               (input.Key == KeyUp || input.Key == KeyDown) && input.Modifiers == ShortcutModifiers::None) {
        // The flag is true for Up and false for Down. A key sent to a widget inside the list fails
        // the source test above and is left alone.
        handled = m_view->TryFocusKeyboardEntry(input.Key == KeyUp, QStringLiteral("OnPreviewKeyDown"));
    } else {
        return false;
    }
    // The event may be null, as the decision and the result do not depend on it. An unhandled key
    // is not accepted here, so others can still use it.
    if (handled && input.Event)
        input.Event->accept();
    return handled;
}

// ---- commands ----

template <typename Action> bool ListKeys::ForEachSelected(const QString& name, Action&& action)
{
    // The selection is read once, before the batch, so the action works on a fixed list even if it
    // changes what is selected.
    const QList<TodoItem*> selected = m_view->SelectedTodos();
    if (selected.isEmpty())
        return false;
    try {
        m_commands->Batch(selected, action);
    } catch (...) {
        // After a failure the key still counts as handled; only an empty selection answers false.
        m_view->Actions().Report(name, std::current_exception());
    }
    return true;
}

bool ListKeys::Execute(std::optional<ShortcutCommand> command, std::int32_t key)
{
    if (!command)
        return false;
    ListActions& actions = m_view->Actions();
    // The inner function borrows value by reference, so it may be used only while this call runs
    // and must not be stored by the batch.
    const auto setWhen = [this](const QString& name, const std::optional<WhenValue>& value) {
        return ForEachSelected(name, [this, &value](TodoItem* item) { m_commands->SetWhen(item, value); });
    };
    switch (*command) {
    case C::NewTodoBelow:
        return m_view->CreateUnderSelection();
    case C::CloseCard:
        // Without a draft the key is not used and CloseDraft is not called.
        return m_view->HasDraft() && m_view->CloseDraft();
    case C::Checklist:
        return m_view->StartChecklistOnSelection();
    case C::Duplicate:
        return actions.DuplicateSelection();
    case C::Copy:
        return m_clipboard && m_clipboard->Copy();
    case C::Paste:
        return m_clipboard && m_clipboard->Paste();
    case C::SelectionMenu:
        return m_menu && m_menu->ShowSelection();
    case C::Complete:
        // The flag separates the two commands: false completes, true cancels.
        return actions.ToggleSelected(false);
    case C::Cancel:
        return actions.ToggleSelected(true);
    case C::Delete:
        return actions.Trash(m_view->SelectedEntries());
    case C::Undo:
        return actions.Undo();
    case C::Redo:
        return actions.Redo();
    case C::First:
        // The flag picks the edge: false for the first row, true for the last.
        return m_view->FocusKeyboardEdge(false);
    case C::Last:
        return m_view->FocusKeyboardEdge(true);
    case C::SelectAll:
        return m_view->SelectAllRows();
    case C::Move:
        return m_view->OpenMovePickerForSelection(nullptr);
    case C::ReorderUp:
        // The arguments are direction and distance: (true, false) moves up, while (true, true)
        // below moves up to the edge.
        return Reorder(true, false);
    case C::ReorderDown:
        return Reorder(false, false);
    case C::ReorderFirst:
        return Reorder(true, true);
    case C::ReorderLast:
        return Reorder(false, true);
    case C::ScrollFirst:
        return ListPosition::Scroll(m_view->ListControl(), false);
    case C::ScrollLast:
        return ListPosition::Scroll(m_view->ListControl(), true);
    case C::WhenPicker:
        return actions.OpenWhenPickerForSelection();
    case C::Today:
        // Today is asked of the row commands at each key press, not kept from an earlier one.
        return setWhen(QStringLiteral("Today"), WhenValue::OnDate(m_commands->Today()));
    case C::Evening:
        return setWhen(QStringLiteral("Evening"), WhenValue::EveningOf(m_commands->Today()));
    case C::Anytime:
        // Anytime is passed as no value at all, whereas Someday has a value of its own.
        return setWhen(QStringLiteral("Anytime"), std::nullopt);
    case C::Someday:
        return setWhen(QStringLiteral("Someday"), WhenValue::SomedayValue());
    case C::WhenLaterDay:
    case C::WhenEarlierDay:
    case C::WhenLaterWeek:
    case C::WhenEarlierWeek: {
        // DateDays turns whichever of the four commands came in into its number of days, so one
        // body serves them all.
        const int days = Keyboard::Shortcuts::DateDays(*command);
        return ForEachSelected(QStringLiteral("ShiftWhen"),
                               [this, days](TodoItem* item) { m_commands->ShiftWhen(item, days); });
    }
    case C::DeadlinePicker:
        return actions.OpenDeadlinePickerForSelection();
    case C::DeadlineLaterDay:
    case C::DeadlineEarlierDay:
    case C::DeadlineLaterWeek:
    case C::DeadlineEarlierWeek: {
        const int days = Keyboard::Shortcuts::DateDays(*command);
        return ForEachSelected(QStringLiteral("ShiftDeadline"),
                               [this, days](TodoItem* item) { m_commands->ShiftDeadline(item, days); });
    }
    case C::Repeat:
        return actions.OpenRepeatDialogForSelection();
    case C::Tags:
        return actions.OpenTagPickerForSelection();
    case C::Person:
        return actions.OpenPersonPickerForSelection();
    case C::ToggleTagShortcut:
        // The command only says that a tag key was pressed; which tag is meant comes from the key
        // itself. A key without a tag character is left unhandled.
        if (const std::optional<QChar> character = TagCharacterOf(key))
            return ToggleTagByShortcut(*character);
        return false;
    case C::FilterTagShortcut:
        if (const std::optional<QChar> character = TagCharacterOf(key))
            return FilterByShortcut(*character);
        return false;
    default:
        return false;
    }
}

// Hands the ranked groups of the shown rows, the selected ids and the direction to the row
// commands, then asks the view to select the same to-dos again.
bool ListKeys::Reorder(bool up, bool toEdge)
{
    // Always handled, so the key does not move the focus instead.
    const QList<TodoItem*> selected = m_view->SelectedTodos();
    const ListDefinition* definition = m_view->Definition();
    // A view without a definition may still reorder; only a definition that refuses blocks it.
    if (selected.isEmpty() || !m_view->Options().AllowTrash || (definition && !definition->CanReorder()))
        return true;
    try {
        const auto groups = ListPositions::RankedGroups(m_view->Items().Rows(), m_view->Actions().Drafts().Draft());
        // The set tells the row commands which to-dos move, while the list keeps the selection
        // order for the pending selection.
        QSet<QString> ids;
        QStringList order;
        for (const TodoItem* item : selected) {
            ids.insert(item->Id());
            order.append(item->Id());
        }
        m_commands->Reorder(groups, ids, up, toEdge);
        // Set only after Reorder has returned, so an exception leaves the view's pending selection
        // as it was.
        m_view->SetPendingSelection(order);
    } catch (...) {
        m_view->Actions().Report(QStringLiteral("Reorder"), std::current_exception());
    }
    return true;
}

// A character that belongs to no tag answers false and leaves the key free, but a lookup that
// throws is reported and answers true. The whole selection goes to ToggleTag in one call, not
// to-do by to-do.
bool ListKeys::ToggleTagByShortcut(QChar character)
{
    const QList<TodoItem*> selected = m_view->SelectedTodos();
    if (selected.isEmpty())
        return false;
    try {
        const std::optional<Sync::Client::TagRow> tag = m_commands->TagByShortcut(character);
        if (!tag)
            return false;
        m_commands->ToggleTag(selected, &*tag);
    } catch (...) {
        m_view->Actions().Report(QStringLiteral("ToggleTag"), std::current_exception());
    }
    return true;
}

// Works on the list's definition and needs no selection. The filter is given just this one tag id,
// so tags from an earlier shortcut are not passed along, and pressing the same key again passes
// the same filter.
bool ListKeys::FilterByShortcut(QChar character)
{
    ListDefinition* definition = m_view->Definition();
    if (!definition || !definition->SupportsTagFilter())
        return false;
    try {
        const std::optional<Sync::Client::TagRow> tag = m_commands->TagByShortcut(character);
        if (!tag)
            return false;
        definition->SetTagFilter(QStringList{tag->Id});
    } catch (...) {
        m_view->Actions().Report(QStringLiteral("FilterTag"), std::current_exception());
    }
    return true;
}

bool ListKeys::ClearSelection(QWidget* source)
{
    QWidget* root = m_view->window();
    // While a to-do is expanded the key is left unhandled, before any focus check.
    if (!root || m_view->ExpandedTodo())
        return false;
    const QList<QWidget*> popups = FocusSnapshot::OpenPopups();
    // The window's focus widget and the source the key was sent to can differ, so the context gets
    // both.
    const Keyboard::FocusContext context =
        Keyboard::FocusContext::Capture(root->focusWidget(), source, m_view->ListControl(), m_view->ListControl(),
                                        popups, m_view->isVisible(), m_view->HasDraft(), Keyboard::FocusWindow::Shell);
    if (!context.CanClearSelection(!popups.isEmpty()))
        return false;
    // With nothing selected there is nothing to clear, and the key stays available to others.
    if (!m_view->LastSelected())
        return false;
    m_view->SelectOnly(QList<QObject*>{});
    // The selection is emptied first; FocusClearedSelection then deals with the focus of a list
    // that has none.
    m_view->FocusClearedSelection();
    return true;
}

} // namespace Quillmere::Tasks::App::Views
