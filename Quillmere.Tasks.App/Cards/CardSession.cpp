/*
 * Opens and closes the expanded card of a to-do list and moves the keyboard focus along with it.
 * OpenCore closes the card that was open, expands the new item and starts a layout wait that ends
 * in OnShown. Close commits the card and collapses the row; after a keyboard close, a second wait
 * ends in OnClosedLayout, which can give the focus back to the list. Both paths share m_state,
 * advanced through CardState::Next, and m_cardWait, the cancel function of the pending wait, so
 * CancelLayout has to run before either starts anew.
 */
#include "Quillmere.Tasks.App/Cards/CardSession.h"

#include "Quillmere.Tasks.App/Cards/TodoCard.h"
#include "Quillmere.Tasks.App/Lists/TodoRow.h"
#include "Quillmere.Tasks.App/Motion/ListMotion.h"
#include "Quillmere.Tasks.App/Lists/TodoItem.h"
#include "Quillmere.Tasks.App/Cards/CardCloseGeometry.h"
#include "Quillmere.Tasks.App/Cards/CardLayout.h"
#include "Quillmere.Tasks.App/Lists/Items.h"
#include "Quillmere.Tasks.App/Lists/ListActions.h"
#include "Quillmere.Tasks.App/Lists/ListDrafts.h"
#include "Quillmere.Tasks.App/Lists/ListRows.h"
#include "Quillmere.Tasks.App/Lists/RowContainer.h"
#include "Quillmere.Tasks.App/Lists/SurfaceListView.h"
#include "Quillmere.Tasks.App/Lists/TodoListView.h"

#include <QApplication>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTextEdit>

#include <exception>

