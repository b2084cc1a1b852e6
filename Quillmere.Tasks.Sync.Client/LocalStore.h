#pragma once

#include "Quillmere.Foundation/Date.h"
#include "Quillmere.Foundation/Instant.h"
#include "Quillmere.Foundation/Sqlite.h"
#include "Quillmere.Foundation/TimeProvider.h"
#include "Quillmere.Tasks.Core/QuickFindMatch.h"
#include "Quillmere.Tasks.Sync.Client/AreaContents.h"
#include "Quillmere.Tasks.Sync.Client/AreaRow.h"
#include "Quillmere.Tasks.Sync.Client/ChecklistRow.h"
#include "Quillmere.Tasks.Sync.Client/EntityTag.h"
#include "Quillmere.Tasks.Sync.Client/HeadingRow.h"
#include "Quillmere.Tasks.Sync.Client/LogbookPolicy.h"
#include "Quillmere.Tasks.Sync.Client/PreparedSql.h"
#include "Quillmere.Tasks.Sync.Client/ProjectContents.h"
#include "Quillmere.Tasks.Sync.Client/ProjectRow.h"
#include "Quillmere.Tasks.Sync.Client/SearchCache.h"
#include "Quillmere.Tasks.Sync.Client/SetAsideOperation.h"
#include "Quillmere.Tasks.Sync.Client/TagRow.h"
#include "Quillmere.Tasks.Sync.Client/TodoRow.h"
#include "Quillmere.Tasks.Sync.Client/ProjectionSchema.h"
#include "Quillmere.Tasks.Sync.Client/ProjectionWriter.h"
#include "Quillmere.Tasks.Sync.Client/StatementCache.h"
#include "Quillmere.Tasks.Sync.Client/StoreChanges.h"
#include "Quillmere.Tasks.Sync.Client/StoreConnectionOptions.h"
#include "Quillmere.Tasks.Sync.Client/StoreEvent.h"
#include "Quillmere.Tasks.Sync.Client/StoreLock.h"
#include "Quillmere.Tasks.Sync.Client/StoreThreads.h"
#include "Quillmere.Tasks.Sync.Core/Operation.h"
#include "Quillmere.Tasks.Sync.Core/StampAcceptance.h"

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <type_traits>
#include <utility>

namespace Quillmere::Tasks::Sync::Client {

class DeviceClock;
struct JournalCompactionReport;
class SearchChunk;
struct SearchItem;
struct TodoRow;

// What a clock_ahead refusal stated of the stamps its account held: the greatest one when the batch
// was judged (the one the server's rule read), none when the account held none.
struct HeldStamps {
    std::optional<Sync::Core::StampPosition> Greatest;
};

// The open database: operation journal, meta values, projection tables and the source cache tables.
//
// Two connections, two locks: the writer connection serves every write and every read made by a
// thread that holds the writer lock (so a write in progress sees its own rows); the reader
// connection serves all other reads. Every write runs on the registered writer thread (StoreThreads)
// in an immediate transaction under the writer lock; reads may come from any thread.
//
// The store is shared-owned (a StoreWriter keeps it alive while it can still reach it). Dispose
// closes both connections, each under its lock; every later statement fails with
// ObjectDisposedException, so a late writer job fails cleanly instead of touching a closed handle.
class LocalStore {
public:
    struct JournalEntry {
        std::int64_t Seq = 0;
        Sync::Core::Operation Operation;
        bool Pending = false;
        Foundation::OffsetInstant JournaledAt;
        bool operator==(const JournalEntry&) const = default;
    };

    struct Credentials {
        bool Found = false;
        std::optional<QString> AccountId;
        std::optional<QByteArray> ProtectedToken;
        bool operator==(const Credentials&) const = default;
    };

    // Opens (creating when missing) the data file: its folder is made owner-only (0700) and the file
    // owner-only (0600), the schema is ensured, the projection rebuilt when its version is not the
    // current one, and the device id made once. An empty path fails with ArgumentException ("path");
    // a missing schema or time provider with ArgumentNullException ("schema", "time"). SQLite errors
    // propagate unchanged.
    static std::shared_ptr<LocalStore> Open(const QString& path, std::shared_ptr<const ProjectionSchema> schema,
                                            std::shared_ptr<Foundation::TimeProvider> time,
                                            const StoreConnectionOptions& options);
    // The same with the default schema and the system clock.
    static std::shared_ptr<LocalStore> Open(const QString& path, const StoreConnectionOptions& options = {});

    LocalStore(const LocalStore&) = delete;
    LocalStore& operator=(const LocalStore&) = delete;
    ~LocalStore();

    // Closes the writer connection under the writer lock, then the reader connection under the
    // reader lock. Safe to repeat.
    void Dispose();
    bool IsDisposed() const;

