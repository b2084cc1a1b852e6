// Random stores through the narrow reads of the frequent commands and through the wide reads they
// stand for: the template normalisation must write exactly what reading every series instance
// would have written, and a destination's last rank must be the one found by reading every row of
// the destination. A failure names its seed.
#include "Quillmere.Foundation/Errors.h"
#include "Quillmere.Tasks.Sync.Client/Commands/MoveCommands.h"
#include "Quillmere.Tasks.Sync.Client/Commands/RepeatInstances.h"
#include "Quillmere.Tasks.Sync.Client/Commands/RepeatTemplates.h"
#include "Quillmere.Tasks.Sync.Client/Commands/TodoStatusActions.h"
#include "Quillmere.Tasks.Sync.Client/DeviceClock.h"
#include "Quillmere.Tasks.Sync.Client/FieldJson.h"
#include "Quillmere.Tasks.Sync.Client/LocalActions.h"
#include "Quillmere.Tasks.Sync.Client/LocalStore.h"
#include "Quillmere.Tasks.Sync.Core/Rank.h"

#include "tests/Quillmere.Tasks.Sync.Client/StoreTestSupport.h"
#include "tests/common/TestSupport.h"

#include <gtest/gtest.h>

#include <QList>
#include <QString>

#include <algorithm>
#include <memory>
#include <optional>
#include <random>

using namespace Quillmere::Tasks::Sync::Client;
using namespace Quillmere::Tasks::Sync::Client::Commands;
using Quillmere::Testing::MakeFakeTime;
using Quillmere::Testing::MakeOp;
using Quillmere::Testing::OpenStore;
using Quillmere::Testing::Stamp;
using Quillmere::Testing::TempFolder;

namespace {

// Two different rules, so an instance's rule can agree or conflict with its template's. Both are
// already JSON and go in as field values without passing through S.
const QString Weekly = QStringLiteral("{\"mode\":\"schedule\",\"unit\":\"week\",\"every\":1,\"start\":\"2024-04-01\"}");
const QString Daily = QStringLiteral("{\"mode\":\"schedule\",\"unit\":\"day\",\"every\":2,\"start\":\"2024-04-01\"}");

// One random store: local actions and remote pages of another device, some stamped before every
// local write and some after.
class RandomStore {
public:
    // The seed names the database file (seed 7 opens s7.db) as well as starting the generator, so
    // two stores in one folder need different seeds to begin empty.
    RandomStore(const TempFolder& folder, unsigned seed)
        : rng(seed), time(MakeFakeTime()), store(OpenStore(folder.File(QStringLiteral("s%1.db").arg(seed)), time)),
          clock(std::make_unique<DeviceClock>(store->DeviceId(), time))
    {
    }

    // True for remainders 0 to percent - 1, so Chance(30) holds for 0 to 29. It takes exactly one
    // draw whatever the outcome; adding or removing a call shifts all later draws of that seed.
    bool Chance(int percent) { return static_cast<int>(rng() % 100) < percent; }
    // Gives 0 to n - 1; n must be positive, since zero would divide by zero. The raw mt19937
    // output is fixed by the C++ standard, unlike the results of the standard distributions.
    int Below(int n) { return static_cast<int>(rng() % static_cast<unsigned>(n)); }
    // The list must not be empty. The result is a reference into the list, so one picked from a
    // temporary list has to be used within the same expression.
    template <typename T> const T& Pick(const QList<T>& from) { return from[Below(static_cast<int>(from.size()))]; }

    void Local(const QString& type, const QString& id, const QList<std::pair<QString, QString>>& fields)
    {
        QList<LocalField> writes;
        for (const auto& [field, value] : fields)
            writes.append(LocalField{type, id, field, value});
        LocalActions::WriteLocalAction(store.get(), clock.get(), writes,
                                       LocalActionTag{LocalActionKind::User, std::nullopt});
    }

