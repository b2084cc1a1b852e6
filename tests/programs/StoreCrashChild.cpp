// The program the crash tests kill. It opens the store in the given folder and writes a seeded mix
// through StoreWriter until it is killed, printing on stdout (flushed) what each committed job wrote:
//
//   L <op id> <entity type> <entity id> <value>   a local operation written (pending), under the op id
//                                                 the store gave it (it takes another stamp for an op
//                                                 id it holds already with other content)
//   P <op id> <entity type> <entity id> <value>   a remote operation written (acknowledged)
//   A <op id>                                     printed BEFORE an acknowledgement commits: the
//                                                 operation may be acknowledged from here on
//   R <old op id> <new op id>                     printed after a re-stamp (the store's re-stamp after a
//                                                 refusal, RestampAhead) commits, once its new ids are
//                                                 known
//   W <op id>                                     printed BEFORE a re-stamp commits, for every pending
//                                                 operation: it may move to an id printed nowhere when
//                                                 the kill comes before its R line
//   C                                             after the R lines of a re-stamp: the operations of its
//                                                 W lines not named in them stay put
//   B <file name>                                 a backup copy made
//   X <label>                                     the data file replaced by the restore copy <label>
//   S                                             started: the store is open and the writes begin
//
// Usage: store-crash-child mix|backup|restore <folder> <seed>
// Any job failure ends the program with exit code 3, a re-stamp the store wrote under other op ids
// than the ones printed, or one that moved a row or broke the order of its stamps, with 6 (a kill
// never returns a code).

#include "Quillmere.Foundation/Date.h"
#include "Quillmere.Foundation/Instant.h"
#include "Quillmere.Foundation/TimeProvider.h"
#include "Quillmere.Tasks.Sync.Client/DeviceClock.h"
#include "Quillmere.Tasks.Sync.Client/JournalCompactionReport.h"
#include "Quillmere.Tasks.Sync.Client/LocalActions.h"
#include "Quillmere.Tasks.Sync.Client/LocalStore.h"
#include "Quillmere.Tasks.Sync.Client/RestoreBackup.h"
#include "Quillmere.Tasks.Sync.Client/StoreBackups.h"
#include "Quillmere.Tasks.Sync.Client/StoreWriter.h"
#include "Quillmere.Tasks.Sync.Core/HlcStamp.h"
#include "Quillmere.Tasks.Sync.Core/OperationCodec.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <optional>
#include <random>

#include <unistd.h>

using namespace Quillmere::Tasks::Sync::Client;
using Quillmere::Foundation::Date;
using Quillmere::Tasks::Sync::Core::Operation;

namespace {

// Whole lines straight to the descriptor: nothing waits in a buffer when the kill comes.
void Print(const QByteArray& lines)
{
    qsizetype done = 0;
    while (done < lines.size()) {
        const ssize_t n = ::write(STDOUT_FILENO, lines.constData() + done, size_t(lines.size() - done));
        if (n <= 0)
            std::_Exit(4);
        done += n;
    }
}

QByteArray OpLine(char tag, const Operation& op)
{
    return QByteArray(1, tag) + ' ' + op.OpId.toUtf8() + ' ' + op.EntityType.toUtf8() + ' ' + op.EntityId.toUtf8()
        + ' ' + op.Value.toUtf8() + '\n';
}

[[noreturn]] void Fail(const std::exception_ptr& error)
{
    QByteArray text = "job failed";
    try {
        std::rethrow_exception(error);
    } catch (const std::exception& e) {
        text += QByteArray(": ") + e.what();
    } catch (...) {
    }
    std::fprintf(stderr, "%s\n", text.constData());
    std::fflush(stderr);
    std::_Exit(3);
}

struct Weights {
    int Local, Batch, Remote, Ack, Restamp, RestampAhead, Compact, Daily, BeforeRestore;
};

class Mix {
public:
    Mix(std::shared_ptr<LocalStore> store, QString dataPath, unsigned seed, Weights weights)
        : m_store(std::move(store)), m_backups(m_store, dataPath), m_random(seed), m_weights(weights),
          // As the program makes its clock: above every stamp of the journal, so that no new
          // operation meets an old id after a re-stamp moved the clock ahead (the store would write
          // it under another id than the one printed).
          m_clock(m_store->NewClock()), m_remoteDevice(QStringLiteral("fe%1").arg(seed, 10, 16, QChar(u'0')))
    {
        m_store->UseClock(m_clock);
        m_cursor = m_store->PullCursor();
    }

