/*
 * Puts the selected to-dos on the system clipboard as Markdown and turns clipboard text into new
 * to-dos. Paste only checks that a paste is possible and queues the work. PasteNow later settles
 * the place and the ranks from the list's definition and its shown rows, builds the batches and
 * hands them together to the RowClipboard. The queued step hangs on m_context, so destroying this
 * object drops the pastes that have not run yet.
 */
#include "Quillmere.Tasks.App/Lists/ListClipboard.h"

#include "Quillmere.Foundation/Errors.h"
#include "Quillmere.Foundation/TimeProvider.h"
#include "Quillmere.Tasks.App/Lists/GroupHeader.h"
#include "Quillmere.Tasks.App/Platform/SystemClipboard.h"
#include "Quillmere.Tasks.App/Lists/RowClipboard.h"
#include "Quillmere.Tasks.App/Lists/RowCommands.h"
#include "Quillmere.Tasks.App/Lists/TodoItem.h"
#include "Quillmere.Tasks.App/Controls/UiActionFailure.h"
#include "Quillmere.Tasks.App/Lists/Items.h"
#include "Quillmere.Tasks.App/Lists/ListDefinition.h"
#include "Quillmere.Tasks.App/Lists/ListPositions.h"
#include "Quillmere.Tasks.App/Lists/TodoListView.h"
#include "Quillmere.Tasks.Core/ClipboardMarkdown.h"
#include "Quillmere.Tasks.Sync.Client/Commands/ClipboardCommands.h"
#include "Quillmere.Tasks.Sync.Client/Commands/ListOrder.h"
#include "Quillmere.Tasks.Sync.Client/DeviceClock.h"
#include "Quillmere.Tasks.Sync.Core/Rank.h"

#include <QPointer>
#include <QPromise>

