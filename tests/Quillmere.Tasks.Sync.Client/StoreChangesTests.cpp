// What a commit tells its Committed handlers: the to-dos, projects and areas its operations changed,
// whether a tag changed, and "everything" where it changed more than is worth telling row by row.

#include "Quillmere.Tasks.Sync.Client/FieldJson.h"
#include "Quillmere.Tasks.Sync.Client/LocalStore.h"

#include "tests/Quillmere.Tasks.Sync.Client/WorkingListTestSupport.h"

#include <gtest/gtest.h>

#include <stdexcept>

using Quillmere::Tasks::Sync::Client::FieldJson;
using Quillmere::Tasks::Sync::Client::StoreChanges;
using Quillmere::Tasks::Sync::Core::Operation;
using Quillmere::Testing::MakeOp;
using Quillmere::Testing::QueryStore;
using Quillmere::Testing::Stamp;

namespace {

// A QSet has no fixed order, so the ids are sorted before they are compared with a list.
QStringList Sorted(const QSet<QString>& ids)
{
    QStringList list(ids.begin(), ids.end());
    list.sort();
    return list;
}

} // namespace

TEST(StoreChanges, EachCommitTellsWhatItsOperationsChanged)
{
    QueryStore q;
    // Raised before each stamp, so each operation made by op is later than the one made before it.
    qint64 ms = 1'700'000'000'000;
    const auto op = [&](const QString& type, const QString& id, const QString& field, const QString& json) {
        return MakeOp(type, id, field, json, Stamp(++ms));
    };
    // The first commit after the open also tells what the open's rebuild of the projection changed
    // (everything): the read caches take it from there.
    q.Todo(u"first"_qs, u"First"_qs);
    QList<StoreChanges> seen;
    int changedAfter = 0;
    const auto committed = q.store->Committed().Subscribe([&](const StoreChanges& changes) { seen.append(changes); });
    // Notes how many Committed calls had come when Changed fired. With seen cleared, 1 means
    // Committed came first, 0 that Changed did, and -1, set before each commit, that Changed never
    // came.
    const auto changed = q.store->Changed().Subscribe([&] { changedAfter = int(seen.size()); });

    const QString title = u"title"_qs;
    // Each operation names a different to-do, so one commit touches 2,001 of them, which is past
    // the point where ids are still listed.
    QList<Operation> many;
    for (int i = 0; i < 2'001; ++i)
        many.append(op(u"todo"_qs, QStringLiteral("bulk%1").arg(i), title, FieldJson::Of(u"x"_qs)));
    const struct {
        const char* name;
        QList<Operation> operations;
        bool remote;
        QStringList todos;
        QStringList containers;
        bool tags;
        bool all;
    } cases[] = {
        {"to-dos",
         {op(u"todo"_qs, u"a"_qs, title, FieldJson::Of(u"A"_qs)),
          op(u"todo"_qs, u"b"_qs, u"tags"_qs, FieldJson::Of(QStringList{u"t"_qs}))},
         false,
         {u"a"_qs, u"b"_qs},
         {},
         false,
         false},
        {"a tag and a project",
         {op(u"tag"_qs, u"t"_qs, title, FieldJson::Of(u"Home"_qs)),
          op(u"project"_qs, u"p"_qs, title, FieldJson::Of(u"P"_qs))},
         false,
         {},
         {u"p"_qs},
         true,
         false},
        {"a pulled page: an area's and a to-do's",
         {op(u"area"_qs, u"r"_qs, title, FieldJson::Of(u"R"_qs)),
          op(u"todo"_qs, u"c"_qs, title, FieldJson::Of(u"C"_qs))},
         true,
         {u"c"_qs},
         {u"r"_qs},
         false,
         false},
        {"more to-dos than are told one by one", many, false, {}, {}, false, true},
    };
    std::int64_t cursor = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The cases share one store and one list, so clearing it leaves only what the next commit
        // tells.
        seen.clear();
        changedAfter = -1;
        if (c.remote)
            q.store->ApplyRemotePage(c.operations, ++cursor);
        else
            q.store->AppendLocalBatch(c.operations);
        ASSERT_EQ(seen.size(), 1);
        EXPECT_EQ(changedAfter, 1) << "Changed came before Committed";
        const StoreChanges& changes = seen.front();
        EXPECT_EQ(changes.All, c.all);
        EXPECT_EQ(changes.Tags, c.tags);
        // When All is set the ids are not compared: a receiver must then treat everything as
        // changed, whatever the sets hold.
        if (!c.all) {
            EXPECT_EQ(Sorted(changes.Todos), c.todos);
            EXPECT_EQ(Sorted(changes.ContainerIds), c.containers);
        }
        for (const QString& id : c.todos)
            EXPECT_TRUE(changes.TouchesAny(u"todo"_qs, {u"untouched"_qs, id}));
        // Projects and areas share one set, so the area r also matches when asked for as a
        // project.
        for (const QString& id : c.containers)
            EXPECT_TRUE(changes.TouchesAny(u"project"_qs, {id}));
        EXPECT_EQ(changes.TouchesAny(u"todo"_qs, {u"untouched"_qs}), c.all);
        EXPECT_EQ(changes.TouchesAny(u"project"_qs, {u"untouched"_qs}), c.all);
        // A tag change is kept as a flag without ids, so any tag id matches, even one that no
        // operation names.
        EXPECT_EQ(changes.TouchesAny(u"tag"_qs, {u"any"_qs}), c.tags || c.all);
    }

    // A rebuild of the projection changes everything.
    seen.clear();
    q.store->RebuildProjection();
    // The number of calls a rebuild makes is left open; only the last one has to say All.
    ASSERT_FALSE(seen.isEmpty());
    EXPECT_TRUE(seen.back().All);

    // The handlers hold references to seen and changedAfter, which are destroyed before q because
    // they were declared after it.
    q.store->Committed().Unsubscribe(committed);
    q.store->Changed().Unsubscribe(changed);
}

TEST(StoreChanges, AHandlerThatThrowsLeavesTheCommitStanding)
{
    QueryStore q;
    const auto token = q.store->Committed().Subscribe([](const StoreChanges&) { throw std::runtime_error("no"); });
    // The handler throws once the write is committed, so the error must not reach the caller, to
    // whom it would look like a failed write. The title read back shows that nothing was rolled
    // back.
    EXPECT_NO_THROW(q.Todo(u"a"_qs, u"Kept"_qs));
    EXPECT_EQ(q.store->FieldValue(u"todo"_qs, u"a"_qs, u"title"_qs), FieldJson::Of(u"Kept"_qs));
    q.store->Committed().Unsubscribe(token);
}