    // One job: runs on the writer thread; its lines are printed once it has committed.
    void Step(LocalStore& store)
    {
        const int total = m_weights.Local + m_weights.Batch + m_weights.Remote + m_weights.Ack + m_weights.Restamp +
                          m_weights.RestampAhead + m_weights.Compact + m_weights.Daily + m_weights.BeforeRestore;
        int pick = Below(total);
        if ((pick -= m_weights.Local) < 0)
            return LocalAction(store);
        if ((pick -= m_weights.Batch) < 0)
            return Batch(store);
        if ((pick -= m_weights.Remote) < 0)
            return RemotePage(store);
        if ((pick -= m_weights.Ack) < 0)
            return Acknowledge(store);
        if ((pick -= m_weights.Restamp) < 0)
            return Restamp(store);
        if ((pick -= m_weights.RestampAhead) < 0)
            return RestampAhead(store);
        if ((pick -= m_weights.Compact) < 0) {
            store.CompactJournal(std::chrono::milliseconds(0));
            return;
        }
        if ((pick -= m_weights.Daily) < 0) {
            const Date date = Date::FromYmd(2024, 1, 1).AddDays(Below(30));
            if (m_backups.CreateDaily(date))
                m_lines += "B " + StoreBackups::DailyName(date).toUtf8() + '\n';
            FlushLines();
            return;
        }
        const QString path = m_backups.CreateBeforeRestore(Quillmere::Foundation::OffsetInstant{
            Quillmere::Foundation::TimeProvider::System().UtcNow(), 0});
        m_lines += "B " + QFileInfo(path).fileName().toUtf8() + '\n';
        FlushLines();
    }

    // Prints what the last committed job wrote (Written, or the end of a job that raises none).
    void FlushLines()
    {
        if (m_lines.isEmpty())
            return;
        Print(m_lines);
        m_lines.clear();
    }

private:
    int Below(int n) { return int(m_random() % unsigned(n)); }

    QString TodoId() { return QStringLiteral("todo%1").arg(Below(24), 2, 10, QChar(u'0')); }

    LocalField RandomField()
    {
        const QString id = TodoId();
        switch (Below(4)) {
        case 0:
            return {QStringLiteral("todo"), id, QStringLiteral("status"),
                    Below(2) ? QStringLiteral("\"open\"") : QStringLiteral("\"completed\"")};
        case 1:
            return {QStringLiteral("todo"), id, QStringLiteral("notes"), QStringLiteral("\"n%1\"").arg(m_random())};
        case 2:
            return {QStringLiteral("checklist_item"), QStringLiteral("item%1").arg(Below(12)), QStringLiteral("title"),
                    QStringLiteral("\"c%1\"").arg(m_random())};
        default:
            return {QStringLiteral("todo"), id, QStringLiteral("title"), QStringLiteral("\"t%1\"").arg(m_random())};
        }
    }

    static bool SameContent(const Operation& a, const Operation& b)
    {
        return a.EntityType == b.EntityType && a.EntityId == b.EntityId && a.Field == b.Field && a.Value == b.Value;
    }

    static std::int64_t LastSeq(LocalStore& store)
    {
        return store
            .Query<std::int64_t>(QStringLiteral("SELECT COALESCE(MAX(seq), 0) FROM journal"),
                                 [](const Quillmere::Foundation::SqliteStatement& row) { return row.Int64(0); })
            .value(0);
    }

