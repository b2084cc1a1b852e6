/*
 * Runs a repeating tick on the UI thread and hands its slow work to others. Start arms a first
 * run; that run ticks once and starts the timer. A tick reads the local date, asks for a backup
 * while none is confirmed for that date, and posts one job to the store's writer. Jobs,
 * continuations and queued calls work on State, a shared block they hold or look up, and not on
 * the ShellDay object, which may be gone by then. Stop raises State's flag and takes the
 * dispatcher out of it, so late results are dropped.
 */
#include "Quillmere.Tasks.App/Shell/ShellDay.h"

#include "Quillmere.Foundation/Errors.h"
#include "Quillmere.Foundation/LogRenderer.h"
#include "Quillmere.Foundation/TimeProvider.h"
#include "Quillmere.Tasks.App/Lists/OpenData.h"
#include "Quillmere.Tasks.App/Shell/LocalDayRefresh.h"
#include "Quillmere.Tasks.App/Logging/AppLog.h"
#include "Quillmere.Tasks.App/Platform/UiDispatcher.h"
#include "Quillmere.Tasks.Sync.Client/Commands/RepeatDay.h"
#include "Quillmere.Tasks.Sync.Client/LocalStore.h"
#include "Quillmere.Tasks.Sync.Client/StoreWriter.h"

#include <atomic>
#include <ctime>
#include <mutex>

namespace Quillmere::Tasks::App {

using Sync::Client::LocalStore;

// Shared with the writer job and the queued calls, which may outlive the timer.
struct ShellDay::State {
    Services Parts;
    std::function<void()> OnNewDay;
    // Only ever goes from false to true after a start; read by the writer job and queued calls.
    std::atomic<bool> Stopped{false};
    LocalDayRefresh DayRefresh;              // UI thread
    std::optional<Foundation::Date> BackedUp; // UI thread
    std::mutex RepeatMutex;
    std::unique_ptr<Sync::Client::Commands::RepeatDay> Repeat; // writer thread, under RepeatMutex
    // The page's dispatcher while the timer runs. Jobs and continuations on other threads reach it only
    // through EnqueueUi, so Stop (which the page calls before its dispatcher goes) cannot race them.
    std::mutex UiMutex;
    Platform::UiDispatcher* Ui = nullptr; // under UiMutex

