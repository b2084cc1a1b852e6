// links: QuillmereTasksApp
// Quick Entry from the hot key's press to the window shown with its title box focused, offscreen: the
// press comes from a hot-key backend that delivers it as the platform would, the store counts as
// open and the save goes nowhere. Baseline in the same run: constructing the window alone.
#include "WidgetBenchSupport.h"

#include "Quillmere.Foundation/TimeProvider.h"
#include "Quillmere.Tasks.App/Platform/GlobalHotKey.h"
#include "Quillmere.Tasks.App/QuickEntry/QuickEntryHost.h"
#include "Quillmere.Tasks.App/QuickEntry/QuickEntryWindow.h"

#include <benchmark/benchmark.h>

#include <QLineEdit>
#include <QPromise>

#include <chrono>
#include <memory>

using namespace Quillmere::Tasks::App;

namespace {

// Hands each press straight to the receiver it was given, inside the call to Press, so no system
// key is registered and no event queue lies between the press and the host. A receiver must be set
// before the first Press.
class DeliveringBackend final : public IHotKeyBackend {
public:
    void SetReceiver(Receiver receiver) override { m_receiver = std::move(receiver); }
    bool Register(int, int, std::int32_t) override { return true; }
    void Unregister(int) override {}
    void Press() { m_receiver(GlobalHotKey::HotKeyMessage, GlobalHotKey::Id); }

private:
    Receiver m_receiver;
};

std::shared_ptr<Quillmere::Foundation::TimeProvider> Time()
{
    static const auto time = std::make_shared<Quillmere::Foundation::FakeTimeProvider>();
    return time;
}

void BM_PressToFocusedTitle(benchmark::State& state)
{
    auto backend = std::make_shared<DeliveringBackend>();
    QuickEntryHost::Seams seams;
    seams.Backend = [backend] { return backend; };
    seams.StoreReady = [] { return true; };
    seams.SaveJob = [](const QuickEntryWindow::Saved&) {
        // The future is already finished when it is returned, so nobody waits for a save.
        QPromise<void> done;
        done.start();
        done.finish();
        return done.future();
    };
    seams.Time = Time();
    QuickEntryHost::SetSeams(seams);
    QWidget mainWindow;
    QuickEntryHost::Start(&mainWindow);
    for (auto _ : state) {
        // Started before Press, so the work done inside the press counts as well as the events
        // handled while settling.
        const auto start = std::chrono::steady_clock::now();
        backend->Press();
        QuickEntryWindow* window = nullptr;
        const bool focused = Quillmere::Bench::Settle([&] {
            window = QuickEntryHost::Window();
            return window != nullptr && window->TitleBox()->hasFocus();
        }, std::chrono::minutes(1));
        if (!focused) {
            state.SkipWithError("the window's title box did not take focus");
            break;
        }
        state.SetIterationTime(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
        // Not timed. processEvents alone can leave deferred deletions in the queue, so they are
        // sent by hand; otherwise a window deleted that way could live on into the next pass.
        window->close();
        QCoreApplication::processEvents();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    // Runs after a failed pass too, since the loop is left by break, and before mainWindow, which
    // the host was started with, goes out of scope.
    QuickEntryHost::ResetForTesting();
}
BENCHMARK(BM_PressToFocusedTitle)->UseManualTime()->Unit(benchmark::kMillisecond);

void BM_ConstructWindowOnly(benchmark::State& state)
{
    for (auto _ : state) {
        // Built and deleted without being shown, so the figure holds construction and destruction
        // but no show or focus.
        auto* window = new QuickEntryWindow([](const QuickEntryWindow::Saved&) {}, Time());
        benchmark::DoNotOptimize(window);
        delete window;
    }
}
BENCHMARK(BM_ConstructWindowOnly)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    return Quillmere::Bench::RunWithApplication(argc, argv);
}