    // The operations this device appended, each as the store wrote it: its rows after `before`
    // come in append order, one per appended operation. An operation without a row of its content
    // (the same operation was journaled already, or a fault dropped it) is printed as given, and
    // the check after the kill looks for it under that op id.
    void PrintAppended(LocalStore& store, std::int64_t before, const QList<Operation>& appended)
    {
        const QList<Operation> rows = store.Query<Operation>(
            QStringLiteral("SELECT payload FROM journal WHERE seq > $seq ORDER BY seq"),
            [](const Quillmere::Foundation::SqliteStatement& row) {
                return Quillmere::Tasks::Sync::Core::OperationCodec::Decode(row.Blob(0));
            },
            {{QStringLiteral("$seq"), before}});
        qsizetype next = 0;
        for (const Operation& op : appended) {
            if (next < rows.size() && SameContent(rows[next], op))
                m_lines += OpLine('L', rows[next++]);
            else
                m_lines += OpLine('L', op);
        }
    }

    void LocalAction(LocalStore& store)
    {
        QList<LocalField> fields;
        for (int i = 1 + Below(4); i > 0; --i)
            fields.append(RandomField());
        const std::int64_t before = LastSeq(store);
        QList<Operation> written;
        store.CommitLocalAction([&](const LocalStore::LocalAppend& append) {
            const LocalStore::LocalAppend recording = [&](const Operation& op) {
                const bool added = append(op);
                if (added)
                    written.append(op);
                return added;
            };
            return LocalActions::AppendLocalAction(store, recording, *m_clock, fields, LocalActionTag{});
        });
        PrintAppended(store, before, written);
    }

    void Batch(LocalStore& store)
    {
        QList<Operation> ops;
        for (int i = 1 + Below(6); i > 0; --i) {
            const LocalField f = RandomField();
            ops.append(m_clock->Stamp(f.EntityType, f.EntityId, f.Field, f.Value));
        }
        const std::int64_t before = LastSeq(store);
        store.AppendLocalBatch(ops);
        PrintAppended(store, before, ops);
    }

    void RemotePage(LocalStore& store)
    {
        QList<Operation> ops;
        const std::int64_t now = QDateTime::currentMSecsSinceEpoch() - 5000 + Below(10000);
        for (int i = Below(20); i > 0; --i) {
            const LocalField f = RandomField();
            const QString stamp = QStringLiteral("%1-%2-%3")
                                      .arg(now, 15, 10, QChar(u'0'))
                                      .arg(++m_remoteCounter % 1000000, 6, 10, QChar(u'0'))
                                      .arg(m_remoteDevice);
            ops.append(Operation{stamp + u':' + f.Field, m_remoteDevice, stamp, f.EntityType, f.EntityId, f.Field,
                                 f.Value});
        }
        if (!ops.isEmpty() && Below(4) == 0)
            ops.append(ops.first()); // a page delivered twice in part
        store.ApplyRemotePage(ops, ++m_cursor);
        for (const Operation& op : ops)
            m_lines += OpLine('P', op);
    }

    void Acknowledge(LocalStore& store)
    {
        const QList<Operation> pending = store.PendingOperations(1 + Below(8));
        QStringList ids;
        for (const Operation& op : pending)
            ids.append(op.OpId);
        for (const QString& id : ids)
            m_lines += "A " + id.toUtf8() + '\n';
        FlushLines(); // before the commit: after a kill the operations may or may not be acknowledged
        store.Acknowledge(ids);
    }

    // A refusal from a server whose time is ahead of this device's stamps, naming the first
    // pending operations: they and every pending one after them move forward to its time.
    void Restamp(LocalStore& store)
    {
        QStringList named;
        for (const Operation& op : store.PendingOperations(1 + Below(3)))
            named.append(op.OpId);
        const std::int64_t last = Quillmere::Tasks::Sync::Core::HlcStamp::Parse(m_clock->Next()).Milliseconds;
        RestampAfterRefusal(store, std::max(last, m_clock->Now()) + 1 + Below(1000), std::nullopt, named);
    }