    const QString& DeviceId() const { return m_deviceId; }
    Foundation::TimeProvider& Time() const { return *m_time; }
    const std::shared_ptr<Foundation::TimeProvider>& TimeShared() const { return m_time; }
    const ProjectionSchema& Schema() const { return *m_schema; }
    StoreThreads& Threads() { return m_threads; }
    const StoreThreads& Threads() const { return m_threads; }
    // The projection schema version found at open when the projection was rebuilt from another one.
    const std::optional<QString>& MigratedFrom() const { return m_migratedFrom; }

    // Raised after a committed change, outside both locks, on the thread that wrote.
    StoreEvent<>& Changed() { return m_changed; }
    // Raised after each commit of operations with what they changed, before that commit's Changed, on
    // the thread that wrote and under the writer lock: a handler only notes what it needs and returns
    // (it reads nothing of the store; what it throws is dropped, since the commit stands).
    StoreEvent<StoreChanges>& Committed() { return m_committed; }

    // True while the calling thread holds the writer lock (inside a store write).
    bool HoldsWriterLock() const { return m_writer.Lock.HeldByCurrentThread(); }

    // Runs a read and maps each row with read, in result order. Any thread.
    template <typename T>
    QList<T> Query(const QString& sql, const std::function<T(const Foundation::SqliteStatement&)>& read,
                   const SqlParameters& parameters = {})
    {
        QList<T> rows;
        ReadRows(sql, parameters, [&](const Foundation::SqliteStatement& row) { rows.append(read(row)); });
        return rows;
    }

    std::optional<QString> Meta(const QString& key);
    // A write: writer thread only.
    void SetMeta(const QString& key, const QString& value);

    // The time provider's UTC now in round-trip form: "yyyy-MM-ddTHH:mm:ss.fffffff+00:00".
    QString NowIso() const;
    // "yyyy-MM-dd".
    static QString Iso(Foundation::Date date);

    // The register's JSON value of a field, or the field's default JSON when it has no register
    // (which fails for a field the schema does not know).
    QString FieldValue(const QString& entityType, const QString& entityId, const QString& field);

    // ---- account and capability values of the sync client (each under the writer lock) ----
    Credentials LoadCredentials();
    std::optional<QString> AccountEmail();
    std::optional<QString> LastAccountId();
    bool HasSyncedData();
    // accountId empty: ArgumentException ("accountId"); a null token: ArgumentNullException ("protectedToken").
    // resetPullCursor sets "pull_cursor" to 0 in the same transaction (a switch to another account,
    // whose server journal the kept cursor is no position in).
    void SaveAccount(const QString& accountId, const std::optional<QString>& email, const QByteArray& protectedToken,
                     bool resetPullCursor = false);
    void ClearCredentials();
    std::int64_t PullCursor();
    void UseCapabilityServer(const std::optional<QString>& server);
    std::optional<QString> CapabilityServer() const;
    QString LoadCapabilityFlags(const QString& server);
    // The flags and the largest push body the server stated (none: it stated none), in one
    // transaction; the limit replaces the one stored before.
    void SaveCapabilityFlags(const QString& server, const QString& flags,
                             std::optional<std::int64_t> pushBodyLimit = std::nullopt);
    // The push body limit stored with this server's flags; none when none is stored for it.
    std::optional<std::int64_t> LoadCapabilityPushLimit(const QString& server);

    // ---- the device clock ----
    // The device's one stamper as far as the store is concerned: a local operation whose op id is
    // journaled already with other content (possible once the clock was realigned back over stamps
    // it issued), and a re-stamped id that is taken, are written under this clock's next free stamp
    // instead of being dropped. The application registers the clock it shares; without one the store
    // makes its own on first need. A clock of another device: ArgumentException ("clock").
    void UseClock(std::shared_ptr<DeviceClock> clock);
    std::shared_ptr<DeviceClock> Clock();
    // A device clock for this store as the program makes its one clock: on the time provider (the
    // store's when none is given), starting above the greatest stamp in the journal (GreatestStamp),
    // so that a restart never stamps below an edit the device made or took before it. It keeps no
    // correction from an earlier run: a wall clock still ahead is corrected again by the server.
    std::shared_ptr<DeviceClock> NewClock(std::shared_ptr<Foundation::TimeProvider> time = nullptr);
    // The greatest stamp of the journal's operations, of any device, as the operations carry it
    // (never read from op id text); only of those the server acknowledged or sent, when
    // acknowledgedOnly. None when there is none that reads as a stamp. Reads a few rows, not the
    // journal: rows whose op id is their stamp and field sort by stamp in the op id index, which is
    // walked from its end, and the others keep their stamp in a column of their own.
    std::optional<QString> GreatestStamp(bool acknowledgedOnly);

