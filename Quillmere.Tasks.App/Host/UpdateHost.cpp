/*
 * Runs update checks as a chain of steps, each posted back through the poster: CheckAsync makes a
 * channel and asks it for a release, StartDownload fetches what was found, and End closes the
 * check and finishes its future. Failures on the way go through Fail, which also finishes in End.
 * The stage, version, error and progress fields are shared by the steps and announced through
 * Changed. A release that has been downloaded outlives its check, so later checks fall back to
 * Ready and ApplyAndRestart can still use it.
 */
#include "Quillmere.Tasks.App/Host/UpdateHost.h"

#include "Quillmere.Foundation/Errors.h"
#include "Quillmere.Tasks.App/Host/Launch.h"
#include "Quillmere.Tasks.App/Logging/UpdateLog.h"
#include "Quillmere.Tasks.App/Host/FeedUpdateChannel.h"

#include <QPromise>

#include <algorithm>
#include <new>

#ifndef QUILLMERE_UPDATE_HOST
// A build may define this itself. It must be a plain string literal holding only the host name,
// because BuiltInUrl pastes it between two other literals.
#define QUILLMERE_UPDATE_HOST "updates.quillmere.invalid"
#endif

namespace Quillmere::Tasks::App {

using Foundation::ArgumentNullException;
using Platform::UpdateInfo;
using Platform::UpdateRelease;

namespace {

std::unique_ptr<UpdateHost> g_current;

} // namespace

// One running check: its generation, whether it reports errors, its channel (kept alive for the
// download) and the promise the caller may wait on.
struct UpdateHost::Check {
    std::int64_t Generation = 0;
    bool ReportErrors = false;
    std::shared_ptr<Platform::IUpdateChannel> Channel;
    QPromise<void> Done;
};

UpdateHost::UpdateHost(ChannelFactory channelFactory, CheckFailedReport checkFailed, DownloadedReport downloaded,
                       Poster poster)
    : m_logger(Logging::AppLog::For(QStringLiteral("Update"))), m_channelFactory(std::move(channelFactory)),
      m_checkFailed(std::move(checkFailed)), m_downloaded(std::move(downloaded)), m_poster(std::move(poster)),
      m_self(std::make_shared<UpdateHost*>(this))
{
    // Tests the member because the parameter has already been moved from. The other functions may
    // be empty and are tested before each use.
    if (!m_channelFactory)
        throw ArgumentNullException(QStringLiteral("channelFactory"));
}

// The factory calls Url() each time a channel is made, so the address is looked up per check and
// not fixed here.
UpdateHost::UpdateHost(Platform::UiDispatcher& dispatcher)
    : UpdateHost(
          [] { return std::make_unique<Platform::FeedUpdateChannel>(Platform::FeedUpdateOptions::Default(Url())); },
          [logger = Logging::AppLog::For(QStringLiteral("Update"))](std::exception_ptr error) {
              Logging::UpdateLog::CheckFailed(logger, std::move(error));
          },
          [logger = Logging::AppLog::For(QStringLiteral("Update"))](const UpdateRelease& release) {
              Logging::UpdateLog::Downloaded(logger, release.Version);
          },
          [&dispatcher](std::function<void()> action) { dispatcher.Enqueue(std::move(action)); })
{
}

UpdateHost::~UpdateHost()
{
    *m_self = nullptr;
}

void UpdateHost::Start(Platform::UiDispatcher* dispatcher)
{
    if (!dispatcher)
        throw ArgumentNullException(QStringLiteral("dispatcher"));
    // Stored before the first check starts, so a Changed handler can already reach the host
    // through Current.
    g_current = std::make_unique<UpdateHost>(*dispatcher);
    UpdateHost* host = g_current.get();
    host->CheckAsync(false);
    // The raw pointer is enough because the host owns the timer.
    host->m_timer = dispatcher->CreateTimer(CheckInterval, [host] { host->CheckAsync(false); });
    host->m_timer->Start();
}

UpdateHost* UpdateHost::Current()
{
    return g_current.get();
}

void UpdateHost::ResetForTesting()
{
    g_current.reset();
}

QString UpdateHost::BuiltInUrl()
{
    static const QString url =
        QStringLiteral("https://" QUILLMERE_UPDATE_HOST "/api/v4/projects/308/packages/generic/quillmere-tasks/win");
    return url;
}

QString UpdateHost::Url()
{
    return Launch::Environment(Launch::UpdateUrlVariable).value_or(BuiltInUrl());
}

std::function<void(std::function<void()>)> UpdateHost::MakePoster() const
{
    // Safe to call from any thread and after the host is gone: the action runs only while the host lives.
    return [self = std::weak_ptr<UpdateHost*>(m_self), poster = m_poster](std::function<void()> action) {
        auto guarded = [self, action = std::move(action)] {
            // Both tests are needed: the lock fails once the slot is freed, and the null test
            // covers a slot that something else still holds after the destructor cleared it.
            auto alive = self.lock();
            if (alive && *alive)
                action();
        };
        if (poster)
            poster(std::move(guarded));
        else
            guarded();
    };
}

// Emits Changed even when the stage stays the same. Set the fields that belong to a stage before
// calling this, since listeners read them during the signal.
void UpdateHost::SetStage(int stage)
{
    m_stage = stage;
    Q_EMIT Changed();
}

QFuture<void> UpdateHost::CheckAsync(bool reportErrors)
{
    auto check = std::make_shared<Check>();
    QFuture<void> done = check->Done.future();
    check->Done.start();
    // A call while busy gets a future that is already finished, not that of the running check, and
    // its reportErrors has no effect.
    if (IsBusy()) {
        check->Done.finish();
        return done;
    }
    check->Generation = ++m_generation;
    check->ReportErrors = reportErrors;
    // Clears what the last check showed but leaves m_readyUpdate, so a finished download is not
    // lost when this check finds nothing or fails.
    m_availableVersion.reset();
    m_error.reset();
    m_progress = 0;
    SetStage(Checking);

    QFuture<std::optional<UpdateInfo>> found;
    try {
        check->Channel = m_channelFactory();
        if (!check->Channel)
            throw ArgumentNullException(QStringLiteral("channel"));
        if (!check->Channel->IsInstalled()) {
            End(check);
            return done;
        }
        found = check->Channel->CheckForUpdatesAsync();
    } catch (const std::bad_alloc&) {
        throw;
    } catch (...) {
        Fail(check, std::current_exception());
        return done;
    }
    // Taking the future instead of its value lets this step run after a failure too; result() then
    // rethrows inside the posted action, where Fail handles it.
    found.then([this, post = MakePoster(), check](QFuture<std::optional<UpdateInfo>> result) {
        post([this, check, result]() mutable {
            std::optional<UpdateInfo> info;
            try {
                info = result.result();
            } catch (...) {
                Fail(check, std::current_exception());
                return;
            }
            if (!info) {
                End(check);
                return;
            }
            StartDownload(check, std::move(*info));
        });
    });
    return done;
}

void UpdateHost::StartDownload(const std::shared_ptr<Check>& check, UpdateInfo info)
{
    m_availableVersion = info.TargetFullRelease.Version;
    SetStage(Downloading);
    QFuture<void> downloaded;
    try {
        // Captures only the number, so the progress callback does not keep the check, and through
        // it the channel, alive.
        const std::int64_t generation = check->Generation;
        downloaded = check->Channel->DownloadUpdatesAsync(info, [this, post = MakePoster(), generation](int percent) {
            post([this, generation, percent] { OnProgress(generation, percent); });
        });
    } catch (const std::bad_alloc&) {
        throw;
    } catch (...) {
        Fail(check, std::current_exception());
        return;
    }
    // Holding the check here keeps its channel alive until the download has ended.
    downloaded.then([this, post = MakePoster(), check, release = info.TargetFullRelease](QFuture<void> result) {
        post([this, check, result, release]() mutable {
            try {
                result.waitForFinished(); // rethrows the download's failure
            } catch (...) {
                Fail(check, std::current_exception());
                return;
            }
            // Recorded before the report runs, so a report that throws still leaves the release
            // available to ApplyAndRestart.
            m_readyUpdate = release;
            m_progress = 100;
            SetStage(Ready);
            try {
                if (m_downloaded)
                    m_downloaded(release);
            } catch (...) {
                Fail(check, std::current_exception());
                return;
            }
            End(check);
        });
    });
}

void UpdateHost::OnProgress(std::int64_t generation, int percent)
{
    // Drops reports that arrive late: one from check 3 after check 4 has begun, or one that comes
    // after the stage moved on to Ready.
    if (generation != m_generation || m_stage != Downloading)
        return;
    // Progress never goes back within a download: at 40, a report of 35 becomes 40 and is ignored,
    // while 130 becomes 100.
    const int value = std::clamp(percent, m_progress, 100);
    if (value == m_progress)
        return;
    m_progress = value;
    Q_EMIT Changed();
}

void UpdateHost::Fail(const std::shared_ptr<Check>& check, std::exception_ptr error)
{
    try {
        if (m_checkFailed)
            m_checkFailed(error);
    } catch (...) {
        // A report that fails must not leave the check running.
    }
    // A check that does not report errors skips this, and End puts the stage back to Ready or
    // Idle.
    if (check->ReportErrors) {
        try {
            std::rethrow_exception(error);
        } catch (const Foundation::Exception& e) {
            m_error = e.Message();
        } catch (const std::exception& e) {
            m_error = QString::fromUtf8(e.what());
        } catch (...) {
            m_error = QStringLiteral("Unknown error");
        }
        // Set after m_error so listeners see the text, and before End, which leaves Failed alone.
        SetStage(Failed);
    }
    End(check);
}

void UpdateHost::End(const std::shared_ptr<Check>& check)
{
    // Only an unfinished stage is replaced; Ready and Failed stay as they are.
    if (m_stage == Checking || m_stage == Downloading)
        SetStage(m_readyUpdate ? Ready : Idle);
    check->Channel.reset();
    // Finished last, so whoever waits on the future finds the final stage.
    check->Done.finish();
}

void UpdateHost::ApplyAndRestart()
{
    if (!m_readyUpdate)
        return;
    Logging::UpdateLog::Restarting(m_logger, m_readyUpdate->Version);
    // End has released the channel that did the download, so a new one applies the release.
    std::unique_ptr<Platform::IUpdateChannel> channel = m_channelFactory();
    if (channel)
        channel->ApplyUpdatesAndRestart(*m_readyUpdate);
}

} // namespace Quillmere::Tasks::App
