// The store killed at any moment: a child program writes a seeded mix through StoreWriter and
// prints what each committed job wrote; it is killed with SIGKILL a random 5-500 ms after it has
// opened the store, and the
// folder is then checked: the database is intact, every printed operation is journaled, the
// projection equals a rebuild of the journal, and the store writes and reopens.
//
// QUILLMERE_CRASH_KILLS sets the number of kills of each test (scripts/crash-test);
// QUILLMERE_CRASH_SEED replays a run (the seed is printed).

#include "Quillmere.Foundation/Sqlite.h"
#include "Quillmere.Tasks.Sync.Client/DeviceClock.h"
#include "Quillmere.Tasks.Sync.Client/RestoreBackup.h"
#include "Quillmere.Tasks.Sync.Core/OperationCodec.h"
#include "StoreTestSupport.h"
#include "tests/common/TestSupport.h"
#include "tests/support/ProjectionDump.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QHash>
#include <QProcess>
#include <QRegularExpression>
#include <QSet>
#include <QThread>
#include <QUuid>

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <iostream>
#include <random>
#include <vector>

namespace {

using namespace Quillmere::Tasks::Sync::Client;
using Quillmere::Foundation::SqliteStatement;
using Quillmere::Tasks::Sync::Core::Operation;
using Quillmere::Tasks::Sync::Core::OperationCodec;

int Kills(int fallback)
{
    bool ok = false;
    const int n = qEnvironmentVariableIntValue("QUILLMERE_CRASH_KILLS", &ok);
    return ok && n > 0 ? n : fallback;
}

unsigned BaseSeed()
{
    // Any printed seed replays, those above the int range too.
    bool ok = false;
    const unsigned seed = qEnvironmentVariable("QUILLMERE_CRASH_SEED").toUInt(&ok);
    return ok ? seed : std::random_device{}();
}

// What the child printed, folded: every confirmed operation and what happened to it since.
//
// An operation is known by its content and the op ids it may hold; an op id alone is not enough: an
// op id falls free when its operation is re-stamped away or compacted, and may then be given to a
// later operation of other content, which is another operation.
struct ChildLog {
    struct Op {
        QString EntityType, EntityId, Field, Value;
        QStringList Ids;   // the id first printed, then each re-stamp's: any of them may hold it
        // Acknowledged covers an acknowledgement that may have committed: the child prints it first.
        bool Acknowledged = false;
        QString AcknowledgedAs; // the id it held when (last) acknowledged
        // A re-stamp after a refusal may have moved it to an id printed nowhere (the kill came
        // between its commit and its lines): found by its content among the pending rows then.
        bool Unsure = false;

        bool Same(const QString& type, const QString& id, const QString& field, const QString& value) const
        {
            return EntityType == type && EntityId == id && Field == field && Value == value;
        }
    };
    QList<Op> Confirmed;
    QHash<QString, qsizetype> Holder; // op id -> the confirmed operation printed last under it
    QList<qsizetype> Uncommitted;     // the W lines of a re-stamp after a refusal not yet committed
    QStringList Labels;               // restore copies swapped in
    int Lines = 0;

    // One run's output.
    void Read(const QByteArray& output)
    {
        Uncommitted.clear(); // a re-stamp the last run was killed in stays unsure until a check finds it
        for (const QByteArray& raw : output.split('\n')) {
            const QStringList f = QString::fromUtf8(raw).split(u' ');
            if (f.size() == 5 && (f[0] == u"L" || f[0] == u"P")) {
                const QString field = f[1].mid(f[1].indexOf(u':') + 1);
                const auto held = Holder.constFind(f[1]);
                // The same operation again (a page may repeat an operation whole), or a new one.
                if (held == Holder.cend() || !Confirmed[*held].Same(f[2], f[3], field, f[4])) {
                    Holder.insert(f[1], Confirmed.size());
                    Confirmed.append(Op{f[2], f[3], field, f[4], {f[1]}, false, QString(), false});
                }
                if (f[0] == u"P")
                    Acknowledge(f[1]);
            } else if (f.size() == 2 && f[0] == u"A") {
                Acknowledge(f[1]);
            } else if (f.size() == 3 && f[0] == u"R") {
                // An operation never printed (the kill came between its commit and its line) was
                // never confirmed; its re-stamp is not followed either.
                const auto held = Holder.constFind(f[1]);
                if (held != Holder.cend()) {
                    const qsizetype record = *held; // the insert below may move the hash's nodes
                    Confirmed[record].Ids.append(f[2]);
                    Confirmed[record].Unsure = false;
                    Holder.insert(f[2], record);
                }
            } else if (f.size() == 2 && f[0] == u"W") {
                const auto held = Holder.constFind(f[1]);
                if (held != Holder.cend()) {
                    Confirmed[*held].Unsure = true;
                    Uncommitted.append(*held);
                }
            } else if (f.size() == 1 && f[0] == u"C") {
                for (const qsizetype record : Uncommitted)
                    Confirmed[record].Unsure = false;
                Uncommitted.clear();
            } else if (f.size() == 2 && f[0] == u"X") {
                Labels.append(f[1]);
            } else {
                continue;
            }
            ++Lines;
        }
    }