    // ---- the operation journal ----
    // Appends as pending and applies, in one transaction; false when the same operation (same op id
    // and content) is journaled already.
    bool AppendLocal(const Sync::Core::Operation& operation);
    int AppendLocalBatch(const QList<Sync::Core::Operation>& operations);
    // Appends every new operation as acknowledged and applies it, then stores the pull cursor, in one
    // transaction; answers how many changed the projection. A negative cursor fails with
    // ArgumentOutOfRangeException ("cursor"). Changed is raised even for an empty page.
    int ApplyRemotePage(const QList<Sync::Core::Operation>& operations, std::int64_t cursor);
    // The same for the sync client, which must never be held up by one operation: the refused
    // operations (found unusable before the call) and every operation whose content fails to apply
    // are set aside (SetAsideOperations) instead of journaled, the rest is applied as above and the
    // cursor stored, in one transaction. Store failures (a full disk, a closed store) still fail
    // the whole page and change nothing. Changed is raised even for an empty page.
    PulledPageResult ApplyPulledPage(const QList<Sync::Core::Operation>& operations,
                                     const QList<SetAsideOperation>& refused, std::int64_t cursor);
    // The first pending operations in journal order, without those set aside for push; limit <= 0:
    // ArgumentOutOfRangeException ("limit").
    QList<Sync::Core::Operation> PendingOperations(int limit);
    // The same without the operations of those ids (the ones a push holds back).
    QList<Sync::Core::Operation> PendingOperations(int limit, const QStringList& skipped);
    void Acknowledge(const QStringList& operationIds);
    // After the server refused stamps of this device as too far ahead of its time (serverMilliseconds;
    // maxSkewMilliseconds, how far ahead it takes them, when it said; refusedIds, the op ids it named;
    // batchIds, the op ids of the batch it refused; unansweredIds, those of other pending operations
    // whose upload got no answer; held, what the refusal stated of the account's stamps, none when it
    // did not), in one transaction: realigns the clock to the server's time and re-stamps, in
    // journal order, every pending operation of this device from the first one that must move to the
    // last, those held back or set aside for push included. A refusal takes nothing and is all or
    // nothing, so an operation of the refused batch that the server did not name lies within its rule
    // (the server may even hold it, the answer that said so lost): it keeps its stamp, as does every
    // pending operation before it. So does one whose upload got no answer and whose stamp lies at or
    // below the greatest stamp the account held (as stated, or else the greatest this device has
    // seen the server hold, GreatestStamp(true)): the server may hold it. One above that greatest is
    // not on the server and counts as never sent. What must move is what the server named and,
    // before it, the first operation never sent that the server's rule
    // (Sync::Core::StampAcceptance) refuses, read against the greatest stamp this device has seen the
    // server hold and the operation's place were the pending ones pushed in one batch; with it moves
    // every operation after it, so the journal's order of this device's edits stays the order of
    // their stamps. The re-stamped ones start above the ones kept, above every stamp the server
    // acknowledged or sent, of any device (the edits this device has seen), and above the greatest
    // stamp the refusal states the account held (the edits of other devices it has not pulled yet),
    // so no re-stamped edit falls below one it followed or one the server held when it refused, and
    // one the server may hold ends above that copy of itself. The
    // pending ones kept keep their stamps even when they lie below what this device has seen (one
    // held back from before the server's clock was put right thus stays below the edits pulled after
    // it). The clock moves only once the transaction committed: a failure leaves it exactly as it
    // was. Reads the pending operations and writes only those it re-stamps. Returns the pairs (old,
    // re-stamped) in journal order. A clock of another device: ArgumentException ("clock"). A
    // re-stamp that would put an operation past the last time a server's clock reads
    // (Sync::Core::ServerTimes::Latest: the floor leaves no room above it for them all) writes
    // nothing, leaves the clock as it was and fails with SyncServerException
    // (SyncAnswerCodes::Malformed, naming the greatest stamp the refusal stated when that was the floor).
    QList<std::pair<Sync::Core::Operation, Sync::Core::Operation>>
    RestampAhead(DeviceClock& clock, std::int64_t serverMilliseconds, std::optional<std::int64_t> maxSkewMilliseconds,
                 const QStringList& refusedIds, const QStringList& batchIds = {}, const QStringList& unansweredIds = {},
                 const std::optional<HeldStamps>& held = std::nullopt);
    QList<JournalEntry> ReadJournalPage(std::int64_t after, int limit);
    std::int64_t JournalLength();
    // Pending operations that push will still offer (those set aside for push are not counted).
    std::int64_t PendingCount();
    // How many operations of this device's own edits have entered the journal since the store was
    // opened (each a new pending row; a write that rolls back may have counted too). Any thread may
    // read it: a change of it tells a local edit from the writes of a synchronisation (pulled pages,
    // acknowledgements, re-stamps, set-asides), which never move it.
    std::int64_t OwnAppends() const { return m_ownAppends.load(std::memory_order_acquire); }

