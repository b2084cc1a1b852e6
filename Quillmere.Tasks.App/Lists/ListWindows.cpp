/*
 * Opens the pickers and the repeat dialog that edit one or several to-dos of a list view, and
 * passes their answers to the row commands. An opener refuses an empty selection, fills its picker
 * from the to-dos and returns once it is on screen; the write follows later, from a signal or
 * callback. Rows can be deleted in between, so the to-dos are held as guarded pointers and the
 * dead ones are dropped just before the write. m_popup tracks the one picker popup, m_repeatOpen
 * the dialog. A write that throws is reported on the view's failure bar. The tag picker differs:
 * it writes to the store itself.
 */
#include "Quillmere.Tasks.App/Lists/ListWindows.h"

#include "Quillmere.Tasks.App/Controls/ContentDialogService.h"
#include "Quillmere.Tasks.App/Controls/CultureFormats.h"
#include "Quillmere.Tasks.App/Controls/DeadlinePicker.h"
#include "Quillmere.Tasks.App/Controls/FilterList.h"
#include "Quillmere.Tasks.App/Lists/MovePicker.h"
#include "Quillmere.Tasks.App/Lists/PersonPicker.h"
#include "Quillmere.Tasks.App/Controls/PopupHost.h"
#include "Quillmere.Tasks.App/Controls/RepeatEditor.h"
#include "Quillmere.Tasks.App/Lists/TagPicker.h"
#include "Quillmere.Tasks.App/Controls/WhenPicker.h"
#include "Quillmere.Tasks.App/Controls/FutureWatch.h"
#include "Quillmere.Tasks.App/Lists/RowCommands.h"
#include "Quillmere.Tasks.App/Controls/Strings.h"
#include "Quillmere.Tasks.App/Lists/TodoItem.h"
#include "Quillmere.Tasks.App/Controls/UiActionFailure.h"
#include "Quillmere.Tasks.App/Lists/ListActions.h"
#include "Quillmere.Tasks.App/Lists/ListRows.h"
#include "Quillmere.Tasks.App/Lists/RowWhenOverlay.h"
#include "Quillmere.Tasks.App/Lists/TodoListView.h"
#include "Quillmere.Tasks.Sync.Client/Commands/ContactCommands.h"
#include "Quillmere.Tasks.Sync.Client/Commands/MoveCommands.h"
#include "Quillmere.Tasks.Sync.Client/Commands/RepeatRuleCodec.h"
#include "Quillmere.Tasks.Sync.Client/History/UndoLog.h"
#include "Quillmere.Tasks.Sync.Client/StoreWriter.h"

#include <QApplication>
#include <QLineEdit>