    // A remote page, stamped long before the local writes or long after them.
    void Remote(const QString& type, const QString& id, const QList<std::pair<QString, QString>>& fields)
    {
        // The base is about 2020 or about 2027, and each earlier page adds one second. The third
        // page (m_remote is 2) on the early base is stamped 1'600'000'002'000, so two remote pages
        // of one store never share a time.
        const qint64 ms = (Chance(50) ? 1'600'000'000'000 : 1'800'000'000'000) + m_remote * 1000;
        QList<Quillmere::Tasks::Sync::Core::Operation> page;
        int counter = 0;
        // The counter tells apart the operations of one page, which all carry the same
        // millisecond: 0 for the first field, 1 for the next.
        for (const auto& [field, value] : fields)
            page.append(MakeOp(type, id, field, value, Stamp(ms, counter++, QStringLiteral("remote000001")),
                               QStringLiteral("remote000001")));
        // Pages are numbered from 1. The increment comes after ms was computed, so page 1 has a
        // time offset of 0.
        store->ApplyRemotePage(page, ++m_remote);
    }

    // About 70% of writes are local, and the remote 30% splits evenly, which leaves some 15% older
    // and 15% newer than the local ones.
    void Write(const QString& type, const QString& id, const QList<std::pair<QString, QString>>& fields)
    {
        if (Chance(30))
            Remote(type, id, fields);
        else
            Local(type, id, fields);
    }

