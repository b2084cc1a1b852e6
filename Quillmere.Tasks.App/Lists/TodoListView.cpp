/*
 * Shows one bound list definition as rows, with bars above and a footer below, and keeps
 * selection, keyboard focus and the open card steady while the rows change. Binding or a change in
 * the definition leads to a refresh, which reads the target rows, reconciles the shown items with
 * them, then updates the card, the bars and a selection that was waiting for its rows. Pointer and
 * button input goes to the actions helper, and selection changes come back from the list control.
 * A generation counter that moves on every bind and unbind makes refreshes queued for an earlier
 * binding lapse.
 */
#include "Quillmere.Tasks.App/Lists/TodoListView.h"

#include "Quillmere.Foundation/Errors.h"
#include "Quillmere.Foundation/TimeProvider.h"
#include "Quillmere.Tasks.App/Lists/OpenData.h"
#include "Quillmere.Tasks.App/Controls/InfoBar.h"
#include "Quillmere.Tasks.App/Controls/LinkButton.h"
#include "Quillmere.Tasks.App/Lists/TagFilterBar.h"
#include "Quillmere.Tasks.App/Lists/GroupHeader.h"
#include "Quillmere.Tasks.App/Lists/HeadingItem.h"
#include "Quillmere.Tasks.App/Keyboard/FocusContext.h"
#include "Quillmere.Tasks.App/Keyboard/FocusPolicies.h"
#include "Quillmere.Tasks.App/Logging/AppLog.h"
#include "Quillmere.Tasks.App/Lists/ProjectItem.h"
#include "Quillmere.Tasks.App/Controls/Strings.h"
#include "Quillmere.Tasks.App/Motion/ListMotion.h"
#include "Quillmere.Tasks.App/Lists/TodoItem.h"
#include "Quillmere.Tasks.App/Cards/CardSession.h"
#include "Quillmere.Tasks.App/Lists/RowDrag.h"
#include "Quillmere.Tasks.App/Lists/InboxDepartureNotice.h"
#include "Quillmere.Tasks.App/Lists/Items.h"
#include "Quillmere.Tasks.App/Lists/ListActions.h"
#include "Quillmere.Tasks.App/Lists/ListBlankFocus.h"
#include "Quillmere.Tasks.App/Lists/ListDefinition.h"
#include "Quillmere.Tasks.App/Lists/ListDrafts.h"
#include "Quillmere.Tasks.App/Lists/ListRows.h"
#include "Quillmere.Tasks.App/Lists/RowContainer.h"
#include "Quillmere.Tasks.App/Lists/RowContainers.h"
#include "Quillmere.Tasks.App/Lists/SurfaceListView.h"
#include "Quillmere.Tasks.Sync.Client/DeviceClock.h"
#include "Quillmere.Tasks.Sync.Client/History/UndoLog.h"
#include "Quillmere.Tasks.Sync.Client/LocalStore.h"
#include "Quillmere.Tasks.Sync.Client/StoreWriter.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QMenu>
#include <QPushButton>
#include <QSet>
#include <QStyle>
#include <QVBoxLayout>

#include <mutex>

