// links: QuillmereTasksSyncCore
// Journal codec throughput and order-key costs. Each group has a baseline measured in the same run:
// the codec against plain UTF-8 conversion of the same texts, Rank::Between against one ordinal
// comparison of its two neighbours.
#include "Quillmere.Tasks.Sync.Core/HlcStamp.h"
#include "Quillmere.Tasks.Sync.Core/OperationCodec.h"
#include "Quillmere.Tasks.Sync.Core/Rank.h"

#include "Quillmere.Foundation/Utf8.h"

#include <benchmark/benchmark.h>

#include <QStringList>

using namespace Quillmere::Foundation;
using namespace Quillmere::Tasks::Sync::Core;

namespace {

// A typical journal mix: canonical ids and known fields, some text fields, one unknown shape.
QList<Operation> SampleOperations()
{
    QList<Operation> ops;
    const QString device = QStringLiteral("3f2a9c1e-7b4d-4e8a-9c21-5d6e7f8a9b0c");
    // The two lists are parallel: i % 5 picks the field and its value together, so i = 2 gives
    // rank with "a0V3". Adding to one list means adding to the other at the same place.
    const QStringList fields = {QStringLiteral("title"), QStringLiteral("notes"), QStringLiteral("rank"),
                                QStringLiteral("when_date"), QStringLiteral("status")};
    // The values are JSON texts, quotes included. The notes value holds escaped line breaks and a
    // euro sign, so the UTF-8 work is not pure ASCII.
    const QStringList values = {QStringLiteral("\"Call the plumber about the kitchen sink\""),
                                QStringLiteral("\"- [ ] first\\n- [x] second\\nPrice: 12 €\""),
                                QStringLiteral("\"a0V3\""), QStringLiteral("\"2024-06-11\""), QStringLiteral("\"open\"")};
    for (int i = 0; i < 64; ++i) {
        // Time moves on by 37 ms per operation, so the stamps differ even where the counter
        // repeats: i = 6 gives 1718000000222 with counter 1.
        const QString hlc = HlcStamp::Format(1'718'000'000'000 + i * 37, i % 5, device);
        // True for i = 15, 31, 47 and 63, so 4 of the 64 operations have the unknown shape. Their
        // value still comes from values[i % 5].
        const QString field = i % 16 == 15 ? QStringLiteral("icon") : fields[i % fields.size()];
        ops.append(Operation{hlc + u':' + field, device, hlc,
                             i % 16 == 15 ? QStringLiteral("contact") : QStringLiteral("todo"),
                             QStringLiteral("c8e1d0b2-%1").arg(i, 4, 10, QChar(u'0')), field,
                             values[i % values.size()]});
    }
    return ops;
}

void BM_Baseline_Utf8OfTheTexts(benchmark::State& state)
{
    const auto ops = SampleOperations();
    for (auto _ : state) {
        for (const Operation& op : ops) {
            for (const QString* text : {&op.OpId, &op.Device, &op.EntityType, &op.EntityId, &op.Field, &op.Value}) {
                // Each text goes to UTF-8 and strictly back, so this baseline covers both
                // directions. Hlc is not converted by itself; its text is already the start of
                // OpId.
                const QByteArray utf8 = ToUtf8(*text);
                benchmark::DoNotOptimize(FromUtf8Strict(utf8));
            }
        }
    }
    // Counts operations, not texts, so that items per second can be set beside the codec figures
    // below.
    state.SetItemsProcessed(state.iterations() * ops.size());
}
BENCHMARK(BM_Baseline_Utf8OfTheTexts);

void BM_OperationCodec_Encode(benchmark::State& state)
{
    const auto ops = SampleOperations();
    ByteArrayBufferWriter writer(4096);
    for (auto _ : state) {
        // One writer serves the whole run. Without Clear the output would pile up from one
        // iteration to the next.
        writer.Clear();
        for (const Operation& op : ops)
            OperationCodec::Encode(op, writer);
        benchmark::DoNotOptimize(writer.WrittenCount());
    }
    state.SetItemsProcessed(state.iterations() * ops.size());
}
BENCHMARK(BM_OperationCodec_Encode);

void BM_OperationCodec_Decode(benchmark::State& state)
{
    const auto ops = SampleOperations();
    // The records are encoded before the timed loop, so only Decode is measured.
    QList<QByteArray> records;
    for (const Operation& op : ops)
        records.append(OperationCodec::Encode(op));
    for (auto _ : state) {
        for (const QByteArray& record : records)
            benchmark::DoNotOptimize(OperationCodec::Decode(record));
    }
    state.SetItemsProcessed(state.iterations() * records.size());
}
BENCHMARK(BM_OperationCodec_Decode);

void BM_OperationCodec_EncodeDecode(benchmark::State& state)
{
    // Here Encode returns a new QByteArray for each operation, so the time includes making that
    // array, unlike the encode benchmark with its shared writer.
    const auto ops = SampleOperations();
    for (auto _ : state) {
        for (const Operation& op : ops)
            benchmark::DoNotOptimize(OperationCodec::Decode(OperationCodec::Encode(op)));
    }
    state.SetItemsProcessed(state.iterations() * ops.size());
}
BENCHMARK(BM_OperationCodec_EncodeDecode);

// The last key of a list built by appending 10,000 items.
QString EndOfLongList()
{
    // The first call has no neighbour on either side. After that each result becomes the lower
    // neighbour of the next call, with the upper side left open.
    QString last;
    for (int i = 0; i < 10'000; ++i)
        last = Rank::Between(last, QString(), u'7');
    return last;
}

// The two neighbours after 180 insertions at one place (each new key just before the previous one).
std::pair<QString, QString> AfterRepeatedInsertion()
{
    // The lower neighbour stays "a0" while each new key replaces the upper one, so the gap narrows
    // with every round.
    const QString before = QStringLiteral("a0");
    QString after = Rank::Between(before, QString(), u'7');
    for (int i = 0; i < 180; ++i)
        after = Rank::Between(before, after, u'7');
    return {before, after};
}

void BM_Baseline_CompareNeighbours(benchmark::State& state)
{
    const auto [before, after] = AfterRepeatedInsertion();
    for (auto _ : state)
        benchmark::DoNotOptimize(before.compare(after, Qt::CaseSensitive));
    // Reported beside the time because the cost of a comparison or of Between has to be read
    // together with the length of the key.
    state.counters["key_length"] = double(after.size());
}
BENCHMARK(BM_Baseline_CompareNeighbours);

void BM_Rank_BetweenAtEndOf10000(benchmark::State& state)
{
    // Building the list happens before the timed loop and is not part of the figure.
    const QString last = EndOfLongList();
    // The result is dropped, so each iteration computes the same key and the list does not grow
    // while it is measured.
    for (auto _ : state)
        benchmark::DoNotOptimize(Rank::Between(last, QString(), u'7'));
    state.counters["key_length"] = double(last.size());
}
BENCHMARK(BM_Rank_BetweenAtEndOf10000);

void BM_Rank_BetweenAfter180InsertionsAtOnePlace(benchmark::State& state)
{
    // The same pair as in the comparison baseline, so the two times belong to the same keys.
    const auto [before, after] = AfterRepeatedInsertion();
    for (auto _ : state)
        benchmark::DoNotOptimize(Rank::Between(before, after, u'7'));
    state.counters["key_length"] = double(after.size());
}
BENCHMARK(BM_Rank_BetweenAfter180InsertionsAtOnePlace);

} // namespace

BENCHMARK_MAIN();
