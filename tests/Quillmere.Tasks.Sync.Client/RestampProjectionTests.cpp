// A re-stamp rewrites only the fields it re-stamps, and leaves them as a rebuild of the projection
// from the journal would: each store is compared, table by table and in what its cached reads
// answer, with a copy of itself rebuilt from the journal. The store holds a journal row that does
// not decode, far from every re-stamped field: a rebuild would fail on it, so the re-stamp shows
// that it reads nothing beyond its fields (the copy is rebuilt without that row).
#include "Quillmere.Foundation/Sqlite.h"
#include "Quillmere.Tasks.Sync.Client/DeviceClock.h"
#include "Quillmere.Tasks.Sync.Client/LocalStore.h"
#include "Quillmere.Tasks.Sync.Core/HlcStamp.h"

#include "tests/Quillmere.Tasks.Sync.Client/StoreTestSupport.h"
#include "tests/common/TestSupport.h"
#include "tests/support/ProjectionDump.h"

#include <ostream>
#include <random>

using namespace Quillmere::Tasks::Sync::Client;
using Quillmere::Foundation::SqliteConnection;
using Quillmere::Foundation::SqliteValue;
using Quillmere::Tasks::Sync::Core::HlcStamp;
using Quillmere::Tasks::Sync::Core::Operation;

namespace {

constexpr qint64 Base = 1'714'560'000'000; // 2024-05-01T10:40:00Z
const QString Poison = u"~unreadable"_qs;

QStringList Ids(const QList<TodoRow>& rows)
{
    QStringList ids;
    for (const TodoRow& row : rows)
        ids.append(row.Id + u'=' + row.Title.value_or(u"-"_qs));
    return ids;
}

// What the store's cached reads answer: quick find, the sidebar's counts, project progress, the
// trash and the tag links.
QStringList Reads(LocalStore& store)
{
    const auto today = store.LocalToday();
    QStringList lines;
    for (const QString& text : {u"remote"_qs, u"local"_qs, u"e"_qs})
        lines.append(u"search "_qs + text + u": "_qs + Ids(store.SearchTodos(text, {}, 50)).join(u", "_qs));
    lines.append(u"inbox %1, today %2"_qs.arg(store.InboxCount(today)).arg(store.TodayCount(today)));
    const auto progress = store.ProjectProgresses();
    QStringList projects = progress.keys();
    projects.sort();
    for (const QString& id : projects)
        lines.append(u"progress %1: %2/%3"_qs.arg(id).arg(progress[id].first).arg(progress[id].second));
    lines.append(u"trash: "_qs + Ids(store.Trash()).join(u", "_qs));
    QStringList tags;
    for (const EntityTag& tag : store.EntityTags())
        tags.append(tag.ToString());
    tags.sort();
    lines.append(u"tags: "_qs + tags.join(u", "_qs));
    return lines;
}

// A journal row that does not decode, whose op id sorts after every stamp.
void AddUnreadableRow(const QString& path)
{
    SqliteConnection db(path);
    db.Execute(u"INSERT INTO journal (op_id, pending, payload, journaled_at) VALUES ($id, 0, x'00', "
               u"'2024-05-01T12:00:00.0000000+00:00')"_qs,
               {{u"$id", SqliteValue(Poison)}});
    db.Close();
}

class RestampProjection : public ::testing::Test {
protected:
    void SetUp() override
    {
        path = folder.File(u"tasks.db"_qs);
        store = Quillmere::Testing::OpenStore(path, time);
        own = store->DeviceId();
    }

    // The projection and the reads of a copy of the store rebuilt from its journal, without the
    // unreadable row.
    std::pair<QMap<QString, QStringList>, QStringList> Rebuilt()
    {
        const QString copy = folder.File(u"rebuilt%1.db"_qs.arg(++copies));
        store->BackupTo(copy);
        {
            SqliteConnection db(copy);
            db.Execute(u"DELETE FROM journal WHERE op_id = $id"_qs, {{u"$id", SqliteValue(Poison)}});
            db.Close();
        }
        auto rebuilt = Quillmere::Testing::OpenStore(copy, time);
        rebuilt->RebuildProjection();
        auto result = std::pair{Quillmere::Testing::ProjectionRows(*rebuilt), Reads(*rebuilt)};
        rebuilt->Dispose();
        return result;
    }

