/*
 * Runs the shell's writes to projects and areas through a real StoreWriter and reads the store
 * back to see what landed. A test puts its own rows in through q, calls Writes(), which builds the
 * writer and the ShellWrites on first use, and then Flush(), which waits for the posted jobs and
 * reports any that threw. Rows are read after Flush(), because a call can return before its job
 * has run. Keys and argument errors are checked straight away, as they come back from the call
 * itself.
 */
#include "Quillmere.Foundation/Async.h"
#include "Quillmere.Foundation/LogRenderer.h"
#include "Quillmere.Tasks.App/Shell/ShellWrites.h"
#include "Quillmere.Tasks.Sync.Client/DeviceClock.h"
#include "Quillmere.Tasks.Sync.Client/StoreWriter.h"

#include "tests/Quillmere.Tasks.App/Lists/ListTestSupport.h"
#include "tests/Quillmere.Tasks.Sync.Client/WorkingListTestSupport.h"

#include <gtest/gtest.h>

#include <mutex>

using namespace Quillmere::Tasks::App;
using Quillmere::Tasks::Sync::Client::AreaRow;
using Quillmere::Tasks::Sync::Client::DeviceClock;
using Quillmere::Tasks::Sync::Client::ProjectRow;
using Quillmere::Tasks::Sync::Client::StoreWriter;
using Quillmere::Testing::ArgumentErrorOf;
using Quillmere::Testing::LanguageScope;
using Quillmere::Testing::QueryStore;

namespace {

class ShellWritesTest : public ::testing::Test {
protected:
    ShellWritesTest() : clock(std::make_shared<DeviceClock>(q.store->DeviceId(), q.time)) {}
    // Disposes the writer in the body, while the members still live: the Failed handler captures
    // this and uses failures and failuresMutex, which are destroyed before writer because they are
    // declared after it.
    ~ShellWritesTest() override
    {
        if (writer)
            writer->Dispose();
    }

    // The writer starts with the first write: from then on only it writes the store, so the test's
    // own rows go in before.
    ShellWrites& Writes()
    {
        if (!writes) {
            writer = std::make_shared<StoreWriter>(q.store);
            // The handler may run on another thread than the test's, hence the lock it shares with
            // Flush(). Rethrowing the exception_ptr is the way to reach its what(), so an entry
            // reads as the type name, a colon and the message.
            writer->Failed().Subscribe([this](std::exception_ptr error) {
                std::lock_guard lock(failuresMutex);
                failures.append(Quillmere::Foundation::ErrorTypeName(error) + u": "_qs + [&] {
                    try {
                        std::rethrow_exception(error);
                    } catch (const std::exception& e) {
                        return QString::fromUtf8(e.what());
                    }
                }());
            });
            writes.emplace(q.store, writer, clock, q.time);
        }
        return *writes;
    }

    // Every job ran, and none failed.
    void Flush()
    {
        // Needs an earlier call of Writes(), since writer is null until then. Failures are not
        // cleared afterwards, so a second Flush() would report the same ones again.
        Quillmere::Foundation::Async::Await(writer->Flush());
        std::lock_guard lock(failuresMutex);
        EXPECT_TRUE(failures.isEmpty()) << failures.join(u"; "_qs).toStdString();
    }

    // The result points into the list passed in, so callers keep that list in a named local for as
    // long as they use the row; null means no row has the id.
    template <typename Row> static const Row* Find(const QList<Row>& rows, const QString& id)
    {
        for (const Row& row : rows)
            if (row.Id == id)
                return &row;
        return nullptr;
    }

    LanguageScope language;
    // Declared before clock, because the constructor reads q.store and q.time to build it.
    QueryStore q;
    std::shared_ptr<StoreWriter> writer;
    std::shared_ptr<DeviceClock> clock;
    // Optional because a ShellWrites takes the writer, which does not exist until the first call
    // of Writes().
    std::optional<ShellWrites> writes;
    std::mutex failuresMutex;
    QStringList failures;
};

} // namespace