namespace Quillmere::Tasks::App::Views {

using Foundation::ArgumentNullException;
namespace Commands = Sync::Client::Commands;

namespace {

// Validate signals a malformed rank by throwing, which becomes false here. Empty is sorted out
// first, because an empty string means an open end to ListOrder::Between.
bool IsRank(const std::optional<QString>& rank)
{
    if (!rank || rank->isEmpty())
        return false;
    try {
        Sync::Core::Rank::Validate(*rank);
        return true;
    } catch (const Foundation::Exception&) {
        return false;
    }
}

// count ranks between the neighbours. Shown order is not always rank order (Anytime sections, Upcoming
// months, person lists), two devices may share ranks, and a peer may send a malformed one: when the
// bounds do not rise strictly the ranks go after the lower bound alone, and bounds that are no
// ranks at all are left out, so the paste always gets its ranks.
QStringList PasteRanks(std::optional<QString> before, std::optional<QString> after, qsizetype count, QChar digit)
{
    if (!IsRank(before))
        before.reset();
    if (!IsRank(after))
        after.reset();
    // Bounds "b" and "a" keep only "b", and so do "b" and "b", since nothing lies strictly between
    // equal ranks.
    if (before && after && before->compare(*after, Qt::CaseSensitive) >= 0)
        after.reset();
    return Commands::ListOrder::Between(before.value_or(QString()), after.value_or(QString()), count, digit);
}

} // namespace

ListClipboard::ListClipboard(TodoListView* view, RowCommands* commands,
                             std::shared_ptr<Platform::ISystemClipboard> clipboard)
    : m_view(view), m_commands(commands), m_clipboard(std::move(clipboard)), m_context(std::make_unique<QObject>())
{
    if (!m_view)
        throw ArgumentNullException(QStringLiteral("view"));
    if (!m_commands)
        throw ArgumentNullException(QStringLiteral("commands"));
    if (!m_clipboard)
        throw ArgumentNullException(QStringLiteral("clipboard"));
    // Made after the checks, since it already reads from the commands and the view.
    m_rows = std::make_unique<RowClipboard>(m_commands->SharedUndo(),
                                            UiActionFailure::OnInfoBar(m_view->NoticeBar()));
}

ListClipboard::~ListClipboard() = default;

bool ListClipboard::Copy()
{
    const QList<TodoItem*> selected = m_view->SelectedTodos();
    if (selected.isEmpty())
        return false;
    m_clipboard->SetText(m_rows->CopyMarkdown(selected));
    return true;
}

bool ListClipboard::Paste()
{
    if (!m_view->Options().AllowCreate || m_view->HasDraft() || !m_view->CanCreateHere())
        return false;
    // The text is only tested here. PasteNow reads the clipboard again when it runs, so text
    // without any task still answers true and then pastes nothing.
    const std::optional<QString> text = m_clipboard->Text();
    if (!text || text->isEmpty())
        return false;
    (void)PasteAsync();
    return true;
}

QFuture<void> ListClipboard::PasteAsync()
{
    auto promise = std::make_shared<QPromise<void>>();
    QFuture<void> future = promise->future();
    promise->start();
    // The paste runs from the event loop, after the key or menu handler that asked for it has returned;
    // a failure is logged and shown instead of reaching the loop.
    QMetaObject::invokeMethod(
        m_context.get(),
        [this, promise, view = QPointer<TodoListView>(m_view)] {
            // The context object guards the captured this; the view is a separate object and needs
            // its own check.
            if (!view)
                return;
            try {
                PasteNow();
            } catch (...) {
                const std::exception_ptr error = std::current_exception();
                UiActionFailure::Report(QStringLiteral("Paste"), error, UiActionFailure::OnInfoBar(view->NoticeBar()));
                // The future carries the failure too, for callers that wait on PasteAsync; Paste
                // drops the future and relies on the notice bar.
                promise->setException(error);
            }
            promise->finish();
        },
        Qt::QueuedConnection);
    return future;
}

void ListClipboard::PasteNow()
{
    const QList<Core::ClipboardTask> tasks = Core::ClipboardMarkdown::Import(m_clipboard->Text().value_or(QString()));
    ListDefinition* definition = m_view->Definition();
    if (tasks.isEmpty() || !definition)
        return;
    // One snapshot of the rows and one index serve the group, the heading and the neighbours
    // below, so all of them speak of the same gap.
    const QList<QObject*> items = m_view->Items().Rows();
    const int index = m_view->AfterSelection();
    const QChar digit = m_commands->RankDigit();

    const GroupHeader* group = ListPositions::GroupAbove(items, index);
    const std::optional<QString> groupKey = group ? std::optional<QString>(group->Key()) : std::nullopt;
    const std::optional<QString> heading = definition->NewTodoHeadingId(items, index);
    Commands::NewTodoPlace place = definition->NewTodoPlaceIn(groupKey);
    // The heading above the gap counts only when the place has a project; otherwise it is ignored.
    if (place.ProjectId)
        place.HeadingId = heading;

    // Only a to-do can be the anchor; with a heading or another row selected last, the definition
    // gets none.
    std::optional<QString> anchor;
    if (const auto* last = qobject_cast<const TodoItem*>(m_view->LastSelected()))
        anchor = last->Id();
    std::optional<QString> before;
    std::optional<QString> after;
    // The definition is asked first, as it may know the stored order better than the shown rows
    // tell it. The base class answers not found, and then the rows on both sides of the gap give
    // the bounds.
    if (const NewTodoRankRange range = definition->NewTodoRanks(place, anchor); range.Found) {
        before = range.Before;
        after = range.After;
    } else {
        const RankBounds bounds = ListPositions::GapNeighbours(items, index);
        before = bounds.Above;
        after = bounds.Below;
    }
    const QStringList ranks = PasteRanks(before, after, tasks.size(), digit);

    // Day and time are read once, so all tasks of one paste share them.
    const Foundation::Date today = m_commands->Today();
    const Foundation::Instant now = m_commands->Time()->UtcNow();
    QList<Commands::NewTodoBatch> batches;
    for (qsizetype i = 0; i < tasks.size(); ++i) {
        std::optional<Commands::NewTodoBatch> batch = Commands::ClipboardCommands::Create(
            &tasks[i], ranks[i], &place, today, now, &Sync::Client::DeviceClock::NewEntityId, digit);
        // A task that yields no batch is skipped and its rank stays unused: of three tasks with
        // the second skipped, ranks 0 and 2 are taken and the order holds.
        if (batch)
            batches.append(std::move(*batch));
    }
    // Without an entry the pending selection stays as it was.
    if (const RowClipboard::EntryPtr entry = m_rows->PasteTasks(batches))
        m_view->SetPendingSelection(entry->Select);
}

} // namespace Quillmere::Tasks::App::Views
