/*
 * Checks which deletions TrashBin writes, in what order, and that one call amounts to one
 * transaction. The tests seed a real store with stamped operations, note the journal length, reset
 * the change counter, call TrashBin and compare the operations added since with the expected
 * targets. Trashed and deleted are separate fields: trashing makes an entity eligible, and
 * TrashBin then sets deleted on it and on the members that go with it.
 */
#include "Quillmere.Foundation/Errors.h"
#include "Quillmere.Tasks.Sync.Client/ChecklistRow.h"
#include "Quillmere.Tasks.Sync.Client/Commands/TrashBin.h"
#include "Quillmere.Tasks.Sync.Client/DeviceClock.h"
#include "Quillmere.Tasks.Sync.Client/FieldJson.h"
#include "Quillmere.Tasks.Sync.Client/LocalStore.h"
#include "Quillmere.Tasks.Sync.Client/ProjectRow.h"
#include "Quillmere.Tasks.Sync.Client/TodoRow.h"

#include "tests/Quillmere.Tasks.Sync.Client/CommandsTestSupport.h"
#include "tests/Quillmere.Tasks.Sync.Client/StoreTestSupport.h"
#include "tests/common/TestSupport.h"

#include <ostream>

using namespace Quillmere::Tasks::Sync::Client;
using namespace Quillmere::Tasks::Sync::Client::Commands;
using Quillmere::Foundation::ArgumentNullException;
using Quillmere::Tasks::Sync::Core::Operation;
using Quillmere::Testing::NullParamOf;

namespace Quillmere::Tasks::Sync::Client::Commands {
// GoogleTest finds PrintTo by argument-dependent lookup, so it has to sit in the namespace of
// TrashTarget to be used in failure messages.
inline void PrintTo(const TrashTarget& target, std::ostream* out)
{
    *out << (target.EntityType + u':' + target.EntityId).toStdString();
}
} // namespace Quillmere::Tasks::Sync::Client::Commands

namespace {

// The store is written from the test thread: no writer thread is registered in these tests.
class TrashBinTest : public ::testing::Test {
protected:
    TrashBinTest()
    {
        // Seeding writes to the same store and is counted too, which is why tests set the counter
        // to zero right before the call they measure.
        store->Changed().Subscribe([this] { ++changes; });
    }

    void Set(const QString& type, const QString& id, const QString& field, const QString& json)
    {
        // A failed ASSERT returns from this helper only; the calling test carries on.
        ASSERT_TRUE(store->AppendLocal(clock.Stamp(type, id, field, json)));
    }
    // The id doubles as the title. The placement is what ties a to-do to a project; without one it
    // stands alone.
    void Todo(const QString& id, const std::optional<QString>& project = {}, const QString& rank = u"M"_qs)
    {
        Set(u"todo"_qs, id, u"title"_qs, FieldJson::Of(id));
        Set(u"todo"_qs, id, u"placement"_qs, FieldJson::Of(TodoPlacement{project, {}, {}, rank}));
    }
    // The rank, not the order of creation, decides where the item comes among its to-do's items.
    void Item(const QString& id, const QString& todo, const QString& rank)
    {
        Set(u"checklist_item"_qs, id, u"title"_qs, FieldJson::Of(id));
        Set(u"checklist_item"_qs, id, u"placement"_qs, FieldJson::Of(ChecklistPlacement{todo, rank}));
    }
    void Project(const QString& id)
    {
        Set(u"project"_qs, id, u"title"_qs, FieldJson::Of(id));
        Set(u"project"_qs, id, u"project_placement"_qs, FieldJson::Of(ProjectPlacement{{}, u"M"_qs}));
    }
    void Heading(const QString& id, const QString& project)
    {
        Set(u"heading"_qs, id, u"title"_qs, FieldJson::Of(id));
        Set(u"heading"_qs, id, u"heading_placement"_qs, FieldJson::Of(HeadingPlacement{project, u"M"_qs}));
    }
    void Trash(const QString& type, const QString& id) { Set(type, id, u"trashed"_qs, u"true"_qs); }
    void Delete(const QString& type, const QString& id) { Set(type, id, u"deleted"_qs, u"true"_qs); }

    // The operations journaled after the given journal length.
    QList<Operation> JournalAfter(std::int64_t length)
    {
        QList<Operation> operations;
        // The page limit is far above what these tests write, so the page holds the whole journal
        // and an index into it equals a journal position.
        const auto page = store->ReadJournalPage(0, 100000);
        for (qsizetype i = length; i < page.size(); ++i) {
            EXPECT_TRUE(page[i].Pending);
            operations.append(page[i].Operation);
        }
        return operations;
    }

