#include "Quillmere.Tasks.App/Lists/ListRows.h"

#include "Quillmere.Foundation/Errors.h"
#include "Quillmere.Foundation/TimeProvider.h"
#include "Quillmere.Tasks.App/Lists/OpenData.h"
#include "Quillmere.Tasks.App/Logging/AppLog.h"
#include "Quillmere.Tasks.App/Controls/CultureFormats.h"
#include "Quillmere.Tasks.App/Lists/TagFilterBar.h"
#include "Quillmere.Tasks.App/Lists/DeadlineSections.h"
#include "Quillmere.Tasks.App/Controls/DeadlineText.h"
#include "Quillmere.Tasks.App/Lists/GroupHeader.h"
#include "Quillmere.Tasks.App/Lists/HeadingItem.h"
#include "Quillmere.Tasks.App/Lists/ListEntryFilter.h"
#include "Quillmere.Tasks.App/Lists/ListTagCounts.h"
#include "Quillmere.Tasks.App/Lists/ProjectItem.h"
#include "Quillmere.Tasks.App/Lists/RowPresentation.h"
#include "Quillmere.Tasks.App/Lists/Subtitles.h"
#include "Quillmere.Tasks.App/Motion/ListMotion.h"
#include "Quillmere.Tasks.App/Lists/TodoItem.h"
#include "Quillmere.Tasks.App/Cards/CardSession.h"
#include "Quillmere.Tasks.App/Lists/InboxDepartureNotice.h"
#include "Quillmere.Tasks.App/Lists/InboxList.h"
#include "Quillmere.Tasks.App/Lists/Items.h"
#include "Quillmere.Tasks.App/Lists/ListActions.h"
#include "Quillmere.Tasks.App/Lists/ListDefinition.h"
#include "Quillmere.Tasks.App/Lists/ListDrafts.h"
#include "Quillmere.Tasks.App/Lists/RowContainer.h"
#include "Quillmere.Tasks.App/Lists/SurfaceListView.h"
#include "Quillmere.Tasks.App/Lists/TodayList.h"
#include "Quillmere.Tasks.App/Lists/TodoListView.h"
#include "Quillmere.Tasks.Sync.Client/Commands/SeriesSnapshots.h"
#include "Quillmere.Tasks.Sync.Client/LocalStore.h"
#include "Quillmere.Tasks.Sync.Client/StoreWriter.h"
#include "Quillmere.Tasks.Sync.Client/TagTree.h"

#include <QApplication>
#include <QChildEvent>
#include <QCoreApplication>
#include <QMenu>
#include <QHash>
#include <QPointer>
#include <QSet>
#include <QStyle>

#include <QScopeGuard>

#include <algorithm>
#include <utility>
#include <variant>

