#pragma once

#include "Quillmere.Foundation/Date.h"

#include <QFuture>
#include <QPointer>
#include <QWidget>

#include <functional>
#include <memory>

namespace Quillmere::Foundation {
class TimeProvider;
}
namespace Quillmere::Tasks::Sync::Client {
class StoreWriter;
namespace Commands {
class RepeatDay;
}
} // namespace Quillmere::Tasks::Sync::Client

namespace Quillmere::Tasks::App {

namespace Platform {
class UiDispatcher;
class UiTimer;
} // namespace Platform

// The shell's day timer. Once after the page's first painted frame and then every minute it looks
// for a new local day or a changed time zone, makes the daily backup until one exists for today, has
// the repeat engine create the day's due instances (one writer job), and, on a new day or zone, asks
// the page to rebuild. UI thread; the repeat work runs on the writer thread and comes back through
// the dispatcher.
class ShellDay {
public:
    // What the timer works with; Defaults() takes the open data and the system zone refresh.
    struct Services {
        std::shared_ptr<Foundation::TimeProvider> Time;
        std::shared_ptr<Sync::Client::StoreWriter> Writer;
        // Made once, on the writer thread, at the first job.
        std::function<std::unique_ptr<Sync::Client::Commands::RepeatDay>()> NewRepeatDay;
        // The daily backup of a local date: true once today's copy exists.
        std::function<QFuture<bool>(Foundation::Date)> BackupDaily;
        // Drops cached time-zone data so a zone changed in the system is seen.
        std::function<void()> RefreshZone;

        static Services Defaults();
    };

    // The page must be there ("page"); onNewDay runs on the UI thread when the day or zone changed.
    ShellDay(QWidget* page, std::function<void()> onNewDay, Platform::UiDispatcher& ui, Services services);
    ~ShellDay();
    ShellDay(const ShellDay&) = delete;
    ShellDay& operator=(const ShellDay&) = delete;

    static constexpr std::chrono::milliseconds Interval{60'000};

    // Runs the action on the UI thread once the page has painted its next frame, and answers the
    // cancel of that. The host hands in its frame watch at start; without one the first run waits
    // for the next turn of the dispatcher's queue instead.
    using FrameHook =
        std::function<std::function<void()>(QWidget* page, std::function<void()> action, Platform::UiDispatcher& ui)>;
    static void SetFrameHook(FrameHook hook);

    // Arms the first run after the page's next painted frame; the page's destruction stops the timer.
    void Start();
    // No more ticks, jobs or page calls; jobs already posted do nothing.
    void Stop();
    // One tick (also what the timer runs).
    void CreateDueInstances();

    // The day whose backup was confirmed, if any.
    std::optional<Foundation::Date> BackedUpDay() const;

private:
    struct State;
    void StartAfterFrame();

    QPointer<QWidget> m_page;
    Platform::UiDispatcher& m_ui;
    std::shared_ptr<State> m_state;
    std::unique_ptr<Platform::UiTimer> m_timer;
    std::function<void()> m_cancelFrameHook;
    QMetaObject::Connection m_pageGone;
};

} // namespace Quillmere::Tasks::App