    // ---- operations set aside by the sync client ----
    // Keeps the operations (once per direction and op id; a repeat is ignored) in one transaction and
    // raises Changed. A pushed operation set aside stays in the journal as it is.
    void SetAside(const QList<SetAsideOperation>& operations);
    // Everything set aside, oldest first, and how many.
    QList<SetAsideOperation> SetAsideOperations();
    std::int64_t SetAsideCount();
    // Takes back every operation set aside for push, so that push offers it again (each was set
    // aside on the server's word, too large or refused, which a later server may not repeat); a
    // pushed operation that is still pending in the journal is pending again. Answers how many;
    // raises Changed when there were any.
    std::int64_t OfferSetAsidePushesAgain();
    // Drops the projection and applies the whole journal again. Inside a write transaction of the
    // calling thread it joins that transaction; otherwise it runs in its own and raises Changed.
    void RebuildProjection();
    // The rebuild and pulled pages fold their operations in memory and write each row and register
    // once (on by default). Off, they apply operation by operation: the reference the folded paths
    // must match, which the comparison tests run beside them.
    void SetBulkApply(bool on) { m_bulkApply = on; }
    // The folded path for pulled pages is off by default: the kill tests lost an acknowledged
    // operation with it on (rarely, under compaction), which the comparison tests do not yet
    // reproduce. It stays for those tests and the benchmark until that is understood.
    void SetBulkPages(bool on) { m_bulkPages = on; }

    // ---- the one-time inbox upgrade ----
    bool NeedsInboxFill();
    int FillInbox(DeviceClock& clock);

    // ---- repeat receipts kept in step with every append ----
    // The to-do of a checklist item's operation now, or none.
    std::optional<QString> ChecklistOwner(const Sync::Core::Operation& operation);
    void InvalidateRepeatReceipt(const Sync::Core::Operation& operation, const std::optional<QString>& previousOwner);
    void DeleteRepeatReceipt(const QString& todoId);

    // Runs after every committed journal write while the writer lock is still held; the quick-find
    // cache refreshes itself here.
    void SetSearchRefresh(std::function<void(LocalStore&)> refresh);

    // ---- logbook policy and read queries ----

    // The policy every read binds (starts as "Immediately" without LoggedThrough). Setting a policy
    // equal to the current one does nothing; any other replaces the whole record and raises Changed.
    Client::LogbookPolicy LogbookPolicy() const;
    void SetLogbookPolicy(const Client::LogbookPolicy& policy);

    // Today's date in the local time zone of the store's time provider.
    Foundation::Date LocalToday() const;

    // The working-list rule for one row: finished and not yet logged (false when trashed or deleted).
    bool IsPending(const TodoRow& row) const;
    // Shown in working lists: live and open, or pending.
    bool Working(const TodoRow& row) const;
    // True when no row is open and live and at least one is pending; an empty list gives false.
    bool CanLogCompleted(const QList<TodoRow>& rows) const;

    // The built-in lists (logbook policy bound), in list order.
    QList<TodoRow> Inbox(Foundation::Date today);
    QList<TodoRow> Today(Foundation::Date today);
    QList<TodoRow> Anytime(Foundation::Date today);
    QList<TodoRow> Someday(Foundation::Date today);
    QList<TodoRow> Upcoming(Foundation::Date today);
    QList<TodoRow> DeadlineTodos();
    QList<TodoRow> RepeatingTodos();
    QList<TodoRow> OpenTodos();
    // One page of logged to-dos, newest completion first; a negative limit or offset fails with
    // ArgumentOutOfRangeException ("limit", "offset").
    QList<TodoRow> Logbook(std::int32_t limit, std::int32_t offset);
    QList<TodoRow> Trash();
    QList<ProjectRow> LogbookProjects();
    QList<ProjectRow> SomedayProjects();
    QList<ProjectRow> TrashProjects();
    // Counts of open to-dos only, in every logbook mode.
    std::int64_t InboxCount(Foundation::Date today);
    std::int64_t TodayCount(Foundation::Date today);
    std::int64_t TodayDueCount(Foundation::Date today);

