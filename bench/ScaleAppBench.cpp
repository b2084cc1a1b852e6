// links: QuillmereTasksApp
// What a click costs in the window as the store grows, offscreen, each figure beside a baseline of the same
// run:
// - a list refresh that changes nothing, on an Inbox of 100 and of 10,000 to-dos (aim: 10,000 within 2x of
//   100);
// - a refresh after one to-do's title changed, on the same lists: the changed row is read again, not the
//   list (aim: 10,000 within 2x of 100; beside it a refresh that reads the whole list of 10,000 again, as
//   one after any other write does);
// - binding an Inbox of 1,000 to its first painted frame, beside building the same list's entries alone
//   (aim 50 ms);
// - a write through the real path to the list settled (CPU of the whole process): a row's check box
//   clicked in the Inbox and in Anytime, and a row of Today scheduled for tomorrow, on a store of 100
//   and of 10,000 to-dos (aim: 10,000 within 2x of 100; the schedule also at 1,000, whose Today fills the
//   window as the one of 10,000 does, while the one of 100 shows 4 rows);
// - Ctrl+K on a row of a project with headings, through the list's keys to the list settled, in a project of
//   5,000 open to-dos and in one of 100 of the same store (aim: 5,000 within 2x of 100);
// - one settle of the writer after a write that touches none of 5,000 to-dos, on a store of 50,000 whose
//   project of those 5,000 is shown: UI-thread CPU from the write posted to the work the settle queued
//   done, with the tag picker open on all 5,000 (each carrying one or two of six tags) and with no picker
//   (aim: within 1.3x; the median of 30 settles each);
// - a tag picked for 1,000 to-dos in the tag picker (its title typed, then Return) and the same tag added
//   to the same 1,000 rows by the tag shortcut's command, on the Inbox of a store of those 1,000: wall
//   time from the key press or the call to the store holding the tag on all 1,000 and the writer idle
//   (aim: the picker within 1.5x of the shortcut; the median of 5 rounds each);
// - CPU of the process from constructing the main window with the real shell to its first painted frame
//   (and the start-up work queued right behind it): warm (a window was started in this process before) and
//   cold (a fresh process, from its first instruction), on an empty store, on 200 projects in 10 areas with
//   no to-dos, and on the same projects with 10,000 to-dos (aim: 10,000 within 1.3x of 0).
// Each aim prints one line "ratio <name> <value> (aim <x>)" after the figures, from CPU time: the UI
// thread's for the lists and the settle, the whole process's for the starts; the tag pick's from wall
// time, as its writes run on the writer thread.
#include "QuietHosts.h"
#include "InboxTodos.h"
#include "StoreBenchSupport.h"
#include "WidgetBenchSupport.h"

#include "Quillmere.Foundation/Async.h"
#include "Quillmere.Tasks.App/Controls/AppStyle.h"
#include "Quillmere.Tasks.App/Controls/CultureFormats.h"
#include "Quillmere.Tasks.App/Controls/FilterList.h"
#include "Quillmere.Tasks.App/Controls/Strings.h"
#include "Quillmere.Tasks.App/Host/AppData.h"
#include "Quillmere.Tasks.App/Host/AppHosts.h"
#include "Quillmere.Tasks.App/Host/MainWindow.h"
#include "Quillmere.Tasks.App/Host/PartsWiring.h"
#include "Quillmere.Tasks.App/Host/ShellServices.h"
#include "Quillmere.Tasks.App/Lists/AnytimeList.h"
#include "Quillmere.Tasks.App/Lists/AppSettings.h"
#include "Quillmere.Tasks.App/Lists/GroupHeader.h"
#include "Quillmere.Tasks.App/Lists/HeadingItem.h"
#include "Quillmere.Tasks.App/Lists/InboxList.h"
#include "Quillmere.Tasks.App/Lists/Items.h"
#include "Quillmere.Tasks.App/Lists/LaterLists.h"
#include "Quillmere.Tasks.App/Lists/ListActions.h"
#include "Quillmere.Tasks.App/Lists/ListKeys.h"
#include "Quillmere.Tasks.App/Lists/ListRows.h"
#include "Quillmere.Tasks.App/Lists/RowCommands.h"
#include "Quillmere.Tasks.App/Lists/SurfaceListView.h"
#include "Quillmere.Tasks.App/Lists/TagPicker.h"
#include "Quillmere.Tasks.App/Lists/TodayBaseline.h"
#include "Quillmere.Tasks.App/Lists/TodayList.h"
#include "Quillmere.Tasks.App/Lists/TodayNewMarks.h"
#include "Quillmere.Tasks.App/Lists/TodoItem.h"
#include "Quillmere.Tasks.App/Lists/TodoListView.h"
#include "Quillmere.Tasks.App/Shell/ShellPage.h"
#include "Quillmere.Tasks.Sync.Client/DeviceClock.h"
#include "Quillmere.Tasks.Sync.Client/FieldJson.h"
#include "Quillmere.Tasks.Sync.Client/History/UndoLog.h"
#include "Quillmere.Tasks.Sync.Client/StoreWriter.h"

#include <QDate>
#include <QDir>
#include <QEventLoop>
#include <QFileInfo>
#include <QFutureWatcher>
#include <QImage>
#include <QKeyEvent>
#include <QLineEdit>
#include <QProcess>
#include <QTemporaryDir>
#include <QTimer>
#include <QVBoxLayout>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

using namespace Quillmere::Tasks::App;
using namespace Quillmere::Tasks::Sync::Client;
using Quillmere::Bench::PutInboxTodos;
using Quillmere::Bench::BenchToday;
using Quillmere::Bench::ThreadCpuSeconds;
using Quillmere::Bench::QuietHosts;
using Quillmere::Bench::Seconds;
using Quillmere::Bench::StoreBuilder;
using Quillmere::Bench::UseEnglishTexts;

namespace {

// Milliseconds per iteration of each benchmark run, by name, for the ratio lines at the end.
std::map<std::string, double>& Figures()
{
    static std::map<std::string, double> figures;
    return figures;
}

void Record(benchmark::State& state, const char* name, double totalSeconds)
{
    if (state.iterations() > 0)
        Figures()[std::string(name) + "/" + std::to_string(state.range(0))] =
            totalSeconds * 1000.0 / double(state.iterations());
}

// The median of the iterations' seconds instead of their mean: for the figures of a few iterations, or of
// a fraction of a millisecond each, that a burst of load on a shared machine would move.
void RecordMedian(benchmark::State& state, const char* name, const std::vector<double>& seconds)
{
    if (!seconds.empty())
        Figures()[std::string(name) + "/" + std::to_string(state.range(0))] =
            Quillmere::Bench::Median(seconds) * 1000.0;
}

// ---- an Inbox of n to-dos, through the journal ----

struct InboxStore : StoreBuilder {
    explicit InboxStore(int count)
    {
        PutInboxTodos(*this, count, 5);
        writer = std::make_shared<StoreWriter>(store);
        inbox = std::make_unique<Views::InboxList>(store);
    }
    ~InboxStore() { writer->Dispose(); }

