// The folded rebuild and pulled pages against the per-operation path: random journals (stamp
// collisions and ties, ids shared across entity types, deletions, placements, tags, completions,
// repeated, own pending and re-stamped operations, pages out of stamp order, values that fail)
// applied both ways must leave every table the same, row for row. A failure names its seed;
// QUILLMERE_SEED=<n> runs that seed alone.
#include "Quillmere.Foundation/Errors.h"
#include "Quillmere.Tasks.Sync.Client/DeviceClock.h"
#include "Quillmere.Tasks.Sync.Client/LocalStore.h"

#include "tests/Quillmere.Tasks.Sync.Client/StoreTestSupport.h"
#include "tests/common/TestSupport.h"

#include <QByteArray>
#include <QFile>

#include <random>

using namespace Quillmere::Tasks::Sync::Client;
using Quillmere::Foundation::SqliteStatement;
using Quillmere::Foundation::SqliteValue;
using Quillmere::Tasks::Sync::Core::Operation;

namespace {

const QString OwnDevice = QStringLiteral("dev000000001");

// The fields each entity type is written with: real ones, one its table lacks, and a type without
// a table.
const QList<std::pair<QString, QStringList>> Fields = {
    {u"todo"_qs,
     {u"title"_qs, u"notes"_qs, u"placement"_qs, u"status"_qs, u"completed_at"_qs, u"when_date"_qs, u"tags"_qs,
      u"trashed"_qs, u"deleted"_qs, u"occurrence"_qs, u"series_id"_qs, u"migrations"_qs}},
    {u"project"_qs,
     {u"title"_qs, u"project_placement"_qs, u"status"_qs, u"completed_at"_qs, u"tags"_qs, u"trashed"_qs,
      u"deleted"_qs}},
    {u"area"_qs, {u"title"_qs, u"rank"_qs, u"tags"_qs, u"deleted"_qs}},
    {u"checklist_item"_qs, {u"title"_qs, u"placement"_qs, u"checked"_qs}},
    {u"tag"_qs, {u"title"_qs, u"parent_id"_qs, u"tags"_qs}},
    {u"journal_entry"_qs, {u"entry"_qs, u"body"_qs, u"hidden"_qs}},
    {u"widget"_qs, {u"title"_qs}},
};

class Journals {
public:
    explicit Journals(unsigned seed) : m_random(seed) {}

    int Pick(int n) { return std::uniform_int_distribution<int>(0, n - 1)(m_random); }
    bool Chance(int percent) { return Pick(100) < percent; }
    template <typename T>
    const T& OneOf(const QList<T>& items)
    {
        return items[Pick(int(items.size()))];
    }

