// links: QuillmereTasksSyncClient QuillmereTasksCore
// How the store's everyday reads grow with the store: stores of 100, 10,000 and 50,000 to-dos in 200
// projects (10 areas, 50 people, a fifth finished over the last month, titles and notes drawn from a
// seeded word list with accented and upper-case words), each made once per run through the write path
// and copied for the benchmarks that write. Every figure is the median iteration in process CPU time
// (the backup and its file copy: wall time, which the disk decides); the "ratio" lines at the end set
// each one beside its baseline from the same run:
// - save_to_sidebar: a settled write of one to-do's status, then the sidebar's reads (its structure,
//   the three counts and every project's progress), 10,000 against 100 to-dos;
// - open_to_sidebar: opening the store and the sidebar's first reads, 10,000 against 100 to-dos;
// - anytime: the Anytime list at 50,000 against 10,000 (and, as figures, one row read the way a
//   list reads it);
// - search_keystroke: quick find (3 results) for every keystroke of typed words at 50,000 against
//   10,000, and against the reference matcher (every candidate's title, notes and person compared
//   ignoring case, as the store's candidate key does) at 50,000;
// - search_cache_save: a write once the search cache is in use against the same write with it unused;
// - page_cache: a full read of the to-do table on a connection with the store's page cache size
//   against one with SQLite's default;
// - backup: the daily backup copy's time against a plain file copy of a file of its size, and
//   against the same copy synced to the disk;
// - peak_rss_50k_mb: a separate process opens the 50,000 store and runs the reads and a save.
#include "StoreBenchSupport.h"

#include "Quillmere.Foundation/Sqlite.h"
#include "Quillmere.Tasks.Sync.Client/Commands/SidebarQueries.h"
#include "Quillmere.Tasks.Sync.Client/FieldJson.h"
#include "Quillmere.Tasks.Sync.Core/HlcStamp.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <map>
#include <random>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

using namespace Quillmere::Tasks::Sync::Client;
using Quillmere::Bench::BenchToday;
using Quillmere::Bench::Median;
using Quillmere::Bench::Seconds;
using Quillmere::Foundation::Instant;
using Quillmere::Tasks::Sync::Core::HlcStamp;
using Quillmere::Tasks::Sync::Core::Operation;