TEST_F(ShellWritesTest, NewProjectAnswersItsKeyBeforeTheJobAndLandsInTheContextsArea)
{
    q.Area(u"A"_qs, u"Home"_qs, u"a1"_qs);
    q.Project(u"P"_qs, u"Paint"_qs, u"A"_qs, u"a3"_qs);
    const QString key = Writes().NewProject(u"project:P"_qs);
    ASSERT_TRUE(key.startsWith(u"project:"_qs));
    // Drops the 8 characters of "project:", which leaves the bare id of 32 characters that the
    // store uses.
    const QString id = key.mid(8);
    EXPECT_EQ(id.size(), 32);
    Flush();
    const QList<ProjectRow> projects = q.store->Projects();
    const ProjectRow* made = Find(projects, id);
    ASSERT_NE(made, nullptr);
    EXPECT_EQ(made->Title, u"New Project"_qs);
    EXPECT_EQ(made->AreaId, u"A"_qs);
    // Ranks compare as strings. A missing rank becomes an empty string, which sorts before "a3"
    // and so fails the check.
    EXPECT_GT(made->Rank.value_or(QString()), u"a3"_qs);
}

TEST_F(ShellWritesTest, TwoNewAreasAreRankedInOrderAfterTheLastOne)
{
    q.Area(u"A"_qs, u"Home"_qs, u"a1"_qs);
    // mid(5) drops "area:". Both areas are asked for before the flush, so the second must rank
    // after the first even though the test never waits for the first to be written.
    const QString first = Writes().NewArea().mid(5);
    const QString second = Writes().NewArea().mid(5);
    Flush();
    const QList<AreaRow> areas = q.store->Areas();
    ASSERT_EQ(areas.size(), 3);
    EXPECT_EQ(areas[0].Id, u"A"_qs);
    EXPECT_EQ(areas[1].Id, first);
    EXPECT_EQ(areas[2].Id, second);
    EXPECT_EQ(areas[1].Title, u"New Area"_qs);
}

TEST_F(ShellWritesTest, TrashAreaMovesItsProjectsOutWithTheirRanksAndLeavesItsToDos)
{
    q.Area(u"A"_qs, u"Home"_qs, u"a1"_qs);
    q.Project(u"P"_qs, u"Paint"_qs, u"A"_qs, u"a5"_qs);
    q.Todo(u"t"_qs, u"Loose in the area"_qs);
    // The arguments after the id are project, heading, area and rank, so this to-do sits directly
    // in area A.
    q.Place(u"t"_qs, std::nullopt, std::nullopt, u"A"_qs, u"a1"_qs);
    Writes().TrashArea(u"A"_qs);
    Flush();
    EXPECT_TRUE(q.store->Areas().isEmpty());
    const QList<ProjectRow> projects = q.store->Projects();
    const ProjectRow* project = Find(projects, u"P"_qs);
    ASSERT_NE(project, nullptr);
    EXPECT_EQ(project->AreaId, std::nullopt);
    EXPECT_EQ(project->Rank, u"a5"_qs);
    const auto todos = q.store->OpenTodos();
    const auto* todo = Find(todos, u"t"_qs);
    ASSERT_NE(todo, nullptr);
    // The to-do stays open and still names the trashed area, unlike the project, whose AreaId is
    // cleared.
    EXPECT_EQ(todo->AreaId, u"A"_qs);
}

TEST_F(ShellWritesTest, TrashProjectTrashesItsHeadingsAndToDosTogether)
{
    q.Project(u"P"_qs, u"Paint"_qs, std::nullopt, u"a1"_qs);
    q.Heading(u"h"_qs, u"P"_qs, u"a1"_qs);
    q.Todo(u"t"_qs, u"Brush"_qs);
    q.Place(u"t"_qs, u"P"_qs, u"h"_qs, std::nullopt, u"a1"_qs);
    Writes().TrashProject(u"P"_qs);
    Flush();
    ASSERT_EQ(q.store->TrashProjects().size(), 1);
    // The to-do was placed under heading h, and Trash() must list it alone, without the heading.
    EXPECT_EQ(QueryStore::Ids(q.store->Trash()), QStringList{u"t"_qs});
    EXPECT_TRUE(q.store->Projects().isEmpty());
}

TEST_F(ShellWritesTest, CompleteProjectChecksItsIdBeforePosting)
{
    q.Project(u"P"_qs, u"Paint"_qs, std::nullopt, u"a1"_qs);
    // The empty id has to throw during the call, naming the parameter, and not later as a failed
    // job.
    EXPECT_EQ(ArgumentErrorOf([&] { Writes().CompleteProject(QString(), false); }), u"projectId"_qs);
    Writes().CompleteProject(u"P"_qs, true);
    Flush();
    const auto logged = q.store->LogbookProjects();
    ASSERT_EQ(logged.size(), 1);
    EXPECT_EQ(logged[0].Status, u"canceled"_qs);
    // Exact equality works because the completion time comes from the same q.time that the test
    // reads here.
    EXPECT_EQ(Quillmere::Tasks::Sync::Client::LogbookPolicy::CompletionTicks(logged[0].CompletedAt),
              q.time->UtcNow().Ticks());
}

