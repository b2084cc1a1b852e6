// links: QuillmereTasksCore
// Markdown::Parse over text that used to take time quadratic in its length: many "[" each followed by
// "](" and a target, all closed by one ")" far off with a blank before it, so that none is a link. In
// ms per parse at 10,000, 20,000 and 40,000 characters (linear: each twice the one before), beside a
// note of ordinary Markdown of the same lengths parsed in the same run.
#include "Quillmere.Tasks.Core/Markdown.h"

#include <benchmark/benchmark.h>

#include <QString>

using namespace Quillmere::Tasks;

namespace {

QString Repeat(const QString& piece, qsizetype length)
{
    QString text;
    while (text.size() < length)
        text += piece;
    text.truncate(length);
    return text;
}

// "[a](b[a](b...[a](b )": every "[" shares the one ")" at the end, and every target holds the blank.
QString OpenLinks(qsizetype length)
{
    return Repeat(QStringLiteral("[a](b"), length - 2) + QStringLiteral(" )");
}

QString OrdinaryNote(qsizetype length)
{
    return Repeat(QStringLiteral("Book the **train** early, see [tickets](https://example.com/t) and `code`.\n"),
                  length);
}

void ParseOrdinaryNote(benchmark::State& state)
{
    const QString text = OrdinaryNote(state.range(0));
    for (auto _ : state)
        benchmark::DoNotOptimize(Core::Markdown::Parse(text));
    state.counters["chars"] = static_cast<double>(text.size());
}
BENCHMARK(ParseOrdinaryNote)->Arg(10000)->Arg(20000)->Arg(40000)->Unit(benchmark::kMillisecond);

void ParseManyOpenLinks(benchmark::State& state)
{
    const QString text = OpenLinks(state.range(0));
    for (auto _ : state)
        benchmark::DoNotOptimize(Core::Markdown::Parse(text));
    state.counters["chars"] = static_cast<double>(text.size());
}
BENCHMARK(ParseManyOpenLinks)->Arg(10000)->Arg(20000)->Arg(40000)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