    // Members are initialised in this order, whatever the constructor's list says: the store is
    // opened with time, and the clock asks the store for its device id. Moving clock above store
    // would read an unset pointer.
    std::mt19937 rng;
    std::shared_ptr<Quillmere::Foundation::FakeTimeProvider> time;
    std::shared_ptr<LocalStore> store;
    std::unique_ptr<DeviceClock> clock;

private:
    // Remote pages applied so far; it feeds both the page number and the stamp of the next page.
    qint64 m_remote = 0;
};

// Turns plain text into a JSON string value. Numbers, booleans, null and the rules are passed raw
// instead.
QString S(const QString& text)
{
    return FieldJson::Of(text);
}

// Series in every state normalisation meets: templates written locally, remotely or not at all,
// with or without a rule; instances with duplicate occurrences, trashed, deleted, with checklists,
// and rules set locally or by remote pages older or newer than the template's.
void FillSeries(RandomStore& r)
{
    const int seriesCount = 1 + r.Below(6);
    for (int k = 0; k < seriesCount; ++k) {
        // Six rounds at most draw from twelve names, so a name can come up twice. The later round
        // then writes to the same template and instance ids again, which gives fields competing
        // values with different stamps.
        const QString series = QStringLiteral("s%1").arg(r.Below(12));
        // A quarter of the rounds write no template, which can leave instances whose series has no
        // row for occurrence 0.
        if (r.Chance(75)) {
            QList<std::pair<QString, QString>> fields{{QStringLiteral("title"), S(QStringLiteral("Template"))},
                                                      {QStringLiteral("series_id"), S(series)},
                                                      {QStringLiteral("occurrence"), QStringLiteral("0")},
                                                      {QStringLiteral("when_date"), S(QStringLiteral("someday"))}};
            if (r.Chance(80))
                fields.append({QStringLiteral("repeat_rule"), r.Chance(50) ? Weekly : Daily});
            r.Write(QStringLiteral("todo"), series + QStringLiteral("#0"), fields);
        }
        const int instances = r.Below(4);
        for (int i = 1; i <= instances; ++i) {
            // A duplicate needs a predecessor, hence i > 1. For i = 3 in series s4 it takes
            // occurrence 2 and the id s4#d3; with the id from InstanceId it would overwrite the
            // earlier row instead of standing beside it.
            const bool duplicate = i > 1 && r.Chance(10);
            const int occurrence = duplicate ? i - 1 : i;
            const QString id =
                duplicate ? series + QStringLiteral("#d%1").arg(i) : RepeatInstances::InstanceId(series, occurrence);
            r.Write(
                QStringLiteral("todo"), id,
                {{QStringLiteral("title"), S(QStringLiteral("Instance %1").arg(i))},
                 {QStringLiteral("series_id"), S(series)},
                 {QStringLiteral("occurrence"), QString::number(occurrence)},
                 {QStringLiteral("when_date"), S(QStringLiteral("2024-04-%1").arg(10 + i))},
                 {QStringLiteral("status"), S(r.Pick(QList<QString>{QStringLiteral("open"), QStringLiteral("completed"),
                                                                    QStringLiteral("canceled")}))},
                 {QStringLiteral("trashed"), r.Chance(15) ? QStringLiteral("true") : QStringLiteral("false")},
                 {QStringLiteral("deleted"), r.Chance(8) ? QStringLiteral("true") : QStringLiteral("false")}});
            if (r.Chance(20))
                r.Local(QStringLiteral("checklist_item"), id + QStringLiteral("-c"),
                        {{QStringLiteral("placement"), FieldJson::Of(ChecklistPlacement{id, QStringLiteral("M")})},
                         {QStringLiteral("title"), S(QStringLiteral("Step"))},
                         {QStringLiteral("checked"), QStringLiteral("true")}});
            // The rule is a write of its own, so its stamp is drawn separately from the instance's
            // and can fall on either side of the template's. Half the instances get none here; of
            // the others 15% get an explicit null and the rest split evenly between the two rules.
            if (r.Chance(50))
                r.Write(QStringLiteral("todo"), id,
                        {{QStringLiteral("repeat_rule"), r.Chance(15)   ? QStringLiteral("null")
                                                         : r.Chance(50) ? Weekly
                                                                        : Daily}});
        }
    }
    r.Local(QStringLiteral("todo"), QStringLiteral("plain"),
            {{QStringLiteral("title"), S(QStringLiteral("Not repeating"))},
             {QStringLiteral("inbox"), QStringLiteral("true")}});
}

// What normalisation wrote before it read only the series with instance rules: every series of the
// full instance read, in its order.
QList<LocalField> EveryInstanceTransfer(LocalStore& store, RepeatTemplates& templates)
{
    // The fields are only collected, not written, so the result can serve as the expectation for a
    // later write. Their order follows BySeries, and the comparison depends on it.
    QList<LocalField> fields;
    for (const auto& [series, rows] : RepeatTemplates::BySeries(store.SeriesInstances()))
        fields.append(templates.TransferSeries(series, rows));
    return fields;
}

QList<LocalField> Written(const QList<Quillmere::Tasks::Sync::Core::Operation>& operations)
{
    // Drops the stamps and keeps what a LocalField holds, so journal operations can be compared
    // with fields that were never written.
    QList<LocalField> fields;
    for (const auto& op : operations)
        fields.append(LocalField{op.EntityType, op.EntityId, op.Field, op.Value});
    return fields;
}

QStringList Lines(const QList<LocalField>& fields)
{
    QStringList lines;
    for (const LocalField& f : fields)
        lines.append(f.EntityType + u' ' + f.EntityId + u' ' + f.Field + u'=' + f.Value);
    return lines;
}

Quillmere::Foundation::OffsetInstant Now(RandomStore& r)
{
    return {r.time->UtcNow(), 0};
}

TodoState StateOf(const TodoRow& row)
{
    TodoState state;
    state.Id = row.Id;
    state.WhenDate = row.WhenDate;
    state.SeriesId = row.SeriesId;
    state.RepeatRule = row.RepeatRule;
    state.Status = row.Status;
    state.CompletedAt = row.CompletedAt;
    state.Inbox = row.Inbox;
    return state;
}

TEST(CommandReadsPropertyTest, NormalisationWritesWhatReadingEverySeriesWrote)
{
    TempFolder folder;
    // Counts the stores with something to transfer. Seeds are fixed, so the count moves only when
    // the generator or the code under test changes; the bound at the end keeps the comparisons
    // from passing on empty lists alone.
    int normalised = 0;
    for (unsigned seed = 1; seed <= 60; ++seed) {
        SCOPED_TRACE(::testing::Message() << "seed " << seed);
        RandomStore r(folder, seed);
        FillSeries(r);
        LocalStore& store = *r.store;
        RepeatTemplates templates(&store, r.clock.get());

        // The narrow read is the wide one without the series that carry no instance rule.
        QList<TodoRow> filtered = store.SeriesInstances();
        // A series is kept whole once one of its rows has a rule. If s3 has a rule on occurrence 1
        // and none on 2, both rows stay; if no row of s5 has one, all of them go.
        QStringList withRules;
        for (const TodoRow& row : filtered)
            if (row.RepeatRule && !withRules.contains(*row.SeriesId))
                withRules.append(*row.SeriesId);
        // removeIf keeps the order of the remaining rows, so the comparison below also requires
        // the narrow read to return them in the order of the wide one.
        filtered.removeIf([&](const TodoRow& row) { return !withRules.contains(*row.SeriesId); });
        ASSERT_EQ(store.SeriesInstancesWithRules(), filtered);

        // The real path: one status change, whose transaction begins with the normalisation.
        const QList<LocalField> expected = EveryInstanceTransfer(store, templates);
        normalised += expected.isEmpty() ? 0 : 1;
        QList<TodoStatusChange> changes;
        QList<TodoRow> open = store.SeriesInstances();
        // Only an open, untrashed instance is a candidate, so completing or cancelling it is a
        // real change. With no candidate the list of changes stays empty.
        open.removeIf([](const TodoRow& row) { return row.Status != QStringLiteral("open") || row.Trashed; });
        if (!open.isEmpty())
            changes.append(TodoStatusChange{StateOf(r.Pick(open)), false, r.Chance(30), {}});
        // Taken, like the expected fields, before the write alters the store. New operations are
        // read as the tail after this count, which relies on the oldest coming first and on fewer
        // than 100'000 pending.
        const qsizetype before = store.PendingOperations(100'000).size();
        TodoStatusActions::Write(store, *r.clock, changes, Now(r), Quillmere::Foundation::Date::FromYmd(2024, 5, 1),
                                 r.time);
        const QList<LocalField> written = Written(store.PendingOperations(100'000).mid(before));
        // An assertion, because the lines below index into the list. With three expected fields
        // and one change there must be at least five operations. With no change the normalisation
        // must still have been written.
        ASSERT_GE(written.size(), expected.size() + (changes.isEmpty() ? 0 : 2));
        // The transferred fields must be the very first operations, in the same order; whatever
        // the status change writes follows them.
        EXPECT_EQ(Lines(written.first(expected.size())), Lines(expected));
        if (!changes.isEmpty()) {
            EXPECT_EQ(written[expected.size()].EntityId, changes.front().State.Id);
        }

        // Afterwards both reads agree again, and the own-transaction form skips exactly when the
        // wide read found no instance rule.
        const QList<LocalField> again = EveryInstanceTransfer(store, templates);
        // Read before Normalize runs, so anyRule describes the store it is about to work on.
        const QList<TodoRow> all = store.SeriesInstances();
        const bool anyRule =
            std::any_of(all.begin(), all.end(), [](const TodoRow& row) { return row.RepeatRule.has_value(); });
        const std::int64_t length = store.JournalLength();
        // Normalize must report the number of fields the wide computation gave, and the journal
        // must grow by the same number. When that is zero, the journal must not grow at all.
        EXPECT_EQ(templates.Normalize(), again.size());
        EXPECT_EQ(store.JournalLength() - length, again.size());
        EXPECT_EQ(store.SeriesInstancesWithRules().isEmpty(), !anyRule);
    }
    // The stores are not all trivial: a good share of them had something to normalise.
    EXPECT_GE(normalised, 15);
}

// The greatest rank of the rows that Rank can order, ordinally, as a destination read every row for it.
std::optional<QString> Greatest(const QList<TodoRow>& rows, bool filterHeading, const std::optional<QString>& heading)
{
    std::optional<QString> greatest;
    for (const TodoRow& row : rows) {
        // A missing heading equals only a missing heading, so with the filter on and no heading
        // given, just the rows outside headings count; an empty heading id is a value of its own.
        // A row without a rank is offered to IsValid as empty text and is refused there, before
        // its rank is dereferenced. The comparison goes by UTF-16 units: "Zz" < "a0" < "a1" <
        // "b00V".
        if ((!filterHeading || row.HeadingId == heading) &&
            Quillmere::Tasks::Sync::Core::Rank::IsValid(row.Rank.value_or(QString())) &&
            (!greatest || QString::compare(*greatest, *row.Rank, Qt::CaseSensitive) < 0))
            greatest = row.Rank;
    }
    return greatest;
}

TEST(CommandReadsPropertyTest, LastRankIsTheGreatestOrderableRankOfEveryRowOfTheDestination)
{
    // Keys where UTF-8 byte order and UTF-16 order part (U+E000 and up against a surrogate pair),
    // empty keys, numbers and booleans from other devices, and ordinary keys; only the ordinary ones
    // can be placed after, and the others often sort above them.
    const QList<QString> ranks{QStringLiteral("null"),    S(QStringLiteral("a0")),         S(QStringLiteral("a1")),
                               S(QStringLiteral("Zz")),   S(QStringLiteral("b00V")),       S(QString()),
                               S(QString(QChar(0xE000))), S(QStringLiteral("\U0001F600")), S(QStringLiteral("\uFFFFz")),
                               QStringLiteral("12"),      QStringLiteral("1.5"),           QStringLiteral("true")};
    const QList<QString> projects{QStringLiteral("null"), S(QStringLiteral("pA")), S(QStringLiteral("pB"))};
    // The empty heading id is distinct from null, so the narrow read may not treat the two as one.
    const QList<QString> headings{QStringLiteral("null"), S(QStringLiteral("h1")), S(QStringLiteral("h2")),
                                  S(QString())};
    const QList<QString> areas{QStringLiteral("null"), S(QStringLiteral("a1"))};
    TempFolder folder;
    for (unsigned seed = 1; seed <= 60; ++seed) {
        SCOPED_TRACE(::testing::Message() << "seed " << seed);
        // The generator seed is offset by 1000: a failure traced as seed 3 comes from a store
        // seeded with 1003.
        RandomStore r(folder, 1000 + seed);
        const int count = 1 + r.Below(25);
        for (int i = 0; i < count; ++i) {
            // Placement is a single field, so its four parts always win or lose together. The
            // parts are drawn independently: a row can have a heading without a project, or a
            // project and an area at once.
            QList<std::pair<QString, QString>> fields{
                {QStringLiteral("placement"),
                 QStringLiteral("{\"project_id\":%1,\"heading_id\":%2,\"area_id\":%3,\"rank\":%4}")
                     .arg(r.Pick(projects), r.Pick(headings), r.Pick(areas), r.Pick(ranks))},
                {QStringLiteral("trashed"), r.Chance(15) ? QStringLiteral("true") : QStringLiteral("false")},
                {QStringLiteral("deleted"), r.Chance(10) ? QStringLiteral("true") : QStringLiteral("false")}};
            // Both reads must agree on which of these rows belong to a destination; occurrence 0
            // is the value FillSeries gives to templates.
            if (r.Chance(30))
                fields.append({QStringLiteral("occurrence"), r.Chance(50) ? QStringLiteral("0") : QStringLiteral("1")});
            r.Write(QStringLiteral("todo"), QStringLiteral("t%1").arg(i), fields);
        }
        LocalStore& store = *r.store;
        // No row is ever placed in pC, so it covers a destination without rows, where both sides
        // must give no rank.
        for (const QString& project : {QStringLiteral("pA"), QStringLiteral("pB"), QStringLiteral("pC")}) {
            // Copied out, because the contents object is a temporary. The list must include the
            // rows under headings, since the heading cases below filter the same list.
            const QList<TodoRow> rows = *store.ProjectContents(project).Todos;
            const MoveTarget target{MoveKind::Project, project, QString(), std::nullopt};
            EXPECT_EQ(MoveCommands::LastRank(&store, &target), Greatest(rows, true, std::nullopt))
                << project.toStdString();
            for (const std::optional<QString>& heading :
                 {std::optional<QString>(), std::optional<QString>(QStringLiteral("h1")),
                  std::optional<QString>(QStringLiteral("h2")), std::optional<QString>(QStringLiteral(""))}) {
                // A heading target carries its project in the last member. The case without a
                // heading id must match the rows of the project that have no heading, as for the
                // project target above.
                const MoveTarget under{MoveKind::Heading, heading, QString(), project};
                EXPECT_EQ(MoveCommands::LastRank(&store, &under), Greatest(rows, true, heading))
                    << project.toStdString() << " " << heading.value_or(QStringLiteral("<none>")).toStdString();
            }
        }
        // Area a2 is never used and plays the part of pC. Headings are ignored here, so each
        // orderable row of the area counts.
        for (const QString& area : {QStringLiteral("a1"), QStringLiteral("a2")}) {
            const MoveTarget target{MoveKind::Area, area, QString(), std::nullopt};
            EXPECT_EQ(MoveCommands::LastRank(&store, &target), Greatest(*store.AreaContents(area).Todos, false, {}));
        }
    }
}

TEST(CommandReadsPropertyTest, LastRankKeepsTheArgumentErrorsOfTheWideReads)
{
    TempFolder folder;
    // The store stays empty, so the errors must come from the target alone and not depend on
    // finding rows. The seed merely names the file.
    RandomStore r(folder, 7);
    struct Case {
        MoveTarget target;
        QString parameter;
        bool empty; // an empty id rather than a missing one
    };
    // The third case has a valid heading id but no project, so the error must name projectId and
    // not the heading.
    const QList<Case> cases{
        {MoveTarget{MoveKind::Project, std::nullopt, QString(), std::nullopt}, QStringLiteral("projectId"), false},
        {MoveTarget{MoveKind::Project, QStringLiteral(""), QString(), std::nullopt}, QStringLiteral("projectId"), true},
        {MoveTarget{MoveKind::Heading, QStringLiteral("h1"), QString(), std::nullopt}, QStringLiteral("projectId"),
         false},
        {MoveTarget{MoveKind::Area, std::nullopt, QString(), std::nullopt}, QStringLiteral("areaId"), false},
        {MoveTarget{MoveKind::Area, QStringLiteral(""), QString(), std::nullopt}, QStringLiteral("areaId"), true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.parameter.toStdString());
        try {
            MoveCommands::LastRank(r.store.get(), &c.target);
            // Reached only when nothing was thrown. An exception of another type passes both
            // handlers and fails the test through GoogleTest.
            ADD_FAILURE() << "no error";
        } catch (const Quillmere::Foundation::ArgumentNullException& error) {
            // This handler comes first so that a missing id is not caught by the more general one
            // below, which would hide the difference between missing and empty.
            EXPECT_FALSE(c.empty);
            EXPECT_EQ(error.ParamName(), c.parameter);
        } catch (const Quillmere::Foundation::ArgumentException& error) {
            EXPECT_TRUE(c.empty);
            EXPECT_EQ(error.ParamName(), c.parameter);
        }
    }
}

} // namespace

// The series a normalisation has work for are found through their own partial index, which every
// data file has: made at open (so a file from before it gains it) and by both projection rebuilds.
TEST(CommandReadsIndexTest, RuleInstancesAreFoundThroughTheirIndexInEveryStore)
{
    TempFolder folder;
    const QString path = folder.File(QStringLiteral("index.db"));
    // Returns the name if the index exists and an empty list otherwise, so comparing with a
    // one-element list checks for its presence.
    const auto indexes = [](LocalStore& store) {
        return store.Query<QString>(QStringLiteral("SELECT name FROM sqlite_master WHERE type = 'index' AND name = "
                                                   "'todos_instance_rules'"),
                                    [](const auto& row) { return row.Text(0); });
    };
    // Column 3 of SQLite's EXPLAIN QUERY PLAN is the detail text, which names the index a step
    // uses. The SQL comes from LocalStore itself, so the plan is that of the real query and not of
    // a copy that could drift.
    const auto plan = [](LocalStore& store) {
        return store
            .Query<QString>(QStringLiteral("EXPLAIN QUERY PLAN ") + LocalStore::SeriesInstancesWithRulesSql(),
                            [](const auto& row) { return row.Text(3); })
            .join(u'\n');
    };
    auto store = OpenStore(path, MakeFakeTime());
    ASSERT_EQ(indexes(*store), QStringList{QStringLiteral("todos_instance_rules")});
    EXPECT_TRUE(plan(*store).contains(QStringLiteral("todos_instance_rules"))) << plan(*store).toStdString();

    // A data file from before the index gains it at the next open.
    store->Dispose();
    {
        // The block closes this direct connection before the store opens the file again.
        Quillmere::Foundation::SqliteConnection db(path, {});
        db.Execute(QStringLiteral("DROP INDEX todos_instance_rules"));
    }
    // The new store is opened before the assignment releases the old one, which is why the old one
    // was disposed explicitly above.
    store = OpenStore(path, MakeFakeTime());
    EXPECT_EQ(indexes(*store), QStringList{QStringLiteral("todos_instance_rules")});

    // Each setting selects one way of rebuilding, and the second pass starts from the result of
    // the first. Afterwards the index must exist and the query must still be planned through it.
    for (const bool bulk : {true, false}) {
        store->SetBulkApply(bulk);
        store->RebuildProjection();
        EXPECT_EQ(indexes(*store), QStringList{QStringLiteral("todos_instance_rules")}) << "bulk " << bulk;
        EXPECT_TRUE(plan(*store).contains(QStringLiteral("todos_instance_rules"))) << plan(*store).toStdString();
    }
    store->Dispose();
}