    // The built-in lists WorkingListRow answers for.
    enum class WorkingList { Inbox, Today, Anytime, Someday, Upcoming, Deadlines, Repeating, Open };
    // The row of one to-do as the list reads it, when the list holds it now (the list's own rules and
    // the bound logbook policy; today is ignored by Deadlines, Repeating and Open); none when the list
    // does not hold it. A null id fails with ArgumentNullException, an empty one with ArgumentException
    // ("id").
    std::optional<TodoRow> WorkingListRow(const QString& id, WorkingList list, Foundation::Date today);

    // ---- entity and container reads (no logbook policy; open and finished rows alike) ----
    // A required id that is null fails with ArgumentNullException, an empty one with
    // ArgumentException, naming the parameter given in the comment.
    std::optional<TodoRow> TodoById(const QString& id);                      // "id"; trashed ones found
    bool IsGone(const QString& todoId);                                      // "todoId"
    QList<ChecklistRow> Checklist(const QString& todoId);                    // "todoId"; live items
    Client::ProjectContents ProjectContents(const QString& projectId);       // "projectId"
    Client::AreaContents AreaContents(const QString& areaId);                // "areaId"
    std::pair<std::int32_t, std::int32_t> ProjectProgress(const QString& projectId); // (completed, total)
    // ProjectProgress of every project, by project id, for readers of many projects in one pass. Counts
    // with the same filters; a project without counted to-dos is absent (reads as (0, 0)). Like the three
    // counts above, answered from tallies that a commit's changed to-dos update (LocalStoreTallies.h).
    QHash<QString, std::pair<std::int32_t, std::int32_t>> ProjectProgresses();
    QList<std::pair<QString, QString>> ProjectMembers(const QString& projectId); // (kind, id), headings first
    QList<AreaRow> Areas();
    QList<ProjectRow> Projects();
    QHash<QString, ProjectRow> ProjectsById();
    QList<HeadingRow> OpenProjectHeadings();
    QList<TodoRow> SeriesInstances();
    QList<TodoRow> SeriesInstances(const QString& seriesId);
    // The rows of SeriesInstances () of only those series where some instance carries a rule (the
    // series a template normalisation has work for), in the same order.
    QList<TodoRow> SeriesInstancesWithRules();
    // Its statement: the series are found through the index todos_instance_rules.
    static const QString& SeriesInstancesWithRulesSql();
    // The greatest rank (ordinal) among the live to-dos of the project under the given heading (none:
    // under no heading), or of the area outside any project, of the ranks Rank can order; none when no
    // such to-do has one.
    std::optional<QString> LastProjectTodoRank(const QString& projectId,
                                               const std::optional<QString>& headingId); // "projectId"
    std::optional<QString> LastAreaTodoRank(const QString& areaId);                     // "areaId"

    // ---- tags ----
    QList<TagRow> Tags();               // not deleted, trashed included, by rank then id
    QList<EntityTag> EntityTags();
    // Its statement, the one read of every tag link.
    static const QString& EntityTagsSql();
    std::int64_t TagUsage(const QString& tagId); // "tagId"
    // The rows carrying every selected tag (or a descendant), directly or through project or area;
    // no selected id gives the rows themselves without any read.
    QList<TodoRow> FilterByTags(const QList<TodoRow>& rows, const QStringList& tagIds);
    QSet<QString> TagsPresent(const QList<TodoRow>& rows);

    // ---- text search ----
    // One searchable to-do as the quick-find scope holds it.
    struct SearchCandidate {
        QString Id;
        std::optional<QString> Title;
        std::optional<QString> Notes;
        QString Status = QStringLiteral("open");
        std::optional<QString> Person;

        struct SearchKey {
            Tasks::Core::MatchQuality Quality = Tasks::Core::MatchQuality::None;
            bool ByReading = false;
            bool OutsideTitle = false;
            bool Closed = false;
            bool operator==(const SearchKey&) const = default;
            // The order of the results: a match of the text itself before one of a reading, in the
            // title before elsewhere, open before closed, then the better quality. A key less than
            // another is listed before it; equal keys keep the scope order.
            friend bool operator<(const SearchKey& a, const SearchKey& b)
            {
                if (a.ByReading != b.ByReading)
                    return !a.ByReading;
                if (a.OutsideTitle != b.OutsideTitle)
                    return !a.OutsideTitle;
                if (a.Closed != b.Closed)
                    return !a.Closed;
                return a.Quality > b.Quality;
            }
        };

        // The key of this candidate for a trimmed text and its readings; none when it does not match.
        std::optional<SearchKey> Key(const QString& text, const QStringList& readings) const;
        // The needle is not empty, the haystack present, and it contains the needle ignoring case.
        static bool Contains(const std::optional<QString>& haystack, const QString& needle);

        bool operator==(const SearchCandidate&) const = default;
        QString ToString() const;
    };