    // Also checks that each operation sets deleted to true, so a write to another field is caught
    // even when its entity is an expected one.
    static QList<TrashTarget> Targets(const QList<Operation>& operations)
    {
        QList<TrashTarget> targets;
        for (const Operation& op : operations) {
            EXPECT_EQ(op.Field, u"deleted"_qs);
            EXPECT_EQ(op.Value, u"true"_qs);
            targets.append(TrashTarget{op.EntityType, op.EntityId});
        }
        return targets;
    }

    // Members are built in declaration order: the store needs the folder and the time, and the
    // clock needs the store's device id. Reordering them would use members before they are
    // initialised.
    Quillmere::Testing::TempFolder folder;
    std::shared_ptr<Quillmere::Foundation::FakeTimeProvider> time = Quillmere::Testing::MakeFakeTime();
    std::shared_ptr<LocalStore> store = Quillmere::Testing::OpenStore(folder.File(u"tasks.db"_qs), time);
    DeviceClock clock{store->DeviceId(), time};
    int changes = 0;
};

TrashTarget T(const char16_t* type, const char16_t* id)
{
    return TrashTarget{QString::fromUtf16(type), QString::fromUtf16(id)};
}

} // namespace

TEST_F(TrashBinTest, PurgeDeletesTrashedTodosWithLiveItemsInRankOrder)
{
    Todo(u"t1"_qs);
    Item(u"i-b"_qs, u"t1"_qs, u"B"_qs);
    Item(u"i-a"_qs, u"t1"_qs, u"A"_qs);
    Item(u"i-c"_qs, u"t1"_qs, u"C"_qs);
    Item(u"i-gone"_qs, u"t1"_qs, u"D"_qs);
    Delete(u"checklist_item"_qs, u"i-gone"_qs);
    // Items i-gone and i-binned belong to t1 as well, but one is already deleted and the other is
    // trashed on its own, so neither may appear among the purge targets.
    Item(u"i-binned"_qs, u"t1"_qs, u"E"_qs);
    Trash(u"checklist_item"_qs, u"i-binned"_qs);
    Trash(u"todo"_qs, u"t1"_qs);
    Todo(u"open"_qs);
    Todo(u"kept"_qs);
    Trash(u"todo"_qs, u"kept"_qs);
    Todo(u"deleted"_qs);
    Trash(u"todo"_qs, u"deleted"_qs);
    Delete(u"todo"_qs, u"deleted"_qs);

    const std::int64_t before = store->JournalLength();
    changes = 0;
    // Of the four ids only t1 qualifies: open is not trashed, unknown does not exist and deleted
    // is already gone. The to-do kept is trashed but not named, so it must stay.
    const QList<TrashTarget> targets =
        TrashBin::PurgeTodos(store.get(), &clock, {u"open"_qs, u"t1"_qs, u"unknown"_qs, u"deleted"_qs});

    // The items were created in the order B, A, C, so this sequence shows sorting by rank. The
    // to-do comes before its items.
    const QList<TrashTarget> expected{T(u"todo", u"t1"), T(u"checklist_item", u"i-a"), T(u"checklist_item", u"i-b"),
                                      T(u"checklist_item", u"i-c")};
    EXPECT_EQ(targets, expected);
    EXPECT_EQ(Targets(JournalAfter(before)), expected);
    EXPECT_EQ(changes, 1); // one transaction
    EXPECT_FALSE(store->TodoById(u"t1"_qs));
    EXPECT_TRUE(store->TodoById(u"open"_qs));
    EXPECT_FALSE(store->TodoById(u"open"_qs)->Trashed);
    ASSERT_EQ(store->Trash().size(), 1);
    EXPECT_EQ(store->Trash()[0].Id, u"kept"_qs);
    // The trashed item was not part of the purge and keeps its row as it was.
    EXPECT_EQ(store->FieldValue(u"checklist_item"_qs, u"i-binned"_qs, u"deleted"_qs), u"false"_qs);
}

TEST_F(TrashBinTest, PurgeFollowsTheTrashOrderNotTheGivenOrder)
{
    Todo(u"first"_qs);
    Todo(u"second"_qs);
    Trash(u"todo"_qs, u"first"_qs);
    Trash(u"todo"_qs, u"second"_qs); // trashed last, listed first
    const QList<TrashTarget> targets = TrashBin::PurgeTodos(store.get(), &clock, {u"first"_qs, u"second"_qs});
    EXPECT_EQ(targets, (QList<TrashTarget>{T(u"todo", u"second"), T(u"todo", u"first")}));
}

