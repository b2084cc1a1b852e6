// links: QuillmereTasksApp
// Quick find per keystroke: the rows of a two-letter query over 500 targets (11 lists and views, 20
// areas, 200 projects with 200 headings, 69 tags) with the to-do search on a store of 10,000 to-dos,
// milliseconds per query, beside the store's SearchTodos alone in the same run.
#include "StoreBenchSupport.h"
#include "WidgetBenchSupport.h"

#include "Quillmere.Tasks.App/Shell/QuickFindHost.h"
#include "Quillmere.Tasks.Sync.Client/FieldJson.h"

using namespace Quillmere::Tasks::Sync::Client;
using Quillmere::Bench::StoreBuilder;
using Quillmere::Tasks::App::QuickFindHost;

namespace {

constexpr int TodoCount = 10'000;
// Occurs in every project title ("review"), every area title and each "Prepare the report" to-do,
// but in no heading, tag or "Task" title, so the data holds both hits and misses.
const QString Query = QStringLiteral("re");

struct Fixture : StoreBuilder {
    Fixture()
    {
        for (int a = 0; a < 20; ++a) {
            const QString id = QStringLiteral("area%1").arg(a);
            Put(u"area"_qs, id, u"title"_qs, FieldJson::Of(QStringLiteral("Area %1").arg(a)));
            Put(u"area"_qs, id, u"rank"_qs, FieldJson::Of(Rank(a)));
        }
        for (int p = 0; p < 200; ++p) {
            const QString id = QStringLiteral("project%1").arg(p);
            Put(u"project"_qs, id, u"title"_qs, FieldJson::Of(QStringLiteral("Project %1 review").arg(p)));
            // Spreads the 200 projects evenly, ten to an area: project 47 goes to area7, as 47 %
            // 20 is 7.
            Put(u"project"_qs, id, u"project_placement"_qs,
                FieldJson::Of(ProjectPlacement{QStringLiteral("area%1").arg(p % 20), Rank(p)}));
            const QString heading = QStringLiteral("heading%1").arg(p);
            Put(u"heading"_qs, heading, u"title"_qs, FieldJson::Of(QStringLiteral("Stage %1").arg(p)));
            Put(u"heading"_qs, heading, u"heading_placement"_qs, FieldJson::Of(HeadingPlacement{id, Rank(0)}));
        }
        for (int g = 0; g < 69; ++g) {
            const QString id = QStringLiteral("tag%1").arg(g);
            Put(u"tag"_qs, id, u"title"_qs, FieldJson::Of(QStringLiteral("Tag %1").arg(g)));
            Put(u"tag"_qs, id, u"rank"_qs, FieldJson::Of(Rank(g)));
        }
        for (int i = 0; i < TodoCount; ++i) {
            const QString id = QStringLiteral("todo%1").arg(i, 5, 10, QChar(u'0'));
            // One title in seven holds the query, 1,429 of the 10,000.
            const QString title =
                i % 7 == 0 ? QStringLiteral("Prepare the report %1").arg(i) : QStringLiteral("Task %1").arg(i);
            Put(u"todo"_qs, id, u"title"_qs, FieldJson::Of(title));
            TodoPlacement placement;
            placement.Rank = Rank(i);
            // Every third to-do goes into a project and the rest into none; to-do 201 lands in
            // project1, as 201 % 200 is 1.
            if (i % 3 == 0)
                placement.ProjectId = QStringLiteral("project%1").arg(i % 200);
            Put(u"todo"_qs, id, u"placement"_qs, FieldJson::Of(placement));
        }
        Flush();
    }
};

Fixture& Data()
{
    // Built on the first call and shared by both benchmarks, which ask for it before their timed
    // reads begin, so filling the store is in neither figure.
    static Fixture fixture;
    return fixture;
}

void Baseline_SearchTodos(benchmark::State& state)
{
    Quillmere::Bench::RunRead(state, *Data().store, [](LocalStore& store) { return store.SearchTodos(Query, {}, 3); });
}

void QuickFindKeystroke(benchmark::State& state)
{
    QuickFindHost host(Data().store, Data().time);
    // Called once, outside the timing: what is measured is the returned function, run once per
    // query as a keystroke would.
    const auto rows = host.Results({}, QStringLiteral("list:inbox"));
    // The store argument goes unused, since the host was given the same store when it was built.
    Quillmere::Bench::RunRead(state, *Data().store, [&](LocalStore&) { return rows(Query); });
}

} // namespace

BENCHMARK(Baseline_SearchTodos)->Unit(benchmark::kMillisecond);
BENCHMARK(QuickFindKeystroke)->Unit(benchmark::kMillisecond);

int main(int argc, char** argv)
{
    // The list titles come from the embedded string tables; the host reads the keyboard layouts.
    return Quillmere::Bench::RunWithApplication(argc, argv);
}