    void Acknowledge(const QString& id)
    {
        const auto held = Holder.constFind(id);
        if (held == Holder.cend())
            return; // an operation whose append the kill cut short: never confirmed
        Confirmed[*held].Acknowledged = true;
        Confirmed[*held].AcknowledgedAs = id;
    }
};

// Starts the child, kills it after the delay, and answers its complete output lines.
QByteArray RunAndKill(const QString& mode, const QString& folder, unsigned seed, int delayMs)
{
    QProcess child;
    child.setProcessChannelMode(QProcess::SeparateChannels);
    child.start(QStringLiteral(QUILLMERE_STORE_CRASH_CHILD), {mode, folder, QString::number(seed)});
    EXPECT_TRUE(child.waitForStarted(10000)) << child.errorString().toStdString();
    // The delay counts from the moment the child has opened the store and begins to write (under
    // the sanitizers starting the process alone takes a good part of a second).
    QByteArray out;
    while (!out.startsWith("S\n") && child.state() == QProcess::Running)
        if (child.waitForReadyRead(30000))
            out += child.readAllStandardOutput();
    QThread::msleep(static_cast<unsigned long>(delayMs));
    const bool stillRunning = child.state() == QProcess::Running;
    child.kill();
    child.waitForFinished(10000);
    EXPECT_TRUE(stillRunning && child.exitStatus() == QProcess::CrashExit)
        << "the child ended on its own (exit " << child.exitCode() << "): "
        << child.readAllStandardError().toStdString();
    out += child.readAllStandardOutput();
    return out.left(out.lastIndexOf('\n') + 1); // a line cut by the kill was never confirmed
}

QString IntegrityCheck(LocalStore& store)
{
    return store.Query<QString>(QStringLiteral("PRAGMA integrity_check"),
                                [](const SqliteStatement& row) { return row.Text(0); })
        .join(u'\n');
}

// Opens the folder's data file and checks it; answers how many confirmed operations are lost. An
// operation a re-stamp after a refusal may have moved unprinted is looked for by its content among
// the pending rows, and followed under the id found from then on.
int CheckDataFile(const QString& data, ChildLog& log, int& movedUnprinted)
{
    auto store = LocalStore::Open(data);
    EXPECT_EQ(IntegrityCheck(*store), u"ok");

    QHash<QString, Operation> journal;
    // The greatest acknowledged stamp journaled per field: a compaction deletes an acknowledged
    // operation only when a later acknowledged one of its field stays.
    QHash<QString, QString> latest;
    const QList<std::pair<Operation, bool>> rows = store->Query<std::pair<Operation, bool>>(
        QStringLiteral("SELECT payload, pending FROM journal ORDER BY seq"), [](const SqliteStatement& row) {
            return std::pair{OperationCodec::Decode(row.Blob(0)), row.Int64(1) != 0};
        });
    for (const auto& [op, pending] : rows) {
        journal.insert(op.OpId, op);
        if (!pending) {
            QString& stamp = latest[op.EntityType + u'/' + op.EntityId + u'/' + op.Field];
            stamp = std::max(stamp, op.Hlc);
        }
    }
    // Which row holds which confirmed operation. An operation is known by its content and the ids
    // it may hold; one a re-stamp after a refusal may have moved unprinted also by any pending row
    // of its content. Contents repeat (a to-do's status), and an id a re-stamp freed may be given
    // again to the same content, so rows go to operations by a largest matching: nothing is lost
    // while there is an assignment that gives every operation a row of its own.
    QHash<QString, int> rowOf;
    for (qsizetype r = 0; r < rows.size(); ++r)
        rowOf.insert(rows[r].first.OpId, int(r));
    const auto sameAs = [&](const ChildLog::Op& op, int r) {
        const Operation& row = rows[r].first;
        return op.Same(row.EntityType, row.EntityId, row.Field, row.Value);
    };
    QHash<QString, int> contents; // how many confirmed operations carry each content
    const auto contentOf = [](const QString& type, const QString& id, const QString& field, const QString& value) {
        return type + u'/' + id + u'/' + field + u'/' + value;
    };
    for (const ChildLog::Op& op : log.Confirmed)
        contents[contentOf(op.EntityType, op.EntityId, op.Field, op.Value)] += 1;
    std::vector<std::vector<int>> candidates(std::size_t(log.Confirmed.size()));
    for (qsizetype i = 0; i < log.Confirmed.size(); ++i) {
        const ChildLog::Op& op = log.Confirmed[i];
        std::vector<int>& mine = candidates[std::size_t(i)];
        for (const QString& id : op.Ids) {
            const auto r = rowOf.constFind(id);
            if (r != rowOf.cend() && sameAs(op, *r) && std::find(mine.begin(), mine.end(), *r) == mine.end())
                mine.push_back(*r);
        }
        // An operation of its own content journaled under two of its ids: one operation, two stamps.
        if (mine.size() > 1 && contents.value(contentOf(op.EntityType, op.EntityId, op.Field, op.Value)) == 1)
            ADD_FAILURE() << "confirmed operation journaled under several stamps: "
                          << op.Ids.join(u" -> ").toStdString();
        if (op.Unsure)
            for (qsizetype r = 0; r < rows.size(); ++r)
                if (rows[r].second && sameAs(op, int(r)) && std::find(mine.begin(), mine.end(), int(r)) == mine.end())
                    mine.push_back(int(r));
    }
    std::vector<int> owner(std::size_t(rows.size()), -1);
    std::function<bool(int, std::vector<char>&)> take = [&](int op, std::vector<char>& seen) {
        for (const int r : candidates[std::size_t(op)]) {
            if (seen[std::size_t(r)])
                continue;
            seen[std::size_t(r)] = 1;
            if (owner[std::size_t(r)] < 0 || take(owner[std::size_t(r)], seen)) {
                owner[std::size_t(r)] = op;
                return true;
            }
        }
        return false;
    };
    std::vector<int> rowFor(std::size_t(log.Confirmed.size()), -1);
    for (qsizetype i = 0; i < log.Confirmed.size(); ++i) {
        std::vector<char> seen(std::size_t(rows.size()), 0);
        take(int(i), seen);
    }
    for (qsizetype r = 0; r < rows.size(); ++r)
        if (owner[std::size_t(r)] >= 0)
            rowFor[std::size_t(owner[std::size_t(r)])] = int(r);
    QSet<QString> held; // journal ids found for a confirmed operation
    int lost = 0;
    for (qsizetype i = 0; i < log.Confirmed.size(); ++i) {
        ChildLog::Op& op = log.Confirmed[i];
        const int r = rowFor[std::size_t(i)];
        if (r >= 0) {
            const QString& id = rows[r].first.OpId;
            held.insert(id);
            // Found where an unprinted re-stamp put it: followed under that id from now on.
            if (op.Unsure && !op.Ids.contains(id)) {
                op.Ids.append(id);
                log.Holder.insert(id, i);
                ++movedUnprinted;
            }
            op.Unsure = false;
        }
    }
    for (qsizetype i = 0; i < log.Confirmed.size(); ++i) {
        const ChildLog::Op& op = log.Confirmed[i];
        const bool found = rowFor[std::size_t(i)] >= 0;
        // Gone is right only for a compacted operation: acknowledged, and beaten by a later
        // acknowledged stamp of its field, later than the stamp it was acknowledged under.
        const bool superseded = op.Acknowledged
            && latest.value(op.EntityType + u'/' + op.EntityId + u'/' + op.Field)
                > op.AcknowledgedAs.left(op.AcknowledgedAs.indexOf(u':'));
        if (!found && !superseded) {
            ++lost;
            // Each row of its field: p when pending, h when found for another confirmed operation.
            QStringList sameField;
            for (const auto& [j, pending] : rows)
                if (j.EntityType == op.EntityType && j.EntityId == op.EntityId && j.Field == op.Field)
                    sameField.append(j.OpId + u'=' + j.Value + (pending ? QStringLiteral("p") : QString()) +
                                     (held.contains(j.OpId) ? QStringLiteral("h") : QString()));
            ADD_FAILURE() << "confirmed operation lost: " << op.Ids.join(u" -> ").toStdString() << " = "
                          << op.Value.toStdString() << (op.Acknowledged ? " (acknowledged)" : " (pending)")
                          << (op.Unsure ? " (maybe moved unprinted)" : "") << "; its field holds "
                          << sameField.join(u' ').toStdString();
        }
    }

    const auto before = Quillmere::Testing::ProjectionRows(*store);
    store->RebuildProjection();
    const auto rebuilt = Quillmere::Testing::ProjectionRows(*store);
    EXPECT_EQ(before.keys().size(), rebuilt.keys().size());
    for (auto it = rebuilt.begin(); it != rebuilt.end(); ++it)
        EXPECT_EQ(before.value(it.key()), it.value()) << "projection table " << it.key().toStdString();

    // A further write, then a reopen that finds it. The clock is made as the program makes it, above
    // every stamp of the journal (the child re-stamps earlier writes ahead of the wall clock), and
    // the value is this write's own: an earlier write of the same text could hold the same op id.
    const std::shared_ptr<DeviceClock> clock = store->NewClock();
    const QString title = QStringLiteral("written after the kill ") + QUuid::createUuid().toString(QUuid::Id128);
    const Operation next = clock->Stamp(QStringLiteral("todo"), QStringLiteral("after-kill"), QStringLiteral("title"),
                                        u'"' + title + u'"');
    EXPECT_TRUE(store->AppendLocal(next));
    store->Dispose();
    store = LocalStore::Open(data);
    EXPECT_EQ(store->TodoById(QStringLiteral("after-kill")).value_or(TodoRow{}).Title, std::optional<QString>(title));
    store->Dispose();
    return lost;
}

// Every finished copy in the backup folder is a whole database.
void CheckBackups(const QString& folder)
{
    const QDir backups(QDir(folder).filePath(QStringLiteral("Backups")));
    for (const QString& name : backups.entryList({QStringLiteral("*.db")}, QDir::Files)) {
        try {
            RestoreBackup::Validate(backups.filePath(name));
        } catch (const std::exception& e) {
            ADD_FAILURE() << "backup " << name.toStdString() << " is not whole: " << e.what();
        }
    }
}

struct Totals {
    int Kills = 0;
    int Confirmed = 0;
    int Lost = 0;
    int InRestamp = 0;      // kills inside a re-stamp after a refusal (its W lines out, its C line not)
    int MovedUnprinted = 0; // operations found where such a re-stamp had moved them, committed unprinted
};

Totals KillRepeatedly(const QString& mode, int kills, const std::function<void(const QString&)>& extraCheck = {})
{
    const unsigned base = BaseSeed();
    std::mt19937 delays(base);
    std::cout << "crash " << mode.toStdString() << ": seed " << base << ", " << kills << " kills" << std::endl;
    Totals totals;
    std::unique_ptr<Quillmere::Testing::TempFolder> folder;
    ChildLog log;
    for (int i = 0; i < kills && !::testing::Test::HasFailure(); ++i) {
        // A new folder now and then keeps the journal, and the check of it, small.
        if (i % 40 == 0) {
            totals.Confirmed += int(log.Confirmed.size());
            folder = std::make_unique<Quillmere::Testing::TempFolder>();
            log = ChildLog{};
        }
        const int delay = 5 + int(delays() % 496);
        log.Read(RunAndKill(mode, folder->Path(), base + unsigned(i), delay));
        if (!log.Uncommitted.isEmpty())
            ++totals.InRestamp;
        const QString data = QDir(folder->Path()).filePath(QStringLiteral("tasks.db"));
        SCOPED_TRACE(QStringLiteral("%1 kill %2 after %3 ms, seed %4").arg(mode).arg(i).arg(delay).arg(base + i).toStdString());
        if (QFile::exists(data)) {
            totals.Lost += CheckDataFile(data, log, totals.MovedUnprinted);
            if (extraCheck)
                extraCheck(folder->Path());
        }
        ++totals.Kills;
    }
    totals.Confirmed += int(log.Confirmed.size());
    return totals;
}

void Report(const QString& mode, const Totals& totals)
{
    std::cout << "crash " << mode.toStdString() << ": kills " << totals.Kills << ", operations confirmed "
              << totals.Confirmed << ", lost " << totals.Lost << "; kills inside a re-stamp after a refusal "
              << totals.InRestamp << ", operations it had moved unprinted " << totals.MovedUnprinted << std::endl;
}

} // namespace