    // The to-dos matching the text, best first, at most limit of them. A null text fails with
    // ArgumentNullException ("text"), a negative limit with ArgumentOutOfRangeException ("limit").
    QList<TodoRow> SearchTodos(const QString& text, const QStringList& readings, std::int32_t limit);
    // The candidates: read directly inside a write, else from the cache.
    QList<SearchCandidate> SearchScope();
    QList<SearchCandidate> ReadSearchScope();

private:
    // The scope's items in scope order, or only those of the given to-dos (still in scope order).
    QList<SearchItem> ReadSearchItems(const QSet<QString>* only = nullptr);
    // The whole scope read into chunks for matching (SearchIndex).
    QList<std::shared_ptr<const SearchChunk>> ReadSearchChunks();

    // What the operations of the open transaction changed, for the read caches refreshed after its
    // commit. Writer lock.
    using ChangedRows = StoreChanges;
    void NoteChange(const QString& entityType, const QString& entityId);
    void NoteAllChanged();
    ChangedRows m_pendingChanges;   // writer lock
    ChangedRows m_committedChanges; // writer lock: the last commit's, while its refresh runs

    // The sidebar's counts and every project's progress, kept per to-do and updated from the changed
    // to-dos after each commit (see LocalStoreTallies.cpp).
    class Tallies;
    std::unique_ptr<Tallies> m_tallies;

    // Readers of the shared column lists.
    QList<TodoRow> Todos(const QString& sql, const SqlParameters& parameters = {});
    QList<HeadingRow> Headings(const QString& sql, const SqlParameters& parameters = {});
    QList<ProjectRow> Projects(const QString& sql, const SqlParameters& parameters = {});
    // The rank the first read answers (greatest first), checked against all ranks of the second when
    // the two text orders could disagree on it.
    std::optional<QString> LastRankOf(const QString& lastSql, const QString& allSql, const SqlParameters& parameters);
    // Binds the current logbook policy into a read's text and parameters.
    void BindLogbook(QString& sql, SqlParameters& parameters) const;
    // Empties the search cache after a commit and refills it once it has been used.
    void RefreshSearchCache();

    mutable std::mutex m_logbookMutex;
    std::shared_ptr<const Client::LogbookPolicy> m_logbookPolicy = std::make_shared<const Client::LogbookPolicy>();
    SearchCache<std::shared_ptr<const SearchChunk>> m_searchCache;

public:

    // ---- local actions, change journal, repeat proofs, compaction and backups ----
    // The appender a local-action transaction hands out: Append of the journal (pending); false when
    // the op id was journaled already.
    using LocalAppend = std::function<bool(const Sync::Core::Operation&)>;
    // A write run with the writer connection inside a local action's transaction, after its fields.
    using LocalExtraWrite = std::function<void(Foundation::SqliteConnection&)>;

    // Runs action(appender) in one immediate transaction on the writer connection, then the extra
    // write; commits, refreshes the search cache under the lock, and raises Changed outside it.
    // Any failure rolls everything back; no refresh and no Changed then. Writer thread only. An
    // operation whose op id is taken is stamped again by the given clock (the action's own), else by
    // the store's (see UseClock).
    template <typename Action>
    auto CommitLocalAction(Action&& action, const LocalExtraWrite& extraWrite = {}, DeviceClock* clock = nullptr)
        -> std::invoke_result_t<Action&, const LocalAppend&>
    {
        using Result = std::invoke_result_t<Action&, const LocalAppend&>;
        std::optional<Result> result;
        RunLocalAction([&](const LocalAppend& append) { result.emplace(action(append)); }, extraWrite, clock);
        return std::move(*result);
    }

    // The engine of CommitLocalAction, for any result type.
    void RunLocalAction(const std::function<void(const LocalAppend&)>& action, const LocalExtraWrite& extraWrite,
                        DeviceClock* clock = nullptr);

    // A direct write of data outside the operation journal (the source cache tables) in one immediate
    // transaction; skipped, with no Changed, when unchanged answers true. Writer thread only.
    void WriteLocalData(const std::function<void(Foundation::SqliteConnection&)>& write,
                        const std::function<bool(Foundation::SqliteConnection&)>& unchanged = {});

    // Read once per appended action: the last account id, NowIso, and whether the capability flags
    // of the current server say the per-to-do change journal is on.
    struct ActionMetadata {
        std::optional<QString> AccountId;
        QString CreatedAt;
        bool JournalEnabled = false;
        bool operator==(const ActionMetadata&) const = default;
    };
    ActionMetadata JournalActionMetadata();

    // The sync client's snapshot of the journal authors' devices ("journal_devices"); the save runs
    // on the writer thread, without a transaction of its own and without Changed.
    std::optional<QString> LoadJournalDeviceCache();
    void SaveJournalDeviceCache(const QString& json);

