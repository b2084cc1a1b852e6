// The series of many to-dos read together (SeriesSnapshots::SeriesOf) against the one-by-one read
// (SeriesSnapshots::Series) on random series: templates missing, trashed, deleted or with unreadable
// rules, instances with equal or missing occurrences, templates that point at another series. A
// failure names its seed.
#include "Quillmere.Foundation/Errors.h"
#include "Quillmere.Tasks.Sync.Client/Commands/SeriesSnapshots.h"
#include "Quillmere.Tasks.Sync.Client/LocalStore.h"

#include "tests/Quillmere.Tasks.Sync.Client/StoreTestSupport.h"
#include "tests/common/TestSupport.h"

#include <random>

using namespace Quillmere::Tasks::Sync::Client;
using Quillmere::Foundation::Date;
using Quillmere::Tasks::Sync::Client::Commands::SeriesSnapshot;
using Quillmere::Tasks::Sync::Client::Commands::SeriesSnapshots;
using Quillmere::Tasks::Sync::Core::Operation;

namespace {

// The first four rules are usable and differ in mode, unit, end and deadlines. The last two are a
// mode no other rule here has and a JSON null, which leave a template without a working rule.
const QStringList Rules = {
    u"{\"mode\":\"after_completion\",\"unit\":\"day\",\"every\":3,\"start\":\"2024-01-01\"}"_qs,
    u"{\"mode\":\"schedule\",\"unit\":\"week\",\"every\":1,\"start\":\"2024-01-01\"}"_qs,
    u"{\"mode\":\"schedule\",\"unit\":\"week\",\"every\":1,\"start\":\"2024-01-01\",\"ends\":{\"after\":2}}"_qs,
    u"{\"mode\":\"schedule\",\"unit\":\"month\",\"every\":1,\"start\":\"2024-01-15\",\"month_day\":15,"
    "\"deadlines\":true}"_qs,
    u"{\"mode\":\"sometimes\"}"_qs,
    u"null"_qs,
};

TEST(SeriesBatchTest, ManySeriesReadTogetherAnswerAsOneByOne)
{
    const Date today = Date::FromYmd(2024, 5, 1);
    // Counts the to-dos with a live series over all seeds. Without it the test could pass on
    // nothing but empty answers from both ways of reading.
    int live = 0;
    for (unsigned seed = 1; seed <= 12; ++seed) {
        SCOPED_TRACE(QStringLiteral("seed %1").arg(seed).toStdString());
        // Each seed gets its own folder and store. The folder is declared first, so the store is
        // destroyed before it.
        Quillmere::Testing::TempFolder folder;
        auto store = Quillmere::Testing::OpenStore(folder.File(u"tasks.db"_qs), Quillmere::Testing::MakeFakeTime());
        std::mt19937 random(seed);
        const auto pick = [&](int n) { return int(random() % unsigned(n)); };
        QList<Operation> operations;
        int stamp = 0;
        // Each operation gets a later stamp than the one before. Values are raw JSON, which is why
        // texts carry their own quotes.
        const auto put = [&](const QString& id, const QString& field, const QString& value) {
            operations.append(Quillmere::Testing::MakeOp(u"todo"_qs, id, field, value,
                                                          Quillmere::Testing::Stamp(1000 + ++stamp)));
        };
        // Eight series, s0 to s7, each with at most one template named "s0#0" and so on. All go
        // into one store, so the batch has chances to mix them up.
        for (int s = 0; s < 8; ++s) {
            const QString series = QStringLiteral("s%1").arg(s);
            if (pick(6) > 0) { // a template, now and then unusable
                const QString templ = series + u"#0"_qs;
                put(templ, u"title"_qs, u"\"T\""_qs);
                // One template in eight claims to belong to s0, whatever its own id says; id and
                // series_id then disagree, except for s0 itself.
                put(templ, u"series_id"_qs, pick(8) == 0 ? u"\"s0\""_qs : u"\""_qs + series + u'"');
                // Occurrence 0 marks a template, so the odd 1 makes a row that has a template's id
                // but not its role.
                put(templ, u"occurrence"_qs, pick(8) == 0 ? u"1"_qs : u"0"_qs);
                put(templ, u"repeat_rule"_qs, Rules[pick(int(Rules.size()))]);
                if (pick(4) == 0)
                    put(templ, u"repeat_paused"_qs, u"true"_qs);
                if (pick(8) == 0)
                    put(templ, u"trashed"_qs, u"true"_qs);
                if (pick(10) == 0)
                    put(templ, u"deleted"_qs, u"true"_qs);
            }
            // Zero to four instances, so a template may stand without copies and copies without a
            // template.
            const int count = pick(5);
            for (int n = 1; n <= count; ++n) {
                // The first instance bears the plain series id, and later ones add their number:
                // s3, s3#2, s3#3.
                const QString id = n == 1 ? series : series + QStringLiteral("#%1").arg(n);
                put(id, u"series_id"_qs, u"\""_qs + series + u'"');
                // equal occurrences now and then, or none at all
                put(id, u"occurrence"_qs, pick(6) == 0 ? u"null"_qs : QString::number(pick(7) == 0 ? 1 : n));
                if (pick(3) > 0)
                    put(id, u"when_date"_qs, QStringLiteral("\"2024-05-%1\"").arg(1 + pick(28), 2, 10, QChar(u'0')));
                if (pick(2) == 0)
                    put(id, u"deadline"_qs, QStringLiteral("\"2024-06-%1\"").arg(1 + pick(28), 2, 10, QChar(u'0')));
                if (pick(10) == 0)
                    put(id, u"deleted"_qs, u"true"_qs);
            }
        }
        // A live to-do with no series, which also keeps the row list from being empty when a seed
        // makes little else.
        put(u"plain"_qs, u"title"_qs, u"\"no series\""_qs);
        store->AppendLocalBatch(operations);

        // Deleted to-dos are not asked about, though they remain in the store, where both ways of
        // reading may come across them.
        const QList<TodoRow> rows = store->Query<TodoRow>(
            u"SELECT "_qs + TodoRow::Columns() + u" FROM todos t WHERE t.deleted = 0 ORDER BY t.id"_qs, &TodoRow::Read);
        ASSERT_FALSE(rows.isEmpty());
        const QHash<QString, SeriesSnapshot> together = SeriesSnapshots::SeriesOf(store.get(), rows, today);
        int found = 0;
        for (const TodoRow& row : rows) {
            SCOPED_TRACE(row.Id.toStdString());
            const auto one = SeriesSnapshots::Series(store.get(), row.Id, today);
            const auto batch = together.constFind(row.Id);
            // A to-do without a live series is simply absent from the batch result, which must
            // correspond to std::nullopt from the single read.
            EXPECT_EQ(batch == together.constEnd() ? std::nullopt : std::optional<SeriesSnapshot>(*batch), one);
            found += one ? 1 : 0;
        }
        // Equal sizes rule out entries in the batch for ids that were not asked for or that have
        // no series.
        EXPECT_EQ(together.size(), found);
        live += found;
    }
    EXPECT_GT(live, 20); // the cases above are not all series-less
    EXPECT_THROW(SeriesSnapshots::SeriesOf(nullptr, {}, today), Quillmere::Foundation::ArgumentNullException);
}

} // namespace