TEST(StoreCrash, KilledDuringTheMixedWorkloadLosesNothing)
{
    const Totals totals = KillRepeatedly(QStringLiteral("mix"), Kills(30));
    Report(QStringLiteral("mix"), totals);
    EXPECT_EQ(totals.Lost, 0);
}

TEST(StoreCrash, KilledDuringBackupsLeavesWholeCopiesAndDataFile)
{
    const Totals totals = KillRepeatedly(QStringLiteral("backup"), std::max(4, Kills(40) / 4), CheckBackups);
    Report(QStringLiteral("backup"), totals);
    EXPECT_EQ(totals.Lost, 0);
}

TEST(StoreCrash, KilledDuringRestoreLeavesTheOldOrTheNewFile)
{
    const unsigned base = BaseSeed();
    std::mt19937 delays(base);
    const int kills = std::max(4, Kills(40) / 4);
    Quillmere::Testing::TempFolder folder;
    const QString data = folder.File(QStringLiteral("tasks.db"));
    // The to-do rows of a file, read without writing to it.
    const auto todos = [](const QString& path) {
        Quillmere::Foundation::SqliteOpenOptions options;
        options.Mode = Quillmere::Foundation::SqliteOpenMode::ReadOnly;
        options.WriteAheadLog = false;
        Quillmere::Foundation::SqliteConnection db(path, options);
        QStringList rows;
        auto select = db.Prepare(QStringLiteral("SELECT id, title FROM todos ORDER BY id"));
        while (select.Step())
            rows.append(select.Text(0) + u'|' + select.Text(1));
        return rows;
    };
    // The staged copies a kill inside RestoreBackup::Prepare leaves beside the data file, and their
    // side files; the next open removes them once they are stale. Everything else here must stay.
    const QRegularExpression staged(QStringLiteral("^tasks\\.db\\.[0-9a-f]{32}\\.restore(-wal|-shm|-journal)?$"));
    const auto stagedFiles = [&] {
        QStringList names;
        for (const QString& name : QDir(folder.Path()).entryList(QDir::Files | QDir::Hidden))
            if (name.contains(QStringLiteral(".restore")))
                names.append(name);
        return names;
    };
    const auto others = [&] {
        QStringList names = QDir(folder.Path()).entryList({QStringLiteral("*.db")}, QDir::Files | QDir::Hidden);
        names.sort();
        return names;
    };
    int swaps = 0;
    int stagedLeft = 0;
    for (int i = 0; i < kills && !HasFailure(); ++i) {
        const int delay = 5 + int(delays() % 496);
        SCOPED_TRACE(QStringLiteral("restore kill %1 after %2 ms, seed %3").arg(i).arg(delay).arg(base + i).toStdString());
        ChildLog log;
        log.Read(RunAndKill(QStringLiteral("restore"), folder.Path(), base + unsigned(i), delay));
        swaps += int(log.Labels.size());
        if (!QFile::exists(data))
            continue; // killed before the first swap
        const QStringList left = stagedFiles();
        for (const QString& name : left) {
            EXPECT_TRUE(staged.match(name).hasMatch()) << "unexpected file " << name.toStdString();
            // As if the program started again a while later.
            QFile file(folder.File(name));
            ASSERT_TRUE(file.open(QIODevice::ReadWrite));
            ASSERT_TRUE(file.setFileTime(QDateTime::currentDateTimeUtc().addSecs(-300), QFileDevice::FileModificationTime));
        }
        stagedLeft += left.filter(QRegularExpression(QStringLiteral("\\.restore$"))).size();
        const QStringList copies = others();
        {
            auto store = LocalStore::Open(data);
            EXPECT_EQ(stagedFiles(), QStringList()) << "staged copies stay after the open";
            EXPECT_EQ(others(), copies);
            EXPECT_EQ(IntegrityCheck(*store), u"ok");
            const auto label = store->Meta(QStringLiteral("crash_label"));
            ASSERT_TRUE(label == u"A" || label == u"B") << label.value_or(QStringLiteral("(none)")).toStdString();
            store->Dispose();
            EXPECT_EQ(todos(data), todos(folder.File(*label + QStringLiteral(".db"))));
        }
        CheckBackups(folder.Path());
        // The before-restore copies are never pruned; this test makes many.
        QDir backups(folder.File(QStringLiteral("Backups")));
        for (const QString& name : backups.entryList({QStringLiteral("before-restore-*")}, QDir::Files))
            backups.remove(name);
    }
    std::cout << "crash restore: kills " << kills << ", swaps confirmed " << swaps
              << ", staged copies left by a kill and removed at the next open " << stagedLeft << std::endl;
}