namespace Quillmere::Tasks::App::Views {

using Sync::Client::LocalStore;
using Sync::Client::TodoRow;
using Sync::Client::Commands::SeriesSnapshot;
using Sync::Client::Commands::SeriesSnapshots;

namespace {

// Work from any thread onto the UI thread. The closure checks its own targets.
void PostToUi(std::function<void()> work)
{
    if (QCoreApplication* app = QCoreApplication::instance())
        QMetaObject::invokeMethod(app, std::move(work), Qt::QueuedConnection);
}

// The store's to-do with the id when the working lists would show it (live and open, or pending).
std::optional<TodoRow> WorkingTodo(LocalStore& store, const QString& id)
{
    std::optional<TodoRow> row = store.TodoById(id);
    if (row && !store.Working(*row))
        row.reset();
    return row;
}

// Whether two row sequences hold the same rows in the same order. Two empty lists are the same without
// comparing (QList's comparison would hand memcmp a null buffer); two lists sharing a buffer cost nothing.
template <typename T>
bool SameRows(const QList<T*>& a, const QList<T*>& b)
{
    return a.size() == b.size() && (a.isEmpty() || a == b);
}

// More rows that may have left the view than this are looked for among all the row objects at once.
constexpr qsizetype MostCollectCandidates = 64;

// How many rows the two sequences share at their start, and then at their end (not counting those again).
std::pair<qsizetype, qsizetype> CommonEnds(const QList<QObject*>& a, const QList<QObject*>& b)
{
    qsizetype head = 0;
    while (head < a.size() && head < b.size() && a.at(head) == b.at(head))
        ++head;
    qsizetype tail = 0;
    while (tail < a.size() - head && tail < b.size() - head && a.at(a.size() - 1 - tail) == b.at(b.size() - 1 - tail))
        ++tail;
    return {head, tail};
}

// Queues a refresh of the view unless it is gone or bound anew by then.
void QueueRefreshOf(const QPointer<TodoListView>& view, const std::shared_ptr<std::atomic<std::uint64_t>>& generation)
{
    const std::uint64_t seen = generation->load();
    PostToUi([view, generation, seen] {
        if (view && generation->load() == seen)
            view->Refresh();
    });
}

} // namespace

ListRows::ListRows(TodoListView* view, Controls::TagFilterBar* tagFilterBar)
    : m_view(view), m_tagFilterBar(tagFilterBar)
{
    if (!view)
        throw Foundation::ArgumentNullException(QStringLiteral("view"));
    m_store = view->Store();
    m_writer = view->Writer();
    m_time = view->Time();
    if (!m_store || !m_writer)
        throw OpenData::NotOpen();

    m_notice = new InboxDepartureNotice(this);
    connect(m_notice, &InboxDepartureNotice::Dismissed, this, [this] { DismissInboxDepartures(); });

    Items* items = &view->Items();
    connect(items, &Items::inserted, view, &TodoListView::RaiseCountChanged);
    connect(items, &Items::moved, view, &TodoListView::RaiseCountChanged);
    connect(items, &Items::removed, view, &TodoListView::RaiseCountChanged);
    connect(items, &Items::reset, view, &TodoListView::RaiseCountChanged);
    // Any edit of the rows, the view's own reconciliation included, is counted: kept entries hold only
    // while the rows stand as the reconciliation of their read left them.
    // The count of to-do and project rows follows each edit instead of being counted again.
    const auto counts = [](const QObject* row) {
        return qobject_cast<const TodoItem*>(row) || qobject_cast<const ProjectItem*>(row);
    };
    connect(items, &Items::inserted, this, [this, counts](int, QObject* row) {
        ++m_itemsEdits;
        if (m_counted && counts(row))
            ++*m_counted;
    });
    connect(items, &Items::moved, this, [this] { ++m_itemsEdits; });
    connect(items, &Items::removed, this, [this, counts](int, QObject* row) {
        ++m_itemsEdits;
        if (m_counted && counts(row))
            --*m_counted;
        m_candidates.append(row);
    });
    connect(items, &Items::reset, this, [this] {
        ++m_itemsEdits;
        m_counted.reset();
        m_collectAll = true;
    });
    m_changes = StoreChanges::Of(m_store);

    // Runs on the writer thread: reads nothing of the view, only queues.
    const QPointer<TodoListView> target(view);
    const auto generation = view->Generation();
    m_settledToken = m_writer->Settled().Subscribe([target, generation] { QueueRefreshOf(target, generation); });
}

ListRows::~ListRows()
{
    m_writer->Settled().Unsubscribe(m_settledToken);
}

void ListRows::Reconcile(Items& items, const QList<QObject*>& target)
{
    // The rows already are the target (a refresh that changed nothing): no edit. The rows hold neither a
    // null nor a repeat, so neither does the target then.
    if (SameRows(items.Rows(), target))
        return;
    // The rows both lists open and close with stay where they stand and take no edit: only the part
    // between is edited (a write of a few rows touches a short part of a long list). A row stands once in
    // the rows, so none of the part stands in the common ends of the rows, nor, unless twice, of the target.
    const QList<QObject*>& rows = items.Rows();
    const auto [head, tail] = CommonEnds(rows, target);
    const qsizetype rowsEnd = rows.size() - tail;
    const qsizetype targetEnd = target.size() - tail;

    QSet<const QObject*> keep;
    keep.reserve(targetEnd - head);
    for (qsizetype i = head; i < targetEnd; ++i) {
        const QObject* row = target.at(i);
        if (!row)
            throw Foundation::ArgumentNullException(QStringLiteral("target"));
        if (keep.contains(row))
            throw Foundation::ArgumentException(QStringLiteral("A row stands twice in the list."),
                                                QStringLiteral("target"));
        keep.insert(row);
    }
    QSet<const QObject*> inPart;
    inPart.reserve(rowsEnd - head);
    for (qsizetype i = head; i < rowsEnd; ++i)
        inPart.insert(rows.at(i));
    // A row of the part the rows do not hold there must not stand in their common ends either.
    for (const QObject* row : std::as_const(keep))
        if (!inPart.contains(row) && rows.contains(row))
            throw Foundation::ArgumentException(QStringLiteral("A row stands twice in the list."),
                                                QStringLiteral("target"));

    for (int i = int(rowsEnd) - 1; i >= int(head); --i)
        if (!keep.contains(items.At(i)))
            items.RemoveAt(i);

    // Rows before i already match the target, and a row stands once, so its search starts at i.
    for (int i = int(head); i < int(targetEnd); ++i) {
        QObject* const wanted = target.at(i);
        if (i < items.Count() && items.At(i) == wanted)
            continue;
        const int found = items.IndexOf(wanted, i);
        if (found >= 0)
            items.Move(found, i);
        else
            items.Insert(i, wanted);
    }
}

void ListRows::Reconcile(const QList<QObject*>& target)
{
    Reconcile(m_view->Items(), target);
}

TodoListOptions ListRows::DefaultOptions()
{
    return DefaultOptions(OpenData::Current().Store());
}

TodoListOptions ListRows::DefaultOptions(const std::shared_ptr<LocalStore>& store)
{
    if (!store)
        throw OpenData::NotOpen();
    return InboxList::DefaultOptions();
}

QList<QObject*> ListRows::Read(ListDefinition* definition)
{
    if (!definition)
        throw Foundation::ArgumentNullException(QStringLiteral("definition"));
    const Foundation::Date today = DeadlineText::Today(m_time);
    const Foundation::Culture* culture = &Controls::CultureFormats::Current();
    const bool wasReading = std::exchange(m_reading, true);
    const auto restore = qScopeGuard([this, wasReading] { m_reading = wasReading; });
    QList<QObject*> target;
    m_readKept = false;
    m_readPatched = false;
    if (!TryKeptTarget(definition, today, culture, target))
        target = Target(definition, today, culture);
    KeepPending(target);
    KeepInboxDepartures(target, definition);
    KeepExpandedEdit(target, definition);
    return target;
}

void ListRows::ForgetEntries()
{
    m_kept.reset();
}

void ListRows::NoteReconciled()
{
    if (!m_kept)
        return;
    m_kept->Reconciled = true;
    // The same rows share one buffer: the next read's comparisons with the view's rows then cost nothing.
    if (SameRows(m_kept->Rows, m_view->Items().Rows()))
        m_kept->Rows = m_view->Items().Rows();
    m_rowsTouched = false;
    m_touchedTodos.clear();
}

void ListRows::WatchRow(QObject* row)
{
    // A property written outside a read (a completion shown, a card opened, a mark consumed) is state the
    // kept entries do not know: the next read builds the list again and applies the stored rows.
    const auto touched = [this] {
        if (!m_reading)
            m_rowsTouched = true;
    };
    // A to-do row touched so is dressed again from the store by the next read, the rest kept.
    if (auto* todo = qobject_cast<TodoItem*>(row))
        connect(todo, &TodoItem::propertyChanged, this, [this, todo] {
            if (!m_reading)
                m_touchedTodos.insert(todo->Id());
        });
    else if (auto* heading = qobject_cast<HeadingItem*>(row))
        connect(heading, &HeadingItem::propertyChanged, this, touched);
    else if (auto* header = qobject_cast<GroupHeader*>(row))
        connect(header, &GroupHeader::propertyChanged, this, touched);
    else if (auto* project = qobject_cast<ProjectItem*>(row))
        connect(project, &ProjectItem::propertyChanged, this, touched);
}

RowContext ListRows::ContextOf(ListDefinition* definition, const TodoListOptions& options) const
{
    RowContext context;
    context.View = definition->RowView();
    context.ShowsTodayMark = definition->ShowsTodayMark();
    context.CheckEnabled = options.Check != CheckMode::Disabled;
    context.FaintCheck = options.FaintCheck;
    context.Highlight = definition->Highlight();
    return context;
}

void ListRows::Present(TodoItem* item, RowContext context, const TodoListOptions& options, const TodoEntry& todo,
                       const std::optional<SeriesSnapshot>& series, Foundation::Date today,
                       const Foundation::Culture* culture)
{
    bool newMark = todo.HasNewMark;
    if (item->IsExpanded() && newMark) {
        m_view->ConsumeNewMark(item);
        newMark = false;
    }
    context.Subtitle = options.ShowSubtitle || todo.ShowSubtitle || context.Highlight ? todo.Subtitle : std::nullopt;
    context.Capsule = todo.Capsule;
    context.HasNewMark = newMark;
    RowPresentation::Apply(item, context, todo.Row, today, culture, series);
}

namespace {

// The most to-dos one write may touch for the list to put them in place one by one; more are read whole.
constexpr qsizetype MostPatchedTodos = 8;

// Whether one of the to-dos, deleted ones too, belongs to a repeat series: its dates and whether it is
// live show in the repeat state of every row of its series.
bool AnyInSeries(LocalStore& store, const QStringList& ids)
{
    static const QString text =
        QStringLiteral("SELECT 1 FROM todos t WHERE t.id = $id AND t.series_id IS NOT NULL LIMIT 1");
    for (const QString& id : ids)
        if (!store.Query<int>(text, [](const Foundation::SqliteStatement&) { return 1; }, {{QStringLiteral("$id"), id}})
                 .isEmpty())
            return true;
    return false;
}

} // namespace

// The kept entries under edit by a definition's patch: the row objects follow each edit, and a row object
// removed is taken again by an entry of the same kind and key. The kept tag counts follow the source
// rows: the to-do entries removed and inserted when they are the source rows, else the rows the
// definition reports.
class ListRows::KeptEdits final : public EntryEdits {
public:
    KeptEdits(ListRows& rows, KeptEntries& kept, bool entriesAreTagSource, const TodoListOptions& options,
              const RowContext& context, Foundation::Date today, const Foundation::Culture* culture)
        : m_rows(rows), m_kept(kept), m_options(options), m_context(context), m_today(today), m_culture(culture),
          m_itemsDiffer(!SameRows(rows.m_view->Items().Rows(), kept.Rows)),
          m_entryCounts(entriesAreTagSource && kept.TagCounts ? &*kept.TagCounts : nullptr),
          m_sourceCounts(!entriesAreTagSource && kept.TagCounts ? &*kept.TagCounts : nullptr)
    {
    }

