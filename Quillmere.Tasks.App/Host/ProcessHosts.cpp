/*
 * Forwards the shell's requests to the sync host, the update host and the source events, and
 * passes their change signals on. The sync host is reached through CurrentSync, which copies the
 * shared pointer under the mutex, so a caller keeps the host alive even if DisposeSync runs
 * meanwhile. Before a host is prepared, or after the sync host is disposed, the calls do nothing
 * or give an empty, finished or null result.
 */
#include "Quillmere.Tasks.App/Host/ProcessHosts.h"

#include "Quillmere.Foundation/Async.h"
#include "Quillmere.Tasks.App/Host/App.h"
#include "Quillmere.Tasks.App/Host/SourceEvents.h"
#include "Quillmere.Tasks.App/Host/SyncHost.h"
#include "Quillmere.Tasks.App/Controls/SyncTexts.h"
#include "Quillmere.Tasks.App/Host/UpdateHost.h"

#include <QThread>
#include <QWidget>

namespace Quillmere::Tasks::App {

ProcessHosts::ProcessHosts(Platform::SystemEvents* systemEvents, QObject* parent)
    : AppHosts(parent), m_systemEvents(systemEvents)
{
}

ProcessHosts::~ProcessHosts() = default;

std::shared_ptr<SyncHost> ProcessHosts::CurrentSync() const
{
    std::lock_guard lock(m_mutex);
    return m_sync;
}

void ProcessHosts::PrepareSync(Platform::UiDispatcher& ui)
{
    std::unique_ptr<SyncHost> made = SyncHost::Prepare(&ui, m_systemEvents);
    // The host is a UI-thread object: whichever thread lets go of it last, it is deleted there.
    std::shared_ptr<SyncHost> host(made.release(), [](SyncHost* h) {
        if (QThread::currentThread() == h->thread())
            delete h;
        else
            h->deleteLater();
    });
    connect(host.get(), &SyncHost::Changed, this, &AppHosts::SyncBannerChanged);
    {
        // The lock covers only the assignment. The signal below goes out after it is released,
        // because a slot that asks for the banner text takes the same non-recursive mutex.
        std::lock_guard lock(m_mutex);
        m_sync = std::move(host);
    }
    Q_EMIT SyncBannerChanged();
}

bool ProcessHosts::SyncExists() const
{
    return CurrentSync() != nullptr;
}

void ProcessHosts::StartSyncTransport()
{
    if (const auto host = CurrentSync())
        host->StartTransport();
}

QFuture<void> ProcessHosts::StopSyncAsync(std::optional<std::chrono::milliseconds> limit)
{
    const auto host = CurrentSync();
    if (!host)
        return Foundation::Async::Completed();
    // The stop begins here, on the caller's thread; only the waiting is handed to Run.
    QFuture<void> stop = host->StopAsync(limit);
    // The stop's future is awaited elsewhere; the host stays alive until it has finished.
    return Foundation::Async::Run<void>([host, stop] {
        try {
            Foundation::Async::Await(stop);
        } catch (const std::bad_alloc&) {
            throw;
        } catch (...) {
            // A failed stop is remembered by App and the returned future still completes normally;
            // only running out of memory passes through.
            App::RememberThrown(std::current_exception());
        }
    });
}

QFuture<void> ProcessHosts::StopSyncForReplacementAsync()
{
    const auto host = CurrentSync();
    if (!host)
        return Foundation::Async::Completed();
    return host->StopForReplacementAsync();
}

void ProcessHosts::DisposeSync()
{
    std::shared_ptr<SyncHost> host;
    {
        // Taking the host out under the lock makes CurrentSync give null before the disposal
        // starts, and the disposal itself runs without the lock.
        std::lock_guard lock(m_mutex);
        host.swap(m_sync);
    }
    if (host) {
        disconnect(host.get(), nullptr, this, nullptr);
        host->Dispose();
    }
    Q_EMIT SyncBannerChanged();
}

QString ProcessHosts::SyncBannerText() const
{
    const auto host = CurrentSync();
    if (!host)
        return {};
    return SyncTexts::Banner(host->Indicator().Banner).value_or(QString());
}

void ProcessHosts::StartUpdates(Platform::UiDispatcher& ui)
{
    UpdateHost::Start(&ui);
    if (UpdateHost* updates = UpdateHost::Current())
        connect(updates, &UpdateHost::Changed, this, &AppHosts::UpdateChanged, Qt::UniqueConnection);
}

std::optional<QString> ProcessHosts::ReadyUpdateVersion() const
{
    const UpdateHost* updates = UpdateHost::Current();
    if (!updates || !updates->ReadyUpdate())
        return std::nullopt;
    return updates->ReadyUpdate()->Version;
}

void ProcessHosts::ApplyUpdateAndRestart()
{
    if (UpdateHost* updates = UpdateHost::Current())
        updates->ApplyAndRestart();
}

QFuture<bool> ProcessHosts::PrepareSourcesAsync(Platform::UiDispatcher& ui)
{
    m_sources = std::make_unique<SourceEvents>(ui, m_systemEvents);
    return m_sources->PrepareAsync();
}

void ProcessHosts::StartSources(QWidget* window)
{
    // A null window is passed on as handle 0. Asking for winId makes Qt create the native window
    // if there is none yet.
    if (m_sources)
        m_sources->Start(window ? static_cast<quintptr>(window->winId()) : 0);
}

QFuture<void> ProcessHosts::StopSourcesAsync()
{
    if (!m_sources)
        return Foundation::Async::Completed();
    return m_sources->StopAsync();
}

bool ProcessHosts::SourcesStopped() const
{
    if (!m_sources)
        return true;
    // Only a stop that was requested, has finished and was not cancelled can count as stopped.
    const std::optional<QFuture<void>> stop = m_sources->StopTask();
    if (!stop || !stop->isFinished() || stop->isCanceled())
        return false;
    try {
        // The copy is needed because waitForFinished is not const. On a finished future it returns
        // at once, or rethrows a stored exception, which then reads as not stopped.
        QFuture<void> copy = *stop;
        copy.waitForFinished();
        return true;
    } catch (const std::bad_alloc&) {
        throw;
    } catch (...) {
        return false;
    }
}

bool ProcessHosts::SourcesStopping() const
{
    // Tests only that a stop was requested, so a stop task that has already finished still gives
    // true.
    return m_sources && m_sources->StopTask().has_value();
}

bool ProcessHosts::TryRestartAfterRestore()
{
    return App::TryRestartAfterRestore();
}

} // namespace Quillmere::Tasks::App