namespace Quillmere::Tasks::App::Views {

namespace {

using Logging::AppLog;

// The rows that selection and keyboard entry may land on: to-dos, headings and projects. Group
// headers and notices fall outside, so code that walks the rows skips them.
bool IsSelectable(const QObject* row)
{
    return qobject_cast<const TodoItem*>(row) || qobject_cast<const HeadingItem*>(row)
        || qobject_cast<const ProjectItem*>(row);
}

// The system time provider is returned by reference and not owned here, so the shared pointer gets
// a deleter that does nothing. The default deleter would destroy an object this code did not
// allocate.
std::shared_ptr<Foundation::TimeProvider> SystemTime()
{
    return std::shared_ptr<Foundation::TimeProvider>(&Foundation::TimeProvider::System(),
                                                     [](Foundation::TimeProvider*) {});
}

// Clears a flag when it leaves, also on failure.
class FlagScope {
public:
    // Sets the flag to true on entry and to false on exit rather than back to its old value, so
    // scopes on the same flag must not nest: the inner one would clear it for the outer.
    explicit FlagScope(bool& flag) : m_flag(flag) { m_flag = true; }
    ~FlagScope() { m_flag = false; }
    FlagScope(const FlagScope&) = delete;
    FlagScope& operator=(const FlagScope&) = delete;

private:
    bool& m_flag;
};

} // namespace

// Uses the store, writer and undo log that are open at the moment. The null time makes the
// constructor below fall back to the system time.
TodoListView::TodoListView(QWidget* parent)
    : TodoListView(OpenData::Current().Store(), OpenData::Current().Writer(), OpenData::Current().Undo(), nullptr,
                   parent)
{
}

TodoListView::TodoListView(std::shared_ptr<Sync::Client::LocalStore> store,
                           std::shared_ptr<Sync::Client::StoreWriter> writer,
                           std::shared_ptr<Sync::Client::History::UndoLog> undo,
                           std::shared_ptr<Foundation::TimeProvider> time, QWidget* parent)
    : QWidget(parent),
      m_store(std::move(store)),
      m_writer(std::move(writer)),
      m_time(time ? std::move(time) : SystemTime()),
      m_undo(std::move(undo)),
      m_generation(std::make_shared<std::atomic<std::uint64_t>>(0))
{
    // Checked before any child is made. An exception from here means the destructor does not run,
    // which matters because it works on the list and helpers that Construct creates.
    if (!m_store || !m_writer || !m_undo)
        throw OpenData::NotOpen();
    Construct();
}

// For a caller without an undo log: the view makes its own over the given store and writer. The
// rest of the set-up is the same Construct.
TodoListView::TodoListView(std::shared_ptr<Sync::Client::LocalStore> store,
                           std::shared_ptr<Sync::Client::StoreWriter> writer,
                           std::shared_ptr<Foundation::TimeProvider> time, QWidget* parent)
    : QWidget(parent),
      m_store(std::move(store)),
      m_writer(std::move(writer)),
      m_time(time ? std::move(time) : SystemTime()),
      m_generation(std::make_shared<std::atomic<std::uint64_t>>(0))
{
    if (!m_store || !m_writer)
        throw OpenData::NotOpen();
    // The device clock is made on first use, on whichever thread asks first.
    auto clock = std::make_shared<std::shared_ptr<Sync::Client::DeviceClock>>();
    // The clock slot and its mutex live on the heap and are shared by the copies of the callback,
    // so they all hand out one clock. The callback holds the store and time itself and does not
    // reach back into the view.
    auto mutex = std::make_shared<std::mutex>();
    m_undo = std::make_shared<Sync::Client::History::UndoLog>(
        *m_writer, m_store,
        [clock, mutex, store = m_store, time = m_time] {
            // The lock covers both the test and the creation, so two threads asking at once cannot
            // each make a clock.
            std::lock_guard lock(*mutex);
            if (!*clock)
                *clock = store->NewClock(time);
            return *clock;
        },
        [] { return true; });
    Construct();
}

// Builds the child widgets from top to bottom, then the helpers, then the connections. The order
// counts: the helpers are given this view and may look for its widgets, and the connected handlers
// call the helpers without a null check.
void TodoListView::Construct()
{
    setObjectName(QStringLiteral("TodoListView"));
    m_items = new Views::Items(this);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    m_noticeBar = new Controls::InfoBar(this);
    m_noticeBar->setObjectName(QStringLiteral("ListNotice"));
    // The notice has no close button. Its action button tells the definition that it was
    // dismissed, and ApplyChrome closes the bar once the definition has no notice text.
    m_noticeBar->SetClosable(false);
    m_noticeBar->SetActionText(Strings::Get(QStringLiteral("Dialog_OK")));
    layout->addWidget(m_noticeBar);

    m_failureBar = new Controls::InfoBar(this);
    m_failureBar->setObjectName(QStringLiteral("ActionFailureBar"));
    m_failureBar->SetClosable(true);
    layout->addWidget(m_failureBar);

    // The header command's row keeps a layout's spacing from what follows it (the tag filter bar or the
    // rows); it shows and hides with its button, so lists without a command keep no gap.
    auto* commandRow = new QWidget(this);
    commandRow->setObjectName(QStringLiteral("ListHeaderCommandRow"));
    commandRow->hide();
    auto* commandLayout = new QHBoxLayout(commandRow);
    // The gap is a bottom margin inside the command row, so it disappears when the row is hidden.
    // qMax guards against a style that answers with a negative spacing, which would otherwise
    // become a negative margin.
    commandLayout->setContentsMargins(0, 0, 0,
                                      qMax(0, style()->pixelMetric(QStyle::PM_LayoutVerticalSpacing, nullptr, this)));
    m_headerCommand = new QPushButton(commandRow);
    m_headerCommand->setObjectName(QStringLiteral("ListHeaderCommand"));
    m_headerCommand->hide();
    commandLayout->addWidget(m_headerCommand);
    commandLayout->addStretch(1);
    layout->addWidget(commandRow);

    // Collapsed until the tag filter bar can show the list's tags.
    m_tagFilterBar = new Controls::TagFilterBar(this);
    m_tagFilterBar->setObjectName(QStringLiteral("TagFilterBar"));
    m_tagFilterBar->hide();
    layout->addWidget(m_tagFilterBar);

    m_list = new SurfaceListView(this);
    m_list->setObjectName(QStringLiteral("ListControl"));
    m_list->SetItems(m_items);
    layout->addWidget(m_list, 1);
    // The bar takes at most a third of the height it shares with the rows; chips past it fold away.
    m_tagFilterBar->ShareHeightWith(m_list);

    m_footerLink = new Controls::LinkButton(this);
    m_footerLink->setObjectName(QStringLiteral("ListFooterLink"));
    m_footerLink->hide();
    layout->addWidget(m_footerLink, 0, Qt::AlignLeft);

    // The list's footer while its completed rows can be logged now.
    m_logCompleted = new QPushButton(Strings::Get(QStringLiteral("List_LogCompleted")), this);
    // This button is not added to the view's layout. ApplyChrome hands it to the list control as
    // its footer, so that it follows the rows, and takes it away again when there is nothing to
    // log.
    m_logCompleted->setObjectName(QStringLiteral("LogCompletedButton"));
    m_logCompleted->hide();
    m_list->SetFooter(nullptr);

    m_rows = std::make_unique<ListRows>(this, m_tagFilterBar);
    m_card = std::make_unique<Views::CardSession>(this);
    m_actions = std::make_unique<Views::ListActions>(this, m_undo);
    // Made after the actions because it keeps a raw pointer to them. The destructor therefore lets
    // the drag helper go before the actions.
    m_drag = std::make_unique<DragDrop::RowDrag>(this, m_actions.get());

    connect(m_noticeBar, &Controls::InfoBar::ActionInvoked, this, [this] {
        // The definition is looked up when the click arrives, not when the connection is made. The
        // same connection thus serves whichever list is bound, and does nothing while none is.
        if (ListDefinition* definition = Definition())
            definition->NoticeDismissed();
    });
    connect(m_headerCommand, &QPushButton::clicked, this, [this] { m_actions->OnHeaderCommandClick(); });
    connect(m_logCompleted, &QPushButton::clicked, this, [this] { m_actions->OnLogCompletedClick(); });
    connect(m_footerLink, &QPushButton::clicked, this, [this] {
        if (ListDefinition* definition = Definition())
            definition->FooterLinkInvoked();
    });
    // A chip the user picks filters the bound list; its refresh shows the bar again with the selection.
    connect(m_tagFilterBar, &Controls::TagFilterBar::FilterChanged, this, [this](const QSet<QString>& selected) {
        if (ListDefinition* definition = Definition()) {
            QStringList ids(selected.cbegin(), selected.cend());
            // A set has no fixed iteration order. Sorting gives the same id list for the same
            // selection, whatever order the chips were picked in.
            ids.sort();
            definition->SetTagFilter(ids);
        }
    });
    connect(m_list, &SurfaceListView::containerPrepared, this, [this](RowContainer* container, QObject* row) {
        // The options are asked for anew for each container, so a container reused after another
        // list is bound is prepared with that list's options.
        RowContainers::Prepare(container, row, Options(), m_actions->Menu());
    });
    connect(m_list, &SurfaceListView::selectionChanged, this, &TodoListView::OnSelectionChanged);
    connect(m_list, &SurfaceListView::rowPointer, this,
            [this](QObject* row, QWidget* element, Qt::KeyboardModifiers modifiers,
                   SurfaceListView::PointerGesture gesture) {
                switch (gesture) {
                case SurfaceListView::PointerGesture::Pressed:
                    m_actions->OnPointerPressed(row, element, modifiers);
                    break;
                case SurfaceListView::PointerGesture::Tapped:
                    m_actions->OnTapped(row, element);
                    break;
                case SurfaceListView::PointerGesture::DoubleTapped:
                    m_actions->OnDoubleTapped(row, element);
                    break;
                }
            });

    connect(m_items, &Items::inserted, this, &TodoListView::UpdateEmptyFocus);
    connect(m_items, &Items::moved, this, &TodoListView::UpdateEmptyFocus);
    connect(m_items, &Items::removed, this, &TodoListView::UpdateEmptyFocus);
    connect(m_items, &Items::reset, this, &TodoListView::UpdateEmptyFocus);
    // The calls above react only to later changes of the items. This one settles the state for the
    // list as it starts out, with no rows.
    UpdateEmptyFocus();
    // The callback may outlive the view, so it holds a guarded pointer and reports a view that is
    // gone as empty.
    ListBlankFocus::Attach(m_list, [view = QPointer<TodoListView>(this)] { return !view || view->IsEmpty(); });
}

TodoListView::~TodoListView()
{
    // Makes the refreshes still in the event queue stale, as Unbind does.
    m_generation->fetch_add(1);
    // From here on, taking the rows away must not reach OnSelectionChanged or UpdateEmptyFocus,
    // which would work on a view that is being dismantled.
    disconnect(m_list, nullptr, this, nullptr);
    disconnect(m_items, nullptr, this, nullptr);
    // Focus leaves and the list goes while both are whole: a focused widget that is being destroyed
    // moves focus, and the list's helpers would then ask a half-destroyed list or view.
    if (QWidget* focused = QApplication::focusWidget(); focused && (focused == this || isAncestorOf(focused)))
        focused->clearFocus();
    m_drag.reset(); // it filters the list's events: it goes while the list is whole
    m_list->SetItems(nullptr);
    // The footer button is a child of the view, and the items belong to the view too. Both are
    // detached from the list control before it is deleted.
    m_list->SetFooter(nullptr);
    m_list->hide(); // a hidden widget being destroyed sends no synthetic enter and leave events
    delete m_list;
    // The helpers go after the list, while the view's own members still exist. They are reset here
    // by hand because the order of the member declarations would otherwise decide.
    m_list = nullptr;
    m_actions.reset();
    m_card.reset();
    m_rows.reset();
}

void TodoListView::UpdateEmptyFocus()
{
    ListBlankFocus::UpdateEmptyFocus(m_list, [view = QPointer<TodoListView>(this)] { return !view || view->IsEmpty(); });
}

// ---- state and properties ----

ListDefinition* TodoListView::Definition() const
{
    return m_definition.data();
}

TodoItem* TodoListView::ExpandedTodo() const
{
    return m_expanded.data();
}

bool TodoListView::IsNewTodoOpen() const
{
    // The expanded pointer empties itself if the row is destroyed, so the test for null is needed
    // as well as the test for a new to-do.
    return m_expanded && m_expanded->IsNew();
}

TodoListOptions TodoListView::Options() const
{
    // Without a bound definition the defaults for the store apply, so callers can ask for options
    // at any time.
    if (const ListDefinition* definition = Definition())
        return definition->Options();
    return ListRows::DefaultOptions(m_store);
}

bool TodoListView::HasDraft() const
{
    return m_actions->Drafts().HasDraft();
}

// Empty in the sense of nothing to act on, which is not the same as having no items. Plain group
// headers alone count as empty, but one header with a link is enough to make the list not empty.
bool TodoListView::IsEmpty() const
{
    for (const QObject* row : m_items->Rows()) {
        if (IsSelectable(row))
            return false;
        if (const auto* header = qobject_cast<const GroupHeader*>(row); header && header->Link())
            return false;
    }
    return true;
}

QList<QObject*> TodoListView::SelectedRows() const
{
    return m_list->SelectedRows();
}

QList<QObject*> TodoListView::SelectableRows() const
{
    QList<QObject*> rows;
    for (QObject* row : m_items->Rows())
        if (IsSelectable(row))
            rows.append(row);
    return rows;
}

QList<TodoItem*> TodoListView::SelectedTodos() const
{
    // A draft is an unsaved row that may well be selected. It is left out so that commands on the
    // selection act on stored to-dos only.
    const TodoItem* draft = m_actions->Drafts().Draft();
    QList<TodoItem*> todos;
    for (QObject* row : SelectedRows())
        if (auto* todo = qobject_cast<TodoItem*>(row); todo && todo != draft)
            todos.append(todo);
    return todos;
}

TodoItem* TodoListView::SelectedTodo() const
{
    const QList<TodoItem*> todos = SelectedTodos();
    return todos.isEmpty() ? nullptr : todos.first();
}

// Counts selected to-dos without the draft. It can be lower than the list control's own count,
// which includes headings and projects: two to-dos and a heading give 2 here and 3 there.
int TodoListView::SelectedCount() const
{
    return static_cast<int>(SelectedTodos().size());
}

bool TodoListView::CanCreateHere() const
{
    return Options().AllowCreate;
}

bool TodoListView::CanMoveSelection() const
{
    return Options().AllowTrash && !SelectedTodos().isEmpty();
}

// The wider form of SelectedTodos: headings are kept as well, and both the to-do draft and the
// heading draft are left out. The order is that of SelectedRows.
QList<QObject*> TodoListView::SelectedEntries() const
{
    const TodoItem* draft = m_actions->Drafts().Draft();
    const HeadingItem* headingDraft = m_actions->Drafts().HeadingDraft();
    QList<QObject*> entries;
    for (QObject* row : SelectedRows()) {
        if (auto* todo = qobject_cast<TodoItem*>(row); todo && todo != draft)
            entries.append(todo);
        else if (auto* heading = qobject_cast<HeadingItem*>(row); heading && heading != headingDraft)
            entries.append(heading);
    }
    return entries;
}

QObject* TodoListView::LastSelected() const
{
    const QList<QObject*> selected = SelectedRows();
    return selected.isEmpty() ? nullptr : selected.last();
}

// The insertion index just below the selection. With the last selected row at index 4 the result
// is 5; with no selection, or a selected row that is no longer among the items, it is the end of
// the list.
int TodoListView::AfterSelection() const
{
    const QList<QObject*> selected = SelectedRows();
    if (selected.isEmpty())
        return m_items->Count();
    const int index = m_items->IndexOf(selected.last());
    return index < 0 ? m_items->Count() : index + 1;
}

// A command on a row inside the selection applies to the whole selection; on a row outside it, to
// that row alone. With A and B selected, B yields A and B, while C yields only C.
QList<TodoItem*> TodoListView::TargetsOf(TodoItem* item) const
{
    const QList<TodoItem*> todos = SelectedTodos();
    if (todos.contains(item))
        return todos;
    return {item};
}

QWidget* TodoListView::AnchorOf(const QList<QObject*>& items) const
{
    // A row may have no container at the moment, for which the list itself stands in, so a picker
    // has a widget to attach to.
    if (!items.isEmpty())
        if (RowContainer* container = m_list->ContainerFor(items.first()))
            return container;
    return m_list;
}

// ---- binding and refresh ----

void TodoListView::Bind(ListDefinition* definition, const QString& listKey)
{
    // Tested before Unbind, so a null definition leaves the present binding as it was.
    if (!definition)
        throw Foundation::ArgumentNullException(QStringLiteral("definition"));
    Unbind();
    // Another list opens at its top: the list control is shared by every list, and its scroll offset
    // belongs to the list shown before. A row revealed after the switch scrolls it into view.
    m_list->ScrollToTop();
    // Set only after Unbind, which clears both the definition and the key.
    m_definition = definition;
    m_listKey = listKey;
    // Unbind has already moved the counter once. If it stood at 4 for the old list, it is now 6,
    // and a refresh queued at 4 finds a different number and does nothing.
    m_generation->fetch_add(1);
    // What Build depends on changed: the entries kept from the last read no longer hold.
    m_definitionChanged = connect(definition, &ListDefinition::Changed, this, [this] {
        m_rows->ForgetEntries();
        Refresh();
    });
    m_drag->Update();
    // Comes last, when the definition, its key and the change connection are in place, because the
    // refresh reads the definition and names the key in the log if it fails.
    Refresh();
}

void TodoListView::Unbind()
{
    m_cardGone = false;
    // The card closes first, while its row, the definition and the actions are still there. The
    // steps below take all of these away.
    if (m_expanded)
        m_card->Close(m_expanded, CardCloseReason::Navigation);
    disconnect(m_definitionChanged);
    m_rows->ForgetEntries();
    m_definition = nullptr;
    m_listKey.clear();
    // Refreshes queued while the list was bound must not run against whatever is bound next.
    m_generation->fetch_add(1);
    m_actions->Clear();
    m_rows->ClearDepartures();
    // A selection still waiting for its rows belongs to the old list and would otherwise be tried
    // against the ids of the next one.
    m_pendingSelection.reset();
    if (!m_items->IsEmpty())
        m_items->Reset({});
    m_headerCommand->hide();
    m_headerCommand->parentWidget()->hide();
    m_footerLink->hide();
    m_logCompleted->hide();
    m_list->SetFooter(nullptr);
    m_rows->Collect();
    m_drag->Update();
}

void TodoListView::QueueRefresh()
{
    // The generation is read when the refresh is queued and compared when it runs. If the list was
    // bound anew or unbound in between, the numbers differ and the call lapses.
    const std::uint64_t bound = m_generation->load();
    QMetaObject::invokeMethod(
        this,
        [view = QPointer<TodoListView>(this), generation = m_generation, bound] {
            if (view && generation->load() == bound)
                view->Refresh();
        },
        Qt::QueuedConnection);
}

void TodoListView::Refresh()
{
    ListDefinition* definition = Definition();
    if (!definition)
        return;
    // A failed read must not escape into the event loop or the signal that asked for the refresh.
    // It is logged under the list key, or under the definition's class name when the key is empty.
    try {
        RefreshCore();
    } catch (...) {
        // A failure may have come halfway through, so the kept entries are dropped and the next
        // refresh reads afresh.
        m_rows->ForgetEntries();
        const QString key = m_listKey.isEmpty() ? QString::fromLatin1(definition->metaObject()->className()) : m_listKey;
        AppLog::ListRefreshFailed(AppLog::For(QStringLiteral("Store")), key, std::current_exception());
    }
    // Reached after a failure as well as after success, but not when no definition is bound.
    m_rows->Collect();
}

void TodoListView::RefreshCore()
{
    ListDefinition* definition = Definition();
    // The open card's to-do no longer exists in the store. Its edits are marked to be dropped
    // before the reconcile, so the mark is there if the card closes later in this pass. A new
    // to-do is exempt, since it has not been stored yet.
    if (m_expanded && !m_expanded->IsNew() && m_store->IsGone(m_expanded->Id())) {
        m_cardGone = true;
        m_expanded->SetDropEdits(true);
    }
    // Asked before the reconcile and used after it: pending history is applied only if it was
    // ready before this read, and only once the rows show the result.
    const bool ready = m_actions->HistoryReady();
    ReconcileKeepingSelection(m_rows->Read(definition));
    m_rows->NoteReconciled();

    if (TodoItem* expanded = m_expanded) {
        // If the card's row survived, the card is told to show the new values. If the read left it
        // out, the card closes as it would on navigation.
        if (m_items->Contains(expanded))
            expanded->RaiseRefreshed();
        else
            m_card->Close(expanded, CardCloseReason::Navigation);
    }
    m_rows->StateCount(m_list);
    ApplyChrome();

    // History that was applied takes over from here. The pending selection is not consumed and
    // waits for a later refresh.
    if (ready && m_actions->ApplyPendingHistory())
        return;
    if (!m_pendingSelection)
        return;
    QList<QObject*> found;
    // The matches keep the order of the pending ids. For each id a to-do is preferred and a
    // heading is tried only if there is none; an id given twice yields its row once.
    for (const QString& id : std::as_const(*m_pendingSelection)) {
        QObject* match = nullptr;
        for (QObject* row : m_items->Rows())
            if (auto* todo = qobject_cast<TodoItem*>(row); todo && todo->Id() == id) {
                match = todo;
                break;
            }
        if (!match)
            for (QObject* row : m_items->Rows())
                if (auto* heading = qobject_cast<HeadingItem*>(row); heading && heading->Id() == id) {
                    match = heading;
                    break;
                }
        if (match && !found.contains(match))
            found.append(match);
    }
    // None of the rows has arrived yet, so the ids stay pending for the next refresh. One match is
    // enough to settle it: with three ids and two rows found, the two are selected and the third
    // is forgotten.
    if (found.isEmpty())
        return;
    m_pendingSelection.reset();
    SelectOnly(found);
    QObject* focusRow = LastSelected() ? LastSelected() : found.first();
    m_list->ScrollIntoView(focusRow);
    m_card->FocusRow(focusRow);
}

// Brings the bars, buttons and footer in line with the definition. An absent text hides its
// control, while a text that is present but empty still shows it, since the tests ask for presence
// and not for content.
void TodoListView::ApplyChrome()
{
    const ListDefinition* definition = Definition();
    if (!definition)
        return;
    const std::optional<QString> command = definition->HeaderCommandText();
    m_headerCommand->setText(command.value_or(QString()));
    m_headerCommand->setVisible(command.has_value());
    m_headerCommand->parentWidget()->setVisible(command.has_value());

    const std::optional<QString> notice = definition->NoticeText();
    m_noticeBar->SetMessage(notice.value_or(QString()));
    if (notice)
        m_noticeBar->Open();
    else if (m_noticeBar->IsOpen())
        m_noticeBar->Close();

    const std::optional<QString> footer = definition->FooterLinkText();
    m_footerLink->setText(footer.value_or(QString()));
    m_footerLink->setVisible(footer.has_value());

    const bool showLog = m_rows->LogCompletedShown();
    m_logCompleted->setVisible(showLog);
    // The list control is given the button only while it is shown, so no footer is left below the
    // rows otherwise.
    m_list->SetFooter(showLog ? m_logCompleted : nullptr);
    m_rows->ApplyLayout();
}

// Swaps the rows for the target and then repairs the selection. If some selected rows remain, they
// stay selected; if all of them went, a neighbour of the first is selected. With no selection
// before, none is made.
void TodoListView::ReconcileKeepingSelection(const QList<QObject*>& target)
{
    // Everything about the old state is taken before the reconcile: the selection, its first
    // index, the rows and the place on screen cannot be asked for afterwards.
    const QList<QObject*> before = SelectedRows();
    const int first = before.isEmpty() ? -1 : m_items->IndexOf(before.first());
    // The rows as they stood (shared, not copied, unless the reconcile changes them), for where a selected
    // row that goes stood among the rows that stay.
    const QList<QObject*> rowsBefore = before.isEmpty() ? QList<QObject*>() : m_items->Rows();
    // The selected row the keyboard acts on, with where it stood while it was in sight: a write that moves
    // it (into the departures, to another day) or moves the rows around it leaves it in sight.
    QObject* const sighted = SightedRow();
    // An empty rectangle stands for a row that was out of sight. The last step then does not
    // scroll, so a refresh does not pull the user back to a selection they had scrolled away from.
    const QRect sightedAt = sighted && m_list->IsInSight(sighted) ? m_list->RowRect(sighted) : QRect();
    ListRows::Reconcile(*m_items, target);
    QList<QObject*> kept;
    for (QObject* row : before)
        if (m_items->Contains(row))
            kept.append(row);
    // An index of -1 means the selected row was not among the items even before, so there is no
    // place from which to look for a neighbour.
    if (before.isEmpty() || !kept.isEmpty() || first == -1)
        KeepSelected(kept);
    else
        SelectNear(PlaceAmongStaying(rowsBefore, first));
    if (!sightedAt.isNull() && m_list->IsSelected(sighted) && m_list->RowRect(sighted) != sightedAt)
        m_list->ScrollIntoView(sighted);
}

// With A B C D E, C selected at 2 and only D and E staying, the scan starts at 3 and finds D, now
// at 0. The old index 2 would already lie past the end.
int TodoListView::PlaceAmongStaying(const QList<QObject*>& rowsBefore, int gone) const
{
    // Where the gone row stood: before the first row after it that stays (a filter hides many rows at
    // once, so its old index names a row far from it), else after every row.
    for (qsizetype i = gone + 1; i < rowsBefore.size(); ++i)
        if (const int at = m_list->IndexOf(rowsBefore.at(i)); at >= 0)
            return at;
    return m_items->Count();
}

// With several rows selected, the focused one counts if it is part of the selection. Otherwise,
// for instance when the focus is outside the list, the last selected row stands in.
QObject* TodoListView::SightedRow() const
{
    if (QObject* focused = m_list->RowOf(QApplication::focusWidget()); focused && m_list->IsSelected(focused))
        return focused;
    return LastSelected();
}

void TodoListView::KeepSelected(const QList<QObject*>& kept)
{
    // Selects only the rows that lost their selection during the reconcile, so rows still selected
    // raise no needless change.
    for (QObject* row : kept)
        if (!m_list->IsSelected(row))
            m_list->Select(row);
}

// ---- selection ----

void TodoListView::SelectNear(int index)
{
    if (index < 0)
        index = 0;
    const QList<QObject*>& rows = m_items->Rows();
    const int end = static_cast<int>(rows.size());
    // The neighbour in the gone row's own group: the row that took its place, else the one above it.
    // Only a group left without rows sends the keyboard past a group header.
    QObject* target = nullptr;
    // Four passes, each run only while no target is found: down and up within the group, then down
    // and up across headers. For header, a, header, b with the gone row's place at 2, the first
    // pass stops at once on the second header and the next one picks a, not b.
    for (int i = index; i < end && !target && !qobject_cast<GroupHeader*>(rows.at(i)); ++i)
        if (IsSelectable(rows.at(i)))
            target = rows.at(i);
    // The upward pass starts below the smaller of index and row count, so an index past the end
    // still begins at the last row.
    for (int i = std::min(index, end) - 1; i >= 0 && !target && !qobject_cast<GroupHeader*>(rows.at(i)); --i)
        if (IsSelectable(rows.at(i)))
            target = rows.at(i);
    for (int i = index; i < end && !target; ++i)
        if (IsSelectable(rows.at(i)))
            target = rows.at(i);
    for (int i = std::min(index, end) - 1; i >= 0 && !target; --i)
        if (IsSelectable(rows.at(i)))
            target = rows.at(i);
    // A null target clears the selection, which is what remains when no selectable row is left.
    SelectOnly(target);
    // A tag picked in the bar that hid the selected row leaves the keyboard in the bar, for the next tag.
    if (KeyboardInTagFilter())
        return;
    if (target)
        m_card->FocusRow(target);
    else if (m_card->MayFocusRow())
        // With no row left the list itself takes the keyboard, by the rule a row would: never from a
        // text box outside the list (the search box whose typing emptied the results).
        FocusClearedSelection();
}

bool TodoListView::KeyboardInTagFilter() const
{
    QWidget* focused = QApplication::focusWidget();
    // The application has no focus widget while its windows are inactive. The window still
    // remembers its own, which tells where the keyboard will return.
    if (!focused)
        focused = window()->focusWidget();
    if (!focused)
        return false;
    // The menu with the further tags is a popup and need not be a descendant of the bar, so it is
    // compared separately.
    return focused == m_tagFilterBar || m_tagFilterBar->isAncestorOf(focused) ||
           (m_tagFilterBar->MoreMenu() && focused == m_tagFilterBar->MoreMenu());
}

void TodoListView::SelectOnly(QObject* row)
{
    SelectOnly(row ? QList<QObject*>{row} : QList<QObject*>{});
}

void TodoListView::SelectOnly(const QList<QObject*>& rows)
{
    // A single row is also made the list's selected item, even if it is already the only one
    // selected. The comparison below then usually finds nothing left to do.
    if (rows.size() == 1)
        m_list->SetSelectedItem(rows.first());
    const QList<QObject*> selected = SelectedRows();
    // Compared as sets, so the same rows in another order count as the same selection and raise no
    // new change.
    const QSet<QObject*> wanted(rows.cbegin(), rows.cend());
    if (selected.size() == wanted.size() && QSet<QObject*>(selected.cbegin(), selected.cend()) == wanted)
        return;
    m_list->SelectOnly(rows);
}

// Takes to-dos and headings but no projects, in keeping with DropHeadersAndProjects, which would
// remove projects from such a selection anyway. False means there was nothing to select and the
// selection is untouched.
bool TodoListView::SelectAllRows()
{
    QList<QObject*> rows;
    for (QObject* row : m_items->Rows())
        if (qobject_cast<TodoItem*>(row) || qobject_cast<HeadingItem*>(row))
            rows.append(row);
    if (rows.isEmpty())
        return false;
    SelectOnly(rows);
    return true;
}

// Reduces a multiple selection to rows that can be acted on together. To-dos and headings stay and
// push out all projects; without them one project stays. A to-do with two projects leaves the
// to-do, and two projects alone leave the first.
void TodoListView::DropHeadersAndProjects()
{
    const QList<QObject*> selected = SelectedRows();
    int n = 0;
    for (const QObject* row : selected)
        if (qobject_cast<const TodoItem*>(row) || qobject_cast<const HeadingItem*>(row))
            ++n;
    // The first project in selection order: the list's selected item when it is one, else the first in
    // the list's order.
    QObject* firstProject = qobject_cast<ProjectItem*>(m_list->SelectedItem());
    if (!firstProject)
        for (QObject* row : selected)
            if (qobject_cast<ProjectItem*>(row)) {
                firstProject = row;
                break;
            }
    // Each Deselect can report a selection change while the loop is still running. The flag makes
    // OnSelectionChanged ignore these, so the card and the focus record see only the finished
    // selection.
    FlagScope suppress(m_suppressSelection);
    for (QObject* row : selected) {
        const bool header = qobject_cast<GroupHeader*>(row) || qobject_cast<InboxDepartureNotice*>(row);
        const bool project = qobject_cast<ProjectItem*>(row) && (n > 0 || row != firstProject);
        if (header || project)
            m_list->Deselect(row);
    }
}

void TodoListView::OnSelectionChanged(const QList<QObject*>& /*added*/, const QList<QObject*>& removed)
{
    // Set while DropHeadersAndProjects trims the selection; the call that started the trimming
    // carries on below with the result.
    if (m_suppressSelection)
        return;
    if (m_list->SelectedCount() > 1) {
        DropHeadersAndProjects();
    } else if (QObject* selected = m_list->SelectedItem();
               selected && (qobject_cast<GroupHeader*>(selected) || qobject_cast<InboxDepartureNotice*>(selected))) {
        // The way the selection travelled decides where to go on from a header. Coming from row 3
        // to a header at 4, the search continues at 5; coming from 5, it continues at 3. With no
        // earlier row the start is -1, which counts as downward.
        const int from = removed.isEmpty() ? -1 : m_items->IndexOf(removed.first());
        const int at = m_list->SelectedIndex();
        const QList<QObject*>& rows = m_items->Rows();
        QObject* target = nullptr;
        if (at > from) {
            for (int i = at + 1; i < rows.size() && !target; ++i)
                if (IsSelectable(rows.at(i)))
                    target = rows.at(i);
        } else {
            for (int i = at - 1; i >= 0 && !target; --i)
                if (IsSelectable(rows.at(i)))
                    target = rows.at(i);
        }
        if (target)
            SelectOnly(target);
        else
            m_list->ClearSelection();
        // The header was only a stop on the way. The card and the recorded selection are left to
        // the change that moving on or clearing brings about.
        return;
    }
    if (TodoItem* expanded = m_expanded) {
        const QList<QObject*> selected = SelectedRows();
        // The card stays open only while its row is the sole selected one. Adding a second row
        // closes it just as moving away does.
        if (selected.size() != 1 || selected.first() != expanded)
            m_card->Close(expanded, CardCloseReason::Navigation);
    }
    Keyboard::FocusContext::RecordSelection(m_list->SelectedIndex(), m_list->SelectedCount());
    Q_EMIT SelectedRowChanged();
}

// ---- focus ----

bool TodoListView::FocusRowContainer(QObject* row)
{
    RowContainer* container = m_list->ContainerFor(row);
    if (!container || !container->isEnabled())
        return false;
    container->setFocus(Qt::OtherFocusReason);
    return QApplication::focusWidget() == container;
}

// Puts the keyboard on a row, chosen by the entry policy from the number of selectable rows, the
// place of the last selected one and the direction. Each way out is logged with its reason.
bool TodoListView::TryFocusKeyboardEntry(bool up, const QString& caller)
{
    const auto log = AppLog::For(QStringLiteral("Focus"));
    const QString operation = QStringLiteral("TryFocusKeyboardEntry");
    if (!isVisible()) {
        AppLog::FocusRestore(log, operation, caller, -1, QStringLiteral("unavailable"), false);
        return false;
    }
    const QList<QObject*> candidates = SelectableRows();
    // Gives -1 when nothing is selected. This index counts selectable rows only and differs from
    // the index logged below, which counts all items: with one header on top, the first to-do is 0
    // here and 1 there.
    const int remembered = static_cast<int>(candidates.indexOf(LastSelected()));
    const int index = Keyboard::ListEntryPolicy::TargetIndex(static_cast<int>(candidates.size()), remembered, up);
    if (index < 0) {
        AppLog::FocusRestore(log, operation, caller, -1, QStringLiteral("empty"), false);
        return false;
    }
    QObject* target = candidates.at(index);
    const int selectedBefore = m_list->SelectedCount();
    m_list->ScrollIntoView(target);
    // Scrolling and laying out at once come before the focus attempt, because a row far out of
    // view may not have a container until then.
    m_list->LayoutNow();
    const int at = m_items->IndexOf(target);
    if (FocusRowContainer(target)) {
        // Entering the list selects the row only if nothing was selected. An existing selection,
        // perhaps of many rows, is left as it is.
        if (selectedBefore == 0)
            SelectOnly(target);
        AppLog::FocusRestore(log, operation, caller, at, up ? QStringLiteral("up") : QStringLiteral("down"), true);
        return true;
    }
    AppLog::FocusRestore(log, operation, caller, at, QStringLiteral("focus-rejected"), false);
    return false;
}

// Returns the keyboard to the selection if there is one, else to the list's own surface. The log
// entry tells which of the two was tried and whether it worked.
bool TodoListView::FocusHome(const QString& caller)
{
    bool result = false;
    int row = -1;
    QString reason;
    if (QObject* last = LastSelected()) {
        result = TryFocusKeyboardEntry(false, QStringLiteral("FocusHome"));
        row = m_items->IndexOf(last);
        reason = QStringLiteral("selection");
    } else {
        result = m_list->FocusSurface();
        reason = QStringLiteral("surface");
    }
    AppLog::FocusRestore(AppLog::For(QStringLiteral("Focus")), QStringLiteral("FocusHome"), caller, row, reason,
                         result);
    return result;
}

bool TodoListView::FocusFirstRow()
{
    const QList<QObject*> rows = SelectableRows();
    if (rows.isEmpty())
        return m_list->FocusSurface();
    SelectOnly(rows.first());
    return TryFocusKeyboardEntry(false, QStringLiteral("FocusFirstRow"));
}

// Selecting the edge row first makes it the remembered row for the entry that follows. The
// direction passed on matches the edge: upward for the last row, downward for the first.
bool TodoListView::FocusKeyboardEdge(bool last)
{
    const QList<QObject*> rows = SelectableRows();
    if (rows.isEmpty())
        return m_list->FocusSurface();
    SelectOnly(last ? rows.last() : rows.first());
    return TryFocusKeyboardEntry(last, QStringLiteral("FocusKeyboardEdge"));
}

void TodoListView::FocusClearedSelection()
{
    ListBlankFocus::FocusSurface(m_list, [this] { return IsEmpty(); });
}

void TodoListView::FocusRows()
{
    m_list->setFocus(Qt::OtherFocusReason);
}

bool TodoListView::Reveal(const QString& todoId)
{
    ListDefinition* definition = Definition();
    // Comes before the search so the definition can first make the row available, for example by
    // changing what it shows. The row is then looked for among the items as they stand.
    if (definition)
        definition->PrepareReveal(todoId);
    TodoItem* item = nullptr;
    for (QObject* row : m_items->Rows())
        if (auto* todo = qobject_cast<TodoItem*>(row); todo && todo->Id() == todoId) {
            item = todo;
            break;
        }
    if (!item)
        return false;
    SelectOnly(item);
    m_list->ScrollIntoView(item);
    // The row's container is needed on the next line, so the layout is brought up to date now
    // instead of at the next event.
    m_list->LayoutNow();
    if (RowContainer* container = m_list->ContainerFor(item))
        container->setFocus(Qt::OtherFocusReason);
    return true;
}

// ---- row edits ----

void TodoListView::Remove(QObject* row)
{
    // The index and the selection are read before the row goes, since afterwards neither can tell
    // where it stood. A row that is not in the list is ignored.
    const int index = m_items->IndexOf(row);
    if (index < 0)
        return;
    const QList<QObject*> selected = SelectedRows();
    const bool onlySelected = selected.size() == 1 && selected.first() == row;
    if (row == m_expanded)
        m_card->Close(m_expanded, CardCloseReason::Navigation);
    m_items->Remove(row);
    // The row that followed has moved up to the same index, so the search begins there. If other
    // rows are still selected, the selection is left to them.
    if (onlySelected)
        SelectNear(index);
}

void TodoListView::RemoveMany(const QList<QObject*>& rows)
{
    int highest = -1;
    int count = 0;
    bool anySelected = false;
    bool hasExpanded = false;
    for (QObject* row : rows) {
        const int index = m_items->IndexOf(row);
        if (index < 0)
            continue;
        highest = std::max(highest, index);
        ++count;
        anySelected = anySelected || m_list->IsSelected(row);
        hasExpanded = hasExpanded || row == m_expanded;
    }
    if (count == 0)
        return;
    if (hasExpanded)
        m_card->Close(m_expanded, CardCloseReason::Navigation);
    for (QObject* row : rows)
        m_items->Remove(row);
    // Gives the new place of the row that followed the lowest removed one. Removing 2, 4 and 5
    // gives 5 - 3 + 1 = 3, where the row from index 6 now stands.
    if (anySelected && m_list->SelectedCount() == 0)
        SelectNear(highest - count + 1);
}

// ---- commands ----

bool TodoListView::OpenSelectedProject()
{
    auto* project = qobject_cast<ProjectItem*>(m_list->SelectedItem());
    if (!project)
        return false;
    Q_EMIT ProjectInvoked(project->Id());
    return true;
}

bool TodoListView::OpenFocusedProjectSection()
{
    auto* container = qobject_cast<RowContainer*>(QApplication::focusWidget());
    if (!container || container->List() != m_list)
        return false;
    auto* header = qobject_cast<GroupHeader*>(container->Row());
    // Needs a header that belongs to a project and is still among the items, as a focused
    // container could hold a row that has since left.
    if (!header || !header->ProjectId() || !m_items->Contains(header))
        return false;
    // Invoking the header may change the rows or the binding, so the focus is placed only
    // afterwards, on whatever the list then holds.
    header->RaiseInvoked();
    const QString caller = QStringLiteral("OpenFocusedProjectSection");
    return TryFocusKeyboardEntry(false, caller) || FocusHome(caller);
}

bool TodoListView::CreateUnderSelection()
{
    // Only one draft may exist at a time, and the list must allow new rows.
    if (!Options().AllowCreate || HasDraft())
        return false;
    return m_actions->Drafts().BeginCreate();
}

bool TodoListView::CloseDraft()
{
    TodoItem* draft = m_actions->Drafts().Draft();
    if (!draft)
        return false;
    m_card->Close(draft, CardCloseReason::Keyboard);
    return true;
}

bool TodoListView::OpenMovePickerForSelection(QWidget* anchor)
{
    if (!CanMoveSelection())
        return false;
    return m_actions->OpenMovePicker(anchor);
}

bool TodoListView::ExpandSelection()
{
    TodoItem* item = SelectedTodo();
    // The list's own count is tested too, because SelectedTodo ignores headings: a to-do selected
    // together with a heading must not open.
    if (m_list->SelectedCount() != 1 || !item)
        return false;
    Expand(item);
    return true;
}

void TodoListView::Expand(TodoItem* item)
{
    // The draft is left to the code that manages drafts, and a card that is already open is not
    // opened twice. AllowTrash also decides here whether rows can be opened, as it does for moving
    // them.
    if (!item || item == m_actions->Drafts().Draft() || !Options().AllowTrash || item == m_expanded)
        return;
    m_card->OpenCore(item, m_actions->StoredCardHost(), false);
}

bool TodoListView::StartChecklistOnSelection()
{
    TodoItem* item = SelectedTodo();
    if (m_list->SelectedCount() != 1 || !item || !Options().AllowTrash)
        return false;
    // Set before the card opens, so the request is there when the card first looks. For a card
    // already open Expand would return early, so it is told to refresh instead.
    item->SetStartChecklistOnOpen(true);
    if (item == m_expanded)
        item->RaiseRefreshed();
    else
        Expand(item);
    return true;
}

void TodoListView::Collapse(TodoItem* item)
{
    if (!item)
        throw Foundation::ArgumentNullException(QStringLiteral("item"));
    m_card->Close(item, CardCloseReason::Keyboard);
}

void TodoListView::OpenRowWhen(TodoItem* item, QWidget* anchor)
{
    if (!item || !m_items->Contains(item))
        return;
    SelectOnly(item);
    m_actions->OpenRowWhen(item, anchor);
}

void TodoListView::ConsumeNewMark(TodoItem* item)
{
    ListDefinition* definition = Definition();
    // The mark is cleared on screen only if the definition reports that something changed, which
    // spares the walk over the rows for to-dos already viewed.
    if (item && definition && definition->MarkViewed(item->Id()))
        ClearNewMark(item->Id());
}

void TodoListView::ClearNewMark(const QString& todoId)
{
    const ListDefinition* definition = Definition();
    if (!definition)
        return;
    for (QObject* row : m_items->Rows())
        if (auto* todo = qobject_cast<TodoItem*>(row); todo && todo->Id() == todoId) {
            todo->SetHasNewMark(false);
            break;
        }
    // The notice may depend on the marks, so its text is asked for again here. Row and bar are
    // updated in place without a full refresh.
    const std::optional<QString> notice = definition->NoticeText();
    m_noticeBar->SetMessage(notice.value_or(QString()));
    if (notice)
        m_noticeBar->Open();
    else if (m_noticeBar->IsOpen())
        m_noticeBar->Close();
}

void TodoListView::SetExpanded(TodoItem* item, ITodoCardHost* host)
{
    if (!item)
        return;
    // The pointer and the card host are in place before the flag goes up, so whatever reacts to
    // the flag finds both. A row expanded earlier is not collapsed here.
    m_expanded = item;
    item->SetCardHost(host);
    item->SetIsExpanded(true);
    RaiseExpandedChanged();
}

void TodoListView::ClearExpanded(TodoItem* item)
{
    // A late call for a row that is no longer the expanded one is ignored and cannot close the
    // card opened since.
    if (!item || item != m_expanded)
        return;
    // The reverse of SetExpanded: the flag drops while the host is still attached, and the change
    // is announced only after the pointer is cleared.
    item->SetIsExpanded(false);
    item->SetCardHost(nullptr);
    m_expanded = nullptr;
    RaiseExpandedChanged();
}

} // namespace Quillmere::Tasks::App::Views
