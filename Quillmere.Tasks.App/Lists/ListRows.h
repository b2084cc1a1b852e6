#pragma once

#include "Quillmere.Foundation/Culture.h"
#include "Quillmere.Foundation/Date.h"
#include "Quillmere.Tasks.App/Lists/ListEntries.h"
#include "Quillmere.Tasks.App/Lists/ListTagCounts.h"
#include "Quillmere.Tasks.App/Lists/RowContext.h"
#include "Quillmere.Tasks.App/Lists/StoreChanges.h"
#include "Quillmere.Tasks.App/Lists/TodoListOptions.h"
#include "Quillmere.Tasks.Sync.Client/TagLinks.h"
#include "Quillmere.Tasks.Sync.Client/TagRow.h"
#include "Quillmere.Tasks.Sync.Client/TodoRow.h"

#include <QList>
#include <QHash>
#include <QObject>
#include <QPointer>
#include <QSet>
#include <QString>

#include <functional>
#include <tuple>
#include <utility>
#include <memory>
#include <optional>

class QChildEvent;
class QWidget;

namespace Quillmere::Foundation {
class TimeProvider;
}
namespace Quillmere::Tasks::Sync::Client {
class LocalStore;
class StoreWriter;
} // namespace Quillmere::Tasks::Sync::Client
namespace Quillmere::Tasks::App {
class TodoItem;
}
namespace Quillmere::Tasks::App::Controls {
class TagFilterBar;
}

namespace Quillmere::Tasks::App::Views {

class InboxDepartureNotice;
class Items;
class ListDefinition;
class TodoListView;

// Keeps the row objects of one list view in step with the store. Every refresh reads the bound
// definition's entries into a target sequence of row objects, reusing the object that already shows the
// same kind and key and updating it in place, adds back the rows that must stay although the store no
// longer lists them (a draft, a row in its completion pause or shown completed here, rows that just left
// the Inbox, the row whose card edit is being written) and edits the view's rows into it with the fewest
// changes. Owns the row objects it creates; a row that left the view is deleted later. The store's
// Settled event queues one refresh of the view for the view's whole life. UI thread only, except the two
// writer-thread callbacks, which only queue work.
class ListRows : public QObject {
    Q_OBJECT

public:
    // The edit of the open card's to-do that is being written.
    struct ExpandedEdit {
        TodoItem* Item = nullptr;
        // The store row read back after the write; none until then (or when the to-do is gone).
        std::optional<Sync::Client::TodoRow> ExpectedRow;
        bool Pending = true;
    };

    // Over the view's store, writer and time. Subscribes the view's Items to its CountChanged and the
    // writer's Settled to OnStoreChanged (until destruction). A missing store or writer fails with
    // OpenData::NotOpen.
    ListRows(TodoListView* view, Controls::TagFilterBar* tagFilterBar);
    ~ListRows() override;

    // Edits items into target with the fewest changes: one backward pass removes the rows the target
    // does not hold, one forward pass moves each row that is out of place to its index (a move, never a
    // removal and an insertion) and inserts the new ones. A row object that stays is never removed and
    // added again, so its container, selection state and open card survive; a target equal to the
    // current rows changes nothing and raises nothing. A null row fails with ArgumentNullException
    // ("target"), a row standing twice in the target with ArgumentException ("target"); items is then
    // left as it was.
    static void Reconcile(Items& items, const QList<QObject*>& target);
    // The same on the view's rows.
    void Reconcile(const QList<QObject*>& target);

    // The options of a view with no list bound: the Inbox's. Fails with OpenData::NotOpen when the store
    // is not open.
    static TodoListOptions DefaultOptions();
    // The same over the given store (OpenData::NotOpen when none).
    static TodoListOptions DefaultOptions(const std::shared_ptr<Sync::Client::LocalStore>& store);

    // The target sequence for the view: the definition's entries as reused or new row objects, then the
    // keep rules KeepPending, KeepInboxDepartures and KeepExpandedEdit in that order. Failures of the
    // definition or the store pass through.
    QList<QObject*> Read(ListDefinition* definition);

    // Deletes (later) the row objects made here that are neither in the view's rows nor departures.
    void Collect();

