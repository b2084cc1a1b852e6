// The list patch on the cases where putting the written to-dos in place alone is not enough, or where it
// must stay cheap: writes that reach other rows than the written to-do's, a patch that fails, a
// repeating to-do's completion, a day that changes while a patch is pending, and a project of thousands
// of rows.
#include "Quillmere.Foundation/Errors.h"
#include "Quillmere.Tasks.App/Lists/AppSettings.h"
#include "Quillmere.Tasks.App/Lists/InboxList.h"
#include "Quillmere.Tasks.App/Lists/LaterLists.h"
#include "Quillmere.Tasks.App/Lists/ListActions.h"
#include "Quillmere.Tasks.App/Lists/TodayBaseline.h"
#include "Quillmere.Tasks.App/Lists/TodayList.h"
#include "Quillmere.Tasks.App/Lists/TodayNewMarks.h"
#include "Quillmere.Tasks.App/Logging/AppLog.h"
#include "Quillmere.Tasks.Sync.Client/FieldJson.h"
#include "Quillmere.Tasks.Sync.Client/StoreWriter.h"

#include "tests/Quillmere.Tasks.App/Lists/ListPatchTestSupport.h"
#include "tests/Quillmere.Tasks.App/Lists/ListTestSupport.h"
#include "tests/Quillmere.Tasks.App/Lists/ListViewTestSupport.h"
#include "tests/Quillmere.Tasks.App/Lists/SteppedPauseTimers.h"
#include "tests/Quillmere.Tasks.Sync.Client/WorkingListTestSupport.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <memory>

using namespace Quillmere::Tasks::App;
using namespace Quillmere::Tasks::App::Views;
using namespace std::chrono_literals;
using Quillmere::Tasks::Sync::Client::ChecklistPlacement;
using Quillmere::Tasks::Sync::Client::FieldJson;
using Quillmere::Tasks::Sync::Client::LocalStore;
using Quillmere::Testing::Describe;
using Quillmere::Testing::FindTodo;
using Quillmere::Testing::FullReadAgrees;
using Quillmere::Testing::MakeOp;
using Quillmere::Testing::QueryStore;
using Quillmere::Testing::SamePlaceRowsByRank;
using Quillmere::Testing::ShownTodoIds;
using Quillmere::Testing::Stamp;

namespace {

QString Text(const QString& text)
{
    return QueryStore::Text(text);
}

// The list patch fixture, with seeds for the Inbox.
class ListPatchScenarioTest : public Quillmere::Testing::ListPatchFixture<> {
protected:
    void InboxTodo(const QString& id, const QString& rank) { Quillmere::Testing::SeedInboxTodo(Q(), id, rank); }
    TodoItem* Item(const QString& id) const { return FindTodo(*view, id); }

    // A series due on Wednesdays, twice in all, with its two copies in the Inbox (the second the newest,
    // which ends the series) and a to-do of Carol's beside them.
    void SeedSeries()
    {
        // The template is occurrence 0 of the series and its copies count from 1. It sits under
        // someday and is not seeded into the Inbox, so a write to it reaches the list only through
        // the copies' rows.
        Q().Field(u"s#0"_qs, u"title"_qs, Text(u"Water the plants"_qs));
        // The start, 2024-04-01, is a Monday, so the two Wednesdays the rule allows are 04-03 and
        // 04-10. The second is the date given to s2 below.
        Q().Field(u"s#0"_qs, u"repeat_rule"_qs,
                  u"{\"mode\":\"schedule\",\"unit\":\"week\",\"every\":1,\"start\":\"2024-04-01\",\"days\":[\"wed\"],"
                  u"\"ends\":{\"after\":2}}"_qs);
        Q().Field(u"s#0"_qs, u"series_id"_qs, Text(u"s"_qs));
        Q().Field(u"s#0"_qs, u"occurrence"_qs, u"0"_qs);
        Q().Field(u"s#0"_qs, u"when_date"_qs, Text(u"someday"_qs));
        for (const auto& [id, occurrence, rank] :
             {std::tuple{u"s1"_qs, 1, u"a1"_qs}, std::tuple{u"s2"_qs, 2, u"a2"_qs}}) {
            InboxTodo(id, rank);
            Q().Field(id, u"series_id"_qs, Text(u"s"_qs));
            Q().Field(id, u"occurrence"_qs, QString::number(occurrence));
        }
        Q().Field(u"s2"_qs, u"when_date"_qs, Text(u"2024-04-10"_qs));
        InboxTodo(u"t"_qs, u"a3"_qs);
        Q().Put(u"contact"_qs, u"c"_qs, u"title"_qs, Text(u"Carol"_qs));
        Q().Field(u"t"_qs, u"contact_id"_qs, Text(u"c"_qs));
    }
};

// The Inbox whose patch fails halfway: it takes its first entry out, then throws.
class FailingPatchInbox final : public ListDefinition {
public:
    explicit FailingPatchInbox(std::shared_ptr<LocalStore> store) : m_inbox(std::move(store)) {}

