#pragma once

#include "Quillmere.Tasks.App/Logging/AppLog.h"
#include "Quillmere.Tasks.App/Host/IUpdateChannel.h"
#include "Quillmere.Tasks.App/Platform/UiDispatcher.h"
#include "Quillmere.Tasks.App/Settings/UpdateStatus.h"

#include <QFuture>
#include <QObject>
#include <QString>

#include <chrono>
#include <cstdint>
#include <exception>
#include <functional>
#include <memory>
#include <optional>

namespace Quillmere::Tasks::App {

// Keeps the installed program up to date: checks the feed at start and every 24 hours, downloads a
// newer release in the background and keeps it ready until the user asks for the restart. Lives on
// the UI thread; only the download's progress reports come from elsewhere, and they only post.
class UpdateHost final : public UpdateStatus {
    Q_OBJECT

public:
    using ChannelFactory = std::function<std::unique_ptr<Platform::IUpdateChannel>()>;
    using CheckFailedReport = std::function<void(std::exception_ptr)>;
    using DownloadedReport = std::function<void(const Platform::UpdateRelease&)>;
    using Poster = std::function<void(std::function<void()>)>;

    // The ordinary host: a feed channel on Url() for each check, reports into the "Update" log,
    // actions posted onto the dispatcher (which must outlive the host).
    explicit UpdateHost(Platform::UiDispatcher& dispatcher);
    // A host over the given functions; without a poster, posted actions run at once on the calling
    // thread. A missing channel factory: ArgumentNullException ("channelFactory").
    UpdateHost(ChannelFactory channelFactory, CheckFailedReport checkFailed, DownloadedReport downloaded,
               Poster poster);
    ~UpdateHost() override;

    // Makes the one host, stores it in Current, starts a check and the 24-hour check timer. A
    // missing dispatcher: ArgumentNullException ("dispatcher").
    static void Start(Platform::UiDispatcher* dispatcher);
    // The host made by Start, or none.
    static UpdateHost* Current();
    // Forgets the current host (tests).
    static void ResetForTesting();

    // "QUILLMERE_UPDATE_URL" when set and not blank, else the built-in feed address.
    static QString Url();
    static QString BuiltInUrl();
    static constexpr std::chrono::hours CheckInterval{24};

    // Checks the feed and downloads a newer release. Ignored while busy. The future finishes when
    // the check has ended; it never fails (failures go to the check-failed report, and with
    // reportErrors to Error and stage 4).
    QFuture<void> CheckAsync(bool reportErrors) override;
    // Applies the ready release and restarts; without one, does nothing.
    void ApplyAndRestart();

    int Stage() const override { return m_stage; }
    int Progress() const override { return m_progress; }
    const std::optional<QString>& AvailableVersion() const override { return m_availableVersion; }
    const std::optional<QString>& Error() const override { return m_error; }
    const std::optional<Platform::UpdateRelease>& ReadyUpdate() const { return m_readyUpdate; }
    std::optional<QString> ReadyVersion() const override
    {
        return m_readyUpdate ? std::optional<QString>(m_readyUpdate->Version) : std::nullopt;
    }

private:
    struct Check;

    void SetStage(int stage);
    Poster MakePoster() const;
    void OnProgress(std::int64_t generation, int percent);
    void Fail(const std::shared_ptr<Check>& check, std::exception_ptr error);
    void End(const std::shared_ptr<Check>& check);
    void StartDownload(const std::shared_ptr<Check>& check, Platform::UpdateInfo info);

    Logging::Logger m_logger;
    ChannelFactory m_channelFactory;
    CheckFailedReport m_checkFailed;
    DownloadedReport m_downloaded;
    Poster m_poster;
    std::unique_ptr<Platform::UiTimer> m_timer;
    // Posted actions hold this, not the host, so an action that arrives after the host is gone does nothing.
    std::shared_ptr<UpdateHost*> m_self;

    std::optional<QString> m_availableVersion;
    std::optional<QString> m_error;
    std::optional<Platform::UpdateRelease> m_readyUpdate;
    std::int64_t m_generation = 0;
    int m_stage = Idle;
    int m_progress = 0;
};

} // namespace Quillmere::Tasks::App