    // One compaction of the journal: superseded, acknowledged rows older than retention whose winner
    // is acknowledged are deleted in short transactions. Writer thread. Negative retention:
    // ArgumentOutOfRangeException ("retention.Ticks").
    JournalCompactionReport CompactJournal(std::chrono::milliseconds retention);
    // (row count, instant) of the last compaction, or none. Malformed values: FormatException.
    std::optional<std::pair<std::int64_t, Foundation::OffsetInstant>> LastJournalCompaction();

    // "VACUUM INTO $path" on the writer connection; the target must not exist. Empty path:
    // ArgumentException ("path").
    void BackupTo(const QString& path);
    // Closes every handle on the data file so that it can be replaced, then disposes the store.
    void DisposeForReplacement();

    // Repeat creation proofs: "repeat_successor:<completed id>" -> successor id and
    // "repeat_receipt:<successor id>" -> completion proof + "\n" + the successor's version fingerprint.
    void AppendRepeatCreation(const TodoRow& completed, const QString& successorId,
                              const QList<Sync::Core::Operation>& operations);
    void RecordRepeatCreation(const TodoRow& completed, const QString& successorId);
    std::optional<QString> UntouchedRepeatSuccessor(const QString& completedId,
                                                    const std::optional<QString>& completedAt);
    static std::optional<QString> RepeatCompletionProof(const std::optional<QString>& completedAt);
    QString RepeatVersionFingerprint(const QString& todoId);
    bool HasTodoRegisters(const QString& todoId);
    std::optional<QString> RepeatRuleStamp(const QString& todoId);
    // Deletes the proofs whose completion is no longer pending (no Changed).
    void ExpireRepeatCreationProofs();

    // ---- fixed statement texts of the data file ----
    static const QString& JournalSql();
    static const QString& JournaledAtSql();
    static const QString& JournalPendingIndexSql();
    static const QString& UnorderedStampSql();
    static const QString& UnorderedStampIndexSql();
    // What a journal row keeps in its unordered_hlc column: none when the op id text is exactly the
    // operation's stamp in its fixed form followed by ":" and the field (the op id index then orders
    // the row by its stamp); otherwise the stamp in its fixed form, or an empty text when it does
    // not read. The operation's OpId must be the row's op id text.
    static std::optional<QString> UnorderedStamp(const Sync::Core::Operation& operation);
    static const QString& MetaSql();
    static const QString& SourceSchemaSql();
    static const QString& SourcePositionSql();
    static const QString& SetAsideSql();

private:
    struct Connection {
        // Held by pointer: the connection type is only ever built from a path.
        std::unique_ptr<Foundation::SqliteConnection> Db;
        std::unique_ptr<StatementCache> Cache;
        mutable StoreLock Lock;
        bool Closed = false;
    };
    class WriteScope;

    LocalStore(std::shared_ptr<const ProjectionSchema> schema, std::shared_ptr<Foundation::TimeProvider> time);

    int Exec(const QString& sql, const SqlParameters& parameters = {});
    void ExecScript(const QString& sql);
    std::optional<Foundation::SqliteValue> Scalar(const QString& sql, const SqlParameters& parameters = {});
    void ReadRows(const QString& sql, const SqlParameters& parameters,
                  const std::function<void(const Foundation::SqliteStatement&)>& onRow);
    void CheckWriterOpen() const;
    Connection& ReadConnection();