    // Mostly valid values; now and then one that fails its column write.
    QString Value(const QString& type, const QString& field)
    {
        const bool bad = Chance(2);
        if (field == u"status")
            return bad ? u"null"_qs : OneOf<QString>({u"\"open\""_qs, u"\"completed\""_qs, u"\"canceled\""_qs});
        if (field == u"trashed" || field == u"deleted" || field == u"checked" || field == u"hidden")
            return bad ? u"null"_qs : OneOf<QString>({u"true"_qs, u"false"_qs, u"1"_qs});
        if (field == u"occurrence")
            return bad ? u"1e999"_qs : OneOf<QString>({u"0"_qs, u"1"_qs, u"2"_qs, u"null"_qs, u"1.5"_qs});
        if (field == u"completed_at")
            return OneOf<QString>({u"\"2024-05-01T10:00:00Z\""_qs, u"\"2024-04-30T09:30:00.0000000+00:00\""_qs,
                                   u"null"_qs, u"\"later\""_qs});
        if (field == u"when_date")
            return OneOf<QString>({u"\"2024-05-03\""_qs, u"\"someday\""_qs, u"null"_qs});
        if (field == u"tags")
            return bad ? u"[\"t1\""_qs
                       : OneOf<QString>({u"[\"t1\",\"t2\"]"_qs, u"[\"t2\",\"t2\"]"_qs, u"[]"_qs, u"null"_qs,
                                         u"[1,\"t3\",\"\"]"_qs, u"\"t1\""_qs, u"[\"t\\ud800\"]"_qs});
        if (field == u"placement" && type == u"checklist_item")
            return OneOf<QString>({u"{\"todo_id\":\"e1\",\"rank\":\"r1\"}"_qs, u"{\"todo_id\":\"e2\"}"_qs,
                                   u"null"_qs, u"{\"todo_id\":7,\"rank\":[1]}"_qs});
        if (field == u"placement")
            return bad ? u"{\"rank\":"_qs
                       : OneOf<QString>({u"{\"project_id\":\"e1\",\"heading_id\":null,\"area_id\":null,\"rank\":\"a\"}"_qs,
                                         u"{\"rank\":\"b\"}"_qs, u"null"_qs, u"[1,2]"_qs,
                                         u"{\"area_id\":\"e2\",\"area_id\":\"e3\",\"rank\":{\"x\":1}}"_qs});
        if (field == u"project_placement")
            return OneOf<QString>({u"{\"area_id\":\"e2\",\"rank\":\"c\"}"_qs, u"{}"_qs, u"null"_qs});
        if (field == u"entry")
            return OneOf<QString>(
                {u"{\"todo\":\"e1\",\"account\":\"a\",\"kind\":\"k\",\"created_at\":\"2024\",\"change\":{\"x\":1},"
                 "\"source\":null,\"created_hlc\":\"fake\",\"device\":\"fake\"}"_qs,
                 u"null"_qs, u"{\"todo\":\"e2\"}"_qs});
        if (field == u"body")
            return OneOf<QString>({u"{\"text\":\"hi\",\"edited_at\":null}"_qs, u"{\"text\":2}"_qs});
        if (field == u"migrations")
            return OneOf<QString>({u"{{not json"_qs, u"[1]"_qs}); // no column: never read
        return bad ? u"\"unclosed"_qs
                   : OneOf<QString>({u"\"A\""_qs, u"\"\u00dcber\""_qs, u"\"x\\ud800\""_qs, u"\"\""_qs, u"null"_qs,
                                     u"12"_qs, u"-3.25"_qs, u"true"_qs, u"{\"a\":[1]}"_qs});
    }

    // Few stamps and ids, so registers collide and tie; an id or stamp with a lone surrogate now and
    // then (two of them are one key once stored).
    Operation Next(const QString& device)
    {
        const auto& [type, fields] = Fields[Pick(int(Fields.size()))];
        const QString field = fields[Pick(int(fields.size()))];
        const QString id = Chance(3) ? OneOf<QString>({u"e\xd800"_qs, u"e\xdc00"_qs}) : QStringLiteral("e%1").arg(Pick(5));
        QString stampDevice = Chance(30) ? device : OneOf<QString>({u"remote000001"_qs, u"remote000002"_qs});
        if (Chance(2))
            stampDevice = OneOf<QString>({u"remote\xd800"_qs, u"remote\xdbff"_qs});
        const QString hlc = Quillmere::Testing::Stamp(1 + Pick(6), Pick(2), stampDevice);
        QString opId = QStringLiteral("op%1").arg(++m_ops);
        if (!m_opIds.isEmpty() && Chance(5))
            opId = OneOf(m_opIds); // a repeated op id: never journaled twice
        m_opIds.append(opId);
        return Operation{opId, stampDevice, hlc, type, id, field, Value(type, field)};
    }

    QList<Operation> Batch(int most, const QString& device)
    {
        QList<Operation> batch;
        const int size = Pick(most + 1);
        for (int i = 0; i < size; ++i)
            batch.append(Next(device));
        return batch;
    }