    void EnqueueUi(std::function<void()> call)
    {
        // The lock is held across Enqueue, so SetUi(nullptr) waits for a call that is just being
        // queued, and none can reach the old dispatcher afterwards.
        std::lock_guard lock(UiMutex);
        if (Ui != nullptr && !Stopped)
            Ui->Enqueue(std::move(call));
    }
    void SetUi(Platform::UiDispatcher* ui)
    {
        std::lock_guard lock(UiMutex);
        Ui = ui;
    }
};

namespace {

ShellDay::FrameHook& InstalledFrameHook()
{
    static ShellDay::FrameHook hook;
    return hook;
}

std::function<void()> AfterFrame(QWidget* page, std::function<void()> action, Platform::UiDispatcher& ui)
{
    if (const ShellDay::FrameHook& hook = InstalledFrameHook())
        return hook(page, std::move(action), ui);
    // The queued call and the returned cancel share this flag. Cancelling leaves the call in the
    // queue; it finds the flag set and does nothing.
    auto cancelled = std::make_shared<bool>(false);
    ui.Enqueue([cancelled, action = std::move(action)] {
        if (!*cancelled)
            action();
    });
    return [cancelled] { *cancelled = true; };
}

} // namespace

// Takes effect at the next Start; a run already armed keeps the cancel it was given.
void ShellDay::SetFrameHook(FrameHook hook)
{
    InstalledFrameHook() = std::move(hook);
}

ShellDay::Services ShellDay::Services::Defaults()
{
    Services services;
    services.Time = OpenData::Current().Time();
    services.Writer = OpenData::Current().Writer();
    services.NewRepeatDay = [] { return OpenData::Current().NewRepeatDay(); };
    services.BackupDaily = [](Foundation::Date day) { return OpenData::Current().BackupDailyAsync(day); };
    // The C library caches the zone; Qt's system zone follows TZ and the zone files, read afresh.
    services.RefreshZone = [] { ::tzset(); };
    return services;
}

ShellDay::ShellDay(QWidget* page, std::function<void()> onNewDay, Platform::UiDispatcher& ui, Services services)
    : m_page(page), m_ui(ui), m_state(std::make_shared<State>())
{
    if (!page)
        throw Foundation::ArgumentNullException(QStringLiteral("page"));
    // RefreshZone and onNewDay may be empty, since both are tested before they are called; the
    // other four services are used without a test.
    if (!services.Time || !services.Writer || !services.NewRepeatDay || !services.BackupDaily)
        throw OpenData::NotOpen();
    m_state->Parts = std::move(services);
    m_state->OnNewDay = std::move(onNewDay);
    m_state->SetUi(&m_ui);
}

ShellDay::~ShellDay()
{
    Stop();
}

void ShellDay::Start()
{
    m_state->Stopped = false;
    m_state->SetUi(&m_ui);
    // Stop's disconnect leaves this handle testing false, so a Start after Stop connects again,
    // while a second Start without a Stop adds no second connection.
    if (!m_pageGone)
        m_pageGone = QObject::connect(m_page, &QObject::destroyed, [this] { Stop(); });
    // A repeated Start replaces the run that is still waiting, so two first ticks are not armed
    // side by side.
    if (m_cancelFrameHook)
        m_cancelFrameHook();
    m_cancelFrameHook = AfterFrame(m_page, [this] { StartAfterFrame(); }, m_ui);
}

void ShellDay::StartAfterFrame()
{
    if (m_state->Stopped)
        return;
    CreateDueInstances();
    // Made once and kept over Stop; a later Start restarts the same timer.
    if (!m_timer)
        m_timer = m_ui.CreateTimer(Interval, [this] { CreateDueInstances(); });
    m_timer->Start();
}

void ShellDay::Stop()
{
    // Calls queued earlier test this flag when they run; clearing the dispatcher below only keeps
    // new ones from being queued.
    m_state->Stopped = true;
    m_state->SetUi(nullptr);
    if (m_cancelFrameHook) {
        m_cancelFrameHook();
        m_cancelFrameHook = nullptr;
    }
    if (m_timer)
        m_timer->Stop();
    if (m_pageGone)
        QObject::disconnect(m_pageGone);
}

std::optional<Foundation::Date> ShellDay::BackedUpDay() const
{
    return m_state->BackedUp;
}

void ShellDay::CreateDueInstances()
{
    const std::shared_ptr<State> state = m_state;
    if (state->Stopped)
        return;
    const Services& services = state->Parts;
    // Comes before the day check and LocalToday, so both work with the refreshed zone.
    if (services.RefreshZone)
        services.RefreshZone();
    const bool dayChanged = state->DayRefresh.Tick(services.Time.get());
    const Foundation::Date today = services.Time->LocalToday();

    // With the 4th confirmed, ticks on the 4th skip this block; the first tick on the 5th finds
    // the dates unequal and asks again, each minute until a backup answers true.
    if (!state->BackedUp || *state->BackedUp != today) {
        // Confirmed on the UI thread; a refusal or a failure leaves the day open for the next tick.
        const std::weak_ptr<State> weak = state;
        try {
            services.BackupDaily(today).then([weak, today](QFuture<bool> done) {
                bool made = false;
                try {
                    made = done.result();
                } catch (...) {
                    Logging::AppLog::DailyBackupFailed(Logging::AppLog::For(QStringLiteral("Store")),
                                                       Foundation::ErrorTypeName(std::current_exception()));
                }
                // The continuation may run off the UI thread, while BackedUp belongs to it, so the
                // day is only set in a queued call.
                if (const auto owner = weak.lock(); made && owner)
                    owner->EnqueueUi([weak, today] {
                        if (const auto alive = weak.lock())
                            alive->BackedUp = today;
                    });
            });
        } catch (...) {
            Logging::AppLog::DailyBackupFailed(Logging::AppLog::For(QStringLiteral("Store")),
                                               Foundation::ErrorTypeName(std::current_exception()));
        }
    }

    // The job carries the date of its tick, so one that waits in the writer's queue past midnight
    // still works on the day it was posted for.
    services.Writer->Post([state, today, dayChanged](LocalStore& store) {
        if (state->Stopped)
            return;
        bool advanced = false;
        {
            std::lock_guard lock(state->RepeatMutex);
            // If making the engine throws, Repeat stays null and the next job tries again.
            if (!state->Repeat)
                state->Repeat = state->Parts.NewRepeatDay();
            advanced = state->Repeat->Tick(today);
        }
        if (dayChanged && !advanced)
            store.ExpireRepeatCreationProofs();
        // One rebuild per job, even when the engine advanced and the day changed together.
        if (advanced || dayChanged)
            state->EnqueueUi([state] {
                if (!state->Stopped && state->OnNewDay)
                    state->OnNewDay();
            });
    });
}

} // namespace Quillmere::Tasks::App