    // A read keeps the entries it built when the definition's EntriesFollowStore: the next read then
    // reuses them and the row objects made from them while the store, the day, the culture, the
    // definition and the properties of row objects other than to-dos' stayed as that read left them. After
    // a write of to-do texts alone (TextsStayInOwnRow) it dresses the written rows again; after a write of
    // other fields that touch their own row alone (StoreChanges::TouchesOwnRowOnly) of a few to-dos of no
    // repeat series the definition puts them in place (PatchEntries); any other write reads the list whole,
    // and so does a patch that throws (logged). A to-do row whose properties changed outside a read is read
    // and dressed again as a written one. Forget drops them (the definition changed or a refresh failed).
    void ForgetEntries();
    // Whether the last read put written to-dos in place among the kept entries instead of reading the list.
    bool LastReadPatched() const { return m_readPatched; }
    // The tag counts of the kept entries' source rows (the last full read's, kept in step by the patches
    // since); null when no entries are kept or the list has no tag filter.
    const ListTagCounts* KeptTagCounts() const { return m_kept && m_kept->TagCounts ? &*m_kept->TagCounts : nullptr; }
    // Called by the view once it edited its rows into the last read's target: the rows as they stand now
    // are the ones the kept entries made.
    void NoteReconciled();
    // The number of TodoItem and ProjectItem rows in the view (counted again only after the rows changed).
    int CountedRows() const;

    // Sets the list control's accessible description to "rows:" + the number of TodoItem and ProjectItem
    // rows in the view.
    void StateCount(QWidget* listControl) const;
    // Set by every read: true only for the Inbox and Today when their completed rows can be logged now.
    bool LogCompletedShown() const { return m_logCompletedShown; }
    // Marks the list control with the Log completed look (the dynamic property "logCompletedList") when
    // LogCompletedShown, else clears it.
    void ApplyLayout();

    // The row commands' observer of an edit of the open card's to-do: none unless item is the view's
    // stored ExpandedTodo; else the new current edit and a writer job that reads the store row back and
    // only queues the answer onto the UI thread.
    std::optional<std::function<void(Sync::Client::LocalStore&)>> ObserveExpandedEdit(TodoItem* item);
    // When item is the current edit's: drops it and queues a refresh of the view.
    void ForgetExpandedEdit(TodoItem* item);
    const std::optional<ExpandedEdit>& CurrentExpandedEdit() const { return m_expandedEdit; }
    // Closes the open card (reason Navigation, edits dropped) when another writer changed its to-do.
    void CloseExternallyChangedCard(TodoItem* item, const std::optional<Sync::Client::TodoRow>& storeRow);

    InboxDepartureNotice* DepartureNotice() const { return m_notice; }
    const QList<TodoItem*>& Departures() const { return m_departures; }
    void ClearDepartures();
    // Ids of to-dos just accepted from the incoming panel while the Inbox shows (ordinal).
    QSet<QString>& InboxArrivals() { return m_inboxArrivals; }
    // Removes the item from the departures; updates the notice, or removes it when none remain.
    void RemoveInboxDeparture(TodoItem* item);
    // The notice's OK: removes the notice and every departure, refreshes and focuses the list.
    void DismissInboxDepartures();

    // Focuses the group header of the project when a to-do follows it, else the first row.
    bool FocusProjectSection(const QString& projectId);

    // Wires a new row object's events to the view; answers it. A null TodoItem or HeadingItem fails with
    // ArgumentNullException ("item").
    QObject* Attach(QObject* row);

    // Queues one refresh of the view (what the writer's Settled does, from any thread).
    void OnStoreChanged();

    // Replaces the list actions' answer to whether a completion pause runs for a to-do (tests).
    void SetPauseCheckForTesting(std::function<bool(const QString&)> check) { m_pauseRuns = std::move(check); }

private:
    // What the last full read built, with where the store, the day and the rows stood then.
    struct KeptEntries {
        QPointer<ListDefinition> Definition;
        StoreChanges::Mark At;
        Foundation::Date Today;
        Foundation::Date StoreToday;
        const Foundation::Culture* Culture = nullptr;
        bool LogCompletedShown = false;
        ListEntries Entries;                 // after the tag filter
        // The tags of the definition's tag source rows, counted by the read and kept in step by every
        // patch since; none for a list without a tag filter.
        std::optional<ListTagCounts> TagCounts;
        QList<QObject*> Rows;                // the row object of each entry, in order (children of the rows)
        bool Reconciled = false;
    };

