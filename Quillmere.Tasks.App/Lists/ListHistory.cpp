/*
 * Turns the rows of a list view into kind-and-id identities, so a selection noted for an undoable
 * step can be found again among whatever row objects exist after a redo. The undo log reaches
 * Capture through the shared Capturer. SetPending later stores a redo's selection with its replay
 * marker, and ApplyPending resolves it against the current rows once that marker reports
 * completion. Capture and Forget both drop the pending pair, so a newly recorded step cancels a
 * redo selection that is still waiting.
 */
#include "Quillmere.Tasks.App/Lists/ListHistory.h"

#include "Quillmere.Foundation/Errors.h"
#include "Quillmere.Tasks.App/Lists/HeadingItem.h"
#include "Quillmere.Tasks.App/Lists/ProjectItem.h"
#include "Quillmere.Tasks.App/Lists/TodoItem.h"
#include "Quillmere.Tasks.App/Cards/CardSession.h"
#include "Quillmere.Tasks.App/Lists/Items.h"
#include "Quillmere.Tasks.App/Lists/SurfaceListView.h"
#include "Quillmere.Tasks.App/Lists/TodoListView.h"
#include "Quillmere.Tasks.Sync.Client/History/UndoLog.h"

namespace Quillmere::Tasks::App::Views {

using Sync::Client::History::HistoryReplay;
using Sync::Client::History::HistoryRow;
using Sync::Client::History::HistorySelection;

// What the undo log's installed capture calls through: it outlives the history when the log keeps the
// function longer, and then records the affected ids alone.
struct ListHistory::Capturer {
    // Null once the history is gone; the installed function tests it on each call.
    ListHistory* Owner = nullptr;
};

ListHistory::ListHistory(TodoListView* view) : m_view(view), m_capturer(std::make_shared<Capturer>())
{
    if (!m_view)
        throw Foundation::ArgumentNullException(QStringLiteral("view"));
    m_capturer->Owner = this;
}

ListHistory::~ListHistory()
{
    // The undo log may still hold the function and share the Capturer, so the function must find
    // null here and not a dangling pointer.
    m_capturer->Owner = nullptr;
}

std::optional<HistoryRow> ListHistory::Identity(const QObject* row)
{
    if (const auto* todo = qobject_cast<const TodoItem*>(row))
        return HistoryRow{QStringLiteral("todo"), todo->Id()};
    if (const auto* heading = qobject_cast<const HeadingItem*>(row))
        return HistoryRow{QStringLiteral("heading"), heading->Id()};
    if (const auto* project = qobject_cast<const ProjectItem*>(row))
        return HistoryRow{QStringLiteral("project"), project->Id()};
    return std::nullopt;
}

QList<HistoryRow> ListHistory::Order() const
{
    QList<HistoryRow> order;
    for (QObject* row : m_view->Items().Rows())
        if (std::optional<HistoryRow> identity = Identity(row))
            order.append(std::move(*identity));
    return order;
}

HistorySelection ListHistory::Capture(const QStringList& affected, bool fromEnd)
{
    Forget();
    QList<HistoryRow> selected;
    if (SurfaceListView* list = m_view->ListControl())
        for (QObject* row : list->SelectedRows())
            if (std::optional<HistoryRow> identity = Identity(row))
                selected.append(std::move(*identity));
    return HistorySelection::Capture(Order(), selected, affected, fromEnd);
}

void ListHistory::Attach(Sync::Client::History::UndoLog& undo)
{
    // Captures the shared Capturer and not this, which lets the log keep the function past the
    // history's life.
    undo.SetSelectionCapture([capturer = m_capturer](const QStringList& ids) {
        if (ListHistory* owner = capturer->Owner)
            return owner->Capture(ids, false);
        return HistorySelection::Capture({}, {}, ids, false);
    });
}

void ListHistory::SetPending(const std::optional<HistorySelection>& selection, std::shared_ptr<HistoryReplay> marker)
{
    m_pending = selection;
    m_marker = std::move(marker);
}

void ListHistory::Forget()
{
    m_pending.reset();
    m_marker.reset();
}

bool ListHistory::Ready() const
{
    // A selection set without a marker never becomes ready.
    return m_pending && m_marker && m_marker->Completed();
}

bool ListHistory::ApplyPending()
{
    if (!Ready())
        return false;
    // Taken out before Forget empties m_pending, so each pending selection is applied once and a
    // second call answers false.
    const HistorySelection selection = std::move(*m_pending);
    Forget();
    const QList<QObject*>& rows = m_view->Items().Rows();
    QList<QObject*> chosen;
    for (const HistoryRow& wanted : selection.Resolve(Order())) {
        for (QObject* row : rows) {
            const std::optional<HistoryRow> identity = Identity(row);
            if (identity && *identity == wanted) {
                // Two targets may lead to the same row object; it is kept once, at its first
                // place.
                if (!chosen.contains(row))
                    chosen.append(row);
                break;
            }
        }
    }
    m_view->SelectOnly(chosen);
    // With nothing chosen, the call above has emptied the selection and the focus is not moved
    // from here.
    if (!chosen.isEmpty())
        m_view->CardSession().FocusRow(chosen.first());
    return true;
}

} // namespace Quillmere::Tasks::App::Views