TEST_F(ShellWritesTest, SetAreaIconReportsWhetherItWrote)
{
    q.Area(u"A"_qs, u"Home"_qs, u"a1"_qs);
    // Called on the writer thread; read after the flush.
    QList<bool> answers;
    // The callback holds references to answers and mutex, so both must outlive the jobs; the
    // Flush() below makes sure the callbacks are done.
    std::mutex mutex;
    const auto record = [&](bool changed) {
        std::lock_guard lock(mutex);
        answers.append(changed);
    };
    Writes().SetAreaIcon(u"A"_qs, u"🏠"_qs, record);
    Writes().SetAreaIcon(u"A"_qs, u"🏠"_qs, record);    // unchanged
    Writes().SetAreaIcon(u"nope"_qs, u"🏠"_qs, record); // missing
    Flush();
    std::lock_guard lock(mutex);
    // One answer per call, in the order posted: the first wrote, the second found the same icon,
    // the third found no such area. A missing area is an answer and not a failure, or Flush()
    // would have reported it.
    EXPECT_EQ(answers, (QList<bool>{true, false, false}));
    EXPECT_EQ(q.store->Areas()[0].Icon, u"🏠"_qs);
}

TEST_F(ShellWritesTest, AppendWritesExactlyTheFieldItIsGiven)
{
    q.Area(u"A"_qs, u"Home"_qs, u"a1"_qs);
    q.Project(u"P"_qs, u"Paint"_qs, u"A"_qs, u"a1"_qs);
    Writes().Append(u"area"_qs, u"A"_qs, u"title"_qs, QueryStore::Text(u"House"_qs));
    Writes().Append(u"project"_qs, u"P"_qs, u"notes"_qs, QueryStore::Text(u"Two coats\nthen varnish"_qs));
    Flush();
    const QList<AreaRow> areas = q.store->Areas();
    ASSERT_EQ(areas.size(), 1);
    EXPECT_EQ(areas[0].Title, u"House"_qs);
    const QList<ProjectRow> projects = q.store->Projects();
    ASSERT_EQ(projects.size(), 1);
    EXPECT_EQ(projects[0].Notes, u"Two coats\nthen varnish"_qs);
    // The title and area were not named in the append, so they must keep the values the row was
    // made with.
    EXPECT_EQ(projects[0].Title, u"Paint"_qs);
    EXPECT_EQ(projects[0].AreaId, u"A"_qs);
}

TEST_F(ShellWritesTest, MoveProjectAndTheReads)
{
    q.Area(u"A"_qs, u"Home"_qs, u"a1"_qs);
    q.Project(u"P"_qs, u"Paint"_qs, std::nullopt, u"a1"_qs);
    for (const QString& id : {u"o1"_qs, u"o2"_qs, u"done"_qs}) {
        q.Todo(id, id);
        q.Place(id, u"P"_qs, std::nullopt, std::nullopt, id);
    }
    // Finished before the first call of Writes(), like the other rows of the test; it leaves two
    // of the project's three to-dos open for the count below.
    q.Finish(u"done"_qs, q.time->UtcNow());
    Writes().MoveProject(u"P"_qs, u"A"_qs);
    // Moving a project that does not exist must pass quietly: if its job threw, Flush() would fail
    // the test.
    Writes().MoveProject(u"missing"_qs, u"A"_qs);
    Flush();
    EXPECT_EQ(q.store->Projects()[0].AreaId, u"A"_qs);
    EXPECT_EQ(Writes().OpenTodos(u"P"_qs), 2);

    const std::pair<QString, QString> kinds[] = {
        {u"project"_qs, u"project"_qs}, {u"person"_qs, u"contact"_qs}, {u"area"_qs, u"area"_qs}, {u"x"_qs, u"area"_qs}};
    // "person" maps to "contact", and the unknown kind "x" falls back to "area".
    for (const auto& [kind, type] : kinds)
        EXPECT_EQ(ShellWrites::EntityType(kind), type) << kind.toStdString();
}

// Uses TEST with a suite name of its own, since the fixture would supply the clock and writer that
// must be null here, and GoogleTest does not let TEST and TEST_F share a suite.
TEST(ShellWrites, RefusesWithoutAnOpenStore)
{
    QueryStore q;
    EXPECT_THROW(ShellWrites(q.store, nullptr, nullptr, q.time), Quillmere::Foundation::InvalidOperationException);
}