    // The re-stamp the sync client runs after a "clock_ahead" refusal: the server's time a little
    // behind or ahead of the clock, its tolerance stated or not, sometimes one pending operation
    // named.
    void RestampAhead(LocalStore& store)
    {
        const std::int64_t server = m_clock->Now() + (Below(5) - 3) * 30'000;
        const std::optional<std::int64_t> skew = Below(3) ? std::optional<std::int64_t>(Below(20'000)) : std::nullopt;
        QStringList named;
        const QList<Operation> pending = store.PendingOperations(1000);
        if (!pending.isEmpty() && Below(3) == 0)
            named.append(pending[Below(int(pending.size()))].OpId);
        RestampAfterRefusal(store, server, skew, named);
    }

    // The store's re-stamp after a refusal, checked: its new ids are known only once it has
    // committed.
    void RestampAfterRefusal(LocalStore& store, std::int64_t server, std::optional<std::int64_t> skew,
                             const QStringList& named)
    {
        using Quillmere::Foundation::SqliteStatement;
        const auto pendingRows = [&store] {
            return store.Query<std::pair<std::int64_t, Operation>>(
                QStringLiteral("SELECT seq, payload FROM journal WHERE pending = 1 ORDER BY seq"),
                [](const SqliteStatement& row) {
                    return std::pair{row.Int64(0), Quillmere::Tasks::Sync::Core::OperationCodec::Decode(row.Blob(1))};
                });
        };
        const QList<std::pair<std::int64_t, Operation>> before = pendingRows();
        for (const auto& [seq, op] : before)
            m_lines += "W " + op.OpId.toUtf8() + '\n';
        FlushLines(); // before the commit: after a kill any of them may hold an id printed nowhere
        const auto pairs = store.RestampAhead(*m_clock, server, skew, named);
        // Every re-stamped row stayed where it was in the journal, under its new id, and the new
        // stamps follow the journal's order.
        QHash<QString, std::int64_t> seqOf;
        for (const auto& [seq, op] : before)
            seqOf.insert(op.OpId, seq);
        const QList<std::pair<std::int64_t, Operation>> after = pendingRows();
        QHash<QString, std::pair<std::int64_t, Operation>> byId;
        for (const auto& row : after)
            byId.insert(row.second.OpId, row);
        QString previous;
        for (const auto& [old, restamped] : pairs) {
            const auto row = byId.constFind(restamped.OpId);
            if (row == byId.cend() || row->first != seqOf.value(old.OpId, -1) || !SameContent(row->second, old) ||
                QString::compare(previous, restamped.Hlc) >= 0) {
                std::fprintf(stderr, "re-stamp after a refusal of %s to %s not written in place and in order\n",
                             qPrintable(old.OpId), qPrintable(restamped.OpId));
                std::_Exit(6);
            }
            previous = restamped.Hlc;
            m_lines += "R " + old.OpId.toUtf8() + ' ' + restamped.OpId.toUtf8() + '\n';
        }
        m_lines += "C\n"; // committed: every pending operation not named in an R line is where it was
    }

    std::shared_ptr<LocalStore> m_store;
    StoreBackups m_backups;
    std::mt19937 m_random;
    Weights m_weights;
    std::shared_ptr<DeviceClock> m_clock;
    std::int64_t m_cursor = 0;
    int m_remoteCounter = 0;
    // The other device of this run. A server never hands out one operation id for two operations;
    // with one device for every run, the counter (which starts again at each run) and a random
    // millisecond could meet an earlier run's stamp and field, and give a new operation the id of
    // an old one. One device per run (from its seed) keeps every id to one operation.
    QString m_remoteDevice;
    QByteArray m_lines;
};

int RunMix(const QString& folder, unsigned seed, Weights weights)
{
    const QString data = QDir(folder).filePath(QStringLiteral("tasks.db"));
    auto store = LocalStore::Open(data);
    // scripts/crash-test --bulk-pages: pulled pages take the folded path.
    store->SetBulkPages(qEnvironmentVariableIntValue("QUILLMERE_CRASH_BULK_PAGES") == 1);
    auto mix = std::make_shared<Mix>(store, data, seed, weights);
    StoreWriter writer(store);
    writer.Failed().Subscribe([](const std::exception_ptr& error) { Fail(error); });
    writer.Written().Subscribe([mix] { mix->FlushLines(); });
    Print("S\n");
    for (;;) {
        for (int i = 0; i < 8; ++i)
            writer.Post([mix](LocalStore& s) { mix->Step(s); });
        writer.Flush().waitForFinished();
    }
}

// Two labelled stores kept as restore copies "A.db" and "B.db"; made once, each through a
// temporary name so that a kill while making one leaves no half copy under the final name.
void MakeCopy(const QString& folder, const QString& label)
{
    const QString target = QDir(folder).filePath(label + QStringLiteral(".db"));
    if (QFileInfo::exists(target))
        return;
    const QString build = QDir(folder).filePath(QStringLiteral("build-") + label + QStringLiteral(".db"));
    for (const QString& suffix : {QString(), QStringLiteral("-wal"), QStringLiteral("-shm")})
        QFile::remove(build + suffix);
    QFile::remove(target + QStringLiteral(".tmp"));
    {
        auto store = LocalStore::Open(build);
        DeviceClock clock(store->DeviceId());
        QList<Operation> ops;
        const int count = label == u"A" ? 5 : 9;
        for (int i = 0; i < count; ++i)
            ops.append(clock.Stamp(QStringLiteral("todo"), label + QString::number(i), QStringLiteral("title"),
                                   QStringLiteral("\"%1 %2\"").arg(label).arg(i)));
        store->AppendLocalBatch(ops);
        store->SetMeta(QStringLiteral("crash_label"), label);
        store->BackupTo(target + QStringLiteral(".tmp"));
        store->Dispose();
    }
    for (const QString& suffix : {QString(), QStringLiteral("-wal"), QStringLiteral("-shm")})
        QFile::remove(build + suffix);
    if (!QFile::rename(target + QStringLiteral(".tmp"), target))
        std::_Exit(5);
}

int RunRestore(const QString& folder, unsigned seed)
{
    MakeCopy(folder, QStringLiteral("A"));
    MakeCopy(folder, QStringLiteral("B"));
    const QString data = QDir(folder).filePath(QStringLiteral("tasks.db"));
    // The data file starts as copy A, so that every state a kill can leave is one labelled copy or
    // the other; a store first created here would carry no label until the first swap.
    if (!QFileInfo::exists(data)) {
        const QString staged = data + QStringLiteral(".first");
        QFile::remove(staged);
        if (!QFile::copy(QDir(folder).filePath(QStringLiteral("A.db")), staged) || !QFile::rename(staged, data))
            std::_Exit(5);
    }
    Print("S\n");
    std::mt19937 random(seed);
    for (;;) {
        const QString label = random() % 2 ? QStringLiteral("A") : QStringLiteral("B");
        {
            auto store = LocalStore::Open(data);
            StoreWriter writer(store);
            writer.Failed().Subscribe([](const std::exception_ptr& error) { Fail(error); });
            StoreBackups backups(store, data);
            // The application's order: a copy before the restore, the writer stopped, the store closed.
            writer
                .Run<QString>([&](LocalStore&) {
                    return backups.CreateBeforeRestore(Quillmere::Foundation::OffsetInstant{
                        Quillmere::Foundation::TimeProvider::System().UtcNow(), 0});
                })
                .waitForFinished();
            auto restore = RestoreBackup::Prepare(QDir(folder).filePath(label + QStringLiteral(".db")), data);
            writer.Dispose();
            store->DisposeForReplacement();
            restore->Replace();
            restore->Dispose();
        }
        Print("X " + label.toUtf8() + '\n');
    }
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    if (argc != 4) {
        std::fprintf(stderr, "usage: store-crash-child mix|backup|restore <folder> <seed>\n");
        return 2;
    }
    const QString mode = QString::fromLocal8Bit(argv[1]);
    const QString folder = QString::fromLocal8Bit(argv[2]);
    const unsigned seed = unsigned(std::strtoul(argv[3], nullptr, 10));
    try {
        if (mode == u"mix")
            return RunMix(folder, seed, Weights{30, 15, 20, 15, 6, 6, 6, 6, 2});
        if (mode == u"backup")
            return RunMix(folder, seed, Weights{20, 5, 5, 5, 0, 0, 5, 40, 20});
        if (mode == u"restore")
            return RunRestore(folder, seed);
    } catch (...) {
        Fail(std::current_exception());
    }
    std::fprintf(stderr, "unknown mode\n");
    return 2;
}
