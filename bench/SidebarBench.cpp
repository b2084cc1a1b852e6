// links: QuillmereTasksSyncClient
// Building the sidebar on a store of 10,000 to-dos (10 areas, 120 projects of which 20 finished and
// 20 without area, 50 people): SidebarQueries::Sidebar and its visible rows, in milliseconds per
// build. Baseline in the same run: plain SELECTs of the same rows (the project columns of every
// live project, the area columns of every live area and the live contacts), without filtering,
// grouping or sorting by name.
#include "StoreBenchSupport.h"

#include "Quillmere.Tasks.Sync.Client/Commands/SidebarQueries.h"
#include "Quillmere.Tasks.Sync.Client/FieldJson.h"

using namespace Quillmere::Tasks::Sync::Client;
using Quillmere::Bench::StoreBuilder;

namespace {

// Measures the time to build the sidebar against plain reads of the rows it is made from. The
// fixture writes areas, projects, contacts and to-dos as journal operations, and a single copy of
// it serves the three benchmarks. Whichever benchmark runs first fills the store, before its own
// timed loop starts. The baseline runs three SELECTs, the second benchmark builds the sidebar, and
// the third also turns it into visible rows with two areas collapsed.
constexpr int TodoCount = 10'000;

struct Fixture : StoreBuilder {
    Fixture()
    {
        // Areas and projects get falling ranks, so rank order is the reverse of the order of
        // creation: area0 gets a000009 and area9 gets a000000.
        const auto rank = [](int i) { return Rank(i, u'a'); };
        for (int a = 0; a < 10; ++a) {
            const QString id = QStringLiteral("area%1").arg(a);
            Put(u"area"_qs, id, u"title"_qs, FieldJson::Of(id));
            Put(u"area"_qs, id, u"rank"_qs, FieldJson::Of(rank(9 - a)));
        }
        for (int p = 0; p < 120; ++p) {
            const QString id = QStringLiteral("project%1").arg(p);
            Put(u"project"_qs, id, u"title"_qs, FieldJson::Of(QStringLiteral("Project number %1").arg(p)));
            std::optional<QString> area;
            if (p < 100)
                area = QStringLiteral("area%1").arg(p % 10);
            Put(u"project"_qs, id, u"project_placement"_qs, FieldJson::Of(ProjectPlacement{area, rank(119 - p)}));
            // Hits projects 5, 11, ... 119, which is 20 of 120; four of them (101, 107, 113, 119)
            // are among those without an area.
            if (p % 6 == 5)
                Put(u"project"_qs, id, u"status"_qs, u"\"completed\""_qs);
        }
        for (int c = 0; c < 50; ++c) {
            // 37 and 50 share no factor, so the 50 titles are distinct but out of id order:
            // contact1 is "Person 37", contact2 "Person 24".
            Put(u"contact"_qs, QStringLiteral("contact%1").arg(c), u"title"_qs,
                FieldJson::Of(QStringLiteral("Person %1").arg((c * 37) % 50)));
        }
        for (int i = 0; i < TodoCount; ++i) {
            const QString id = QStringLiteral("todo%1").arg(i, 5, 10, QChar(u'0'));
            Put(u"todo"_qs, id, u"title"_qs, FieldJson::Of(QStringLiteral("Task %1").arg(i)));
            TodoPlacement placement;
            placement.Rank = rank(i);
            // To-dos 110 to 119 of each 120 keep an empty ProjectId, so projects 110 to 119 have
            // no to-dos.
            if (i % 120 < 110)
                placement.ProjectId = QStringLiteral("project%1").arg(i % 120);
            Put(u"todo"_qs, id, u"placement"_qs, FieldJson::Of(placement));
            if (i % 9 == 0)
                Put(u"todo"_qs, id, u"contact_id"_qs, FieldJson::Of(QStringLiteral("contact%1").arg(i % 50)));
        }
        // Put appends only full batches of 5,000. The recipe makes 21,442 operations, so without
        // this call the last 1,442 would never reach the store.
        Flush();
    }
};

// Built on the first call and kept until the program ends, so the repeated runs with which the
// library settles its iteration count reuse the same store.
Fixture& Store()
{
    static Fixture fixture;
    return fixture;
}

void Baseline_PlainSelectOfTheSameRows(benchmark::State& state)
{
    // No condition on status: the finished projects are read as well.
    static const QString projects = QStringLiteral("SELECT ") + ProjectRow::Columns()
        + QStringLiteral(" FROM projects p WHERE p.trashed = 0 AND p.deleted = 0");
    static const QString areas = QStringLiteral("SELECT a.id, a.title, a.rank, a.tags, a.trashed, a.deleted, a.icon "
                                                "FROM areas a WHERE a.trashed = 0 AND a.deleted = 0");
    static const QString contacts = QStringLiteral("SELECT id, title FROM contacts WHERE deleted = 0 AND trashed = 0");
    LocalStore& s = *Store().store;
    std::size_t rows = 0;
    for (auto _ : state) {
        const auto p = s.Query<ProjectRow>(projects, &ProjectRow::Read);
        const auto a = s.Query<AreaRow>(areas, &AreaRow::Read);
        const auto c = s.Query<ContactRow>(contacts, [](const Quillmere::Foundation::SqliteStatement& row) {
            return ContactRow{row.Text(0), row.OptionalText(1)};
        });
        rows = static_cast<std::size_t>(p.size() + a.size() + c.size());
        benchmark::DoNotOptimize(p);
        benchmark::DoNotOptimize(a);
        benchmark::DoNotOptimize(c);
    }
    state.counters["rows"] = static_cast<double>(rows);
}

void SidebarBuild(benchmark::State& state)
{
    LocalStore* s = Store().store.get();
    std::size_t rows = 0;
    for (auto _ : state) {
        const Sidebar sidebar = SidebarQueries::Sidebar(s);
        // Adds up the sizes of three separate lists, hence "top_rows" and not the "rows" of the
        // other two benchmarks.
        rows = static_cast<std::size_t>(sidebar.Projects.size() + sidebar.Areas.size() + sidebar.Persons.size());
        benchmark::DoNotOptimize(sidebar);
    }
    state.counters["top_rows"] = static_cast<double>(rows);
}

void SidebarBuildWithVisibleRows(benchmark::State& state)
{
    LocalStore* s = Store().store.get();
    // Made before the loop, so building the set isn't timed. Each of the two areas holds ten
    // projects, area3 for instance 3, 13, ... 93.
    const QSet<QString> collapsed{QStringLiteral("area3"), QStringLiteral("area7")};
    std::size_t rows = 0;
    for (auto _ : state) {
        const Sidebar sidebar = SidebarQueries::Sidebar(s);
        const QList<SidebarEntry> visible = SidebarQueries::VisibleRows(&sidebar, &collapsed);
        rows = static_cast<std::size_t>(visible.size());
        benchmark::DoNotOptimize(visible);
    }
    state.counters["rows"] = static_cast<double>(rows);
}

} // namespace

BENCHMARK(Baseline_PlainSelectOfTheSameRows)->Unit(benchmark::kMillisecond);
BENCHMARK(SidebarBuild)->Unit(benchmark::kMillisecond);
BENCHMARK(SidebarBuildWithVisibleRows)->Unit(benchmark::kMillisecond);
BENCHMARK_MAIN();