    const ListEntries& Entries() const override { return m_kept.Entries; }

    void Remove(qsizetype index) override
    {
        if (index < 0 || index >= m_kept.Entries.size())
            throw Foundation::ArgumentOutOfRangeException(QStringLiteral("index"));
        if (const auto* todo = std::get_if<TodoEntry>(&m_kept.Entries.at(index)); todo && m_entryCounts)
            m_entryCounts->Remove(todo->Row);
        m_pool.insert(PoolKey(m_kept.Entries.at(index)), m_kept.Rows.at(index));
        m_kept.Entries.removeAt(index);
        m_kept.Rows.removeAt(index);
    }

    void TagSourceRowRemoved(const TodoRow& row) override
    {
        if (m_sourceCounts)
            m_sourceCounts->Remove(row);
    }
    void TagSourceRowAdded(const TodoRow& row) override
    {
        if (m_sourceCounts)
            m_sourceCounts->Add(row);
    }

    void Insert(qsizetype index, ListEntry entry) override
    {
        if (index < 0 || index > m_kept.Entries.size())
            throw Foundation::ArgumentOutOfRangeException(QStringLiteral("index"));
        const auto* todo = std::get_if<TodoEntry>(&entry);
        if (todo && IndexOfTodo(todo->Row.Id) >= 0)
            throw Foundation::ArgumentException(QStringLiteral("The to-do stands in the list already."),
                                                QStringLiteral("entry"));
        QObject* row = Take(entry);
        Dress(row, entry);
        if (todo && m_entryCounts)
            m_entryCounts->Add(todo->Row);
        m_kept.Entries.insert(index, std::move(entry));
        m_kept.Rows.insert(index, row);
    }

private:
    static QString PoolKey(const ListEntry& entry)
    {
        return QString::number(entry.index()) + u':' + KeyOf(entry);
    }

    // The row object for the entry: one this patch removed, else one the view shows outside the kept rows
    // (a row in its completion pause, say), else a new one.
    QObject* Take(const ListEntry& entry)
    {
        const QString key = PoolKey(entry);
        if (const auto found = m_pool.find(key); found != m_pool.end()) {
            QObject* row = *found;
            m_pool.erase(found);
            return row;
        }
        if (m_itemsDiffer)
            for (QObject* shown : m_rows.m_view->Items().Rows())
                if (Matches(shown, entry) && !m_kept.Rows.contains(shown))
                    return shown;
        QObject* row = nullptr;
        if (const auto* header = std::get_if<HeaderEntry>(&entry))
            row = new GroupHeader(header->HeaderKey, header->Title, header->Glyph, &m_rows);
        else if (const auto* heading = std::get_if<HeadingEntry>(&entry))
            row = new HeadingItem(heading->Row.Id, &m_rows);
        else if (const auto* todo = std::get_if<TodoEntry>(&entry))
            row = new TodoItem(todo->Row.Id, &m_rows);
        else
            row = new ProjectItem(std::get<ProjectEntry>(entry).Row.Id, &m_rows);
        m_rows.Attach(row);
        return row;
    }

    static bool Matches(const QObject* row, const ListEntry& entry)
    {
        if (const auto* header = std::get_if<HeaderEntry>(&entry)) {
            const auto* shown = qobject_cast<const GroupHeader*>(row);
            return shown && shown->Key() == header->HeaderKey;
        }
        if (const auto* heading = std::get_if<HeadingEntry>(&entry)) {
            const auto* shown = qobject_cast<const HeadingItem*>(row);
            return shown && shown->Id() == heading->Row.Id;
        }
        if (const auto* todo = std::get_if<TodoEntry>(&entry)) {
            const auto* shown = qobject_cast<const TodoItem*>(row);
            return shown && shown->Id() == todo->Row.Id;
        }
        const auto* shown = qobject_cast<const ProjectItem*>(row);
        return shown && shown->Id() == std::get<ProjectEntry>(entry).Row.Id;
    }

    // As a full read dresses the entry's row object.
    void Dress(QObject* row, const ListEntry& entry)
    {
        if (const auto* header = std::get_if<HeaderEntry>(&entry)) {
            static_cast<GroupHeader*>(row)->Update(*header);
        } else if (const auto* heading = std::get_if<HeadingEntry>(&entry)) {
            static_cast<HeadingItem*>(row)->Update(heading->Row);
        } else if (const auto* todo = std::get_if<TodoEntry>(&entry)) {
            const std::optional<SeriesSnapshot> series =
                todo->Series ? todo->Series : SeriesSnapshots::Series(m_rows.m_store.get(), todo->Row.Id, m_today);
            m_rows.Present(static_cast<TodoItem*>(row), m_context, m_options, *todo, series, m_today, m_culture);
        } else {
            auto* project = static_cast<ProjectItem*>(row);
            project->Update(std::get<ProjectEntry>(entry));
            if (!m_options.ShowSubtitle && project->Subtitle())
                project->SetSubtitle(std::nullopt);
        }
    }