namespace Quillmere::Tasks::App::Views {

namespace {

bool IsTextField(const QWidget* widget)
{
    return qobject_cast<const QLineEdit*>(widget) || qobject_cast<const QPlainTextEdit*>(widget)
        || qobject_cast<const QTextEdit*>(widget);
}

QString Flag(bool value)
{
    return value ? QStringLiteral("True") : QStringLiteral("False");
}

// Runs one step of a close, keeping the first error for later so the remaining steps still run.
template <typename F> void Step(std::exception_ptr& first, F&& body)
{
    try {
        body();
    } catch (...) {
        if (!first)
            first = std::current_exception();
    }
}

} // namespace

CardSession::CardSession(TodoListView* view, Logging::Logger logger)
    : m_view(view), m_logger(logger ? std::move(logger) : Logging::AppLog::For(QStringLiteral("Card")))
{
}

// The waits belong to widgets that can outlive the session, and their callbacks capture this, so
// they are cancelled here.
CardSession::~CardSession()
{
    if (m_cardWait)
        m_cardWait();
    if (m_rowWait)
        m_rowWait();
}

SurfaceListView* CardSession::List() const
{
    return m_view ? m_view->ListControl() : nullptr;
}

// Answers null as soon as one link from list to container, row and card is absent, so callers must
// expect null for a row that has no container.
Controls::TodoCard* CardSession::CardOf(const TodoItem* item) const
{
    SurfaceListView* list = List();
    RowContainer* container = list && item ? list->ContainerFor(item) : nullptr;
    Controls::TodoRow* row = container ? container->TodoRowControl() : nullptr;
    return row ? row->Card() : nullptr;
}

bool CardSession::CardReady(TodoItem* item) const
{
    SurfaceListView* list = List();
    RowContainer* container = list ? list->ContainerFor(item) : nullptr;
    if (!container || !container->isVisible())
        return false;
    Controls::TodoCard* card = CardOf(item);
    return card && card->ReadyForSession(item);
}

// A card counts as closed when it is absent, shows another item, or is hidden itself or through a
// parent below the row's container. The container's own hidden state is left out, as it says
// nothing about the card.
bool CardSession::CardClosed(const TodoItem* item) const
{
    Controls::TodoCard* card = CardOf(item);
    if (!card || card->Item() != item)
        return true;
    SurfaceListView* list = List();
    RowContainer* container = list ? list->ContainerFor(item) : nullptr;
    for (const QWidget* w = card; w && w != container; w = w->parentWidget())
        if (w->isHidden())
            return true;
    return false;
}

void CardSession::ShowLook(TodoItem* item)
{
    SurfaceListView* list = List();
    RowContainer* container = list ? list->ContainerFor(item) : nullptr;
    // OnShown comes here after CardReady has found a container, so having none means that the
    // order of calls was broken.
    if (!container)
        throw std::logic_error("CardSession must wait for the card's realised template before showing it.");
    // The previous container gets its selection visuals back first, so at most one container is
    // held hidden at a time.
    RestoreLook();
    container->SetSelectionVisualsHidden(true);
    m_hiddenLook = container;
}

void CardSession::RestoreLook()
{
    if (m_hiddenLook)
        m_hiddenLook->SetSelectionVisualsHidden(false);
    m_hiddenLook = nullptr;
}

// The prepare step runs after the previous card has closed and the phase has moved on, but before
// the item is selected and expanded.
bool CardSession::OpenCore(TodoItem* item, ITodoCardHost* host, bool isNew, const std::function<void()>& prepare)
{
    if (!item || !host || !m_view)
        return false;
    Logging::AppLog::CardSessionModel(m_logger, isNew ? QStringLiteral("Create") : QStringLiteral("Expand"),
                                      CardState::Name(m_state.Phase), isNew, item->DropEdits());
    // This also closes the same item when it is already expanded. An error rethrown by Close ends
    // the opening here.
    if (TodoItem* open = m_view->ExpandedTodo())
        Close(open, CardCloseReason::Navigation);
    // A keyboard close may still be waiting for its layout. Cancelling it with no card expanded
    // resets the state, so the new event starts from the default one and the old wait cannot pull
    // the focus back to the list.
    CancelLayout();
    m_state = CardState::Next(m_state, isNew ? CardEvent::Create : CardEvent::Expand).State;
    if (prepare)
        prepare();

    SurfaceListView* list = List();
    m_view->SelectOnly(item);
    if (list && list->Motion())
        list->Motion()->SetCardDuration(true);
    m_view->SetExpanded(item, host);
    m_view->ConsumeNewMark(item);
    if (list) {
        // Scrolling and laying out come before the container lookup, to give a row outside the
        // visible part the chance to get one.
        list->ScrollIntoView(item);
        list->LayoutNow();
        // The row's container resizes as its card grows into place, so it is the element to watch; the
        // list itself when the row has none yet.
        RowContainer* container = list->ContainerFor(item);
        QWidget* element = container ? static_cast<QWidget*>(container) : list;
        // The to-do can be deleted during the wait; the pointer is then null and the condition
        // stays false.
        const QPointer<TodoItem> guarded(item);
        m_cardWait = CardLayout::After(
            element, [this, guarded] { return guarded && guarded == m_view->ExpandedTodo() && CardReady(guarded); },
            [this, guarded] {
                m_cardWait = {};
                OnShown(guarded);
            });
    }
    m_view->RaiseExpandedChanged();
    // Listeners to the signal may have closed or replaced the card, so the answer is read again
    // from the view.
    return m_view->ExpandedTodo() == item;
}

void CardSession::OnShown(TodoItem* item)
{
    if (!item)
        return;
    ShowLook(item);
    const CardState::Step step = CardState::Next(m_state, CardEvent::Shown);
    m_state = step.State;
    // The state machine decides whether the card takes the focus; for another effect the card is
    // shown and the focus stays where it is.
    if (step.Effect != CardEffect::FocusCard)
        return;
    Controls::TodoCard* card = CardOf(item);
    const bool accepted = card && card->BeginEditing();
    Logging::AppLog::CardSessionFocus(m_logger, QStringLiteral("shown"), accepted);
}

void CardSession::Close(TodoItem* item, CardCloseReason reason)
{
    Logging::AppLog::CardSessionTransition(m_logger, QStringLiteral("close-request"), CardState::Name(m_state.Phase),
                                           CardState::Name(reason));
    // A Close called again from inside one of the steps below finds the phase at Closing and
    // leaves at once.
    if (!m_view || !item || item != m_view->ExpandedTodo() || m_state.Phase == CardPhase::Closing)
        return;
    Logging::AppLog::CardSessionModel(m_logger, QStringLiteral("CloseRequested"), CardState::Name(m_state.Phase),
                                      item->IsNew(), item->DropEdits());
    // The item is still expanded here, so this drops the pending wait but keeps the state that the
    // next line builds on. After ClearExpanded the same call would reset the state.
    CancelLayout();
    m_state = CardState::Next(m_state, CardEvent::CloseRequested, reason).State;

    // A card closed under the keyboard (its to-do gone or changed elsewhere, the list rebound) takes
    // the keyboard with it: focus in the card or in a picker opened from it would be left on nothing.
    bool heldFocus = false;
    // Read before the steps run, because collapsing the row can move the focus away. An open
    // picker is asked for separately, since its focus may lie outside the card.
    if (const Controls::TodoCard* card = CardOf(item); card && card->Item() == item)
        heldFocus = CardLook::Within(QApplication::focusWidget(), card) || card->PopupOpen();

    // Every step runs even when an earlier one failed: the row must end collapsed and the phase must
    // leave Closing, or the list would keep a ghost card that no later close could reach.
    std::exception_ptr error;
    // Committing or finishing a draft can delete the to-do, so the steps after the commit test
    // this pointer before using it.
    const QPointer<TodoItem> guarded(item);
    Step(error, [&] {
        // The commit comes first, while the card still shows this item; an item that drops its
        // edits is not committed.
        if (Controls::TodoCard* card = CardOf(item); card && card->Item() == item && !item->DropEdits())
            card->Commit();
    });
    Step(error, [&] { RestoreLook(); });
    Step(error, [&] {
        if (SurfaceListView* list = List(); list && list->Motion())
            list->Motion()->SetCardDuration(false);
    });
    Step(error, [&] {
        if (guarded)
            m_view->ClearExpanded(guarded);
    });
    Step(error, [&] {
        if (guarded)
            m_view->Rows().ForgetExpandedEdit(guarded);
    });
    // A new to-do's draft is stored (or, when empty, removed) as its card closes.
    Step(error, [&] {
        if (guarded)
            m_view->Actions().Drafts().FinishNew(guarded);
    });

    SurfaceListView* list = List();
    // Only a keyboard close without an error waits for the layout. If the commit fails on a
    // keyboard close, the state goes to Closed at once, no focus is returned, and the error is
    // rethrown at the end.
    if (reason != CardCloseReason::Keyboard || error || !list) {
        m_state = CardState::Next(m_state, CardEvent::Closed).State;
        // A pointer close leaves focus where the click put it; a navigation close gives the keyboard
        // back to the list only when the closed card had it.
        if (reason == CardCloseReason::Navigation && heldFocus)
            Step(error, [&] {
                const bool focused = m_view->FocusHome(QStringLiteral("CardSession.NavigationClose"));
                Logging::AppLog::CardSessionFocus(m_logger, QStringLiteral("navigation-closed"), focused);
            });
    } else {
        CardCloseGeometry::Trace(list, guarded ? list->ContainerFor(guarded) : nullptr, QStringLiteral("before-gate"),
                                 m_logger);
        // The wait is a child of the list and ends with it, so the captured list pointer is valid
        // in both callbacks.
        m_cardWait = CardLayout::After(
            list,
            [this, guarded, list] {
                // A card opened meanwhile keeps this false, a deleted to-do counts as closed, and
                // a list without a size is not yet laid out.
                return !m_view->ExpandedTodo() && (!guarded || CardClosed(guarded)) && list->width() > 0 &&
                       list->height() > 0;
            },
            [this, guarded, list] {
                m_cardWait = {};
                CardCloseGeometry::Trace(list, guarded ? list->ContainerFor(guarded) : nullptr,
                                         QStringLiteral("closed-layout"), m_logger);
                OnClosedLayout();
            });
    }
    // Raised before the rethrow, so listeners also hear of a close in which a step failed.
    m_view->RaiseExpandedChanged();
    if (error)
        std::rethrow_exception(error);
}

void CardSession::OnClosedLayout()
{
    Logging::AppLog::CardSessionTransition(m_logger, QStringLiteral("closed-layout"), CardState::Name(m_state.Phase),
                                           CardState::Name(m_state.Reason));
    // The stored close reason went into the state when the close was requested, so the effect can
    // depend on it here, after the wait.
    const CardState::Step step = CardState::Next(m_state, CardEvent::Closed);
    m_state = step.State;
    if (step.Effect != CardEffect::ReturnFocus)
        return;
    const bool focused = m_view->FocusHome(QStringLiteral("CardSession.ClosedLayout"));
    Logging::AppLog::CardSessionFocus(m_logger, QStringLiteral("closed"), focused);
    if (SurfaceListView* list = List())
        list->SetTabStop(m_view->IsEmpty());
}

void CardSession::Close(CardCloseReason reason)
{
    if (TodoItem* item = m_view->ExpandedTodo())
        Close(item, reason);
}

void CardSession::CancelLayout()
{
    // Each handle is emptied before it is called, so a wait is not cancelled twice.
    if (auto wait = std::exchange(m_rowWait, {}))
        wait();
    if (auto wait = std::exchange(m_cardWait, {}))
        wait();
    // With a card still expanded the phase has to survive, as Close relies on it.
    if (!m_view || !m_view->ExpandedTodo())
        m_state = CardState{};
}

// Protects typing elsewhere: a text field outside the list keeps the focus, while focus inside the
// list, even in a text field, may move to a row. The parents are walked because the focus can sit
// on an inner widget of an editor.
bool CardSession::MayFocusRow() const
{
    SurfaceListView* list = List();
    QWidget* focused = QApplication::focusWidget();
    if (!focused)
        return true;
    if (list && (focused == list || list->isAncestorOf(focused)))
        return true;
    for (const QWidget* w = focused; w; w = w->parentWidget())
        if (IsTextField(w))
            return false;
    return true;
}

// Answers whether the row really has the focus, since Qt can decline the request. It refuses in
// every phase but Closed, so a row cannot take the focus from an open card or during a close.
bool CardSession::FocusRow(QObject* row)
{
    if (auto wait = std::exchange(m_rowWait, {}))
        wait();
    SurfaceListView* list = List();
    if (!row || !list || m_state.Phase != CardPhase::Closed || !MayFocusRow())
        return false;
    // The list lays its containers out on request, so the row is focused at once rather than after a
    // wait for the next layout pass.
    list->ScrollIntoView(row);
    list->LayoutNow();
    RowContainer* container = list->ContainerFor(row);
    if (!container || !container->isEnabled())
        return false;
    container->setFocus(Qt::OtherFocusReason);
    return container->hasFocus();
}

// Also works without a view, and then reports expanded=none and isNew=False.
QString CardSession::DiagnosticState() const
{
    const TodoItem* expanded = m_view ? m_view->ExpandedTodo() : nullptr;
    return QStringLiteral("card phase=") + CardState::Name(m_state.Phase) + QStringLiteral(" closeReason=") +
           CardState::Name(m_state.Reason) + QStringLiteral(" expanded=") +
           (expanded ? expanded->Id() : QStringLiteral("none")) + QStringLiteral(" isNew=") +
           Flag(expanded && expanded->IsNew()) + QStringLiteral(" layoutPending=") + Flag(bool(m_cardWait)) +
           QStringLiteral(" rowLayoutPending=") + Flag(bool(m_rowWait));
}

} // namespace Quillmere::Tasks::App::Views