namespace {

constexpr int Projects = 200;
const QString Device = QStringLiteral("benchdevice0");

std::shared_ptr<Quillmere::Foundation::FakeTimeProvider> Clock()
{
    return std::make_shared<Quillmere::Foundation::FakeTimeProvider>(
        Instant::FromDateAndTime(BenchToday, 12, 0, 0), QTimeZone("Europe/Berlin"));
}

// The run's folder; QUILLMERE_SCALEBENCH_KEEP set keeps it (its path is printed) for a look at the stores.
QTemporaryDir& RunDir()
{
    static QTemporaryDir dir;
    static const bool kept = [] {
        if (qEnvironmentVariableIsSet("QUILLMERE_SCALEBENCH_KEEP")) {
            dir.setAutoRemove(false);
            std::fprintf(stderr, "stores kept in %s\n", qPrintable(dir.path()));
        }
        return true;
    }();
    Q_UNUSED(kept);
    return dir;
}

const QStringList& Words()
{
    static const QStringList words = {
        u"call"_qs,    u"plumber"_qs, u"Ärger"_qs,    u"café"_qs,    u"résumé"_qs,  u"Straße"_qs,  u"garden"_qs,
        u"invoice"_qs, u"report"_qs,  u"meeting"_qs,  u"Überweisung"_qs, u"naïve"_qs, u"budget"_qs, u"groceries"_qs,
        u"dentist"_qs, u"paint"_qs,   u"fence"_qs,    u"taxes"_qs,   u"Zürich"_qs,  u"review"_qs,  u"draft"_qs,
        u"email"_qs,   u"book"_qs,    u"flight"_qs,   u"hotel"_qs,   u"señor"_qs,   u"piñata"_qs,  u"crème"_qs,
        u"brûlée"_qs,  u"KITCHEN"_qs, u"window"_qs,   u"Renew"_qs,   u"passport"_qs, u"insurance"_qs, u"car"_qs,
        u"bike"_qs,    u"letter"_qs,  u"Øresund"_qs,  u"Łódź"_qs,    u"quarterly"_qs, u"slides"_qs, u"phone"_qs,
    };
    return words;
}

QString Sentence(std::mt19937& random, int words)
{
    QStringList parts;
    for (int w = 0; w < words; ++w)
        parts.append(Words()[static_cast<qsizetype>(random() % Words().size())]);
    return parts.join(u' ');
}

// Writes the store of `todos` to-dos through the journal at path.
void Build(const QString& path, int todos)
{
    auto store = LocalStore::Open(path, ProjectionSchema::Default(), Clock(), {});
    std::mt19937 random(20240501u + static_cast<unsigned>(todos));
    QList<Operation> batch;
    qint64 counter = 0;
    const auto put = [&](const QString& type, const QString& id, const QString& field, const QString& json) {
        const QString hlc = HlcStamp::Format(1'700'000'000'000 + counter / 1000, int(counter % 1000), Device);
        ++counter;
        batch.append(Operation{hlc + u':' + field, Device, hlc, type, id, field, json});
        if (batch.size() >= 5'000) {
            store->AppendLocalBatch(batch);
            batch.clear();
        }
    };
    const auto rank = [](int i) { return QStringLiteral("r%1").arg(i, 6, 10, QChar(u'0')); };
    for (int a = 0; a < 10; ++a) {
        const QString id = QStringLiteral("area%1").arg(a);
        put(u"area"_qs, id, u"title"_qs, FieldJson::Of(QStringLiteral("Area %1").arg(a)));
        put(u"area"_qs, id, u"rank"_qs, FieldJson::Of(rank(a)));
    }
    for (int c = 0; c < 50; ++c)
        put(u"contact"_qs, QStringLiteral("contact%1").arg(c), u"title"_qs,
            FieldJson::Of(QStringLiteral("Person %1 %2").arg(c).arg(Words()[c % Words().size()])));
    for (int p = 0; p < Projects; ++p) {
        const QString id = QStringLiteral("project%1").arg(p);
        put(u"project"_qs, id, u"title"_qs, FieldJson::Of(QStringLiteral("Project %1 ").arg(p) + Sentence(random, 2)));
        std::optional<QString> area;
        if (p % 5 != 0)
            area = QStringLiteral("area%1").arg(p % 10);
        put(u"project"_qs, id, u"project_placement"_qs, FieldJson::Of(ProjectPlacement{area, rank(p)}));
        for (int h = 0; h < 2; ++h) {
            const QString heading = id + QStringLiteral("h%1").arg(h);
            put(u"heading"_qs, heading, u"title"_qs, FieldJson::Of(heading));
            put(u"heading"_qs, heading, u"heading_placement"_qs, FieldJson::Of(HeadingPlacement{id, rank(h)}));
        }
    }
    for (int i = 0; i < todos; ++i) {
        const QString id = QStringLiteral("todo%1").arg(i, 5, 10, QChar(u'0'));
        put(u"todo"_qs, id, u"title"_qs, FieldJson::Of(Sentence(random, 2 + int(random() % 4))));
        if (i % 4 == 0)
            put(u"todo"_qs, id, u"notes"_qs, FieldJson::Of(Sentence(random, 8) + u'\n' + Sentence(random, 6)));
        TodoPlacement placement;
        placement.Rank = rank(int(random() % 1'000'000));
        const int where = i % 100;
        if (where < 80) {
            const int p = int(random() % Projects);
            placement.ProjectId = QStringLiteral("project%1").arg(p);
            if (i % 3 == 0)
                placement.HeadingId = QStringLiteral("project%1h%2").arg(p).arg(i % 2);
        } else if (where < 88) {
            placement.AreaId = QStringLiteral("area%1").arg(i % 10);
        }
        put(u"todo"_qs, id, u"placement"_qs, FieldJson::Of(placement));
        if (where >= 88)
            put(u"todo"_qs, id, u"inbox"_qs, u"true"_qs);
        const int kind = i % 5;
        if (kind == 1)
            put(u"todo"_qs, id, u"when_date"_qs, FieldJson::Of(BenchToday.AddDays(i % 20 - 10).ToIso()));
        else if (kind == 2)
            put(u"todo"_qs, id, u"when_date"_qs, u"\"someday\""_qs);
        if (i % 7 == 0)
            put(u"todo"_qs, id, u"deadline"_qs, FieldJson::Of(BenchToday.AddDays(i % 30 - 15).ToIso()));
        if (i % 9 == 0)
            put(u"todo"_qs, id, u"contact_id"_qs, FieldJson::Of(QStringLiteral("contact%1").arg(i % 50)));
        if (i % 20 == 0) {
            const QString item = id + QStringLiteral("c");
            put(u"checklist_item"_qs, item, u"title"_qs, FieldJson::Of(Sentence(random, 2)));
            put(u"checklist_item"_qs, item, u"placement"_qs, FieldJson::Of(ChecklistPlacement{id, rank(0)}));
        }
        if (kind == 4) {
            put(u"todo"_qs, id, u"status"_qs, i % 3 == 0 ? u"\"canceled\""_qs : u"\"completed\""_qs);
            const Instant at = Instant::FromDateAndTime(BenchToday.AddDays(-(i % 30)), 9, i % 60, 0);
            put(u"todo"_qs, id, u"completed_at"_qs, FieldJson::Of(at.ToUtcText()));
        }
        if (i % 50 == 7)
            put(u"todo"_qs, id, u"trashed"_qs, u"true"_qs);
    }
    store->AppendLocalBatch(batch);
    store->Dispose();
}

// The file of the store of `todos` to-dos, made on first need and kept for the run.
QString Master(int todos)
{
    static std::map<int, QString> made;
    auto found = made.find(todos);
    if (found != made.end())
        return found->second;
    const QString path = RunDir().filePath(QStringLiteral("master-%1.db").arg(todos));
    Build(path, todos);
    made.emplace(todos, path);
    return path;
}

// A fresh copy of the master store of `todos`, opened under the "Daily" logbook mode.
std::shared_ptr<LocalStore> OpenCopy(int todos, const QString& name)
{
    const QString path = RunDir().filePath(name + QStringLiteral("-%1.db").arg(todos));
    QFile::remove(path);
    QFile::copy(Master(todos), path);
    auto store = LocalStore::Open(path, ProjectionSchema::Default(), Clock(), {});
    store->SetLogbookPolicy(LogbookPolicy(QStringLiteral("Daily")));
    return store;
}

// The store of `todos` shared by the benchmarks that only read.
LocalStore& Shared(int todos)
{
    static std::map<int, std::shared_ptr<LocalStore>> open;
    auto& store = open[todos];
    if (!store)
        store = OpenCopy(todos, QStringLiteral("shared"));
    return *store;
}

// Writes of one to-do's status, open and completed in turn, stamped after everything built.
class StatusFlipper {
public:
    explicit StatusFlipper(QString todo) : m_todo(std::move(todo)) {}
    void Write(LocalStore& store)
    {
        const QString hlc = HlcStamp::Format(1'800'000'000'000 + m_counter, 0, Device);
        ++m_counter;
        const QString status = m_counter % 2 ? u"\"completed\""_qs : u"\"open\""_qs;
        store.AppendLocal(Operation{hlc + u":status"_qs, Device, hlc, u"todo"_qs, m_todo, u"status"_qs, status});
    }

private:
    QString m_todo;
    qint64 m_counter = 0;
};

std::map<std::string, double> Figures; // name -> median seconds

// The process's CPU time: six builds share this machine, so wall time mostly measures them.
double CpuSeconds()
{
    timespec now{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
    return double(now.tv_sec) + double(now.tv_nsec) * 1e-9;
}

template <typename Body>
void Measure(benchmark::State& state, const std::string& name, Body body)
{
    std::vector<double> times;
    for (auto _ : state) {
        const double start = CpuSeconds();
        body();
        times.push_back(CpuSeconds() - start);
    }
    Figures[name] = Median(times);
    state.counters["median_us"] = Figures[name] * 1e6;
}

// ---- save to updated sidebar ----

void SidebarReads(LocalStore& store)
{
    benchmark::DoNotOptimize(SidebarQueries::Sidebar(&store));
    benchmark::DoNotOptimize(store.InboxCount(BenchToday));
    benchmark::DoNotOptimize(store.TodayDueCount(BenchToday));
    benchmark::DoNotOptimize(store.TodayCount(BenchToday));
    benchmark::DoNotOptimize(store.ProjectProgresses());
}

void SaveToSidebar(benchmark::State& state)
{
    const int todos = int(state.range(0));
    auto store = OpenCopy(todos, QStringLiteral("sidebar"));
    StatusFlipper flipper(QStringLiteral("todo00003")); // in a project
    Measure(state, "save_to_sidebar_" + std::to_string(todos), [&] {
        flipper.Write(*store);
        SidebarReads(*store);
    });
}
BENCHMARK(SaveToSidebar)->Arg(100)->Arg(10'000)->Iterations(200)->Unit(benchmark::kMicrosecond);

void SidebarReadsOnly(benchmark::State& state)
{
    const int todos = int(state.range(0));
    Measure(state, "sidebar_reads_" + std::to_string(todos), [&] { SidebarReads(Shared(todos)); });
}
BENCHMARK(SidebarReadsOnly)->Arg(100)->Arg(10'000)->Arg(50'000)->Iterations(50)->Unit(benchmark::kMicrosecond);

// A start's share of the store: opening it and the sidebar's first reads, which count everything
// (the copy of the file is not timed), 10,000 to-dos against 100.
void OpenToSidebar(benchmark::State& state)
{
    const int todos = int(state.range(0));
    const QString path = RunDir().filePath(QStringLiteral("open-%1.db").arg(todos));
    std::vector<double> times;
    for (auto _ : state) {
        QFile::remove(path);
        QFile::copy(Master(todos), path);
        const double start = CpuSeconds();
        auto store = LocalStore::Open(path, ProjectionSchema::Default(), Clock(), {});
        SidebarReads(*store);
        times.push_back(CpuSeconds() - start);
        store->Dispose();
    }
    Figures["open_to_sidebar_" + std::to_string(todos)] = Median(times);
    state.counters["median_us"] = Median(times) * 1e6;
}
BENCHMARK(OpenToSidebar)->Arg(100)->Arg(10'000)->Iterations(15)->Unit(benchmark::kMillisecond);

// ---- working lists ----

void Anytime(benchmark::State& state)
{
    const int todos = int(state.range(0));
    LocalStore& store = Shared(todos);
    Measure(state, "anytime_" + std::to_string(todos),
            [&] { benchmark::DoNotOptimize(store.Anytime(BenchToday)); });
    state.counters["rows"] = double(store.Anytime(BenchToday).size());
}
BENCHMARK(Anytime)->Arg(100)->Arg(10'000)->Arg(50'000)->Iterations(10)->Unit(benchmark::kMillisecond);

void Inbox(benchmark::State& state)
{
    const int todos = int(state.range(0));
    LocalStore& store = Shared(todos);
    Measure(state, "inbox_" + std::to_string(todos), [&] { benchmark::DoNotOptimize(store.Inbox(BenchToday)); });
    state.counters["rows"] = double(store.Inbox(BenchToday).size());
}
BENCHMARK(Inbox)->Arg(100)->Arg(10'000)->Arg(50'000)->Iterations(10)->Unit(benchmark::kMillisecond);

void TodayList(benchmark::State& state)
{
    const int todos = int(state.range(0));
    LocalStore& store = Shared(todos);
    Measure(state, "today_" + std::to_string(todos), [&] { benchmark::DoNotOptimize(store.Today(BenchToday)); });
}
BENCHMARK(TodayList)->Arg(100)->Arg(10'000)->Arg(50'000)->Iterations(10)->Unit(benchmark::kMillisecond);

// One changed row read again the way its list reads it, instead of the list.
void WorkingListRow(benchmark::State& state)
{
    const int todos = int(state.range(0));
    LocalStore& store = Shared(todos);
    Measure(state, "working_list_row_" + std::to_string(todos), [&] {
        benchmark::DoNotOptimize(store.WorkingListRow(u"todo00003"_qs, LocalStore::WorkingList::Anytime, BenchToday));
    });
}
BENCHMARK(WorkingListRow)->Arg(100)->Arg(10'000)->Arg(50'000)->Iterations(200)->Unit(benchmark::kMicrosecond);

// ---- search ----

// Every keystroke of the typed words: "p", "pl", ... "plumber", then the next word.
const QStringList& Keystrokes()
{
    static const QStringList keystrokes = [] {
        QStringList all;
        for (const QString& word : {u"plumber"_qs, u"straße"_qs, u"CAFÉ"_qs, u"zür"_qs, u"quarterly report"_qs,
                                    u"person 1"_qs, u"xyz"_qs})
            for (qsizetype n = 1; n <= word.size(); ++n)
                all.append(word.left(n));
        return all;
    }();
    return keystrokes;
}

// The quick find's readings: the query typed through a second layout (Latin to Cyrillic here).
QStringList Readings(const QString& text)
{
    static const QString latin = u"qwertyuiop"_qs;
    static const QString cyrillic = u"йцукенгшщз"_qs;
    QString read = text;
    for (qsizetype i = 0; i < read.size(); ++i)
        if (const qsizetype at = latin.indexOf(read[i]); at >= 0)
            read[i] = cyrillic[at];
    return read == text ? QStringList{} : QStringList{read};
}

void SearchKeystroke(benchmark::State& state)
{
    const int todos = int(state.range(0));
    LocalStore& store = Shared(todos);
    store.SearchTodos(u"warm"_qs, {}, 3); // the cache in use, as after the first keystroke
    std::vector<double> times;
    for (auto _ : state) {
        for (const QString& text : Keystrokes()) {
            const double start = CpuSeconds();
            benchmark::DoNotOptimize(store.SearchTodos(text, Readings(text), 3));
            times.push_back(CpuSeconds() - start);
        }
    }
    double total = 0;
    for (double t : times)
        total += t;
    if (qEnvironmentVariableIsSet("QUILLMERE_SCALEBENCH_PHASES")) {
        // Each keystroke's mean over the iterations.
        const std::size_t count = std::size_t(Keystrokes().size());
        for (std::size_t k = 0; k < count; ++k) {
            double sum = 0;
            for (std::size_t j = k; j < times.size(); j += count)
                sum += times[j];
            std::fprintf(stderr, "%d %-20s %8.1f us\n", todos, qPrintable(Keystrokes()[qsizetype(k)]),
                         sum / double(times.size() / count) * 1e6);
        }
    }
    Figures["search_keystroke_" + std::to_string(todos)] = total / double(times.size());
    state.counters["mean_keystroke_us"] = total / double(times.size()) * 1e6;
}
BENCHMARK(SearchKeystroke)->Arg(10'000)->Arg(50'000)->Iterations(5)->Unit(benchmark::kMillisecond);

// The reference: the candidates' own key over the whole scope, best first, then the rows read by id.
QList<TodoRow> ReferenceSearch(LocalStore& store, const QList<LocalStore::SearchCandidate>& scope, const QString& text,
                               const QStringList& readings, int limit)
{
    const QString needle = text.trimmed();
    struct Ranked {
        LocalStore::SearchCandidate::SearchKey Key;
        qsizetype Index = 0;
    };
    std::vector<Ranked> ranked;
    for (qsizetype i = 0; i < scope.size(); ++i)
        if (const auto key = scope[i].Key(needle, readings))
            ranked.push_back(Ranked{*key, i});
    std::sort(ranked.begin(), ranked.end(), [](const Ranked& a, const Ranked& b) {
        if (a.Key < b.Key || b.Key < a.Key)
            return a.Key < b.Key;
        return a.Index < b.Index;
    });
    QList<TodoRow> rows;
    for (std::size_t i = 0; i < ranked.size() && i < std::size_t(limit); ++i)
        if (auto row = store.TodoById(scope[ranked[i].Index].Id))
            rows.append(*row);
    return rows;
}

void SearchKeystrokeReference(benchmark::State& state)
{
    const int todos = int(state.range(0));
    LocalStore& store = Shared(todos);
    const QList<LocalStore::SearchCandidate> scope = store.ReadSearchScope();
    std::vector<double> times;
    std::size_t differ = 0;
    for (auto _ : state) {
        for (const QString& text : Keystrokes()) {
            const double start = CpuSeconds();
            const auto rows = ReferenceSearch(store, scope, text, Readings(text), 3);
            times.push_back(CpuSeconds() - start);
            if (rows != store.SearchTodos(text, Readings(text), 3))
                ++differ;
        }
    }
    double total = 0;
    for (double t : times)
        total += t;
    Figures["search_reference_" + std::to_string(todos)] = total / double(times.size());
    state.counters["mean_keystroke_us"] = total / double(times.size()) * 1e6;
    state.counters["results_differ"] = double(differ);
}
BENCHMARK(SearchKeystrokeReference)->Arg(50'000)->Iterations(2)->Unit(benchmark::kMillisecond);

// A write with the search cache unused, then the same with it in use (two stores on two copies).
void SearchCacheSave(benchmark::State& state)
{
    const int todos = int(state.range(0));
    const bool used = state.range(1) != 0;
    auto store = OpenCopy(todos, used ? QStringLiteral("cacheused") : QStringLiteral("cacheunused"));
    if (used)
        store->SearchTodos(u"warm"_qs, {}, 3);
    StatusFlipper flipper(QStringLiteral("todo00003"));
    Measure(state, std::string(used ? "save_cache_used_" : "save_cache_unused_") + std::to_string(todos),
            [&] { flipper.Write(*store); });
}
BENCHMARK(SearchCacheSave)->Args({50'000, 0})->Args({50'000, 1})->Iterations(40)->Unit(benchmark::kMicrosecond);

// ---- page cache and memory map ----

void FullTableRead(benchmark::State& state)
{
    const int todos = int(state.range(0));
    const bool sized = state.range(1) != 0;
    Quillmere::Foundation::SqliteOpenOptions options;
    options.Mode = Quillmere::Foundation::SqliteOpenMode::ReadOnly;
    options.WriteAheadLog = false;
    Quillmere::Foundation::SqliteConnection connection(Master(todos), options);
    if (sized) {
        connection.ExecuteScript(QStringLiteral("PRAGMA cache_size = -32768;"));
    }
    const QString sql = QStringLiteral("SELECT ") + TodoRow::Columns()
        + QStringLiteral(" FROM todos t WHERE t.deleted = 0 ORDER BY t.rank, t.id");
    Measure(state, std::string(sized ? "table_sized_" : "table_default_") + std::to_string(todos), [&] {
        auto statement = connection.Prepare(sql);
        std::size_t rows = 0;
        while (statement.Step()) {
            benchmark::DoNotOptimize(TodoRow::Read(statement));
            ++rows;
        }
        benchmark::DoNotOptimize(rows);
    });
}
BENCHMARK(FullTableRead)
    ->Args({10'000, 0})
    ->Args({10'000, 1})
    ->Args({50'000, 0})
    ->Args({50'000, 1})
    ->Iterations(10)
    ->Unit(benchmark::kMillisecond);

// ---- backup ----

void Backup(benchmark::State& state)
{
    const int todos = int(state.range(0));
    LocalStore& store = Shared(todos);
    const QString target = RunDir().filePath(u"backup.db"_qs);
    const QString plain = RunDir().filePath(u"plaincopy.db"_qs);
    double bytes = 0;
    std::vector<double> backups;
    std::vector<double> copies;
    std::vector<double> synced;
    for (auto _ : state) {
        QFile::remove(target);
        QFile::remove(plain);
        auto start = std::chrono::steady_clock::now();
        store.BackupTo(target);
        backups.push_back(Seconds(std::chrono::steady_clock::now() - start));
        bytes = double(QFileInfo(target).size());
        // The baselines: a plain copy of a file of the same size (the backup just made), and the
        // same synced to the disk as the backup is.
        start = std::chrono::steady_clock::now();
        QFile::copy(target, plain);
        copies.push_back(Seconds(std::chrono::steady_clock::now() - start));
        QFile::remove(plain);
        start = std::chrono::steady_clock::now();
        QFile::copy(target, plain);
        if (const int fd = ::open(QFile::encodeName(plain).constData(), O_RDWR); fd >= 0) {
            ::fsync(fd);
            ::close(fd);
        }
        synced.push_back(Seconds(std::chrono::steady_clock::now() - start));
    }
    Figures["backup_" + std::to_string(todos)] = Median(backups);
    Figures["filecopy_" + std::to_string(todos)] = Median(copies);
    Figures["filecopy_synced_" + std::to_string(todos)] = Median(synced);
    Figures["backup_mb_" + std::to_string(todos)] = bytes / 1e6;
    state.counters["backup_MB_per_s"] = bytes / 1e6 / Median(backups);
    state.counters["copy_MB_per_s"] = bytes / 1e6 / Median(copies);
}
BENCHMARK(Backup)->Arg(50'000)->Iterations(5)->Unit(benchmark::kMillisecond);

// ---- peak memory ----

// The probe: opens the store, runs the sidebar's reads, every working list, the quick find's
// keystrokes and a save, and prints its peak resident size in MB.
// The peak resident size of this process image in MB: VmHWM, not getrusage, whose figure keeps the
// spawning process's peak across exec.
double PeakResidentMb()
{
    QFile status(u"/proc/self/status"_qs);
    status.open(QIODevice::ReadOnly);
    for (const QByteArray& line : status.readAll().split('\n'))
        if (line.startsWith("VmHWM:"))
            return line.mid(6).trimmed().split(' ').value(0).toDouble() / 1024.0;
    return 0;
}

// The resident size now, in MB (with QUILLMERE_SCALEBENCH_PHASES set, printed per phase).
void Phase(const char* name)
{
    if (!qEnvironmentVariableIsSet("QUILLMERE_SCALEBENCH_PHASES"))
        return;
    QFile statm(u"/proc/self/statm"_qs);
    statm.open(QIODevice::ReadOnly);
    const QList<QByteArray> fields = statm.readAll().split(' ');
    std::fprintf(stderr, "%-10s resident %.1f MB, peak %.1f MB\n", name,
                 fields.size() > 1 ? fields[1].toDouble() * double(sysconf(_SC_PAGESIZE)) / 1e6 : 0.0,
                 PeakResidentMb());
}

int RssProbe(const char* path)
{
    Phase("start");
    auto store = LocalStore::Open(QString::fromLocal8Bit(path), ProjectionSchema::Default(), Clock(), {});
    store->SetLogbookPolicy(LogbookPolicy(QStringLiteral("Daily")));
    Phase("open");
    SidebarReads(*store);
    Phase("sidebar");
    benchmark::DoNotOptimize(store->Inbox(BenchToday));
    benchmark::DoNotOptimize(store->Today(BenchToday));
    benchmark::DoNotOptimize(store->Anytime(BenchToday));
    benchmark::DoNotOptimize(store->Someday(BenchToday));
    benchmark::DoNotOptimize(store->Upcoming(BenchToday));
    benchmark::DoNotOptimize(store->Logbook(100, 0));
    Phase("lists");
    for (const QString& text : Keystrokes())
        benchmark::DoNotOptimize(store->SearchTodos(text, Readings(text), 3));
    Phase("search");
    StatusFlipper(QStringLiteral("todo00003")).Write(*store);
    SidebarReads(*store);
    Phase("save");
    std::printf("%.1f\n", PeakResidentMb());
    return 0;
}

void PeakRss(benchmark::State& state)
{
    const int todos = int(state.range(0));
    const QString copy = RunDir().filePath(QStringLiteral("rss-%1.db").arg(todos));
    for (auto _ : state) {
        QFile::remove(copy);
        QFile::copy(Master(todos), copy);
        const QByteArray path = QFile::encodeName(copy);
        const QByteArray output = QFile::encodeName(RunDir().filePath(u"rss.txt"_qs));
        char self[4096] = {};
        const ssize_t length = readlink("/proc/self/exe", self, sizeof self - 1);
        if (length <= 0) {
            state.SkipWithError("no /proc/self/exe");
            return;
        }
        const std::string argument = std::string("--rss-probe=") + path.constData();
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, 1, output.constData(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        char* argv[] = {self, const_cast<char*>(argument.c_str()), nullptr};
        pid_t child = 0;
        if (posix_spawn(&child, self, &actions, nullptr, argv, environ) != 0) {
            state.SkipWithError("spawn failed");
            return;
        }
        posix_spawn_file_actions_destroy(&actions);
        int status = 0;
        if (waitpid(child, &status, 0) != child || !WIFEXITED(status) || WEXITSTATUS(status) != 0) {
            state.SkipWithError("the probe failed");
            return;
        }
        QFile file(RunDir().filePath(u"rss.txt"_qs));
        file.open(QIODevice::ReadOnly);
        Figures["peak_rss_mb_" + std::to_string(todos)] = file.readAll().trimmed().toDouble();
    }
    state.counters["peak_rss_MB"] = Figures["peak_rss_mb_" + std::to_string(todos)];
}
BENCHMARK(PeakRss)->Arg(50'000)->Iterations(1)->Unit(benchmark::kMillisecond);

// A ratio whose figures were not measured (a filter left a benchmark out, a probe failed) reads
// "n/a", never a value that looks like a pass.
void Ratio(const char* name, double value, double aim)
{
    if (std::isnan(value))
        std::printf("ratio %s n/a (aim %g)\n", name, aim);
    else
        std::printf("ratio %s %.2f (aim %g)\n", name, value, aim);
}

double Of(const std::string& name)
{
    const auto found = Figures.find(name);
    return found == Figures.end() ? 0.0 : found->second;
}

double Quotient(const std::string& a, const std::string& b)
{
    return Of(a) > 0 && Of(b) > 0 ? Of(a) / Of(b) : std::nan("");
}

} // namespace

int main(int argc, char** argv)
{
    for (int i = 1; i < argc; ++i)
        if (std::strncmp(argv[i], "--rss-probe=", 12) == 0)
            return RssProbe(argv[i] + 12);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    std::printf("\n");
    for (const auto& [name, seconds] : Figures) // milliseconds, or megabytes for the _mb_ figures
        std::printf("figure %s %.3f\n", name.c_str(), name.find("_mb_") != std::string::npos ? seconds : seconds * 1e3);
    Ratio("save_to_sidebar_10k_vs_100", Quotient("save_to_sidebar_10000", "save_to_sidebar_100"), 2);
    Ratio("open_to_sidebar_10k_vs_100", Quotient("open_to_sidebar_10000", "open_to_sidebar_100"), 1.3);
    Ratio("anytime_50k_vs_10k", Quotient("anytime_50000", "anytime_10000"), 5.5);
    Ratio("search_keystroke_50k_vs_10k", Quotient("search_keystroke_50000", "search_keystroke_10000"), 4);
    Ratio("search_keystroke_50k_vs_reference", Quotient("search_keystroke_50000", "search_reference_50000"), 0.25);
    Ratio("search_cache_save_50k_used_vs_unused", Quotient("save_cache_used_50000", "save_cache_unused_50000"), 2);
    Ratio("page_cache_10k_sized_vs_default", Quotient("table_sized_10000", "table_default_10000"), 1);
    Ratio("page_cache_50k_sized_vs_default", Quotient("table_sized_50000", "table_default_50000"), 1);
    Ratio("backup_50k_vs_file_copy", Quotient("backup_50000", "filecopy_50000"), 1);
    Ratio("backup_50k_vs_synced_file_copy", Quotient("backup_50000", "filecopy_synced_50000"), 1);
    if (Of("backup_50000") > 0 && Of("filecopy_50000") > 0 && Of("filecopy_synced_50000") > 0)
        std::printf("backup %.1f MB/s, file copy %.1f MB/s, synced file copy %.1f MB/s (%.1f MB)\n",
                    Of("backup_mb_50000") / Of("backup_50000"), Of("backup_mb_50000") / Of("filecopy_50000"),
                    Of("backup_mb_50000") / Of("filecopy_synced_50000"), Of("backup_mb_50000"));
    Ratio("peak_rss_50k_mb", Of("peak_rss_mb_50000") > 0 ? Of("peak_rss_mb_50000") : std::nan(""), 100);
    return 0;
}