    void EnsureSchema();
    // Marks every journal row by UnorderedStamp (the journal is read once, here), within the
    // caller's transaction: for a journal from before the unordered_hlc column (addColumn: the
    // column is added first), and once for one whose column an earlier build added and marked by
    // another rule, or not at all. True when a row's stamp may not have arrived in its fixed form
    // (an earlier build ordered such stamps as text, so the registers may hold the wrong values).
    bool MarkUnorderedStamps(bool addColumn);
    // Whether a projection register keeps a stamp that is not in its fixed form (an earlier build
    // registered stamps as they arrived).
    bool HasUnorderedRegisters();
    QString EnsureDeviceId();
    void RebuildProjectionInTransaction();
    // The folded forms of the rebuild and of a pulled page; false when the batch must take the
    // per-operation path (nothing written then).
    bool RebuildInBulk(const QList<Sync::Core::Operation>& operations);
    bool ApplyPageInBulk(const QList<Sync::Core::Operation>& operations, const QString& journaledAt, int& changed);
    bool Append(const Sync::Core::Operation& operation, bool pending, const QString& journaledAt);
    // One try of ApplyPulledPage inside its own transaction; oneByOne applies each operation in a
    // savepoint and sets aside those whose content fails.
    void ApplyPulledPageIn(const QList<Sync::Core::Operation>& operations, const QList<SetAsideOperation>& refused,
                           std::int64_t cursor, bool oneByOne, PulledPageResult& result);
    // True when the row was new; the entry gets the bounded reason and the time it was kept with.
    bool InsertSetAsideRow(SetAsideOperation& entry, const QString& at);
    // The message of a failure that comes from an operation's own content (its value does not
    // read, a member is missing or malformed, a column refuses the value): such an operation is set
    // aside. None for a failure of the store (a full disk, an I/O error, a closed store, a
    // cancellation), which fails the page.
    static std::optional<QString> ContentFailure(std::exception_ptr failure);
    // Append of an operation of this device (pending), keeping op ids unique: see UseClock. Once an
    // operation of the same transaction was written under a later stamp, reissuedUpTo holds it and
    // every following operation stamped no later is stamped again too, so their order stays.
    bool AppendOwn(const Sync::Core::Operation& operation, const QString& journaledAt, DeviceClock& clock,
                   std::optional<QString>& reissuedUpTo);
    // The journaled operation with that op id, read on the writer connection, or none.
    std::optional<Sync::Core::Operation> JournaledOperation(const QString& opId);
    // The operation as it may be written: while its op id is taken (isTaken answers for each new
    // id), or when it was stamped no later than an earlier one of the transaction that was stamped
    // again (reissuedUpTo), the clock (the store's own when none is given) stamps it again.
    Sync::Core::Operation FreeOperation(Sync::Core::Operation operation, bool taken, DeviceClock* clock,
                                        std::optional<QString>& reissuedUpTo,
                                        const std::function<bool(const QString&)>& isTaken);
    // The operation stamped again by the clock; when its id was taken, past every stamp this device
    // journaled in that stamp's millisecond.
    Sync::Core::Operation Reissue(const Sync::Core::Operation& operation, DeviceClock& clock, bool taken);
    // Inside a write transaction: replaces each pending row by its re-stamped form (reissued by the
    // clock, the store's own when none is given, where the new id is taken), and moves a push
    // set-aside entry of the row along to the new id and stamp. The pairs as written.
    QList<std::pair<Sync::Core::Operation, Sync::Core::Operation>>
    RestampRows(const QList<std::pair<Sync::Core::Operation, Sync::Core::Operation>>& replacements, DeviceClock* clock);
    // Inside a write transaction, after RestampRows: the projection of the re-stamped operations'
    // fields as a rebuild from the journal would leave it, each field's winner taken again from its
    // register and the journal rows that can beat it now (see LocalStoreReproject.cpp); falls back
    // to the rebuild where a field is one no journal of ours produces.
    void ReprojectRestamped(const QList<std::pair<Sync::Core::Operation, Sync::Core::Operation>>& written);
    // The same without the fallback: false (nothing written) when a field needs the rebuild.
    bool ReprojectFields(const QList<std::pair<Sync::Core::Operation, Sync::Core::Operation>>& written);
    void PrepareSearchAfterCommit();
    void RaiseChanged();

    std::shared_ptr<const ProjectionSchema> m_schema;
    std::shared_ptr<Foundation::TimeProvider> m_time;
    Connection m_writer;
    Connection m_reader;
    std::unique_ptr<ProjectionWriter> m_projection;
    StoreThreads m_threads;
    QString m_deviceId;
    std::optional<QString> m_migratedFrom;
    bool m_lastApply = false; // guarded by the writer lock
    std::atomic<std::int64_t> m_ownAppends{0}; // written under the writer lock, read anywhere
    bool m_bulkApply = true;  // writer thread
    bool m_bulkPages = false; // writer thread
    // Set while a batch of appends runs that found no repeat receipt in meta: nothing in the batch
    // writes one, so each receipt delete would change nothing and is skipped. Writer lock.
    bool m_noReceipts = false;
    class NoReceiptsScope;
    // The journal's hot statements on the writer connection, prepared on first use.
    struct JournalStatements {
        std::unique_ptr<PreparedSql> HasOp;
        std::unique_ptr<PreparedSql> Insert;
        std::unique_ptr<PreparedSql> Owner;
        std::unique_ptr<PreparedSql> DeleteMeta;
    } m_journalStatements;
    PreparedSql& Prepared(std::unique_ptr<PreparedSql>& slot, const QString& sql);
    mutable std::mutex m_clockMutex;
    std::shared_ptr<DeviceClock> m_clock;
    mutable std::mutex m_capabilityMutex;
    std::optional<QString> m_capabilityServer;
    std::function<void(LocalStore&)> m_searchRefresh; // set before the writer starts
    StoreEvent<> m_changed;
    StoreEvent<StoreChanges> m_committed;
};

} // namespace Quillmere::Tasks::Sync::Client