    void ExpectAsRebuilt()
    {
        const auto [projection, reads] = Rebuilt();
        EXPECT_EQ(Quillmere::Testing::ProjectionRows(*store), projection);
        EXPECT_EQ(Reads(*store), reads);
    }

    Quillmere::Testing::TempFolder folder;
    std::shared_ptr<Quillmere::Foundation::FakeTimeProvider> time = Quillmere::Testing::MakeFakeTime();
    QString path;
    std::shared_ptr<LocalStore> store;
    QString own;
    int copies = 0;
};

// One operation of a case: its stamp's milliseconds after Base; of this device (pending) unless a
// device is named; legacy: an op id that is not its stamp and field.
struct Op {
    const char* type;
    const char* id;
    const char* field;
    const char* value;
    int at;
    const char* device = nullptr;
    bool legacy = false;
};

struct Case {
    const char* name;
    QList<Op> pulled; // in journal order, before the own ones
    QList<Op> own;
    int serverAt;          // the refusal's server time, in milliseconds after Base
    QList<int> named;      // the own operations the server names (by index)
    bool rebuilds = false; // a field no journal of ours holds: the re-stamp rebuilds
};

void PrintTo(const Case& c, std::ostream* out)
{
    *out << c.name;
}

class RestampProjectionCases : public RestampProjection, public ::testing::WithParamInterface<Case> {};

// The re-stamp after a refusal: every own pending edit from the first one ahead of the server's time
// (or named) on moves to the server's time, above every stamp the server holds.
TEST_P(RestampProjectionCases, TheReStampedFieldsEndAsARebuildLeavesThem)
{
    const Case& c = GetParam();
    int legacy = 0;
    const auto make = [&](const Op& op, const QString& device) {
        const QString hlc = Quillmere::Testing::Stamp(Base + op.at, 0, device);
        Operation made =
            Quillmere::Testing::MakeOp(QString::fromUtf8(op.type), QString::fromUtf8(op.id),
                                       QString::fromUtf8(op.field), QString::fromUtf8(op.value), hlc, device);
        if (op.legacy)
            made.OpId = u"legacy-%1"_qs.arg(++legacy);
        return made;
    };
    QList<Operation> pulled;
    for (const Op& op : c.pulled)
        pulled.append(make(op, QString::fromUtf8(op.device)));
    ASSERT_GE(store->ApplyRemotePage(pulled, 1), 0);
    QList<Operation> local;
    for (const Op& op : c.own)
        local.append(make(op, own));
    ASSERT_EQ(store->AppendLocalBatch(local), local.size());
    if (!c.rebuilds)
        AddUnreadableRow(path);
    Reads(*store); // the cached reads in use: the re-stamp's commit patches them

    QStringList named;
    for (const int index : c.named)
        named.append(local[index].OpId);
    DeviceClock clock(own, time);
    const auto pairs = store->RestampAhead(clock, Base + c.serverAt, std::nullopt, named);
    ASSERT_FALSE(pairs.isEmpty());
    ExpectAsRebuilt();
}

const char* R1 = "remote000001";
const char* R2 = "remote000002";

INSTANTIATE_TEST_SUITE_P(
    Refusals, RestampProjectionCases,
    ::testing::Values(
        Case{"DownToJustAboveARemoteEditOfItsField",
             {{"todo", "t1", "title", "\"Remote\"", 200, R1}},
             {{"todo", "t1", "title", "\"Local\"", 300}},
             100},
        Case{"UpAboveARemoteEditOfItsField",
             {{"todo", "t1", "title", "\"Remote\"", 200, R1}},
             {{"todo", "t1", "title", "\"Local\"", 100}},
             300,
             {0}},
        Case{"DownButStillAboveTheRemoteEdit",
             {{"todo", "t1", "title", "\"Remote\"", 200, R1}},
             {{"todo", "t1", "title", "\"Local\"", 300}},
             250},
        Case{"TheLaterOfTwoOwnEditsOfOneFieldAroundARemoteOne",
             {{"todo", "t1", "title", "\"Remote\"", 200, R1}},
             {{"todo", "t1", "title", "\"Local one\"", 150}, {"todo", "t1", "title", "\"Local two\"", 300}},
             160},
        Case{"TwoOwnEditsOfOneFieldBothDown",
             {{"todo", "t1", "title", "\"Remote\"", 200, R1}},
             {{"todo", "t1", "title", "\"Local one\"", 250}, {"todo", "t1", "title", "\"Local two\"", 300}},
             100},
        Case{"SeveralFieldsSomeUpSomeDown",
             {{"todo", "t1", "title", "\"Remote\"", 200, R1},
              {"todo", "t1", "notes", "\"remote notes\"", 210, R2},
              {"todo", "t1", "when_date", "\"2024-05-01\"", 220, R1},
              {"todo", "t2", "title", "\"Remote two\"", 230, R2}},
             {{"todo", "t1", "title", "\"Local\"", 300},
              {"todo", "t1", "notes", "\"local notes\"", 100},
              {"todo", "t1", "when_date", "\"2024-05-03\"", 310},
              {"todo", "t1", "inbox", "true", 320},
              {"todo", "t2", "title", "\"Local two\"", 330}},
             250},
        Case{"TrashedAndDeleted",
             {{"todo", "t1", "title", "\"Remote\"", 200, R1},
              {"todo", "t1", "trashed", "false", 210, R1},
              {"todo", "t2", "title", "\"Remote two\"", 200, R1},
              {"todo", "t2", "trashed", "true", 210, R1}},
             {{"todo", "t1", "trashed", "true", 300},
              {"todo", "t2", "trashed", "false", 100},
              {"todo", "t2", "deleted", "true", 310}},
             50},
        Case{"Tags",
             {{"tag", "ga", "title", "\"A\"", 10, R1},
              {"tag", "gc", "title", "\"C\"", 11, R1},
              {"todo", "t1", "title", "\"Remote\"", 20, R1},
              {"todo", "t1", "tags", "[\"gc\"]", 200, R1},
              {"project", "p1", "title", "\"Project\"", 30, R1},
              {"project", "p1", "tags", "[\"ga\"]", 200, R2}},
             {{"todo", "t1", "tags", "[\"ga\",\"gb\"]", 300}, {"project", "p1", "tags", "[]", 100}},
             150},
        Case{"Placements",
             {{"project", "p1", "title", "\"One\"", 10, R1},
              {"project", "p2", "title", "\"Two\"", 11, R1},
              {"todo", "t1", "title", "\"Remote\"", 20, R1},
              {"todo", "t1", "placement", "{\"project_id\":\"p2\",\"heading_id\":null,\"area_id\":null,\"rank\":\"b\"}",
               200, R1},
              {"todo", "t2", "title", "\"Remote two\"", 21, R1},
              {"todo", "t2", "status", "\"completed\"", 22, R1},
              {"checklist_item", "c1", "title", "\"Item\"", 23, R1},
              {"checklist_item", "c1", "placement", "{\"todo_id\":\"t1\",\"rank\":\"a\"}", 200, R1}},
             {{"todo", "t1", "placement", "{\"project_id\":\"p1\",\"heading_id\":null,\"area_id\":null,\"rank\":\"a\"}",
               300},
              {"todo", "t2", "placement", "{\"project_id\":\"p1\",\"heading_id\":null,\"area_id\":null,\"rank\":\"c\"}",
               310},
              {"checklist_item", "c1", "placement", "{\"todo_id\":\"t2\",\"rank\":\"z\"}", 305}},
             40},
        Case{"CompletionOfATodoAndAProject",
             {{"todo", "t1", "title", "\"Remote\"", 20, R1},
              {"todo", "t1", "status", "\"open\"", 200, R1},
              {"todo", "t1", "completed_at", "null", 200, R1},
              {"project", "p1", "title", "\"Project\"", 20, R1},
              {"project", "p1", "status", "\"completed\"", 200, R1},
              {"project", "p1", "completed_at", "\"2024-04-30T09:00:00Z\"", 200, R1}},
             {{"todo", "t1", "status", "\"completed\"", 300},
              {"todo", "t1", "completed_at", "\"2024-05-01T09:00:00Z\"", 300},
              {"project", "p1", "status", "\"open\"", 100},
              {"project", "p1", "completed_at", "null", 100}},
             150},
        Case{"ChangeJournalEntriesFollowTheirStamp",
             {{"journal_entry", "j0", "entry", "{\"todo\":\"t1\",\"kind\":\"k\",\"change\":{}}", 200, R1}},
             {{"journal_entry", "j1", "entry", "{\"todo\":\"t1\",\"kind\":\"k\",\"change\":{\"a\":1}}", 300},
              {"journal_entry", "j2", "entry", "{\"todo\":\"t1\",\"kind\":\"k\",\"change\":{\"b\":2}}", 310},
              {"journal_entry", "j0", "entry", "{\"todo\":\"t1\",\"kind\":\"own\",\"change\":{}}", 320}},
             5},
        Case{"TheWindowHoldsOtherDevicesFieldsAndEntities",
             {{"todo", "t1", "title", "\"Remote one\"", 150, R1},
              {"todo", "t1", "title", "\"Remote two\"", 250, R2},
              {"todo", "t1", "notes", "\"later notes\"", 260, R1},
              {"todo", "t2", "title", "\"Other\"", 270, R2},
              {"todo", "t1", "title", "\"Remote old\"", 50, R2}},
             {{"todo", "t1", "title", "\"Local\"", 300}},
             100},
        Case{"AnEditWhoseOpIdIsNotItsStamp",
             {{"todo", "t1", "title", "\"Remote\"", 200, R1},
              {"todo", "t1", "title", "\"Remote legacy\"", 250, R2, true}},
             {{"todo", "t1", "title", "\"Local\"", 300}},
             100},
        Case{"TwoRemoteEditsOfEqualStamps",
             {{"todo", "t1", "title", "\"Remote first\"", 250, R1},
              {"todo", "t1", "title", "\"Remote again\"", 250, R1, true}},
             {{"todo", "t1", "title", "\"Local\"", 300}},
             100},
        Case{"AnIdUnderTwoEntityTypes",
             {{"project", "x1", "title", "\"As a project\"", 200, R1}},
             {{"todo", "x1", "title", "\"As a to-do\"", 100}},
             300,
             {0},
             true}),
    [](const auto& info) { return std::string(info.param.name); });

// The re-stamp after a refusal (RestampAhead): this device's edits, stamped an hour ahead, move
// down to the server's time and stay above everything the server holds.
TEST_F(RestampProjection, ARestampAfterARefusalEndsAsARebuildLeavesIt)
{
    const qint64 now = Base + 7'200'000;
    QList<Operation> pulled;
    for (int i = 0; i < 40; ++i)
        pulled.append(Quillmere::Testing::MakeOp(
            u"todo"_qs, u"t%1"_qs.arg(i % 8), i % 2 ? u"title"_qs : u"notes"_qs, u"\"pulled %1\""_qs.arg(i),
            Quillmere::Testing::Stamp(now - 60'000 + i * 100, 0, u"remote000001"_qs), u"remote000001"_qs));
    store->ApplyRemotePage(pulled, 1);
    DeviceClock clock(own, std::make_shared<Quillmere::Foundation::FakeTimeProvider>(
                               Quillmere::Foundation::Instant::FromUnixMilliseconds(now + 3'600'000)));
    for (int i = 0; i < 6; ++i)
        store->AppendLocal(clock.Stamp(u"todo"_qs, u"t%1"_qs.arg(i), i % 3 ? u"title"_qs : u"status"_qs,
                                       i % 3 ? u"\"local %1\""_qs.arg(i) : u"\"completed\""_qs));
    AddUnreadableRow(path);
    Reads(*store);

    const auto pairs = store->RestampAhead(clock, now, 300'000, {});
    ASSERT_EQ(pairs.size(), 6);
    for (const auto& [old, restamped] : pairs)
        EXPECT_LT(HlcStamp::Parse(restamped.Hlc).Milliseconds, now + 1000) << restamped.OpId.toStdString();
    ExpectAsRebuilt();
}

// Random journals of ordinary traffic (several devices, op ids that are not stamps now and then,
// acknowledged and pending edits) and random refusals re-stamping the pending ones up and down
// through the other stamps: after each, the projection and the reads are the rebuild's. A failure
// names its seed.
TEST_F(RestampProjection, RandomReStampsEndAsARebuildLeavesThem)
{
    const QList<std::pair<QString, QString>> fields = {
        {u"title"_qs, u"\"T%1\""_qs},
        {u"notes"_qs, u"\"notes %1\""_qs},
        {u"status"_qs, u"\"completed\""_qs},
        {u"trashed"_qs, u"true"_qs},
        {u"tags"_qs, u"[\"g%1\"]"_qs},
        {u"placement"_qs, u"{\"project_id\":\"p%1\",\"heading_id\":null,\"area_id\":null,\"rank\":\"r\"}"_qs},
    };
    for (unsigned seed = 1; seed <= 12 && !HasFailure(); ++seed) {
        SCOPED_TRACE(u"seed %1"_qs.arg(seed).toStdString());
        store->Dispose();
        path = folder.File(u"random%1.db"_qs.arg(seed));
        store = Quillmere::Testing::OpenStore(path, time);
        own = store->DeviceId();
        std::mt19937 random(seed);
        const auto pick = [&](int n) { return int(random() % unsigned(n)); };
        int legacy = 0;
        const auto next = [&](const QString& device) {
            const auto& [field, value] = fields[pick(int(fields.size()))];
            const QString hlc = Quillmere::Testing::Stamp(Base + pick(400), pick(3), device);
            Operation op = Quillmere::Testing::MakeOp(u"todo"_qs, u"t%1"_qs.arg(pick(4)), field,
                                                      value.contains(u"%1") ? value.arg(pick(3)) : value, hlc, device);
            if (device != own && pick(10) == 0)
                op.OpId = u"legacy-%1"_qs.arg(++legacy);
            return op;
        };
        std::int64_t cursor = 0;
        for (int round = 0; round < 5; ++round) {
            QList<Operation> page;
            for (int i = 0; i < 12; ++i)
                page.append(next(pick(2) ? u"remote000001"_qs : u"remote000002"_qs));
            store->ApplyRemotePage(page, ++cursor);
            QList<Operation> local;
            for (int i = 0; i < 6; ++i)
                local.append(next(own));
            store->AppendLocalBatch(local);
            const QList<Operation> pending = store->PendingOperations(1000);
            ASSERT_FALSE(pending.isEmpty());
            if (round == 0)
                AddUnreadableRow(path);
            // One pending edit acknowledged, then a refusal: a server time among the stamps,
            // sometimes a tolerance, sometimes an edit named.
            store->Acknowledge({pending.front().OpId});
            QStringList named;
            if (pending.size() > 1 && pick(2) == 0)
                named.append(pending[1 + pick(int(pending.size()) - 1)].OpId);
            const std::optional<std::int64_t> skew =
                pick(2) == 0 ? std::optional<std::int64_t>(pick(100)) : std::nullopt;
            DeviceClock clock(own, time);
            store->RestampAhead(clock, Base + pick(500), skew, named);
            ExpectAsRebuilt();
            if (HasFailure())
                break;
        }
    }
}

} // namespace