namespace Quillmere::Tasks::App::Views {

using Controls::PopupHost;
using Sync::Client::Commands::ContactCommands;
using Sync::Client::Commands::MoveCommands;
using Sync::Client::Commands::MoveTarget;
using Sync::Client::Commands::RepeatRuleCodec;

namespace {

// Guards the rows for as long as a picker is up: a refresh may delete a row object meanwhile, and
// its QPointer then reads null instead of dangling.
QList<QPointer<TodoItem>> Held(const QList<TodoItem*>& items)
{
    QList<QPointer<TodoItem>> held;
    for (TodoItem* item : items)
        held.append(item);
    return held;
}

// Keeps the order and drops the deleted rows: of three held to-dos with the second one gone, the
// first and third remain. The raw pointers are meant for immediate use, so call this at the moment
// of the write, not when the picker opens.
QList<TodoItem*> Alive(const QList<QPointer<TodoItem>>& items)
{
    QList<TodoItem*> alive;
    for (const QPointer<TodoItem>& item : items)
        if (item)
            alive.append(item);
    return alive;
}

constexpr char16_t RepeatGlyph = 0xE8EE;

// Once a closing picker has let the keyboard go: the list takes it unless it already has it. The
// picker had the keyboard, and Qt hands that back to the widget that had it before, which went with
// the picker's row or card.
void QueueListFocus(TodoListView* list)
{
    const QPointer<TodoListView> view(list);
    QMetaObject::invokeMethod(
        list,
        [view] {
            // The call runs from the event loop, after the closing has finished, so the view may
            // have been hidden by then and must not take the keyboard.
            if (!view || !view->isVisible())
                return;
            const QWidget* focused = QApplication::focusWidget();
            // Focus on the list or on a visible widget inside it is left alone. A focus widget
            // that is hidden counts as lost, since keystrokes would go nowhere useful.
            if (focused && (focused == view || view->isAncestorOf(focused)) && focused->isVisible())
                return;
            view->FocusHome(QStringLiteral("ListWindows.PickerGone"));
        },
        Qt::QueuedConnection);
}

// A picker closes with its anchor (a row that left the list), and a picker opened for the open card's
// to-do closes with that card, whose row may well stay in the list; either way the keyboard goes back
// to the list.
void FollowAnchorAndCard(PopupHost* popup, TodoListView* list, const QList<TodoItem*>& items)
{
    if (!popup || !list)
        return;
    QObject::connect(popup, &PopupHost::closed, list, [list, popup] {
        // A visible anchor means its row is still there and nothing needs to be done; only a
        // deleted or hidden one sends the keyboard to the list.
        const QWidget* anchor = popup->Anchor();
        if (!anchor || !anchor->isVisible())
            QueueListFocus(list);
    });
    // Only a picker for exactly the open card's to-do follows that card. With several to-dos, or
    // one whose card is not open, the anchor rule above is all that applies.
    if (items.size() != 1 || items.first() != list->ExpandedTodo())
        return;
    const QPointer<TodoItem> card(items.first());
    const QPointer<TodoListView> view(list);
    // The popup is the context object, so the connection ends with it. A card whose row object was
    // deleted reads null here and counts as closed, just as another to-do becoming the expanded
    // one does.
    QObject::connect(list, &TodoListView::ExpandedChanged, popup, [view, card, popup] {
        if (!view || !popup->IsOpen() || (card && view->ExpandedTodo() == card))
            return;
        popup->close();
        QueueListFocus(view);
    });
}

} // namespace

ListWindows::ListWindows(TodoListView* view, Sync::Client::History::UndoLog* undo, RowCommands* commands)
    : m_view(view), m_undo(undo), m_commands(commands)
{
    if (m_view)
        m_overlay = new RowWhenOverlay(m_view);
}

RowWhenOverlay* ListWindows::Overlay() const
{
    return m_overlay;
}

// The person and repeat answers can arrive after this object has gone. They share ownership of the
// flag, so they can still read it then, and they stop before using any member.
ListWindows::~ListWindows()
{
    *m_alive = false;
    if (m_popup)
        m_popup->deleteLater();
}

// Null also for a popup that has closed but still waits for its deferred deletion.
PopupHost* ListWindows::OpenPopup() const
{
    return m_popup && m_popup->IsOpen() ? m_popup.data() : nullptr;
}

// No text gives no date, so optional row fields can be passed in as they are.
std::optional<Foundation::Date> ListWindows::ParseIso(const std::optional<QString>& text)
{
    return text ? Foundation::Date::ParseIso(*text) : std::nullopt;
}

// Handlers run from Qt signals, and an exception must not leave a slot; they catch it and hand it
// here under the name of the action.
void ListWindows::Report(const QString& name, std::exception_ptr error) const
{
    UiActionFailure::Report(name, std::move(error), UiActionFailure::OnInfoBar(m_view->FailureBar()));
}

// Writes all living to-dos in one Batch call, so a failure is reported once for the selection and
// not per row. The write callbacks capture their values by reference and therefore must run before
// Batch returns.
void ListWindows::WriteAll(const QString& name, const QList<QPointer<TodoItem>>& items,
                           const std::function<void(TodoItem*)>& write)
{
    const QList<TodoItem*> alive = Alive(items);
    if (alive.isEmpty())
        return;
    try {
        m_commands->Batch(alive, write);
    } catch (...) {
        Report(name, std::current_exception());
    }
}

PopupHost* ListWindows::MakePopup(const QString& pickerType, QWidget* picker)
{
    // One picker popup at a time: a new one replaces one still open.
    if (m_popup)
        m_popup->close();
    // "WhenPicker" becomes "ListWindows.WhenPicker", used both as the host's name and as its
    // object name.
    const QString name = QStringLiteral("ListWindows.") + pickerType;
    auto* popup = new PopupHost(name, m_view);
    popup->setObjectName(name);
    popup->SetContent(picker);
    // Deletion is deferred because the popup is still emitting its own signal here, and the picker
    // inside it may be in the middle of delivering a choice.
    QObject::connect(popup, &PopupHost::closed, popup, &QObject::deleteLater);
    m_popup = popup;
    return popup;
}

// The closing rules are connected before the popup is shown, so that it is covered from the start.
// Without an anchor the view chooses one for the rows.
void ListWindows::Show(PopupHost* popup, const QList<TodoItem*>& items, QWidget* anchor, bool above)
{
    FollowAnchorAndCard(popup, m_view, items);
    if (!anchor) {
        QList<QObject*> rows;
        for (TodoItem* item : items)
            rows.append(item);
        anchor = m_view->AnchorOf(rows);
    }
    popup->ShowAt(anchor, above ? PopupHost::Placement::Above : PopupHost::Placement::Below);
}

// The picker starts from the first to-do's date, evening mark and reminder, but the choice is
// written to all of them: with three selected, the other two take over the chosen values whatever
// they had.
bool ListWindows::When(const QList<TodoItem*>& items, QWidget* anchor)
{
    if (items.isEmpty())
        return false;
    TodoItem* first = items.first();
    auto* picker = new Controls::WhenPicker();
    picker->Bind(m_commands->Today(), first->WhenDate(), first->WhenEvening(), first->Reminder(),
                 &Controls::CultureFormats::Current());
    PopupHost* popup = MakePopup(QStringLiteral("WhenPicker"), picker);
    const QList<QPointer<TodoItem>> targets = Held(items);
    const QPointer<PopupHost> host(popup);
    QObject::connect(
        picker, &Controls::WhenPicker::Chosen, popup, [this, host, targets](const Controls::WhenChoice& choice) {
            // The popup goes away before the write, which can change the very rows it is anchored
            // to. The choice stays valid, as the popup is deleted only later.
            if (host)
                host->hide();
            WriteAll(QStringLiteral("When"), targets,
                     [this, &choice](TodoItem* item) { m_commands->SetWhen(item, choice.When, choice.Reminder); });
        });
    QObject::connect(picker, &Controls::WhenPicker::Dismissed, popup, &QWidget::hide);
    // The typed-text box takes the focus once the popup is up.
    QObject::connect(popup, &PopupHost::opened, picker,
                     [picker] { picker->TextBox()->setFocus(Qt::PopupFocusReason); });
    // Must come after the opened handler is connected, or the text box could miss its focus.
    Show(popup, items, anchor, false);
    return true;
}

// Shows the first to-do's deadline and writes the answer to all of them.
bool ListWindows::Deadline(const QList<TodoItem*>& items, QWidget* anchor)
{
    if (items.isEmpty())
        return false;
    auto* picker = new Controls::DeadlinePicker();
    picker->Bind(m_commands->Today(), items.first()->Deadline(), &Controls::CultureFormats::Current());
    PopupHost* popup = MakePopup(QStringLiteral("DeadlinePicker"), picker);
    const QList<QPointer<TodoItem>> targets = Held(items);
    const QPointer<PopupHost> host(popup);
    QObject::connect(picker, &Controls::DeadlinePicker::Chosen, popup,
                     [this, host, targets](std::optional<Foundation::Date> deadline) {
                         if (host)
                             host->hide();
                         // An answer without a date is a choice too and is passed on as none.
                         WriteAll(QStringLiteral("Deadline"), targets,
                                  [this, deadline](TodoItem* item) { m_commands->SetDeadline(item, deadline); });
                     });
    QObject::connect(picker, &Controls::DeadlinePicker::Dismissed, popup, &QWidget::hide);
    Show(popup, items, anchor, false);
    picker->TextBox()->setFocus(Qt::PopupFocusReason);
    return true;
}

bool ListWindows::Tags(const QList<TodoItem*>& items, QWidget* anchor)
{
    if (items.isEmpty())
        return false;
    auto* picker = new Controls::TagPicker();
    picker->SetWriter(m_view->Writer());
    const QString type = QStringLiteral("todo");
    // A single to-do is bound with its own tags. Several are bound as carriers, each id with its
    // own tag list, because their tags may differ.
    if (items.size() == 1) {
        picker->Bind(m_view->Store(), m_undo->Clock(), type, items.first()->Id(), items.first()->TagIds());
    } else {
        QList<Controls::TagPicker::Carrier> carriers;
        for (const TodoItem* item : items)
            carriers.append({item->Id(), item->TagIds()});
        picker->BindMany(m_view->Store(), m_undo->Clock(), type, carriers);
    }
    PopupHost* popup = MakePopup(QStringLiteral("TagPicker"), picker);
    // The picker writes its tags straight to the store: an older redo would replay over them. Written
    // past the row commands, a tag of the open card's to-do is still the card's own edit: the list is
    // told, or the next refresh would take it for a change from elsewhere and close the card (on a row
    // that has just left the Inbox).
    Sync::Client::History::UndoLog* undo = m_undo;
    const QList<QPointer<TodoItem>> targets = Held(items);
    const QPointer<TodoListView> view(m_view);
    QObject::connect(picker, &Controls::TagPicker::TagsChanged, popup, [undo, view, targets] {
        undo->ForgetRedo();
        if (!view)
            return;
        // ObserveExpandedEdit answers a job only for the open card's to-do, so tagging ten
        // different rows posts at most one.
        for (TodoItem* item : Alive(targets))
            if (const auto observe = view->Rows().ObserveExpandedEdit(item))
                view->Writer()->Post(*observe);
    });
    QObject::connect(picker, &Controls::TagPicker::Dismissed, popup, &QWidget::hide);
    Show(popup, items, anchor, false);
    picker->Filter()->FilterBox()->setFocus(Qt::PopupFocusReason);
    return true;
}

// The project id only goes into finding the targets offered; the move itself depends on the target
// chosen.
bool ListWindows::Move(const QList<TodoItem*>& items, QWidget* anchor, const std::optional<QString>& projectId)
{
    if (items.isEmpty())
        return false;
    const QList<MoveTarget> choices = MoveCommands::For(m_view->Store().get(), projectId);
    auto* picker = new Controls::MovePicker();
    picker->Bind(&choices, items.size());
    // A caller's own anchor gets the popup above it; without one it opens below the anchor the
    // view picks.
    const bool above = anchor != nullptr;
    PopupHost* popup = MakePopup(QStringLiteral("MovePicker"), picker);
    const QList<QPointer<TodoItem>> targets = Held(items);
    const QPointer<PopupHost> host(popup);
    QObject::connect(picker, &Controls::MovePicker::Chosen, popup, [this, host, targets](const MoveTarget& target) {
        if (host)
            host->hide();
        const QList<TodoItem*> alive = Alive(targets);
        if (alive.isEmpty())
            return;
        // The move takes the whole selection in one call instead of a write per to-do, so it
        // cannot go through WriteAll and does its own filtering and reporting.
        try {
            m_commands->Move(alive, target);
        } catch (...) {
            Report(QStringLiteral("Move"), std::current_exception());
        }
    });
    QObject::connect(picker, &Controls::MovePicker::Dismissed, popup, &QWidget::hide);
    Show(popup, items, anchor, above);
    picker->SearchBox()->setFocus(Qt::PopupFocusReason);
    return true;
}

// PersonPicker::Open creates its own popup, so this bypasses MakePopup and Show and repeats their
// steps: finding an anchor, closing the previous popup and following the anchor and card.
bool ListWindows::Person(const QList<TodoItem*>& items, QWidget* anchor)
{
    if (items.isEmpty())
        return false;
    if (!anchor) {
        QList<QObject*> rows;
        for (TodoItem* item : items)
            rows.append(item);
        anchor = m_view->AnchorOf(rows);
    }
    // One entry per to-do in selection order, none where there is no store row or no contact:
    // three to-dos with only the first assigned give one id and two empty entries.
    QList<std::optional<QString>> assigned;
    for (const TodoItem* item : items)
        assigned.append(item->Row() ? item->Row()->ContactId : std::nullopt);
    const QList<QPointer<TodoItem>> targets = Held(items);
    const std::shared_ptr<bool> alive = m_alive;
    auto chosen = [this, alive, targets](const std::optional<Sync::Client::ContactRow>& contact) {
        // This callback is not tied to a context object as the signal handlers are, so the flag
        // has to be tested before any member is touched.
        if (!*alive)
            return;
        // Choosing no contact clears the assignment of the to-dos.
        const std::optional<QString> id = contact ? std::optional<QString>(contact->Id) : std::nullopt;
        WriteAll(QStringLiteral("Person"), targets, [this, &id](TodoItem* item) {
            // The state is taken for each to-do at write time, as the assignment is built from
            // that to-do's own state.
            const auto state = m_commands->StateOf(item);
            m_commands->Write(item, ContactCommands::Assign(&state, id));
        });
    };
    // Close the old popup while m_popup still points to it; the next assignment replaces the
    // pointer.
    if (m_popup)
        m_popup->close();
    m_popup = Controls::PersonPicker::Open(m_view->Store(), m_undo->Clock(), anchor, std::move(chosen), assigned, {},
                                           m_view->Writer());
    FollowAnchorAndCard(m_popup, m_view, items);
    return true;
}

// The assignment of none without a picker, for one to-do. A null item is ignored.
void ListWindows::ClearPerson(TodoItem* item)
{
    if (!item)
        return;
    try {
        const auto state = m_commands->StateOf(item);
        m_commands->Write(item, ContactCommands::Assign(&state, std::nullopt));
    } catch (...) {
        Report(QStringLiteral("ClearPerson"), std::current_exception());
    }
}

// Asks in a dialog over the view, which is why the anchor is unused. A second call while the
// dialog is up answers false.
bool ListWindows::Repeat(const QList<TodoItem*>& items, QWidget* /*anchor*/)
{
    if (m_repeatOpen || items.isEmpty())
        return false;
    TodoItem* first = items.first();
    std::optional<Core::RepeatRule> rule;
    if (first->Series())
        rule = RepeatRuleCodec::Parse(first->Series()->Rule);
    const Foundation::Date today = m_commands->Today();
    // A first to-do without a readable When date starts its rule today.
    const Foundation::Date start = ParseIso(first->WhenDate()).value_or(today);
    bool anyRepeats = false;
    // A series snapshot or a mere series id counts, and one repeating to-do among five is enough
    // to offer the button that removes the repeat.
    for (const TodoItem* item : items)
        anyRepeats = anyRepeats || item->Series().has_value() || item->SeriesId().has_value();

    // The editor is the view's (hidden) between the dialog's showing and the answer, so the rule can be
    // read once the dialog has gone.
    QPointer<Controls::RepeatEditor> editor = new Controls::RepeatEditor(m_view);
    editor->hide();
    const QString name = QStringLiteral("Repeat");
    try {
        editor->Bind(rule, start, today, &Controls::CultureFormats::Current());
    } catch (...) {
        // No dialog will take the editor over, so it would stay behind as a hidden child of the
        // view.
        delete editor.data();
        Report(name, std::current_exception());
        return false;
    }

    Controls::ContentDialogRequest request;
    request.Title = Strings::Get(QStringLiteral("Card_RepeatDialogTitle"));
    request.TitleGlyph = RepeatGlyph;
    request.Body = editor;
    request.PrimaryButtonText = Strings::Get(QStringLiteral("Dialog_OK"));
    request.CloseButtonText = Strings::Get(QStringLiteral("Dialog_Cancel"));
    if (anyRepeats)
        request.SecondaryButtonText = Strings::Get(QStringLiteral("Tags_DeleteConfirm"));
    request.DefaultButton = Controls::ContentDialogButton::Primary;
    request.AutomationId = QStringLiteral("RepeatDialog");

    // Set before the dialog is shown so that nothing can open a second one meanwhile. Both the
    // failure path and the answer must clear it, or the repeat dialog could not be opened again.
    m_repeatOpen = true;
    QFuture<Controls::ContentDialogResult> answer;
    try {
        answer = m_view->Actions().Dialogs().ShowAsync(m_view, request);
    } catch (...) {
        m_repeatOpen = false;
        // The editor was handed over as the dialog's body and may already have been deleted with
        // it.
        if (editor)
            delete editor.data();
        Report(name, std::current_exception());
        return false;
    }
    const QList<QPointer<TodoItem>> targets = Held(items);
    const std::shared_ptr<bool> alive = m_alive;
    Futures::OnFinished(
        m_view, answer, [this, alive, editor, targets, name](QFuture<Controls::ContentDialogResult> done) {
            if (!*alive)
                return;
            // Cleared before the write, so a failing write does not block the next dialog.
            m_repeatOpen = false;
            try {
                // result() rethrows an exception stored in the future, so a failed dialog ends in
                // the catch below.
                const Controls::ContentDialogResult result = done.result();
                if (result == Controls::ContentDialogResult::Primary) {
                    // OK without a rule, or with the editor gone, writes nothing. Only the
                    // secondary button removes a repeat; any other answer leaves the to-dos as
                    // they are.
                    if (const std::optional<Core::RepeatRule> chosen = editor ? editor->Rule() : std::nullopt)
                        WriteAll(name, targets,
                                 [this, &chosen](TodoItem* item) { m_commands->SetRepeat(item, chosen); });
                } else if (result == Controls::ContentDialogResult::Secondary) {
                    WriteAll(name, targets, [this](TodoItem* item) { m_commands->SetRepeat(item, std::nullopt); });
                }
            } catch (...) {
                Report(name, std::current_exception());
            }
            if (editor)
                editor->deleteLater();
        });
    return true;
}

} // namespace Quillmere::Tasks::App::Views
