#pragma once

#include "Quillmere.Tasks.Sync.Client/History/HistoryReplay.h"
#include "Quillmere.Tasks.Sync.Client/History/HistoryRow.h"
#include "Quillmere.Tasks.Sync.Client/History/HistorySelection.h"

#include <QList>
#include <QStringList>

#include <memory>
#include <optional>

class QObject;

namespace Quillmere::Tasks::Sync::Client::History {
class UndoLog;
}

namespace Quillmere::Tasks::App::Views {

class TodoListView;

// Which rows a list selects around undo and redo. It records the selection when an undoable step is
// recorded and, after a redo, selects the right rows again once the replay has reached the store. One
// belongs to the actions of each list view. UI thread only; the replay marker alone is set on the writer
// thread and read here.
class ListHistory {
public:
    // A missing view fails with ArgumentNullException ("view").
    explicit ListHistory(TodoListView* view);
    ~ListHistory();
    ListHistory(const ListHistory&) = delete;
    ListHistory& operator=(const ListHistory&) = delete;

    // The identity of a row object: ("todo", id) for a TodoItem, ("heading", id) for a HeadingItem,
    // ("project", id) for a ProjectItem; none for any other row.
    static std::optional<Sync::Client::History::HistoryRow> Identity(const QObject* row);

    // The identities of the view's rows in order, rows without identity skipped.
    QList<Sync::Client::History::HistoryRow> Order() const;

    // Drops the pending redo selection and marker, then records the shown rows, the selected rows (in
    // selection order) and the affected ids. fromEnd: the fallback search starts from the last target.
    Sync::Client::History::HistorySelection Capture(const QStringList& affected, bool fromEnd);

    // Makes Capture (from end false) the undo log's selection capture for as long as this history
    // lives; after it is gone the installed function records nothing but the affected ids.
    void Attach(Sync::Client::History::UndoLog& undo);

    // A redo was replayed: keep its redo selection (none: nothing to select) and its replay marker.
    void SetPending(const std::optional<Sync::Client::History::HistorySelection>& selection,
                    std::shared_ptr<Sync::Client::History::HistoryReplay> marker);
    // Drops the pending redo selection and marker (undo, clear).
    void Forget();

    // A pending redo selection exists and its replay has run on the writer thread.
    bool Ready() const;

    // Called by the refresh after the rows were reconciled, when Ready was true before it. Selects the
    // redo selection's targets that are present, else the first present neighbour, else nothing, and
    // focuses the first selected row. False when nothing was pending or the replay has not run.
    bool ApplyPending();

private:
    struct Capturer;

    TodoListView* m_view;
    std::optional<Sync::Client::History::HistorySelection> m_pending;
    std::shared_ptr<Sync::Client::History::HistoryReplay> m_marker;
    std::shared_ptr<Capturer> m_capturer;
};

} // namespace Quillmere::Tasks::App::Views