    QList<Operation> sent; // this device's operations, some of which come back in pages

private:
    std::mt19937 m_random;
    int m_ops = 0;
    QStringList m_opIds;
};

QString Render(const SqliteValue& value)
{
    if (value.IsNull())
        return u"NULL"_qs;
    if (value.IsInteger())
        return u"i:"_qs + QString::number(value.Integer());
    if (value.IsDouble())
        return u"r:"_qs + QString::number(value.Double(), 'g', 17);
    if (value.IsText())
        return u"t:"_qs + value.Text();
    return u"b:"_qs + QString::fromLatin1(value.Blob().toHex());
}

// Every table of the file, each row as its rendered values, rows sorted.
QStringList Dump(LocalStore& store)
{
    QStringList lines;
    const auto tables = store.Query<QString>(
        u"SELECT name FROM sqlite_master WHERE type = 'table' ORDER BY name"_qs,
        [](const SqliteStatement& row) { return row.Text(0); });
    for (const QString& table : tables) {
        QStringList rows = store.Query<QString>(u"SELECT * FROM "_qs + table, [](const SqliteStatement& row) {
            QStringList values;
            for (int c = 0; c < row.ColumnCount(); ++c)
                values.append(Render(row.Value(c)));
            return values.join(u" | "_qs);
        });
        rows.sort();
        for (const QString& row : rows)
            lines.append(table + u": "_qs + row);
    }
    return lines;
}

// The definitions of tables, indexes and triggers, whatever order they were made in.
QStringList Definitions(LocalStore& store)
{
    QStringList rows = store.Query<QString>(
        u"SELECT type || ' ' || name || ' ' || tbl_name || ' ' || COALESCE(sql, '') FROM sqlite_master"_qs,
        [](const SqliteStatement& row) { return row.Text(0); });
    rows.sort();
    return rows;
}

// Two stores of one device (the second file is a copy of the new first), so that what they stamp
// themselves is the same: the first folds, the second applies operation by operation.
std::pair<std::shared_ptr<LocalStore>, std::shared_ptr<LocalStore>> OpenPair(const QString& bulkPath,
                                                                             const QString& referencePath)
{
    Quillmere::Testing::OpenStore(bulkPath, Quillmere::Testing::MakeFakeTime())->Dispose();
    EXPECT_TRUE(QFile::copy(bulkPath, referencePath));
    auto bulk = Quillmere::Testing::OpenStore(bulkPath, Quillmere::Testing::MakeFakeTime());
    auto reference = Quillmere::Testing::OpenStore(referencePath, Quillmere::Testing::MakeFakeTime());
    bulk->SetBulkApply(true);
    bulk->SetBulkPages(true);
    reference->SetBulkApply(false);
    return {bulk, reference};
}

class BulkApplyTest : public ::testing::Test {
protected:
    Quillmere::Testing::TempFolder folder;
};

// Runs one step on both stores: the same result, or the same failure.
template <typename Step>
void Both(LocalStore& bulk, LocalStore& reference, Step step)
{
    QString bulkOutcome, referenceOutcome;
    try {
        bulkOutcome = QString::number(step(bulk));
    } catch (const Quillmere::Foundation::Exception& e) {
        bulkOutcome = u"failed: "_qs + e.Message();
    }
    try {
        referenceOutcome = QString::number(step(reference));
    } catch (const Quillmere::Foundation::Exception& e) {
        referenceOutcome = u"failed: "_qs + e.Message();
    }
    EXPECT_EQ(bulkOutcome, referenceOutcome);
}

void RunSeed(const QString& folder, unsigned seed)
{
    SCOPED_TRACE(QStringLiteral("seed %1 (QUILLMERE_SEED=%1 repeats it)").arg(seed).toStdString());
    auto [bulk, reference] = OpenPair(folder + QStringLiteral("/bulk%1.db").arg(seed),
                                      folder + QStringLiteral("/reference%1.db").arg(seed));
    Journals journals(seed);
    // Both files hold one device id; most local operations carry it, so that they can be re-stamped.
    const QString device = journals.Chance(80) ? bulk->DeviceId() : OwnDevice;
    std::int64_t cursor = 0;
    for (int step = 0; step < 14; ++step) {
        const int kind = journals.Pick(100);
        if (kind < 20) {
            const QList<Operation> local = journals.Batch(6, device);
            journals.sent.append(local);
            Both(*bulk, *reference, [&](LocalStore& s) { return s.AppendLocalBatch(local); });
        } else if (kind < 25) {
            QStringList ids;
            for (int i = 0; i < 3 && !journals.sent.isEmpty(); ++i)
                ids.append(journals.OneOf(journals.sent).OpId);
            Both(*bulk, *reference, [&](LocalStore& s) {
                s.Acknowledge(ids);
                return 0;
            });
        } else if (kind < 28) {
            // a stored repeat receipt: its page takes the per-operation way, the next ones fold again
            const QString key = u"repeat_receipt:"_qs + (journals.Chance(50) ? u"e1"_qs : u"e2"_qs);
            Both(*bulk, *reference, [&](LocalStore& s) {
                s.SetMeta(key, u"proof"_qs);
                return 0;
            });
        } else if (kind < 33) {
            // a refusal: this device's pending operations from the first one ahead of the server's
            // time (or named) on take new stamps above every stamp the server holds, some behind
            // their old ones, some equal to other rows' stamps; also when none is pending
            const std::int64_t server = 1 + journals.Pick(8);
            QStringList named;
            const QList<Operation> pending = bulk->PendingOperations(100);
            if (!pending.isEmpty() && journals.Chance(50))
                named.append(journals.OneOf(pending).OpId);
            Both(*bulk, *reference, [&](LocalStore& s) {
                const std::shared_ptr<DeviceClock> clock = s.NewClock();
                return int(s.RestampAhead(*clock, server, std::nullopt, named).size());
            });
        } else {
            QList<Operation> page = journals.Batch(journals.Chance(20) ? 60 : 12, device);
            // this device's own operations come back with the pulled ones
            for (int i = 0; i < 2 && !journals.sent.isEmpty(); ++i)
                if (journals.Chance(40))
                    page.insert(journals.Pick(int(page.size()) + 1), journals.OneOf(journals.sent));
            const std::int64_t at = ++cursor;
            Both(*bulk, *reference, [&](LocalStore& s) { return s.ApplyRemotePage(page, at); });
        }
        if (::testing::Test::HasFailure())
            return;
    }
    ASSERT_EQ(Dump(*bulk), Dump(*reference));

    Both(*bulk, *reference, [](LocalStore& s) {
        s.RebuildProjection();
        return 0;
    });
    ASSERT_EQ(Dump(*bulk), Dump(*reference));
    ASSERT_EQ(Definitions(*bulk), Definitions(*reference));
}

unsigned SeedFromEnvironment()
{
    bool ok = false;
    const unsigned seed = qEnvironmentVariable("QUILLMERE_SEED").toUInt(&ok);
    return ok ? seed : 0;
}

TEST_F(BulkApplyTest, RandomJournalsLeaveTheSameTablesBothWays)
{
    if (const unsigned seed = SeedFromEnvironment()) {
        RunSeed(folder.Path(), seed);
        return;
    }
    for (unsigned seed = 1; seed <= 60 && !HasFailure(); ++seed)
        RunSeed(folder.Path(), seed);
}

// A larger journal of ordinary traffic: many entities, pages in and out of stamp order, and a
// rebuild of the whole journal, compared as above.
TEST_F(BulkApplyTest, ALongHistoryRebuildsTheSameBothWays)
{
    auto [bulk, reference] = OpenPair(folder.File(u"bulk.db"_qs), folder.File(u"reference.db"_qs));
    std::mt19937 random(7);
    const QStringList fields = {u"title"_qs, u"status"_qs, u"completed_at"_qs, u"tags"_qs, u"placement"_qs,
                                u"when_date"_qs};
    for (int page = 0; page < 20; ++page) {
        QList<Operation> operations;
        for (int i = 0; i < 200; ++i) {
            const int n = int(random() % 100000);
            const QString field = fields[n % fields.size()];
            const QString value = field == u"title"         ? QStringLiteral("\"T%1\"").arg(n)
                                  : field == u"status"      ? (n % 3 ? u"\"open\""_qs : u"\"completed\""_qs)
                                  : field == u"completed_at" ? u"\"2024-05-01T10:00:00Z\""_qs
                                  : field == u"tags"        ? QStringLiteral("[\"g%1\",\"g%2\"]").arg(n % 5).arg(n % 3)
                                  : field == u"placement"
                                      ? QStringLiteral("{\"project_id\":\"p%1\",\"rank\":\"r%2\"}").arg(n % 4).arg(n)
                                      : u"\"2024-06-01\""_qs;
            operations.append(Quillmere::Testing::MakeOp(u"todo"_qs, QStringLiteral("t%1").arg(n % 300), field,
                                                         value, Quillmere::Testing::Stamp(n % 5000, n % 7)));
        }
        EXPECT_EQ(bulk->ApplyRemotePage(operations, page + 1), reference->ApplyRemotePage(operations, page + 1));
    }
    ASSERT_EQ(Dump(*bulk), Dump(*reference));
    bulk->RebuildProjection();
    reference->RebuildProjection();
    ASSERT_EQ(Dump(*bulk), Dump(*reference));
    ASSERT_EQ(Definitions(*bulk), Definitions(*reference));
    // the rebuilt projection is guarded again
    Quillmere::Foundation::SqliteConnection other(folder.File(u"bulk.db"_qs));
    EXPECT_THROW(other.Execute(u"UPDATE todos SET title = 'x'"_qs), Quillmere::Foundation::SqliteException);
}

} // namespace