    TodoListOptions Options() const override { return m_inbox.Options(); }
    // The list declares that its entries follow the store, and the test below relies on the view
    // then trying a patch before it builds again.
    bool EntriesFollowStore() const override { return true; }
    bool PatchEntries(EntryEdits& edits, const QStringList&, Quillmere::Foundation::Date,
                      const Quillmere::Foundation::Culture*) override
    {
        // Counted before the throw, so a failed attempt is counted too.
        ++patches;
        // The removal comes before the throw on purpose: the caller is left with entries that are
        // already changed and cannot simply carry on with them. An empty list has no first entry
        // to take out.
        if (!edits.Entries().isEmpty())
            edits.Remove(0);
        throw Quillmere::Foundation::InvalidOperationException(u"a heading rank the list cannot read"_qs);
    }
    ListEntries Build(Quillmere::Foundation::Date today, const Quillmere::Foundation::Culture* culture) override
    {
        ++builds;
        return m_inbox.Build(today, culture);
    }

    int patches = 0;
    int builds = 0;

private:
    InboxList m_inbox;
};

TEST_F(ListPatchScenarioTest, AWriteThatReachesOtherRowsThanTheWrittenToDosReadsTheListWhole)
{
    struct Case {
        const char* name;
        std::function<void(QueryStore&)> write;
        QString changedRow; // the row that must now show something else
    };
    // In each case the to-do, item or contact written is not the row that must change. Six cases
    // touch the template or the newest copy and watch s1; the last two touch a checklist item or a
    // contact and watch t.
    const Case cases[] = {
        {"the series' template trashed on another device",
         [](QueryStore& s) { s.Flag(u"todo"_qs, u"s#0"_qs, u"trashed"_qs); }, u"s1"_qs},
        {"the template deleted", [](QueryStore& s) { s.Flag(u"todo"_qs, u"s#0"_qs, u"deleted"_qs); }, u"s1"_qs},
        {"the series paused", [](QueryStore& s) { s.Flag(u"todo"_qs, u"s#0"_qs, u"repeat_paused"_qs); }, u"s1"_qs},
        {"the rule runs three times now",
         [](QueryStore& s) {
             // Only the end changes, from two copies to three. With s2 as the second copy the
             // series had ended; now one more may follow, and s1 has to show that although it was
             // not written itself.
             s.Field(
                 u"s#0"_qs, u"repeat_rule"_qs,
                 u"{\"mode\":\"schedule\",\"unit\":\"week\",\"every\":1,\"start\":\"2024-04-01\",\"days\":[\"wed\"],"
                 u"\"ends\":{\"after\":3}}"_qs);
         },
         u"s1"_qs},
        {"the newest copy deleted", [](QueryStore& s) { s.Flag(u"todo"_qs, u"s2"_qs, u"deleted"_qs); }, u"s1"_qs},
        {"the newest copy taken out of the series",
         [](QueryStore& s) {
             // Both fields are cleared together, so s2 keeps neither a series nor a place in one,
             // and s1 is left as the newest copy.
             s.Field(u"s2"_qs, u"series_id"_qs, u"null"_qs);
             s.Field(u"s2"_qs, u"occurrence"_qs, u"null"_qs);
         },
         u"s1"_qs},
        {"a checklist item put under a to-do",
         [](QueryStore& s) {
             s.Put(u"checklist_item"_qs, u"c1"_qs, u"title"_qs, Text(u"Soil"_qs));
             s.Put(u"checklist_item"_qs, u"c1"_qs, u"placement"_qs,
                   FieldJson::Of(ChecklistPlacement{u"t"_qs, u"a"_qs}));
         },
         u"t"_qs},
        {"the to-do's person renamed",
         [](QueryStore& s) { s.Put(u"contact"_qs, u"c"_qs, u"title"_qs, Text(u"Caro"_qs)); }, u"t"_qs},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case needs a fresh store. The view, the list and the writer must go before the
        // store they use is replaced, and Start makes a new writer only when none is left.
        TearDown();
        store = std::make_unique<QueryStore>();
        SeedSeries();
        Start(std::make_unique<InboxList>(Q().store));
        ASSERT_TRUE(Item(c.changedRow));
        const QString before = Describe(Item(c.changedRow));

        // An assertion that fails inside Write returns only from Write, so this wrapper is what
        // stops the test.
        ASSERT_NO_FATAL_FAILURE(Write(c.write));
        ASSERT_TRUE(Item(c.changedRow));
        // Shows that the write really altered the watched row. Without it the comparison with a
        // full read could pass on a case where nothing had to change.
        EXPECT_NE(Describe(Item(c.changedRow)), before);
        // Asked before the comparison below, because that one forces a full read of its own and
        // would overwrite the answer.
        EXPECT_FALSE(view->Rows().LastReadPatched());
        EXPECT_TRUE(FullReadAgrees(*view, *list));
    }
}

TEST_F(ListPatchScenarioTest, APatchThatThrowsReadsTheListWholeAndLogsIt)
{
    Quillmere::Testing::TempFolder logs;
    Logging::AppLog::Start(logs.Path(), Q().time.get());
    for (const auto& [id, rank] :
         {std::pair{u"a"_qs, u"a1"_qs}, std::pair{u"b"_qs, u"a2"_qs}, std::pair{u"c"_qs, u"a3"_qs}})
        InboxTodo(id, rank);
    auto failing = std::make_unique<FailingPatchInbox>(Q().store);
    // Start takes ownership of the list, so this plain pointer is kept for reading the counters.
    // It stays valid until the fixture's teardown frees the list.
    FailingPatchInbox* inbox = failing.get();
    Start(std::move(failing));
    ASSERT_EQ(ShownTodoIds(*view), (QStringList{u"a"_qs, u"b"_qs, u"c"_qs}));
    // Binding the list builds it once; the counts below go on from here.
    ASSERT_EQ(inbox->builds, 1);

    // b leaves the Inbox for Anytime; the patch fails with a's entry already taken out
    ASSERT_NO_FATAL_FAILURE(Write([](QueryStore& s) { s.Flag(u"todo"_qs, u"b"_qs, u"inbox"_qs, false); }));
    // One patch was tried and one more build followed, so the failed patch is not repeated. Row a
    // is shown again although the patch had removed its entry, which means the half-edited entries
    // were dropped.
    EXPECT_EQ(inbox->patches, 1);
    EXPECT_EQ(inbox->builds, 2);
    EXPECT_EQ(ShownTodoIds(*view), (QStringList{u"a"_qs, u"c"_qs}));
    EXPECT_FALSE(view->Rows().LastReadPatched());

    // The log is flushed before its files are read, else the lines looked for might not be on disk
    // yet.
    Logging::AppLog::Flush();
    QString text;
    for (const QString& name : QDir(logs.Path()).entryList(QDir::Files)) {
        QFile file(QDir(logs.Path()).filePath(name));
        if (file.open(QIODevice::ReadOnly))
            text += QString::fromUtf8(file.readAll());
    }
    // The text is already in memory, so the log can be reset here, before the checks and before
    // the temporary folder goes.
    Logging::AppLog::ResetForTesting();
    EXPECT_TRUE(
        text.contains(u"WRN Store The list list:test could not put the written to-dos in place; it is read whole"_qs))
        << text.toStdString();
    // The log must also carry the exception's own message, while the failure must not count as a
    // failed refresh, since the full read succeeded.
    EXPECT_TRUE(text.contains(u"a heading rank the list cannot read"_qs)) << text.toStdString();
    EXPECT_FALSE(text.contains(u"could not be refreshed"_qs)) << text.toStdString();
}

TEST_F(ListPatchScenarioTest, CompletingARepeatingToDoOfAProjectShowsItsNextCopyAsAFullReadDoes)
{
    Q().UseMode(u"Immediately"_qs);
    Q().Project(u"p"_qs, u"Garden"_qs);
    Q().Heading(u"h"_qs, u"p"_qs, u"B"_qs);
    Q().Field(u"r#0"_qs, u"title"_qs, Text(u"Mow the lawn"_qs));
    Q().Field(u"r#0"_qs, u"repeat_rule"_qs,
              u"{\"mode\":\"after_completion\",\"unit\":\"day\",\"every\":2,\"start\":\"2024-04-01\"}"_qs);
    Q().Field(u"r#0"_qs, u"series_id"_qs, Text(u"r"_qs));
    Q().Field(u"r#0"_qs, u"occurrence"_qs, u"0"_qs);
    // The template has the same project, heading and rank as its copy r1, yet the first check on
    // the shown rows expects only r1 and x.
    Q().Place(u"r#0"_qs, u"p"_qs, u"h"_qs, std::nullopt, u"m"_qs);
    Q().Todo(u"r1"_qs, u"Mow the lawn"_qs);
    Q().Place(u"r1"_qs, u"p"_qs, u"h"_qs, std::nullopt, u"m"_qs);
    Q().Field(u"r1"_qs, u"series_id"_qs, Text(u"r"_qs));
    Q().Field(u"r1"_qs, u"occurrence"_qs, u"1"_qs);
    Q().Todo(u"x"_qs, u"Rake leaves"_qs);
    Q().Place(u"x"_qs, u"p"_qs, u"h"_qs, std::nullopt, u"n"_qs);
    Start(std::make_unique<ProjectList>(Q().store, u"p"_qs, &settings));
    ASSERT_EQ(ShownTodoIds(*view), (QStringList{u"r1"_qs, u"x"_qs}));

    // The completion makes the next copy, due in two days: among the project's later items
    view->Actions().Toggle(Item(u"r1"_qs));
    Settle();
    // The new copy gets its id when it is made, so the test picks it up from the third place shown
    // and uses it from there on.
    const QStringList shown = ShownTodoIds(*view);
    ASSERT_EQ(shown.size(), 3) << shown.join(u' ').toStdString();
    EXPECT_EQ(shown.mid(0, 2), (QStringList{u"r1"_qs, u"x"_qs})); // r1 waits out its pause
    EXPECT_EQ(Item(u"r1"_qs)->Check(), TodoCheck::Completed);
    EXPECT_EQ(Item(shown.at(2))->SeriesId(), u"r"_qs);
    // The rule counts two days from the completion, not from its start in April: completed on
    // 2024-05-01, the next copy falls on 05-03.
    EXPECT_EQ(Item(shown.at(2))->WhenDate(), u"2024-05-03"_qs);
    // Compared while the pause still runs, so a full read too must keep the completed r1 in its
    // place.
    EXPECT_TRUE(FullReadAgrees(*view, *list));

    // Steps the pause clock by the same 1000 ms the fixture set as the pause. Then r1 leaves and
    // only x and the new copy remain.
    timers.Step(1000ms);
    Settle();
    EXPECT_EQ(ShownTodoIds(*view), (QStringList{u"x"_qs, shown.at(2)}));
    EXPECT_TRUE(FullReadAgrees(*view, *list));
}

TEST_F(ListPatchScenarioTest, ADayThatChangesWhileAPatchIsPendingReadsTheListWhole)
{
    settings.TodaySeenOn = u"2024-05-01"_qs;
    Q().Todo(u"a"_qs, u"Call the bank"_qs, u"a1"_qs);
    // a is due today and b tomorrow, so only a shows at first. Once the clock moves a day on, b
    // belongs in the list without having been written.
    Q().Field(u"a"_qs, u"when_date"_qs, Text(u"2024-05-01"_qs));
    Q().Todo(u"b"_qs, u"Pick up the keys"_qs, u"a2"_qs);
    Q().Field(u"b"_qs, u"when_date"_qs, Text(u"2024-05-02"_qs));
    Start(std::make_unique<TodayList>(Q().store, Q().time, std::make_shared<TodayNewMarks>(), &settings,
                                      std::make_shared<TodayBaseline>()));
    ASSERT_EQ(ShownTodoIds(*view), QStringList{u"a"_qs});

    // A rename of a (a write the list would put in place) lands, and midnight passes before the refresh
    ASSERT_NO_FATAL_FAILURE(
        Write([](QueryStore& s) { s.Field(u"a"_qs, u"title"_qs, Text(u"Call the bank again"_qs)); }, true));
    // Patching in the renamed a would have been enough on the old day, but it would have missed b,
    // so the change of day has to force the full read.
    EXPECT_FALSE(view->Rows().LastReadPatched());
    EXPECT_EQ(ShownTodoIds(*view), (QStringList{u"a"_qs, u"b"_qs}));
    EXPECT_EQ(Item(u"a"_qs)->Title(), u"Call the bank again"_qs);
    EXPECT_TRUE(FullReadAgrees(*view, *list));
}

TEST_F(ListPatchScenarioTest, AProjectOfThousandsOfRowsPutsEachWriteInPlace)
{
    // 2,000 open to-dos under five headings and none, ranks interleaved across the headings
    Q().Project(u"p"_qs, u"House"_qs);
    for (int h = 0; h < 5; ++h)
        Q().Heading(QStringLiteral("h%1").arg(h), u"p"_qs, QStringLiteral("H%1").arg(h));
    QList<Quillmere::Tasks::Sync::Core::Operation> batch;
    for (int i = 0; i < 2000; ++i) {
        const QString id = QStringLiteral("t%1").arg(i, 4, 10, QChar(u'0'));
        // Remainders 0 to 4 pick the headings h0 to h4 and 5 picks none: t0004 goes under h4,
        // t0005 under no heading, t0006 under h0 again.
        const std::optional<QString> heading =
            i % 6 == 5 ? std::nullopt : std::optional<QString>(QStringLiteral("h%1").arg(i % 6));
        // 7919 shares no factor with 2000, so every rank from r0000 to r1999 is given exactly
        // once, in scattered order: t0000 gets r0000, t0001 r1919, t0002 r1838. The four padded
        // digits make text order match number order.
        const QString rank = QStringLiteral("r%1").arg((i * 7919) % 2000, 4, 10, QChar(u'0'));
        // Each operation takes the next tick of the store's clock, so no two share a stamp.
        batch.append(MakeOp(u"todo"_qs, id, u"title"_qs, Text(u"Paint "_qs + id), Stamp(++Q().clock)));
        batch.append(
            MakeOp(u"todo"_qs, id, u"placement"_qs,
                   FieldJson::Of(Quillmere::Tasks::Sync::Client::TodoPlacement{u"p"_qs, heading, std::nullopt, rank}),
                   Stamp(++Q().clock)));
    }
    // All 4,000 operations go in as one batch, before the view exists, so the list first reads
    // them all at once.
    Q().store->AppendLocalBatch(batch);
    Start(std::make_unique<ProjectList>(Q().store, u"p"_qs, &settings));
    ASSERT_EQ(ShownTodoIds(*view).size(), 2000);

    struct Case {
        const char* name;
        std::function<void(QueryStore&)> write;
        bool patched;
    };
    // The cases run one after another on the same store, each on a to-do of its own. A rank ending
    // in x falls just behind the plain one: r0000x stands between r0000 and r0001, and r1999x
    // after all the seeded ranks. The row due next week is the one case that expects a full read.
    const Case cases[] = {
        {"a row completed", [](QueryStore& s) { s.Finish(u"t0100"_qs, u"completed"_qs, u"2024-05-01T10:00:00Z"_qs); },
         true},
        {"a row moved to another heading",
         [](QueryStore& s) { s.Place(u"t0200"_qs, u"p"_qs, u"h4"_qs, std::nullopt, u"r0000x"_qs); }, true},
        {"a row moved out of every heading",
         [](QueryStore& s) { s.Place(u"t0300"_qs, u"p"_qs, std::nullopt, std::nullopt, u"r1999x"_qs); }, true},
        {"a row due next week", [](QueryStore& s) { s.Field(u"t0400"_qs, u"when_date"_qs, Text(u"2024-05-08"_qs)); },
         false},
        {"a row moved to another project",
         [](QueryStore& s) { s.Place(u"t0500"_qs, u"q"_qs, std::nullopt, std::nullopt, u"a"_qs); }, true},
        {"a new row under a heading",
         [](QueryStore& s) {
             // Two writes inside one posted job. The to-do is created first and then placed,
             // between the ranks r1000 and r1001.
             s.Todo(u"new"_qs, u"Fix the gutter"_qs);
             s.Place(u"new"_qs, u"p"_qs, u"h2"_qs, std::nullopt, u"r1000x"_qs);
         },
         true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_NO_FATAL_FAILURE(Write(c.write));
        // Checked first, as the full read at the end of the loop would change the answer.
        EXPECT_EQ(view->Rows().LastReadPatched(), c.patched);
        // Tests the order by rank on its own terms. The comparison after it would miss a wrong
        // order that the patch and the full read had in common.
        EXPECT_TRUE(SamePlaceRowsByRank(*view));
        EXPECT_TRUE(FullReadAgrees(*view, *list));
    }
}

} // namespace