    QList<QObject*> Target(ListDefinition* definition, Foundation::Date today, const Foundation::Culture* culture);
    // The kept target when it still holds (after updating the rows of a text-only write); false when the
    // list must be read again.
    bool TryKeptTarget(ListDefinition* definition, Foundation::Date today, const Foundation::Culture* culture,
                       QList<QObject*>& target);
    class KeptEdits;
    // Dresses again the kept rows of the to-dos whose texts alone were written; false when one of them
    // changed in more than its texts.
    bool PatchTexts(KeptEntries& kept, const QStringList& ids, const TodoListOptions& options,
                    const RowContext& context, Foundation::Date today, const Foundation::Culture* culture);
    // Lets the definition put the to-dos in place among the kept entries; false when the list is read whole.
    bool Patch(ListDefinition* definition, KeptEntries& kept, const QStringList& ids, const TodoListOptions& options,
               const RowContext& context, Foundation::Date today, const Foundation::Culture* culture);
    RowContext ContextOf(ListDefinition* definition, const TodoListOptions& options) const;
    // Dresses the to-do entry's row object (consuming its new mark when the row is expanded).
    void Present(TodoItem* item, RowContext context, const TodoListOptions& options, const TodoEntry& todo,
                 const std::optional<Sync::Client::Commands::SeriesSnapshot>& series, Foundation::Date today,
                 const Foundation::Culture* culture);
    void WatchRow(QObject* row);

protected:
    void childEvent(QChildEvent* event) override;

private:
    // Filters the entries by the definition's tag filter and shows the tag filter bar with the list's
    // tags (collapsed when the list supports no tag filter or none of its rows carries a tag), all from
    // the refresh's one read of the tag links (none for a list without a tag filter); counts answers the
    // tag counts of the definition's source rows (none without a tag filter).
    ListEntries ApplyTagFilter(ListDefinition* definition, const ListEntries& entries,
                               const std::optional<Sync::Client::TagLinks>& links,
                               std::optional<ListTagCounts>& counts);
    // Shows the bar with the present tags as chips and the store's other tags in its More menu.
    void ShowTagFilter(const QSet<QString>& present, const QSet<QString>& selected,
                       const QList<Sync::Client::TagRow>& tags);
    void CollapseTagFilter();
    void KeepPending(QList<QObject*>& target);
    void KeepInboxDepartures(QList<QObject*>& target, ListDefinition* definition);
    void KeepExpandedEdit(QList<QObject*>& target, ListDefinition* definition);
    bool PauseRuns(const QString& todoId) const;
    bool IsDraftRow(const QObject* row) const;

    TodoListView* m_view = nullptr;
    Controls::TagFilterBar* m_tagFilterBar = nullptr;
    // What the tag filter bar was last shown with (present ids, the store's tags, selection): a read
    // that finds the same shows it again only when the bar's own selection moved meanwhile.
    struct ShownTags {
        QSet<QString> Present;
        QList<Sync::Client::TagRow> Tags;
        QSet<QString> Selected;
    };
    std::optional<ShownTags> m_shownTags;
    std::shared_ptr<Sync::Client::LocalStore> m_store;
    std::shared_ptr<Sync::Client::StoreWriter> m_writer;
    std::shared_ptr<Foundation::TimeProvider> m_time;
    std::uint64_t m_settledToken = 0;

    InboxDepartureNotice* m_notice = nullptr;
    QList<TodoItem*> m_departures;
    QSet<QString> m_inboxArrivals;
    std::optional<ExpandedEdit> m_expandedEdit;
    std::uint64_t m_editGeneration = 0;
    bool m_logCompletedShown = false;
    std::function<bool(const QString&)> m_pauseRuns;

    std::shared_ptr<StoreChanges> m_changes;
    std::optional<KeptEntries> m_kept;
    bool m_reading = false;     // inside Read: the row objects' changes are the read's own
    bool m_rowsTouched = false; // a row object other than a to-do's changed outside a read since then
    QSet<QString> m_touchedTodos; // the to-dos whose row objects changed outside a read since then
    bool m_readKept = false;    // the last read reused the kept entries as they were
    bool m_readPatched = false; // the last read edited the kept entries
    bool m_collecting = false;
    // The row objects that left the view or were made since the last Collect (the only ones it may
    // delete), unless every row object must be looked at (the rows were reset).
    QList<QPointer<QObject>> m_candidates;
    bool m_collectAll = true;
    std::uint64_t m_childEdits = 0;
    // What the last Collect kept, by the edits and pointers it depends on: equal means nothing to collect.
    std::optional<std::pair<std::tuple<std::uint64_t, std::uint64_t, const QObject*, const QObject*>, QList<TodoItem*>>>
        m_collected;
    std::uint64_t m_itemsEdits = 0;
    mutable std::optional<int> m_counted; // to-do and project rows in the view, once counted
};

} // namespace Quillmere::Tasks::App::Views