    // A new title for the to-do, written through the writer (as the program writes) and waited for.
    void Rename(const QString& id, const QString& title)
    {
        const QString hlc = QStringLiteral("%1-000000-benchdevice0").arg(1'800'000'000'000 + ++m_renames, 15, 10, QChar(u'0'));
        const Quillmere::Tasks::Sync::Core::Operation operation{hlc + u":title"_qs, QStringLiteral("benchdevice0"), hlc,
                                                               u"todo"_qs, id, u"title"_qs, FieldJson::Of(title)};
        writer->Run<int>([operation](LocalStore& s) { return s.AppendLocalBatch({operation}); }).waitForFinished();
    }

    std::shared_ptr<StoreWriter> writer;
    std::unique_ptr<Views::InboxList> inbox;

private:
    qint64 m_renames = 0;
};

InboxStore& InboxOf(int count)
{
    static std::map<int, std::unique_ptr<InboxStore>> stores;
    auto& store = stores[count];
    if (!store)
        store = std::make_unique<InboxStore>(count);
    return *store;
}

// A view of the store's Inbox, shown and settled.
std::unique_ptr<Views::TodoListView> ShownInbox(InboxStore& f)
{
    auto view = std::make_unique<Views::TodoListView>(f.store, f.writer, f.time);
    view->resize(480, 800);
    view->show();
    view->Bind(f.inbox.get(), u"list:inbox"_qs);
    QCoreApplication::processEvents();
    return view;
}

void BM_RefreshUnchanged(benchmark::State& state)
{
    InboxStore& f = InboxOf(int(state.range(0)));
    const auto view = ShownInbox(f);
    int changes = 0;
    QObject::connect(view.get(), &Views::TodoListView::CountChanged, [&] { ++changes; });
    const double began = ThreadCpuSeconds();
    for (auto _ : state)
        view->Refresh();
    Record(state, "RefreshUnchanged", ThreadCpuSeconds() - began);
    if (changes != 0)
        state.SkipWithError("a refresh without change changed the rows");
    if (view->Items().Count() != state.range(0))
        state.SkipWithError("the list does not show every to-do");
}
BENCHMARK(BM_RefreshUnchanged)->Arg(100)->Arg(10'000)->Unit(benchmark::kMillisecond);

// One to-do renamed through the journal (outside the timing), then the refresh that follows the write.
void BM_RefreshOneRenamed(benchmark::State& state)
{
    const int count = int(state.range(0));
    InboxStore& f = InboxOf(count);
    const auto view = ShownInbox(f);
    double spent = 0;
    int round = 0;
    TodoItem* renamed = nullptr;
    QString title;
    for (auto _ : state) {
        const int index = (round * 37) % count;
        const QString id = QStringLiteral("todo%1").arg(index, 5, 10, QChar(u'0'));
        title = QStringLiteral("Renamed %1").arg(++round);
        f.Rename(id, title);
        const double began = ThreadCpuSeconds();
        view->Refresh();
        const double cpu = ThreadCpuSeconds() - began;
        state.SetIterationTime(cpu);
        spent += cpu;
        QCoreApplication::processEvents(); // the refresh the writer's Settled queued: nothing left to do
        renamed = qobject_cast<TodoItem*>(view->Items().At(index));
        if (!renamed || renamed->Id() != id || !renamed->Row() || renamed->Row()->Title != title) {
            state.SkipWithError("the renamed row does not show its new title");
            break;
        }
    }
    Record(state, "RefreshOneRenamed", spent);
}
BENCHMARK(BM_RefreshOneRenamed)->Arg(100)->Arg(10'000)->UseManualTime()->Unit(benchmark::kMillisecond);

// Baseline: a refresh that reads the whole list again (what follows a write of anything but texts).
void BM_RefreshFullRead(benchmark::State& state)
{
    InboxStore& f = InboxOf(int(state.range(0)));
    const auto view = ShownInbox(f);
    const double began = ThreadCpuSeconds();
    for (auto _ : state)
        f.inbox->RaiseChanged(); // the definition changed: the view reads the list again
    Record(state, "RefreshFullRead", ThreadCpuSeconds() - began);
}
BENCHMARK(BM_RefreshFullRead)->Arg(10'000)->Unit(benchmark::kMillisecond);

void BM_BindToFirstPaint(benchmark::State& state)
{
    InboxStore& f = InboxOf(int(state.range(0)));
    Views::TodoListView view(f.store, f.writer, f.time);
    view.resize(480, 800);
    view.show();
    QCoreApplication::processEvents();
    QImage frame(view.size(), QImage::Format_ARGB32_Premultiplied);
    double spent = 0;
    for (auto _ : state) {
        view.Unbind();
        QCoreApplication::processEvents(); // rows of the last pass deleted
        const double began = ThreadCpuSeconds();
        view.Bind(f.inbox.get(), u"list:inbox"_qs);
        view.ListControl()->LayoutNow();
        view.render(&frame);
        const double cpu = ThreadCpuSeconds() - began;
        state.SetIterationTime(cpu);
        spent += cpu;
        if (view.Items().Count() != state.range(0))
            state.SkipWithError("the list did not show every to-do");
    }
    Record(state, "BindToFirstPaint", spent);
}
BENCHMARK(BM_BindToFirstPaint)->Arg(1'000)->UseManualTime()->Unit(benchmark::kMillisecond);

// Baseline: the entries of the same list alone.
void BM_BuildEntriesOnly(benchmark::State& state)
{
    InboxStore& f = InboxOf(int(state.range(0)));
    const auto* culture = &Controls::CultureFormats::Current();
    const double began = ThreadCpuSeconds();
    for (auto _ : state) {
        auto entries = f.inbox->Build(BenchToday, culture);
        benchmark::DoNotOptimize(entries);
    }
    Record(state, "BuildEntriesOnly", ThreadCpuSeconds() - began);
}
BENCHMARK(BM_BuildEntriesOnly)->Arg(1'000)->Unit(benchmark::kMillisecond);

// ---- a write through the real path, to the list settled ----

// A store in the shape of one in use: 200 projects in 10 areas (every fourth project in none), n to-dos:
// every tenth loose (Anytime without a group), every tenth in the Inbox, every twenty-fifth of the rest
// for today, the rest spread over the projects; every fifth of them completed (logged, in no list).
struct WriteStore : StoreBuilder {
    explicit WriteStore(int count) : WriteStore([count](WriteStore& s) { s.PutInUse(count); }) {}
    // A store the function fills.
    explicit WriteStore(const std::function<void(WriteStore&)>& fill)
    {
        fill(*this);
        Flush();
        writer = std::make_shared<StoreWriter>(store);
        settings.TodaySeenOn = BenchToday.ToIso();
    }
    ~WriteStore() { writer->Dispose(); }

    void PutInUse(int count)
    {
        using Quillmere::Tasks::Sync::Client::ProjectPlacement;
        for (int a = 0; a < 10; ++a) {
            Put(u"area"_qs, QStringLiteral("area%1").arg(a), u"title"_qs, FieldJson::Of(QStringLiteral("Area %1").arg(a)));
            Put(u"area"_qs, QStringLiteral("area%1").arg(a), u"rank"_qs, FieldJson::Of(Rank(a)));
        }
        for (int p = 0; p < 200; ++p) {
            const QString id = QStringLiteral("project%1").arg(p, 3, 10, QChar(u'0'));
            Put(u"project"_qs, id, u"title"_qs, FieldJson::Of(QStringLiteral("Project %1").arg(p)));
            Put(u"project"_qs, id, u"project_placement"_qs,
                FieldJson::Of(ProjectPlacement{p % 4 == 0 ? std::nullopt : std::optional<QString>(QStringLiteral("area%1").arg(p % 10)),
                                               Rank(p)}));
        }
        for (int i = 0; i < count; ++i) {
            const QString id = QStringLiteral("todo%1").arg(i, 5, 10, QChar(u'0'));
            TodoPlacement placement;
            placement.Rank = Rank(i);
            const bool loose = i % 10 == 0;
            const bool inbox = i % 10 == 1;
            if (!loose && !inbox)
                placement.ProjectId = QStringLiteral("project%1").arg(i % 200, 3, 10, QChar(u'0'));
            Put(u"todo"_qs, id, u"title"_qs, FieldJson::Of(QStringLiteral("Water the plants on the balcony %1").arg(i)));
            Put(u"todo"_qs, id, u"placement"_qs, FieldJson::Of(placement));
            if (inbox)
                Put(u"todo"_qs, id, u"inbox"_qs, u"true"_qs);
            else if (i % 25 == 2)
                Put(u"todo"_qs, id, u"when_date"_qs, FieldJson::Of(BenchToday.ToIso()));
            if (i % 5 == 4 && !inbox) {
                Put(u"todo"_qs, id, u"status"_qs, u"\"completed\""_qs);
                Put(u"todo"_qs, id, u"completed_at"_qs, FieldJson::Of(QStringLiteral("2024-01-01T10:00:00.0000000+00:00")));
            }
        }
    }

    std::shared_ptr<StoreWriter> writer;
    AppSettings settings;
    std::shared_ptr<Views::TodayNewMarks> marks = std::make_shared<Views::TodayNewMarks>();
    std::shared_ptr<Views::TodayBaseline> baseline = std::make_shared<Views::TodayBaseline>();
};

WriteStore& WriteStoreOf(int count)
{
    static std::map<int, std::unique_ptr<WriteStore>> stores;
    auto& store = stores[count];
    if (!store)
        store = std::make_unique<WriteStore>(count);
    return *store;
}

// Counts the writer's settles on the UI thread, and keeps the time of the last one as the writer thread
// saw it. Made after the parts it waits behind have subscribed, so its mark of a settle is queued
// behind what they queued on the same settle.
struct SettleWatch {
    explicit SettleWatch(std::shared_ptr<StoreWriter> w) : writer(std::move(w))
    {
        token = writer->Settled().Subscribe([this] {
            lastSettled.store(std::chrono::steady_clock::now().time_since_epoch().count());
            QMetaObject::invokeMethod(
                &marks,
                [this] {
                    ++settled;
                    if (onSettled)
                        onSettled();
                },
                Qt::QueuedConnection);
        });
    }
    ~SettleWatch() { writer->Settled().Unsubscribe(token); }

    // Runs the event loop until a settle after the count was marked (quiet 0), or until then and another
    // quiet milliseconds without a settle (a command may post more than one job). The loop sleeps while
    // nothing is queued, so the wait adds no CPU of its own; false after ten seconds without a settle.
    bool Wait(int before, int quiet = 0)
    {
        QEventLoop loop;
        QTimer still;
        still.setSingleShot(true);
        QObject::connect(&still, &QTimer::timeout, &loop, &QEventLoop::quit);
        QTimer::singleShot(10'000, &loop, &QEventLoop::quit);
        onSettled = [&] {
            if (settled <= before)
                return;
            if (quiet > 0)
                still.start(quiet);
            else
                loop.quit();
        };
        if (settled <= before || quiet > 0) {
            onSettled();
            loop.exec();
        }
        onSettled = nullptr;
        return settled > before;
    }

    // Runs the event loop until every job queued on the writer so far has run; false after a minute.
    bool Drain()
    {
        QEventLoop loop;
        QFutureWatcher<bool> flushed;
        QObject::connect(&flushed, &QFutureWatcher<bool>::finished, &loop, &QEventLoop::quit);
        QTimer::singleShot(60'000, &loop, &QEventLoop::quit);
        flushed.setFuture(writer->Flush());
        if (!flushed.isFinished())
            loop.exec();
        return flushed.isFinished();
    }

    std::chrono::steady_clock::time_point LastSettled() const
    {
        return std::chrono::steady_clock::time_point(std::chrono::steady_clock::duration(lastSettled.load()));
    }

    std::shared_ptr<StoreWriter> writer;
    QObject marks;
    int settled = 0;
    std::function<void()> onSettled;
    std::atomic<std::chrono::steady_clock::rep> lastSettled{0};
    std::uint64_t token = 0;
};

// A view of one list of the store, shown and settled, that can wait for the writer to settle: its marks
// are queued behind the refresh the view queues on the same Settled.
struct ShownList {
    ShownList(WriteStore& f, std::unique_ptr<Views::ListDefinition> list, const QString& key)
        : definition(std::move(list)), view((Later(f), std::make_unique<Views::TodoListView>(f.store, f.writer, f.time)))
    {
        view->resize(480, 800);
        view->show();
        view->Bind(definition.get(), key);
        QCoreApplication::processEvents();
        // Rows an earlier benchmark left for deletion go now, not in the first timed write's event loop.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        watch = std::make_unique<SettleWatch>(f.writer);
    }
    // The view makes its own device clock from the store's time, which stands still: a second past the
    // last list's, the new clock stamps after every write of the lists shown before on the same store
    // (else their later stamps win over its writes).
    static int Later(WriteStore& f)
    {
        f.time->Advance(std::chrono::seconds(1));
        return 0;
    }

    ~ShownList()
    {
        watch.reset();
        view.reset();
        QCoreApplication::processEvents();
    }

    int Settled() const { return watch->settled; }
    // Runs the event loop until the writer settled after the count and then stayed idle for 100 ms (a
    // command may post more than one job); false after ten seconds without.
    bool WaitSettled(int before)
    {
        const bool settled = watch->Wait(before, 100);
        QCoreApplication::processEvents();
        return settled;
    }

    TodoItem* Todo(const QString& id) const
    {
        for (QObject* row : view->Items().Rows())
            if (auto* todo = qobject_cast<TodoItem*>(row); todo && todo->Id() == id)
                return todo;
        return nullptr;
    }

    std::unique_ptr<Views::ListDefinition> definition;
    std::unique_ptr<Views::TodoListView> view;
    std::unique_ptr<SettleWatch> watch; // made after the view, so its marks come behind the view's refresh
};

double ProcessCpu()
{
    timespec now{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
    return double(now.tv_sec) + double(now.tv_nsec) / 1e9;
}

// The row's check box clicked (timed: the completion written and the list settled, the row in its pause),
// then clicked again within the pause (untimed: the completion taken back, the list as it was). CPU of
// the whole process: the writer's work is part of the write.
// With whole set (the second argument), the list forgets its kept entries before each write, so the
// refresh after it reads the whole list again: how every write but a text edit refreshed the list before
// the written to-dos were put in place one by one (the same run's "before").
void CompleteRows(benchmark::State& state, ShownList& shown, const std::function<QString(int)>& pick, const char* name,
                  std::function<void(TodoItem*)> toggle = {})
{
    if (!toggle)
        toggle = [&shown](TodoItem* item) { shown.view->Actions().Toggle(item); };
    const bool whole = state.range(1) != 0;
    double spent = 0;
    int round = 0;
    for (auto _ : state) {
        const QString id = pick(round++);
        TodoItem* item = shown.Todo(id);
        if (!item) {
            state.SkipWithError("no row to complete");
            break;
        }
        if (whole)
            shown.view->Rows().ForgetEntries();
        const int before = shown.Settled();
        const double began = ProcessCpu();
        toggle(item);
        const bool settled = shown.WaitSettled(before);
        const double cpu = ProcessCpu() - began;
        state.SetIterationTime(cpu);
        spent += cpu;
        if (!settled || shown.Todo(id) != item || item->Check() != TodoCheck::Completed) {
            state.SkipWithError("the completed row did not stay for its pause");
            break;
        }
        const int again = shown.Settled();
        toggle(item);
        if (!shown.WaitSettled(again) || !shown.Todo(id) || shown.Todo(id)->Check() != TodoCheck::Open) {
            state.SkipWithError("the completion was not taken back");
            break;
        }
    }
    Record(state, whole ? (std::string(name) + "Whole").c_str() : name, spent);
}

// The ids of the first rows of the first groups (or of the list when it has none), up to the count.
QStringList FirstRows(const Views::TodoListView& view, int count, bool afterHeaders)
{
    QStringList ids;
    bool afterHeader = !afterHeaders;
    for (QObject* row : view.Items().Rows()) {
        if (qobject_cast<GroupHeader*>(row)) {
            afterHeader = true;
        } else if (auto* todo = qobject_cast<TodoItem*>(row); todo && afterHeader) {
            ids.append(todo->Id());
            afterHeader = !afterHeaders;
            if (ids.size() == count)
                break;
        }
    }
    return ids;
}

void BM_CompleteInInbox(benchmark::State& state)
{
    WriteStore& f = WriteStoreOf(int(state.range(0)));
    ShownList shown(f, std::make_unique<Views::InboxList>(f.store), u"list:inbox"_qs);
    const QStringList ids = FirstRows(*shown.view, 5, false);
    CompleteRows(state, shown, [&](int round) { return ids.at(round % ids.size()); }, "CompleteInInbox");
}
BENCHMARK(BM_CompleteInInbox)->Args({100, 0})->Args({10'000, 0})->Args({10'000, 1})->UseManualTime()->Iterations(30)->Unit(benchmark::kMillisecond);

// The first row of a project's group, a different group each time.
void BM_CompleteInAnytime(benchmark::State& state)
{
    WriteStore& f = WriteStoreOf(int(state.range(0)));
    ShownList shown(f, std::make_unique<Views::AnytimeList>(f.store), u"list:anytime"_qs);
    const QStringList ids = FirstRows(*shown.view, 5, true);
    CompleteRows(state, shown, [&](int round) { return ids.at(round % ids.size()); }, "CompleteInAnytime");
}
BENCHMARK(BM_CompleteInAnytime)->Args({100, 0})->Args({10'000, 0})->Args({10'000, 1})->UseManualTime()->Iterations(30)->Unit(benchmark::kMillisecond);

// A row of Today scheduled for tomorrow through the row commands (timed: it leaves the list), then put
// back on today through the journal (untimed).
void BM_ScheduleInToday(benchmark::State& state)
{
    WriteStore& f = WriteStoreOf(int(state.range(0)));
    ShownList shown(f, std::make_unique<Views::TodayList>(f.store, f.time, f.marks, &f.settings, f.baseline),
                    u"list:today"_qs);
    const QStringList ids = FirstRows(*shown.view, 2, false);
    double spent = 0;
    int round = 0;
    for (auto _ : state) {
        const QString id = ids.at(round++ % ids.size());
        TodoItem* item = shown.Todo(id);
        if (!item) {
            state.SkipWithError("no row to schedule");
            break;
        }
        if (state.range(1) != 0)
            shown.view->Rows().ForgetEntries();
        const int before = shown.Settled();
        const double began = ProcessCpu();
        shown.view->Actions().Commands().SetWhen(item, Quillmere::Tasks::Core::WhenValue::OnDate(BenchToday.AddDays(1)));
        const bool settled = shown.WaitSettled(before);
        const double cpu = ProcessCpu() - began;
        state.SetIterationTime(cpu);
        spent += cpu;
        if (!settled || shown.Todo(id)) {
            state.SkipWithError("the scheduled row did not leave Today");
            break;
        }
        // Stamped by the view's own clock, after the schedule: a stamp ahead of that clock would outlast
        // every later schedule of the same to-do, which would then lose to it and stay in Today.
        const int again = shown.Settled();
        f.writer
            ->Run<int>([clock = shown.view->Undo()->Clock(), id](LocalStore& s) {
                return s.AppendLocalBatch({clock->Stamp(u"todo"_qs, id, u"when_date"_qs, FieldJson::Of(BenchToday.ToIso()))});
            })
            .waitForFinished();
        if (!shown.WaitSettled(again) || !shown.Todo(id)) {
            state.SkipWithError("the row did not come back to Today");
            break;
        }
    }
    Record(state, state.range(1) != 0 ? "ScheduleInTodayWhole" : "ScheduleInToday", spent);
}
BENCHMARK(BM_ScheduleInToday)->Args({100, 0})->Args({1'000, 0})->Args({10'000, 0})->Args({10'000, 1})->UseManualTime()->Iterations(30)->Unit(benchmark::kMillisecond);

// Two projects of ten headings each, "big" with 5,000 open to-dos under them and "small" with 100, their
// ranks interleaved (a write to one moves nothing of the other).
WriteStore& ProjectsStore()
{
    static std::unique_ptr<WriteStore> store;
    if (!store)
        store = std::make_unique<WriteStore>([](WriteStore& s) {
            for (const auto& [project, count] : {std::pair{u"big"_qs, 5'000}, std::pair{u"small"_qs, 100}}) {
                s.Put(u"project"_qs, project, u"title"_qs, FieldJson::Of(u"Project "_qs + project));
                s.Put(u"project"_qs, project, u"project_placement"_qs,
                      FieldJson::Of(ProjectPlacement{std::nullopt, StoreBuilder::Rank(count == 100 ? 2 : 1, u'p')}));
                for (int h = 0; h < 10; ++h) {
                    const QString heading = project + QStringLiteral("-h%1").arg(h);
                    s.Put(u"heading"_qs, heading, u"title"_qs, FieldJson::Of(QStringLiteral("Heading %1").arg(h)));
                    s.Put(u"heading"_qs, heading, u"heading_placement"_qs,
                          FieldJson::Of(HeadingPlacement{project, StoreBuilder::Rank(h, u'h')}));
                }
                for (int i = 0; i < count; ++i) {
                    const QString id = project + QStringLiteral("-todo%1").arg(i, 5, 10, QChar(u'0'));
                    TodoPlacement placement;
                    placement.ProjectId = project;
                    placement.HeadingId = project + QStringLiteral("-h%1").arg(i % 10);
                    placement.Rank = StoreBuilder::Rank(i);
                    s.Put(u"todo"_qs, id, u"title"_qs,
                          FieldJson::Of(QStringLiteral("Sand the window frame %1").arg(i)));
                    s.Put(u"todo"_qs, id, u"placement"_qs, FieldJson::Of(placement));
                }
            }
        });
    return *store;
}

// Ctrl+K on one of the first rows under the project's first heading (timed: the completion written and
// the list settled, the row in its pause), then Ctrl+K again within the pause (untimed: taken back). The
// key reaches the list's keys as the key dispatcher hands it over, with the row selected alone.
void BM_CompleteInProject(benchmark::State& state)
{
    WriteStore& f = ProjectsStore();
    const QString project = state.range(0) == 100 ? u"small"_qs : u"big"_qs;
    ShownList shown(f, std::make_unique<Views::ProjectList>(f.store, project, &f.settings), u"project:"_qs + project);
    QStringList ids;
    bool underHeading = false;
    for (QObject* row : shown.view->Items().Rows()) {
        if (qobject_cast<HeadingItem*>(row))
            underHeading = true;
        else if (auto* todo = qobject_cast<TodoItem*>(row); todo && underHeading && ids.size() < 5)
            ids.append(todo->Id());
    }
    if (ids.isEmpty()) {
        state.SkipWithError("no row under a heading");
        return;
    }
    const auto ctrlK = [&shown](TodoItem* item) {
        shown.view->SelectOnly(item);
        shown.view->Actions().Keys().Execute(Keyboard::ShortcutCommand::Complete, 75);
    };
    CompleteRows(
        state, shown, [&](int round) { return ids.at(round % ids.size()); }, "CompleteInProject", ctrlK);
}
BENCHMARK(BM_CompleteInProject)
    ->Args({100, 0})
    ->Args({5'000, 0})
    ->Args({5'000, 1})
    ->UseManualTime()
    ->Iterations(30)
    ->Unit(benchmark::kMillisecond);

// ---- tags of many to-dos ----

// Six tags in rank order, "tag0" to "tag5"; no to-do of the stores below carries the last one.
const QStringList& TagTitles()
{
    static const QStringList titles = {u"Errand"_qs, u"Home"_qs,    u"Office"_qs,
                                       u"Calls"_qs,  u"Waiting"_qs, u"Weekend"_qs};
    return titles;
}

QString TagId(int t)
{
    return QStringLiteral("tag%1").arg(t);
}

void PutTags(StoreBuilder& s)
{
    for (int t = 0; t < TagTitles().size(); ++t) {
        s.Put(u"tag"_qs, TagId(t), u"title"_qs, FieldJson::Of(TagTitles().at(t)));
        s.Put(u"tag"_qs, TagId(t), u"rank"_qs, FieldJson::Of(StoreBuilder::Rank(t, u't')));
    }
}

// One or two of the first five tags, by the to-do's index.
QStringList TagsOf(int i)
{
    QStringList tags{TagId(i % 5)};
    if (i % 3 == 0)
        tags.append(TagId((i + 2) % 5));
    return tags;
}

// A to-do's id, title and place; its tags when any.
void PutTodo(StoreBuilder& s, const QString& id, int i, const TodoPlacement& placement, bool inbox,
             const QStringList& tags)
{
    s.Put(u"todo"_qs, id, u"title"_qs, FieldJson::Of(QStringLiteral("Take the parcel to the post office %1").arg(i)));
    s.Put(u"todo"_qs, id, u"placement"_qs, FieldJson::Of(placement));
    if (inbox)
        s.Put(u"todo"_qs, id, u"inbox"_qs, u"true"_qs);
    if (!tags.isEmpty())
        s.Put(u"todo"_qs, id, u"tags"_qs, FieldJson::Of(tags));
}

// 50,000 to-dos: "todo00000" to "todo04999" in the project "tagged", each with one or two tags; the
// rest spread over 100 other projects, untagged, every fifth of them completed.
WriteStore& TaggedStore()
{
    static std::unique_ptr<WriteStore> store;
    if (!store)
        store = std::make_unique<WriteStore>([](WriteStore& s) {
            PutTags(s);
            s.Put(u"project"_qs, u"tagged"_qs, u"title"_qs, FieldJson::Of(u"Move house"_qs));
            s.Put(u"project"_qs, u"tagged"_qs, u"project_placement"_qs,
                  FieldJson::Of(ProjectPlacement{std::nullopt, StoreBuilder::Rank(0, u'p')}));
            for (int p = 1; p <= 100; ++p) {
                const QString id = QStringLiteral("project%1").arg(p, 3, 10, QChar(u'0'));
                s.Put(u"project"_qs, id, u"title"_qs, FieldJson::Of(QStringLiteral("Project %1").arg(p)));
                s.Put(u"project"_qs, id, u"project_placement"_qs,
                      FieldJson::Of(ProjectPlacement{std::nullopt, StoreBuilder::Rank(p, u'p')}));
            }
            for (int i = 0; i < 50'000; ++i) {
                const QString id = QStringLiteral("todo%1").arg(i, 5, 10, QChar(u'0'));
                const bool tagged = i < 5'000;
                TodoPlacement placement;
                placement.Rank = StoreBuilder::Rank(i);
                placement.ProjectId =
                    tagged ? u"tagged"_qs : QStringLiteral("project%1").arg(1 + i % 100, 3, 10, QChar(u'0'));
                PutTodo(s, id, i, placement, false, tagged ? TagsOf(i) : QStringList());
                if (!tagged && i % 5 == 4) {
                    s.Put(u"todo"_qs, id, u"status"_qs, u"\"completed\""_qs);
                    s.Put(u"todo"_qs, id, u"completed_at"_qs,
                          FieldJson::Of(QStringLiteral("2024-01-01T10:00:00.0000000+00:00")));
                }
            }
        });
    return *store;
}

// 1,000 to-dos in the Inbox, each with one or two tags, and nothing else.
WriteStore& TaggedInbox()
{
    static std::unique_ptr<WriteStore> store;
    if (!store)
        store = std::make_unique<WriteStore>([](WriteStore& s) {
            PutTags(s);
            for (int i = 0; i < 1'000; ++i) {
                TodoPlacement placement;
                placement.Rank = StoreBuilder::Rank(i);
                PutTodo(s, QStringLiteral("todo%1").arg(i, 5, 10, QChar(u'0')), i, placement, true, TagsOf(i));
            }
        });
    return *store;
}

QList<TodoItem*> TodoRows(const Views::TodoListView& view)
{
    QList<TodoItem*> rows;
    for (QObject* row : view.Items().Rows())
        if (auto* todo = qobject_cast<TodoItem*>(row))
            rows.append(todo);
    return rows;
}

// The tag picker for several to-dos, bound to the rows' to-dos as they show them, in a window of its own.
struct OpenTagPicker {
    OpenTagPicker(WriteStore& f, const std::shared_ptr<DeviceClock>& clock, const QList<TodoItem*>& rows)
    {
        auto* layout = new QVBoxLayout(&window);
        layout->setContentsMargins(0, 0, 0, 0);
        picker = new Controls::TagPicker(&window);
        layout->addWidget(picker);
        QList<Controls::TagPicker::Carrier> carriers;
        for (TodoItem* row : rows)
            carriers.append({row->Id(), row->TagIds()});
        picker->SetWriter(f.writer);
        picker->BindMany(f.store, clock, u"todo"_qs, carriers);
        window.resize(320, 480);
        window.show();
        QCoreApplication::processEvents();
    }

    QWidget window;
    Controls::TagPicker* picker = nullptr;
};

// One writer settle after a to-do of another project renamed, with the project's 5,000 to-dos shown and
// the tag picker open on all of them (5,000) or not open (0). UI-thread CPU from the write posted to the
// work queued on the settle done (the picker's, the list's refresh); the writer's own work is not timed.
void BM_TagPickerSettle(benchmark::State& state)
{
    WriteStore& f = TaggedStore();
    const int bound = int(state.range(0));
    ShownList shown(f, std::make_unique<Views::ProjectList>(f.store, u"tagged"_qs, &f.settings), u"project:tagged"_qs);
    const QList<TodoItem*> rows = TodoRows(*shown.view);
    if (rows.size() != 5'000) {
        state.SkipWithError("the project does not show its 5,000 to-dos");
        return;
    }
    const std::shared_ptr<DeviceClock> clock = shown.view->Undo()->Clock();
    std::unique_ptr<OpenTagPicker> open;
    if (bound > 0)
        open = std::make_unique<OpenTagPicker>(f, clock, rows.first(bound));
    SettleWatch watch(f.writer);
    int round = 0;
    QString id;
    QString title;
    // Ten to-dos of other projects renamed in turn, each once before the timing: both cases read the
    // same pages of the store, already in its cache.
    const auto rename = [&] {
        id = QStringLiteral("todo%1").arg(5'000 + (round % 10) * 4'500, 5, 10, QChar(u'0'));
        title = QStringLiteral("Renamed %1").arg(++round);
        f.writer->Post([clock, id = id, title = title](LocalStore& s) {
            s.AppendLocalBatch({clock->Stamp(u"todo"_qs, id, u"title"_qs, FieldJson::Of(title))});
        });
    };
    // What the window still has to do (its first paint, timers) is done before the timing, and what a
    // settle leaves behind its own work (a repaint) after each: the time is the settle's alone.
    for (int i = 0; i < 10; ++i) {
        rename();
        watch.Wait(watch.settled, 50);
    }
    std::vector<double> spent;
    for (auto _ : state) {
        const int before = watch.settled;
        const double began = ThreadCpuSeconds();
        rename();
        const bool settled = watch.Wait(before);
        const double cpu = ThreadCpuSeconds() - began;
        state.SetIterationTime(cpu);
        spent.push_back(cpu);
        if (!settled) {
            state.SkipWithError("the writer did not settle");
            break;
        }
        watch.Wait(before, 50);
    }
    if (f.store->FieldValue(u"todo"_qs, id, u"title"_qs) != FieldJson::Of(title))
        state.SkipWithError("the rename was not written");
    if (open && (!open->picker->isVisible() || !open->picker->Carriers() || open->picker->Carriers()->size() != bound))
        state.SkipWithError("the picker is not open on the to-dos");
    RecordMedian(state, "TagPickerSettle", spent);
}
BENCHMARK(BM_TagPickerSettle)->Arg(0)->Arg(5'000)->UseManualTime()->Iterations(30)->Unit(benchmark::kMillisecond);

// Key presses of the text into the widget, as typed.
void TypeInto(QWidget* target, const QString& text)
{
    for (const QChar c : text) {
        QKeyEvent press(QEvent::KeyPress, c.toUpper().unicode(), Qt::NoModifier, QString(c));
        QCoreApplication::sendEvent(target, &press);
        QKeyEvent release(QEvent::KeyRelease, c.toUpper().unicode(), Qt::NoModifier, QString(c));
        QCoreApplication::sendEvent(target, &release);
    }
}

void PressReturn(QWidget* target)
{
    QKeyEvent press(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier, u"\r"_qs);
    QCoreApplication::sendEvent(target, &press);
    QKeyEvent release(QEvent::KeyRelease, Qt::Key_Return, Qt::NoModifier, u"\r"_qs);
    QCoreApplication::sendEvent(target, &release);
}

// Whether the store holds the tag on every one of the to-dos.
bool AllHold(LocalStore& store, const QList<Controls::TagPicker::Carrier>& todos, const QString& tag)
{
    for (const auto& todo : todos)
        if (!Controls::TagPicker::StoredTags(store, u"todo"_qs, todo.first).contains(tag))
            return false;
    return true;
}

// Adds the tag "Weekend" to the 1,000 to-dos of the Inbox, timed by the call: wall time from it to the last
// settle of the writer, once the writer is idle and the store holds the tag on all of them. Between
// rounds (untimed) the to-dos get back the tags they had, in one write, and the list and the picker
// follow. ready prepares the next call (false when it cannot).
void TimeTagging(benchmark::State& state, const char* name, WriteStore& f, SettleWatch& watch,
                 const std::shared_ptr<DeviceClock>& clock, const QList<Controls::TagPicker::Carrier>& todos,
                 const std::function<bool()>& ready, const std::function<void()>& add)
{
    const QString tag = TagId(5);
    std::vector<double> spent;
    for (auto _ : state) {
        if (!ready()) {
            state.SkipWithError("nothing to add the tag with");
            break;
        }
        const int before = watch.settled;
        const auto began = std::chrono::steady_clock::now();
        add();
        // Every job the call posted run (the writer may settle between them when they come slower than
        // it runs them), then a settle after the call and no other for 100 ms: the last settle is the
        // one after its last job.
        const bool settled = watch.Drain() && watch.Wait(before, 100);
        const double wall = Seconds(watch.LastSettled() - began);
        state.SetIterationTime(wall);
        spent.push_back(wall);
        if (!settled || !AllHold(*f.store, todos, tag)) {
            state.SkipWithError("the store does not hold the tag on every to-do");
            break;
        }
        const int again = watch.settled;
        f.writer
            ->Run<int>([clock, todos](LocalStore& s) {
                QList<Quillmere::Tasks::Sync::Core::Operation> operations;
                for (const auto& [id, tags] : todos)
                    operations.append(clock->Stamp(u"todo"_qs, id, u"tags"_qs, FieldJson::Of(tags)));
                return s.AppendLocalBatch(operations);
            })
            .waitForFinished();
        if (!watch.Wait(again, 100)) {
            state.SkipWithError("the tags were not put back");
            break;
        }
    }
    RecordMedian(state, name, spent);
}

// The Inbox of the 1,000 tagged to-dos, shown; its rows' ids and tags as they are between rounds.
struct TaggedInboxShown {
    TaggedInboxShown()
        : f(TaggedInbox()), shown(f, std::make_unique<Views::InboxList>(f.store), u"list:inbox"_qs),
          clock(shown.view->Undo()->Clock())
    {
        for (TodoItem* row : TodoRows(*shown.view))
            todos.append({row->Id(), row->TagIds()});
    }

    WriteStore& f;
    ShownList shown;
    std::shared_ptr<DeviceClock> clock;
    QList<Controls::TagPicker::Carrier> todos;
};

// The picker open on all 1,000 rows: the tag's title typed into its box (untimed), then Return.
void BM_TagPick(benchmark::State& state)
{
    TaggedInboxShown inbox;
    if (inbox.todos.size() != 1'000) {
        state.SkipWithError("the Inbox does not show its 1,000 to-dos");
        return;
    }
    OpenTagPicker open(inbox.f, inbox.clock, TodoRows(*inbox.shown.view));
    SettleWatch watch(inbox.f.writer);
    Controls::FilterList* filter = open.picker->Filter();
    QLineEdit* box = filter->FilterBox();
    const auto ready = [&] {
        box->clear();
        TypeInto(box, TagTitles().at(5));
        const int selected = filter->SelectedIndex();
        return selected >= 0 && selected < filter->Rows().size() && filter->Rows().at(selected).Id == TagId(5);
    };
    TimeTagging(state, "TagPick", inbox.f, watch, inbox.clock, inbox.todos, ready, [&] { PressReturn(box); });
}
BENCHMARK(BM_TagPick)->Arg(1'000)->UseManualTime()->Iterations(5)->Unit(benchmark::kMillisecond);

// The same 1,000 rows, all selected, given the tag by the command the tag's shortcut runs.
void BM_TagShortcut(benchmark::State& state)
{
    TaggedInboxShown inbox;
    if (inbox.todos.size() != 1'000) {
        state.SkipWithError("the Inbox does not show its 1,000 to-dos");
        return;
    }
    SettleWatch watch(inbox.f.writer);
    std::optional<Quillmere::Tasks::Sync::Client::TagRow> tag;
    for (const auto& row : inbox.f.store->Tags())
        if (row.Id == TagId(5))
            tag = row;
    QList<TodoItem*> rows;
    const auto ready = [&] {
        rows = TodoRows(*inbox.shown.view);
        return tag && rows.size() == 1'000;
    };
    TimeTagging(state, "TagShortcut", inbox.f, watch, inbox.clock, inbox.todos, ready,
                [&] { inbox.shown.view->Actions().Commands().ToggleTag(rows, &*tag); });
}
BENCHMARK(BM_TagShortcut)->Arg(1'000)->UseManualTime()->Iterations(5)->Unit(benchmark::kMillisecond);

// ---- start-up ----

// A data file of n to-dos in the shape of a store in use: 200 projects in 10 areas, to-dos spread over
// them, 20 in the Inbox, 30 for today and every fifth completed. With projects false the file holds no
// projects and no areas (an empty store when n is 0).
struct DataFile {
    QTemporaryDir Temporary;
    // QUILLMERE_BENCH_DATA names a folder that keeps the files (to profile a start on its own).
    QString Root;
    QString Path;

    DataFile(int count, bool projects, const QString& name)
    {
        const QString kept = qEnvironmentVariable("QUILLMERE_BENCH_DATA");
        Root = kept.isEmpty() ? Temporary.path() : kept + u'/' + name;
        QDir().mkpath(Root);
        Path = Root + u"/tasks.db"_qs;
        if (QFileInfo::exists(Path))
            return;
        auto store = LocalStore::Open(Path);
        QList<Quillmere::Tasks::Sync::Core::Operation> batch;
        qint64 counter = 0;
        const auto put = [&](const QString& type, const QString& id, const QString& field, const QString& json) {
            const QString hlc = QStringLiteral("%1-%2-benchdevice0")
                                    .arg(1'700'000'000'000 + counter / 1000, 15, 10, QChar(u'0'))
                                    .arg(counter % 1000, 6, 10, QChar(u'0'));
            ++counter;
            batch.append({hlc + u':' + field, QStringLiteral("benchdevice0"), hlc, type, id, field, json});
            if (batch.size() >= 5'000) {
                store->AppendLocalBatch(batch);
                batch.clear();
            }
        };
        if (projects) {
            for (int a = 0; a < 10; ++a) {
                const QString id = QStringLiteral("area%1").arg(a);
                put(u"area"_qs, id, u"title"_qs, FieldJson::Of(QStringLiteral("Area %1").arg(a)));
            }
            for (int p = 0; p < 200; ++p) {
                const QString id = QStringLiteral("project%1").arg(p);
                put(u"project"_qs, id, u"title"_qs, FieldJson::Of(QStringLiteral("Project %1").arg(p)));
                put(u"project"_qs, id, u"project_placement"_qs,
                    FieldJson::Of(ProjectPlacement{p % 4 == 0 ? std::nullopt : std::optional<QString>(QStringLiteral("area%1").arg(p % 10)),
                                                   StoreBuilder::Rank(p)}));
            }
        }
        const QString today = QDate::currentDate().toString(Qt::ISODate);
        for (int i = 0; i < count; ++i) {
            const QString id = QStringLiteral("t%1").arg(i, 5, 10, QChar(u'0'));
            TodoPlacement placement;
            placement.Rank = StoreBuilder::Rank(i);
            const bool inbox = i % 500 == 0 || !projects;
            if (!inbox)
                placement.ProjectId = QStringLiteral("project%1").arg(i % 200);
            put(u"todo"_qs, id, u"title"_qs, FieldJson::Of(QStringLiteral("Water the plants on the balcony %1").arg(i)));
            put(u"todo"_qs, id, u"placement"_qs, FieldJson::Of(placement));
            if (inbox)
                put(u"todo"_qs, id, u"inbox"_qs, u"true"_qs);
            else if (i % 333 == 1)
                put(u"todo"_qs, id, u"when_date"_qs, FieldJson::Of(today));
            if (i % 5 == 4) {
                put(u"todo"_qs, id, u"status"_qs, u"\"completed\""_qs);
                put(u"todo"_qs, id, u"completed_at"_qs, FieldJson::Of(QStringLiteral("2024-01-01T10:00:00.0000000+00:00")));
            }
        }
        if (!batch.isEmpty())
            store->AppendLocalBatch(batch);
        store->Dispose();
    }

    void Use() const
    {
        qputenv("QUILLMERE_DATA_PATH", Path.toUtf8());
        qputenv("QUILLMERE_SETTINGS_PATH", (Root + u"/settings.json"_qs).toUtf8());
    }
};

// 0: an empty store; 1: 200 projects, no to-dos; 2: 10,000 to-dos in the same projects.
DataFile& DataOf(int kind)
{
    static std::map<int, std::unique_ptr<DataFile>> files;
    auto& file = files[kind];
    if (!file)
        file = std::make_unique<DataFile>(kind == 2 ? 10'000 : 0, kind != 0, QStringLiteral("kind%1").arg(kind));
    return *file;
}

double ProcessCpuSeconds()
{
    timespec now{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
    return double(now.tv_sec) + double(now.tv_nsec) / 1e9;
}

// Shows the window and runs the event loop until its shell has started; false after a minute without.
// The loop sleeps while nothing is queued, as the program's own loop does: a loop that polled would add
// its own spinning, while the store opens on its worker, to the CPU measured.
bool ShowUntilShellStarted(MainWindow& window)
{
    QEventLoop loop;
    bool framed = false;
    QObject::connect(&window, &MainWindow::ShellStarted, &loop, [&] {
        framed = true;
        loop.quit();
    });
    QTimer::singleShot(60'000, &loop, &QEventLoop::quit);
    window.resize(1100, 760);
    window.show();
    if (!framed)
        loop.exec();
    return framed;
}

// One start: the window with the real shell, shown, up to ShellStarted (after the first painted frame of
// the shell and the work queued behind it); answers the process CPU seconds it took, or -1 when the
// shell did not start.
double StartOnce(const DataFile& data)
{
    data.Use();
    QuietHosts hosts;
    ShellServices services(hosts);
    const double began = ProcessCpuSeconds();
    double spent = -1;
    {
        MainWindow window(hosts, services, [] { return std::make_unique<ShellPage>(); });
        if (ShowUntilShellStarted(window))
            spent = ProcessCpuSeconds() - began;
        services.StopQuickEntry();
    }
    AppData::Close();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    return spent;
}

// Warm: the process has started a window before (fonts, styles and plugins loaded).
void BM_StartupCpu(benchmark::State& state)
{
    const DataFile& data = DataOf(int(state.range(0)));
    double spent = 0;
    for (auto _ : state) {
        const double cpu = StartOnce(data);
        if (cpu < 0) {
            state.SkipWithError("the shell did not start");
            break;
        }
        state.SetIterationTime(cpu);
        spent += cpu;
    }
    Record(state, "StartupCpu", spent);
}
BENCHMARK(BM_StartupCpu)->Arg(0)->Arg(1)->Arg(2)->Iterations(8)->UseManualTime()->Unit(benchmark::kMillisecond);

// Cold: a fresh process of this program (argument --start-once=<data file folder>) from its first
// instruction to the shell's first frame, CPU of all its threads; the parent reads the figure it prints.
int g_argc = 0;
char** g_argv = nullptr;

double ColdStartCpu(const DataFile& data)
{
    QProcess child;
    child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    child.start(QString::fromLocal8Bit(g_argv[0]), {QStringLiteral("--start-once=") + data.Root});
    if (!child.waitForFinished(60'000) || child.exitCode() != 0)
        return -1;
    bool ok = false;
    const double ms = QString::fromUtf8(child.readAllStandardOutput()).trimmed().split(u'\n').last().toDouble(&ok);
    return ok ? ms / 1000.0 : -1;
}

void BM_ColdStartCpu(benchmark::State& state)
{
    const DataFile& data = DataOf(int(state.range(0)));
    double spent = 0;
    for (auto _ : state) {
        const double cpu = ColdStartCpu(data);
        if (cpu < 0) {
            state.SkipWithError("the child start failed");
            break;
        }
        state.SetIterationTime(cpu);
        spent += cpu;
    }
    Record(state, "ColdStartCpu", spent);
}
BENCHMARK(BM_ColdStartCpu)->Arg(0)->Arg(1)->Arg(2)->Iterations(5)->UseManualTime()->Unit(benchmark::kMillisecond);

void PrintRatio(const char* name, const std::string& over, const std::string& under, double aim)
{
    const auto& figures = Figures();
    const auto a = figures.find(over);
    const auto b = figures.find(under);
    if (a == figures.end() || b == figures.end() || b->second <= 0)
        return;
    std::printf("ratio %s %.2f (aim %.2g)  [%s %.3f ms / %s %.3f ms]\n", name, a->second / b->second, aim,
                over.c_str(), a->second, under.c_str(), b->second);
}

} // namespace

// The child of BM_ColdStartCpu: one start on the data file folder, then its CPU in milliseconds.
int StartOnceInChild(int argc, char** argv, const QString& folder)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    qputenv("QUILLMERE_DATA_PATH", (folder + u"/tasks.db"_qs).toUtf8());
    qputenv("QUILLMERE_SETTINGS_PATH", (folder + u"/settings-cold.json"_qs).toUtf8());
    QApplication app(argc, argv);
    PartsWiring::Install();
    UseEnglishTexts();
    QuietHosts hosts;
    ShellServices services(hosts);
    bool framed = false;
    {
        MainWindow window(hosts, services, [] { return std::make_unique<ShellPage>(); });
        framed = ShowUntilShellStarted(window);
        if (framed) {
            std::printf("\n%.3f\n", ProcessCpuSeconds() * 1000.0);
            std::fflush(stdout);
        }
        services.StopQuickEntry();
    }
    AppData::Close();
    return framed ? 0 : 1;
}

int main(int argc, char** argv)
{
    for (int i = 1; i < argc; ++i)
        if (std::string(argv[i]).rfind("--start-once=", 0) == 0)
            return StartOnceInChild(1, argv, QString::fromLocal8Bit(argv[i] + 13));
    g_argc = argc;
    g_argv = argv;
    return Quillmere::Bench::RunWithApplication(
        argc, argv,
        [] {
            // The host hands the parts the settings file and its other hooks, and the program's style
            // draws, as at the program's start.
            PartsWiring::Install();
            Controls::AppStyle::Install();
            UseEnglishTexts();
            // One start before the timing: what a process pays once (fonts, styles) is not a start's share.
            StartOnce(DataOf(0));
            DataOf(1);
            DataOf(2);
        },
        [] {
            PrintRatio("refresh_unchanged_10k_over_100", "RefreshUnchanged/10000", "RefreshUnchanged/100", 2);
            PrintRatio("refresh_one_renamed_10k_over_100", "RefreshOneRenamed/10000",
                       "RefreshOneRenamed/100", 2);
            PrintRatio("refresh_one_renamed_10k_over_full_read_10k", "RefreshOneRenamed/10000",
                       "RefreshFullRead/10000", 0.1);
            PrintRatio("complete_in_anytime_10k_vs_100", "CompleteInAnytime/10000", "CompleteInAnytime/100", 2);
            PrintRatio("complete_in_inbox_10k_vs_100", "CompleteInInbox/10000", "CompleteInInbox/100", 2);
            PrintRatio("schedule_in_today_10k_vs_100", "ScheduleInToday/10000", "ScheduleInToday/100", 2);
            PrintRatio("complete_in_project_5k_vs_100", "CompleteInProject/5000", "CompleteInProject/100", 2);
            PrintRatio("tag_picker_settle_5000_vs_closed", "TagPickerSettle/5000", "TagPickerSettle/0", 1.3);
            PrintRatio("tag_pick_1000_vs_tag_shortcut_1000", "TagPick/1000", "TagShortcut/1000", 1.5);
            // The same writes with the list read whole after each, as before (figures beside the same
            // baselines, no aim).
            for (const char* name : {"CompleteInAnytime", "CompleteInInbox", "ScheduleInToday", "CompleteInProject"}) {
                const std::string big = std::string(name) == "CompleteInProject" ? "5000" : "10000";
                const auto whole = Figures().find(std::string(name) + "Whole/" + big);
                const auto small = Figures().find(std::string(name) + "/100");
                if (whole != Figures().end() && small != Figures().end() && small->second > 0)
                    std::printf("read whole %s %s_vs_100 %.2f  [%.3f ms / %.3f ms]\n", name,
                                big == "5000" ? "5k" : "10k", whole->second / small->second, whole->second,
                                small->second);
            }
            // Today of 100 to-dos holds 4 rows, one of 1,000 fills the window as one of 10,000 does: beside
            // the aim, the part of it that is the window painting a full list (no aim).
            if (const auto big = Figures().find("ScheduleInToday/10000"), full = Figures().find("ScheduleInToday/1000");
                big != Figures().end() && full != Figures().end() && full->second > 0)
                std::printf("full window ScheduleInToday 10k_vs_1k %.2f  [%.3f ms / %.3f ms]\n",
                            big->second / full->second, big->second, full->second);
            if (const auto bind = Figures().find("BindToFirstPaint/1000"); bind != Figures().end()) {
                const auto entries = Figures().find("BuildEntriesOnly/1000");
                std::printf("ratio bind_inbox_1000_first_paint_over_50ms %.2f (aim 1)  [%.3f ms; its entries alone "
                            "%.3f ms]\n",
                            bind->second / 50.0, bind->second, entries == Figures().end() ? 0.0 : entries->second);
            }
            PrintRatio("startup_cpu_warm_10k_over_0_todos", "StartupCpu/2", "StartupCpu/1", 1.3);
            PrintRatio("startup_cpu_cold_10k_over_0_todos", "ColdStartCpu/2", "ColdStartCpu/1", 1.3);
            PrintRatio("startup_cpu_cold_10k_over_empty_store", "ColdStartCpu/2", "ColdStartCpu/0", 1.3);
            std::fflush(stdout);
        });
}