    ListRows& m_rows;
    KeptEntries& m_kept;
    const TodoListOptions& m_options;
    const RowContext& m_context;
    Foundation::Date m_today;
    const Foundation::Culture* m_culture;
    bool m_itemsDiffer;
    ListTagCounts* m_entryCounts;
    ListTagCounts* m_sourceCounts;
    QHash<QString, QObject*> m_pool;
};

bool ListRows::TryKeptTarget(ListDefinition* definition, Foundation::Date today, const Foundation::Culture* culture,
                             QList<QObject*>& target)
{
    if (!m_kept)
        return false;
    KeptEntries& kept = *m_kept;
    if (kept.Definition != definition || !kept.Reconciled || m_rowsTouched || kept.Today != today
        || kept.Culture != culture || kept.StoreToday != m_store->LocalToday() || !definition->EntriesFollowStore()) {
        m_kept.reset();
        return false;
    }
    const StoreChanges::Mark now = m_changes->Now();
    const std::optional<QList<StoreChanges::Field>> written = m_changes->Between(kept.At, now);
    if (!written) {
        m_kept.reset();
        return false;
    }

    // The to-dos written, in journal order, and those whose rows were touched here since the last read.
    QStringList ids;
    QSet<QString> seen;
    for (const StoreChanges::Field& field : *written) {
        if (!StoreChanges::TouchesOwnRowOnly(field)) {
            m_kept.reset();
            return false;
        }
        if (field.EntityType != u"todo")
            continue; // a change-journal entry: in no row
        if (!seen.contains(field.EntityId)) {
            seen.insert(field.EntityId);
            ids.append(field.EntityId);
        }
    }
    QStringList touched;
    for (const QString& id : std::as_const(m_touchedTodos))
        if (!seen.contains(id))
            touched.append(id);
    touched.sort();

    const TodoListOptions options = m_view->Options();
    const RowContext context = ContextOf(definition, options);
    const bool texts = definition->TextsStayInOwnRow() && StoreChanges::OnlyTodoTexts(*written);
    const QStringList patchedIds = ids + touched;
    if (!ids.isEmpty() || !touched.isEmpty()) {
        bool patched = false;
        try {
            // Beyond its texts, a write to a to-do of a repeat series reaches the series' other rows.
            patched = texts ? PatchTexts(kept, patchedIds, options, context, today, culture)
                            : !AnyInSeries(*m_store, ids) &&
                                  Patch(definition, kept, patchedIds, options, context, today, culture);
        } catch (...) {
            // The kept entries may be half edited: the list is read whole instead, now.
            const QString key = m_view->ListKey().isEmpty() ? QString::fromLatin1(definition->metaObject()->className())
                                                            : m_view->ListKey();
            Logging::AppLog::ListPatchFailed(Logging::AppLog::For(QStringLiteral("Store")), key,
                                             std::current_exception());
            patched = false;
        }
        if (!patched) {
            m_kept.reset();
            return false;
        }
        m_readPatched = true;
        // The patch kept the tag counts in step with the rows it took out and put in: the bar changes only
        // when a tag came into the list or left it. A patch runs under no tag filter: nothing to filter
        // again, only the bar to show.
        if (kept.TagCounts && kept.TagCounts->TakePresenceChanged()) {
            const QSet<QString> present = kept.TagCounts->Present();
            if (present.isEmpty())
                CollapseTagFilter();
            else
                ShowTagFilter(present, {}, kept.TagCounts->Links().Tags());
        }
    } else {
        m_readKept = true;
    }

    kept.At = now;
    m_logCompletedShown = kept.LogCompletedShown;
    // Otherwise the tag filter bar stays as the last read showed it.
    target = kept.Rows;
    return true;
}

bool ListRows::PatchTexts(KeptEntries& kept, const QStringList& ids, const TodoListOptions& options,
                          const RowContext& context, Foundation::Date today, const Foundation::Culture* culture)
{
    // Only the texts of some to-dos were written: the ones this list shows are read and dressed again.
    for (const QString& id : ids) {
        qsizetype index = -1;
        for (qsizetype i = 0; i < kept.Entries.size() && index < 0; ++i)
            if (const auto* todo = std::get_if<TodoEntry>(&kept.Entries.at(i)); todo && todo->Row.Id == id)
                index = i;
        if (index < 0)
            continue; // not in this list, and texts bring no to-do in
        auto* todo = std::get_if<TodoEntry>(&kept.Entries[index]);
        auto* item = qobject_cast<TodoItem*>(kept.Rows.at(index));
        // A new mark an open card consumes changes the definition: that is the full read's business.
        if (!item || (todo->HasNewMark && item->IsExpanded()))
            return false;
        const std::optional<TodoRow> row = m_store->TodoById(id);
        if (!row)
            return false;
        // The stored row must differ in its texts alone; anything else means the list is read again.
        TodoRow expected = *row;
        expected.Title = todo->Row.Title;
        expected.Notes = todo->Row.Notes;
        if (expected != todo->Row)
            return false;
        todo->Row = *row;
        const std::optional<SeriesSnapshot> series =
            todo->Series ? todo->Series : SeriesSnapshots::Series(m_store.get(), todo->Row.Id, today);
        Present(item, context, options, *todo, series, today, culture);
    }
    return true;
}

bool ListRows::Patch(ListDefinition* definition, KeptEntries& kept, const QStringList& ids,
                     const TodoListOptions& options, const RowContext& context, Foundation::Date today,
                     const Foundation::Culture* culture)
{
    // A write of many to-dos, or under a tag filter (which a to-do's tags move in and out of), reads the
    // whole list; so does a written row whose open card holds a new mark (consuming it changes the list).
    if (ids.size() > MostPatchedTodos || (definition->SupportsTagFilter() && !definition->SelectedTagIds().isEmpty()))
        return false;
    for (qsizetype i = 0; i < kept.Entries.size(); ++i)
        if (const auto* todo = std::get_if<TodoEntry>(&kept.Entries.at(i)); todo && todo->HasNewMark)
            if (const auto* item = qobject_cast<const TodoItem*>(kept.Rows.at(i)); item && item->IsExpanded())
                return false;
    KeptEdits edits(*this, kept, definition->TagSourceRowsAreEntries(), options, context, today, culture);
    if (!definition->PatchEntries(edits, ids, today, culture))
        return false;
    // Only the Inbox and Today log their completed rows from the list.
    if (qobject_cast<InboxList*>(definition) || qobject_cast<TodayList*>(definition)) {
        bool open = false;
        bool pending = false;
        for (const ListEntry& entry : std::as_const(kept.Entries)) {
            const auto* todo = std::get_if<TodoEntry>(&entry);
            if (!todo)
                continue;
            if (todo->Row.Status == u"open" && !todo->Row.Trashed && !todo->Row.Deleted) {
                open = true;
                break;
            }
            pending = pending || m_store->IsPending(todo->Row);
        }
        kept.LogCompletedShown = !open && pending;
    }
    return true;
}

QList<QObject*> ListRows::Target(ListDefinition* definition, Foundation::Date today, const Foundation::Culture* culture)
{
    const TodoListOptions options = m_view->Options();
    const Items& items = m_view->Items();
    QHash<QString, GroupHeader*> headers;
    QHash<QString, HeadingItem*> headings;
    QHash<QString, TodoItem*> todos;
    QHash<QString, ProjectItem*> projects;
    todos.reserve(items.Count());
    for (QObject* row : items.Rows()) {
        if (auto* todo = qobject_cast<TodoItem*>(row))
            todos.insert(todo->Id(), todo);
        else if (auto* header = qobject_cast<GroupHeader*>(row))
            headers.insert(header->Key(), header);
        else if (auto* heading = qobject_cast<HeadingItem*>(row))
            headings.insert(heading->Id(), heading);
        else if (auto* project = qobject_cast<ProjectItem*>(row))
            projects.insert(project->Id(), project);
    }

    // Taken before the read: a write that lands during it is found again by the next read's changes.
    const StoreChanges::Mark mark = m_changes->Now();
    m_kept.reset();
    // One read of the tag links for the whole refresh: the definition's Build, the tag filter and the bar
    // answer from it.
    std::optional<Sync::Client::TagLinks> links;
    if (definition->SupportsTagFilter())
        links = Sync::Client::TagLinks::Read(*m_store);
    ListEntries entries;
    {
        definition->SetRefreshTagLinks(links);
        const auto handBack = qScopeGuard([definition] { definition->SetRefreshTagLinks(std::nullopt); });
        entries = definition->Build(today, culture);
    }

    // Only the Inbox and Today log their completed rows from the list.
    const bool logs = qobject_cast<InboxList*>(definition) || qobject_cast<TodayList*>(definition);
    QList<TodoRow> rows;
    QList<TodoRow> withoutSeries;
    if (logs)
        rows.reserve(entries.size());
    withoutSeries.reserve(entries.size());
    for (const ListEntry& entry : entries)
        if (const auto* todo = std::get_if<TodoEntry>(&entry)) {
            if (logs)
                rows.append(todo->Row);
            if (!todo->Series)
                withoutSeries.append(todo->Row);
        }
    m_logCompletedShown = logs && m_store->CanLogCompleted(rows);

    std::optional<ListTagCounts> tagCounts;
    entries = ApplyTagFilter(definition, entries, links, tagCounts);

    // One batch read of the series instead of one read per row; the answers are the same.
    const QHash<QString, SeriesSnapshot> series =
        withoutSeries.isEmpty() ? QHash<QString, SeriesSnapshot>{}
                                : SeriesSnapshots::SeriesOf(m_store.get(), withoutSeries, today);

    const RowContext context = ContextOf(definition, options);

    QList<QObject*> target;
    target.reserve(entries.size());
    for (const ListEntry& entry : entries) {
        if (const auto* header = std::get_if<HeaderEntry>(&entry)) {
            GroupHeader* row = headers.value(header->HeaderKey);
            if (!row) {
                row = new GroupHeader(header->HeaderKey, header->Title, header->Glyph, this);
                Attach(row);
            }
            row->Update(*header);
            target.append(row);
        } else if (const auto* heading = std::get_if<HeadingEntry>(&entry)) {
            HeadingItem* row = headings.value(heading->Row.Id);
            if (!row) {
                row = new HeadingItem(heading->Row.Id, this);
                Attach(row);
            }
            row->Update(heading->Row);
            target.append(row);
        } else if (const auto* todo = std::get_if<TodoEntry>(&entry)) {
            TodoItem* item = todos.value(todo->Row.Id);
            if (!item) {
                item = new TodoItem(todo->Row.Id, this);
                Attach(item);
            }
            std::optional<SeriesSnapshot> itemSeries = todo->Series;
            if (!itemSeries) {
                const auto found = series.constFind(todo->Row.Id);
                if (found != series.cend())
                    itemSeries = *found;
            }
            Present(item, context, options, *todo, itemSeries, today, culture);
            target.append(item);
        } else if (const auto* project = std::get_if<ProjectEntry>(&entry)) {
            ProjectItem* row = projects.value(project->Row.Id);
            if (!row) {
                row = new ProjectItem(project->Row.Id, this);
                Attach(row);
            }
            row->Update(*project);
            if (!options.ShowSubtitle && row->Subtitle())
                row->SetSubtitle(std::nullopt);
            target.append(row);
        }
    }

    if (definition->EntriesFollowStore() && target.size() == entries.size()) {
        KeptEntries kept;
        kept.Definition = definition;
        kept.At = mark;
        kept.Today = today;
        kept.StoreToday = m_store->LocalToday();
        kept.Culture = culture;
        kept.LogCompletedShown = m_logCompletedShown;
        kept.Rows.reserve(target.size());
        for (qsizetype i = 0; i < target.size(); ++i)
            kept.Rows.append(target.at(i));
        kept.Entries = std::move(entries);
        kept.TagCounts = std::move(tagCounts);
        m_kept = std::move(kept);
    }
    return target;
}

ListEntries ListRows::ApplyTagFilter(ListDefinition* definition, const ListEntries& entries,
                                     const std::optional<Sync::Client::TagLinks>& links,
                                     std::optional<ListTagCounts>& counts)
{
    counts.reset();
    if (!definition || !definition->SupportsTagFilter() || !links) {
        CollapseTagFilter();
        return entries;
    }
    // The one walk of every source row: what it counts gives the tags present now, and a patch keeps it
    // in step from the rows it takes out and puts in.
    const QList<TodoRow> sourceRows = definition->TagSourceRows(entries);
    counts.emplace(*links, sourceRows);
    const FilteredListEntries filtered =
        ListEntryFilter::Apply(*links, entries, sourceRows, counts->Present(), definition->SelectedTagIds());
    if (filtered.Selected != definition->SelectedTagIds()) {
        QStringList selected(filtered.Selected.cbegin(), filtered.Selected.cend());
        selected.sort();
        definition->SetTagFilterQuietly(selected);
    }
    if (filtered.Present.isEmpty())
        CollapseTagFilter();
    else
        ShowTagFilter(filtered.Present, filtered.Selected, links->Tags());
    return filtered.Entries;
}

void ListRows::ShowTagFilter(const QSet<QString>& present, const QSet<QString>& selected,
                             const QList<Sync::Client::TagRow>& tags)
{
    if (!m_tagFilterBar)
        return;
    // The same tags and selection as the bar shows: its chips stay (and so does the keyboard on one).
    if (m_shownTags && m_tagFilterBar->isVisibleTo(m_view) && m_shownTags->Present == present
        && m_shownTags->Selected == selected && m_tagFilterBar->Selected() == selected && m_shownTags->Tags == tags)
        return;
    // Both in tag-tree order, split by whether a row of the list carries the tag.
    QList<Sync::Client::TagNode> shown;
    QList<Sync::Client::TagNode> others;
    for (Sync::Client::TagNode& node : Sync::Client::TagTree::Order(tags))
        (present.contains(node.Tag.Id) ? shown : others).append(std::move(node));
    // Rows that carry only tags deleted meanwhile offer no chip.
    if (shown.isEmpty()) {
        CollapseTagFilter();
        return;
    }
    m_tagFilterBar->Show(shown, others, selected);
    m_shownTags = ShownTags{present, tags, selected};
    m_tagFilterBar->setVisible(true);
}

void ListRows::CollapseTagFilter()
{
    m_shownTags.reset();
    if (m_tagFilterBar)
        m_tagFilterBar->setVisible(false);
}

bool ListRows::PauseRuns(const QString& todoId) const
{
    return m_pauseRuns ? m_pauseRuns(todoId) : m_view->Actions().PauseRuns(todoId);
}

bool ListRows::IsDraftRow(const QObject* row) const
{
    const ListDrafts& drafts = m_view->Actions().Drafts();
    return row && (row == drafts.Draft() || row == drafts.HeadingDraft());
}

void ListRows::KeepPending(QList<QObject*>& target)
{
    const Items& items = m_view->Items();
    if (items.IsEmpty())
        return;
    // Kept entries whose rows are the view's rows: every row was dressed from the store by a read and
    // none was touched since, so none shows a completion of its own, and none is missing from the target.
    if (m_readKept && SameRows(items.Rows(), target))
        return;
    // After a patch the rows and the target share their ends, rows the patch left where they stood: only
    // the part between can hold a row missing from the target (kept entries follow the store, so a row
    // in the ends that shows a completion made here is one the store still lists).
    const std::pair<qsizetype, qsizetype> ends =
        m_readPatched ? CommonEnds(items.Rows(), target) : std::pair<qsizetype, qsizetype>{0, 0};
    // Plain copies: the lambda below reads them, and clang 14 takes no capture of a structured binding.
    const qsizetype head = ends.first;
    const qsizetype tail = ends.second;
    qsizetype targetEnd = target.size() - tail;
    // The set of the target is made only once a row asks for it: most refreshes keep no row. After a
    // patch the part between the ends is searched instead.
    std::optional<QSet<const QObject*>> targetSet;
    const auto inTarget = [&](const QObject* row) {
        if (m_readPatched) {
            for (qsizetype i = head; i < targetEnd; ++i)
                if (target.at(i) == row)
                    return true;
            return false;
        }
        if (!targetSet)
            targetSet.emplace(target.cbegin(), target.cend());
        return targetSet->contains(row);
    };
    std::optional<Sync::Client::LogbookPolicy> policy;
    for (int i = int(head); i < items.Count() - int(tail); ++i) {
        QObject* const row = items.At(i);
        bool stays = false;
        if (auto* todo = qobject_cast<TodoItem*>(row)) {
            std::optional<bool> shown;
            if (todo->PendingCompletion()) {
                if (!policy)
                    policy = m_store->LogbookPolicy();
                shown = todo->DeferredVisibility(*policy, m_time);
            }
            if (shown && !*shown && inTarget(todo)) {
                target.removeOne(todo);
                --targetEnd;
                if (targetSet)
                    targetSet->remove(todo);
            }
            // A departure shows a to-do that is open elsewhere: once completed here it stays only for its
            // completion pause (and then goes with the pause), never as a row of the list itself.
            stays = row == m_view->Actions().Drafts().Draft() || PauseRuns(todo->Id()) ||
                    (shown && *shown && !m_departures.contains(todo));
        } else if (qobject_cast<HeadingItem*>(row)) {
            stays = row == m_view->Actions().Drafts().HeadingDraft();
        }
        if (stays && !inTarget(row)) {
            const qsizetype at = std::min<qsizetype>(i, target.size());
            target.insert(at, row);
            if (at <= targetEnd)
                ++targetEnd;
            if (targetSet)
                targetSet->insert(row);
        }
    }
}

void ListRows::KeepInboxDepartures(QList<QObject*>& target, ListDefinition* definition)
{
    const QSet<const QObject*> previous(m_departures.cbegin(), m_departures.cend());
    m_departures.clear();
    if (!qobject_cast<InboxList*>(definition))
        return;

    // Rows that already are the target leave nothing behind but the departures still pausing.
    const QList<QObject*>& rows = m_view->Items().Rows();
    const bool same = SameRows(rows, target);
    QList<TodoItem*> leaving;
    if (!same || !previous.isEmpty()) {
        // After a patch without departures only the part between the ends the rows share with the target
        // can hold rows that left (see KeepPending).
        const auto [head, tail] = m_readPatched && previous.isEmpty() && !same ? CommonEnds(rows, target)
                                                                                : std::pair<qsizetype, qsizetype>{0, 0};
        const QSet<const QObject*> inTarget =
            same ? QSet<const QObject*>() : QSet<const QObject*>(target.cbegin() + head, target.cend() - tail);
        for (qsizetype i = head; i < rows.size() - tail; ++i)
            if (auto* todo = qobject_cast<TodoItem*>(rows.at(i)))
                if ((!same && !inTarget.contains(todo)) || (previous.contains(todo) && PauseRuns(todo->Id())))
                    leaving.append(todo);
    }

    // Accepted from the incoming panel into another list: shown among the departures.
    if (!m_inboxArrivals.isEmpty()) {
        QSet<QString> shown;
        for (const QObject* row : target)
            if (const auto* todo = qobject_cast<const TodoItem*>(row))
                shown.insert(todo->Id());
        for (const TodoItem* todo : leaving)
            shown.insert(todo->Id());
        for (const QString& id : std::as_const(m_inboxArrivals))
            if (!shown.contains(id) && !id.isEmpty()) {
                auto* item = new TodoItem(id, this);
                Attach(item);
                leaving.append(item);
            }
        m_inboxArrivals.clear();
    }
    if (leaving.isEmpty())
        return;

    const Foundation::Date today = DeadlineText::Today(m_time);
    // Each leaving to-do as the open to-dos read it (a few rows, not every open to-do).
    QHash<QString, TodoRow> open;
    for (const TodoItem* item : std::as_const(leaving))
        if (!open.contains(item->Id()) && !item->Id().isEmpty())
            if (std::optional<TodoRow> row = m_store->WorkingListRow(item->Id(), LocalStore::WorkingList::Open, today))
                open.insert(item->Id(), std::move(*row));
    const ProjectsById projects = m_store->ProjectsById();
    AreasById areas;
    for (const Sync::Client::AreaRow& area : m_store->Areas())
        areas.insert(area.Id, area);
    const Foundation::Culture* culture = &Controls::CultureFormats::Current();

    for (TodoItem* item : leaving) {
        const bool paused = PauseRuns(item->Id());
        if (previous.contains(item) && paused) {
            target.removeOne(item);
            m_departures.append(item);
            continue;
        }
        const auto found = open.constFind(item->Id());
        // The open to-dos hold completions the logbook policy still shows; a departure is only a to-do
        // that is still to be done elsewhere, so a completed one (here or on another device) goes.
        if (found == open.cend() || IsDraftRow(item) || paused || found->Status != u"open")
            continue; // left the list for good
        CloseExternallyChangedCard(item, *found);
        RowContext context;
        context.View = RowView::Inbox;
        context.ShowsTodayMark = true;
        context.CheckEnabled = true;
        context.FaintCheck = false;
        context.Subtitle = Subtitles::ForTodo(*found, &projects, &areas);
        context.Capsule = DeadlineSections::Capsule(*found, today, culture);
        context.HasNewMark = false;
        RowPresentation::Apply(item, context, *found, today, culture,
                               SeriesSnapshots::Series(m_store.get(), item->Id(), today));
        m_departures.append(item);
    }

    if (!m_departures.isEmpty()) {
        m_notice->Update(m_departures.size());
        target.append(m_notice);
        for (TodoItem* item : std::as_const(m_departures))
            target.append(item);
    }
}

void ListRows::KeepExpandedEdit(QList<QObject*>& target, ListDefinition* definition)
{
    TodoItem* const expanded = m_view->ExpandedTodo();
    if (!m_expandedEdit || !expanded || m_expandedEdit->Item != expanded)
        return;
    if (!m_expandedEdit->Pending) {
        const std::optional<TodoRow> row = WorkingTodo(*m_store, expanded->Id());
        if (!m_expandedEdit->ExpectedRow || !row || *m_expandedEdit->ExpectedRow != *row) {
            m_expandedEdit.reset();
            return;
        }
        if (!target.contains(expanded)) {
            const TodoListOptions options = m_view->Options();
            const Foundation::Date today = DeadlineText::Today(m_time);
            RowContext context;
            context.View = definition->RowView();
            context.ShowsTodayMark = definition->ShowsTodayMark();
            context.Highlight = definition->Highlight();
            context.CheckEnabled = options.Check != CheckMode::Disabled;
            context.FaintCheck = options.FaintCheck;
            context.Subtitle = expanded->Subtitle();
            context.HasNewMark = expanded->HasNewMark();
            RowPresentation::Apply(expanded, context, *row, today, &Controls::CultureFormats::Current(),
                                   SeriesSnapshots::Series(m_store.get(), expanded->Id(), today));
        }
    }
    // A to-do that left the Inbox stands among the departures, under their notice, also while its card
    // is open; elsewhere the edited row keeps its place while its own write lands.
    if (m_departures.contains(expanded))
        return;
    const int k = m_view->Items().IndexOf(expanded);
    if (k >= 0) {
        target.removeOne(expanded);
        target.insert(std::min<qsizetype>(k, target.size()), expanded);
    }
}

void ListRows::Collect()
{
    const Items& items = m_view->Items();
    const TodoItem* expanded = m_view->ExpandedTodo();
    const QObject* edited = m_expandedEdit ? m_expandedEdit->Item : nullptr;
    // Nothing came, went or moved since the last Collect: it has nothing more to delete.
    const auto signature = std::make_tuple(m_childEdits, m_itemsEdits, static_cast<const QObject*>(expanded), edited);
    if (m_collected && m_collected->first == signature && SameRows(m_collected->second, m_departures))
        return;
    const auto kept = [&](const QObject* child) {
        return child == m_notice || child == expanded || child == edited;
    };
    QObjectList leaving;
    if (m_collectAll || m_candidates.size() > MostCollectCandidates) {
        QSet<const QObject*> shown(items.Rows().cbegin(), items.Rows().cend());
        for (const TodoItem* item : std::as_const(m_departures))
            shown.insert(item);
        for (QObject* child : children())
            if (!kept(child) && !shown.contains(child))
                leaving.append(child);
    } else {
        // Only a row that left the view since, or was made since, can be one to delete.
        QSet<const QObject*> seen;
        for (const QPointer<QObject>& candidate : std::as_const(m_candidates)) {
            QObject* const child = candidate.data();
            if (!child || child->parent() != this || seen.contains(child))
                continue;
            seen.insert(child);
            const bool departing = std::any_of(m_departures.cbegin(), m_departures.cend(),
                                               [child](const TodoItem* item) { return item == child; });
            if (!kept(child) && !departing && !items.Rows().contains(child))
                leaving.append(child);
        }
    }
    m_candidates.clear();
    m_collectAll = false;
    // Rows kept though not shown are looked at again by the next Collect.
    for (const QObject* row : {static_cast<const QObject*>(expanded), edited})
        if (row && row->parent() == this)
            m_candidates.append(const_cast<QObject*>(row));
    if (m_kept)
        for (const QObject* child : std::as_const(leaving))
            if (m_kept->Rows.contains(child)) {
                m_kept.reset();
                break;
            }
    {
        const bool wasCollecting = std::exchange(m_collecting, true);
        const auto restore = qScopeGuard([this, wasCollecting] { m_collecting = wasCollecting; });
        for (QObject* child : std::as_const(leaving)) {
            child->setParent(nullptr);
            child->deleteLater();
        }
    }
    m_collected = std::make_pair(
        std::make_tuple(m_childEdits, m_itemsEdits, static_cast<const QObject*>(expanded), edited), m_departures);
}

void ListRows::childEvent(QChildEvent* event)
{
    ++m_childEdits;
    // A row object taken away by anyone but Collect may be one the kept entries made.
    if (event->removed() && !m_collecting)
        m_kept.reset();
    QObject::childEvent(event);
}

void ListRows::StateCount(QWidget* listControl) const
{
    if (!listControl)
        return;
    const QString description = QStringLiteral("rows:") + QString::number(CountedRows());
    if (listControl->accessibleDescription() != description)
        listControl->setAccessibleDescription(description);
}

int ListRows::CountedRows() const
{
    if (m_counted)
        return *m_counted;
    int count = 0;
    for (const QObject* row : m_view->Items().Rows())
        if (qobject_cast<const TodoItem*>(row) || qobject_cast<const ProjectItem*>(row))
            ++count;
    m_counted = count;
    return count;
}

void ListRows::ApplyLayout()
{
    SurfaceListView* list = m_view->ListControl();
    if (!list)
        return;
    const QVariant wanted = m_logCompletedShown ? QVariant(true) : QVariant();
    if (list->property("logCompletedList") == wanted)
        return;
    list->setProperty("logCompletedList", wanted);
    list->style()->unpolish(list);
    list->style()->polish(list);
}

std::optional<std::function<void(LocalStore&)>> ListRows::ObserveExpandedEdit(TodoItem* item)
{
    if (!item || item != m_view->ExpandedTodo() || item->IsNew())
        return std::nullopt;
    const std::uint64_t edit = ++m_editGeneration;
    m_expandedEdit = ExpandedEdit{item, std::nullopt, true};
    const QPointer<TodoListView> view(m_view);
    const auto generation = m_view->Generation();
    const std::uint64_t bound = generation->load();
    // Runs on the writer thread after the edit's write: reads the store only and queues the answer.
    return [view, generation, bound, edit, id = item->Id()](LocalStore& store) {
        std::optional<TodoRow> row = WorkingTodo(store, id);
        PostToUi([view, generation, bound, edit, row = std::move(row)] {
            if (!view || generation->load() != bound)
                return;
            ListRows& rows = view->Rows();
            if (rows.m_editGeneration != edit || !rows.m_expandedEdit)
                return;
            rows.m_expandedEdit->ExpectedRow = row;
            rows.m_expandedEdit->Pending = false;
        });
    };
}

void ListRows::ForgetExpandedEdit(TodoItem* item)
{
    if (!item || !m_expandedEdit || m_expandedEdit->Item != item)
        return;
    m_expandedEdit.reset();
    m_view->QueueRefresh();
}

void ListRows::CloseExternallyChangedCard(TodoItem* item, const std::optional<TodoRow>& storeRow)
{
    if (!item || item != m_view->ExpandedTodo())
        return;
    if (storeRow == item->Row())
        return;
    if (m_expandedEdit && m_expandedEdit->Item == item) {
        if (m_expandedEdit->Pending)
            return;
        if (m_expandedEdit->ExpectedRow == storeRow)
            return;
    }
    item->SetDropEdits(true);
    m_view->CardSession().Close(item, CardCloseReason::Navigation);
}

void ListRows::ClearDepartures()
{
    m_departures.clear();
    m_inboxArrivals.clear();
}

void ListRows::RemoveInboxDeparture(TodoItem* item)
{
    if (!m_departures.removeOne(item))
        return;
    if (!m_departures.isEmpty())
        m_notice->Update(m_departures.size());
    else
        m_view->Remove(m_notice);
}

void ListRows::DismissInboxDepartures()
{
    QList<QObject*> rows;
    rows.append(m_notice);
    for (TodoItem* item : std::as_const(m_departures))
        rows.append(item);
    m_view->RemoveMany(rows);
    m_departures.clear();
    m_view->Refresh();
    m_view->FocusRows();
}

bool ListRows::FocusProjectSection(const QString& projectId)
{
    const QList<QObject*>& rows = m_view->Items().Rows();
    GroupHeader* header = nullptr;
    bool hasTodo = false;
    for (QObject* row : rows) {
        if (auto* group = qobject_cast<GroupHeader*>(row)) {
            if (header)
                break;
            if (group->ProjectId() && *group->ProjectId() == projectId)
                header = group;
        } else if (header && qobject_cast<TodoItem*>(row)) {
            hasTodo = true;
            break;
        }
    }
    if (!header || !hasTodo)
        return m_view->FocusFirstRow();
    SurfaceListView* list = m_view->ListControl();
    list->ScrollIntoView(header);
    list->LayoutNow();
    RowContainer* container = list->ContainerFor(header);
    if (!container)
        return m_view->FocusFirstRow();
    const bool wasTabStop = container->IsTabStop();
    container->SetTabStop(true);
    container->setFocus(Qt::TabFocusReason);
    if (container->hasFocus()) {
        // Once focus leaves the header it is again what it was.
        auto restore = std::make_shared<QMetaObject::Connection>();
        const QPointer<RowContainer> watched(container);
        *restore = connect(qApp, &QApplication::focusChanged, container, [watched, wasTabStop, restore](QWidget* old, QWidget*) {
            if (!watched || old != watched.data())
                return;
            watched->SetTabStop(wasTabStop);
            QObject::disconnect(*restore);
        });
        return true;
    }
    container->SetTabStop(wasTabStop);
    return m_view->FocusFirstRow();
}

QObject* ListRows::Attach(QObject* row)
{
    if (!row)
        throw Foundation::ArgumentNullException(QStringLiteral("item"));
    WatchRow(row);
    m_candidates.append(row);
    if (auto* todo = qobject_cast<TodoItem*>(row)) {
        connect(todo, &TodoItem::Toggled, this, [this, todo] { m_view->Actions().Toggle(todo, false); });
    } else if (auto* heading = qobject_cast<HeadingItem*>(row)) {
        connect(heading, &HeadingItem::Committed, this,
                [this, heading](const QString& title) { m_view->Actions().Drafts().CommitHeading(heading, title); });
        connect(heading, &HeadingItem::EditCanceled, this,
                [this, heading] { m_view->Actions().Drafts().DiscardHeading(heading); });
    } else if (auto* header = qobject_cast<GroupHeader*>(row)) {
        connect(header, &GroupHeader::Invoked, this, [this, header] {
            if (header->ProjectId())
                Q_EMIT m_view->ProjectInvoked(*header->ProjectId());
        });
        connect(header, &GroupHeader::LinkInvoked, this, [this, header] {
            if (ListDefinition* definition = m_view->Definition())
                definition->GroupLinkInvoked(header->Key());
        });
    } else if (auto* project = qobject_cast<ProjectItem*>(row)) {
        connect(project, &ProjectItem::Invoked, this, [this, project] { Q_EMIT m_view->ProjectInvoked(project->Id()); });
    }
    return row;
}

void ListRows::OnStoreChanged()
{
    QueueRefreshOf(QPointer<TodoListView>(m_view), m_view->Generation());
}

} // namespace Quillmere::Tasks::App::Views