TEST_F(TrashBinTest, PurgeOfNothingTrashedAppendsNothing)
{
    Todo(u"t1"_qs);
    const std::int64_t before = store->JournalLength();
    changes = 0;
    // One id exists but is not trashed and the other does not exist. With both filtered out, no
    // transaction may be opened, so the change count stays at zero too.
    EXPECT_TRUE(TrashBin::PurgeTodos(store.get(), &clock, {u"t1"_qs, u"x"_qs}).isEmpty());
    EXPECT_EQ(store->JournalLength(), before);
    EXPECT_EQ(changes, 0);
}

TEST_F(TrashBinTest, EmptyTrashDeletesTodosProjectsAndTheirMembersOnce)
{
    Project(u"p1"_qs);
    Heading(u"h1"_qs, u"p1"_qs);
    Heading(u"h2"_qs, u"p1"_qs);
    Trash(u"heading"_qs, u"h2"_qs); // trashed members go too
    Todo(u"inner"_qs, u"p1"_qs);
    Item(u"inner-1"_qs, u"inner"_qs, u"A"_qs);
    Item(u"inner-2"_qs, u"inner"_qs, u"B"_qs);
    // This to-do can be reached twice, as a trashed to-do and as a member of the trashed project
    // p1, yet it may be deleted only once.
    Trash(u"todo"_qs, u"inner"_qs);
    // Never trashed itself; it goes because its project does.
    Todo(u"open-inner"_qs, u"p1"_qs);
    Item(u"open-inner-1"_qs, u"open-inner"_qs, u"A"_qs);
    Trash(u"project"_qs, u"p1"_qs);
    Todo(u"loose"_qs);
    Trash(u"todo"_qs, u"loose"_qs);
    Todo(u"alive"_qs);
    // Areas and tags are outside what EmptyTrash removes: both are trashed here and must still
    // read as not deleted afterwards.
    Set(u"area"_qs, u"a1"_qs, u"title"_qs, u"\"Area\""_qs);
    Trash(u"area"_qs, u"a1"_qs);
    Set(u"tag"_qs, u"g1"_qs, u"title"_qs, u"\"Tag\""_qs);
    Trash(u"tag"_qs, u"g1"_qs);

    const std::int64_t before = store->JournalLength();
    changes = 0;
    const int count = TrashBin::EmptyTrash(store.get(), &clock);

    // Trashed to-dos come first, latest trashed first, each followed by its items. Then comes the
    // project with its headings and the to-dos not deleted yet. Since inner is already covered,
    // only open-inner is left under p1.
    const QList<TrashTarget> expected{T(u"todo", u"loose"),
                                      T(u"todo", u"inner"),
                                      T(u"checklist_item", u"inner-1"),
                                      T(u"checklist_item", u"inner-2"),
                                      T(u"project", u"p1"),
                                      T(u"heading", u"h1"),
                                      T(u"heading", u"h2"),
                                      T(u"todo", u"open-inner"),
                                      T(u"checklist_item", u"open-inner-1")};
    // The count covers members as well: nine deletions, although only two to-dos, one heading and
    // one project were trashed among them.
    EXPECT_EQ(count, expected.size());
    EXPECT_EQ(Targets(JournalAfter(before)), expected);
    EXPECT_EQ(changes, 1);
    EXPECT_TRUE(store->Trash().isEmpty());
    EXPECT_TRUE(store->TrashProjects().isEmpty());
    EXPECT_TRUE(store->TodoById(u"alive"_qs));
    EXPECT_EQ(store->FieldValue(u"area"_qs, u"a1"_qs, u"deleted"_qs), u"false"_qs);
    EXPECT_EQ(store->FieldValue(u"tag"_qs, u"g1"_qs, u"deleted"_qs), u"false"_qs);
}

TEST_F(TrashBinTest, EmptyingAnEmptyTrashAppendsNothing)
{
    Todo(u"alive"_qs);
    const std::int64_t before = store->JournalLength();
    changes = 0;
    EXPECT_EQ(TrashBin::EmptyTrash(store.get(), &clock), 0);
    EXPECT_EQ(store->JournalLength(), before);
    EXPECT_EQ(changes, 0);
}

TEST_F(TrashBinTest, MissingArgumentsAreNamedBeforeAnythingIsRead)
{
    store->Dispose(); // any read would fail differently
    // Even with no ids to purge the null store is reported, so the argument check comes before any
    // shortcut for an empty list.
    EXPECT_EQ(NullParamOf([&] { TrashBin::PurgeTodos(nullptr, &clock, {}); }), u"store"_qs);
    EXPECT_EQ(NullParamOf([&] { TrashBin::PurgeTodos(store.get(), nullptr, {}); }), u"clock"_qs);
    EXPECT_EQ(NullParamOf([&] { TrashBin::EmptyTrash(nullptr, &clock); }), u"store"_qs);
    EXPECT_EQ(NullParamOf([&] { TrashBin::EmptyTrash(store.get(), nullptr); }), u"clock"_qs);
}
