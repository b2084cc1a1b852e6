/*
 * Keeps a single Quick Entry window, opens it from a global hot key and saves the drafts it hands
 * over. Start ties the hot key to Open, which brings the current window forward or creates one.
 * The window passes its draft to SaveDraft, which starts a job and returns; a failure ends in
 * OnSaveFailed, whose notice in the main window leads to Reopen. All of this shares the state of
 * one host object, where m_seams can replace the store check, save job, hot key backend and other
 * services.
 */
#include "Quillmere.Tasks.App/QuickEntry/QuickEntryHost.h"

#include "Quillmere.Foundation/Errors.h"
#include "Quillmere.Tasks.App/Lists/OpenData.h"
#include "Quillmere.Tasks.App/Lists/AppSettings.h"
#include "Quillmere.Tasks.App/Controls/InfoBar.h"
#include "Quillmere.Tasks.App/Platform/ForegroundActivation.h"
#include "Quillmere.Tasks.App/Platform/GlobalHotKey.h"
#include "Quillmere.Tasks.App/Keyboard/Shortcuts.h"
#include "Quillmere.Tasks.App/Logging/AppLog.h"
#include "Quillmere.Tasks.App/Platform/X11HotKeyBackend.h"
#include "Quillmere.Tasks.App/Controls/Strings.h"
#include "Quillmere.Tasks.App/Controls/UiActionFailure.h"
#include "Quillmere.Tasks.Sync.Client/Commands/QuickEntry.h"
#include "Quillmere.Tasks.Sync.Client/LocalStore.h"
#include "Quillmere.Tasks.Sync.Client/StoreWriter.h"

#include <QBoxLayout>
#include <QEvent>
#include <QFutureWatcher>
#include <QPushButton>

namespace Quillmere::Tasks::App {

namespace {

// The default save: one writer job; its future fails when the job fails or the writer refuses it.
QFuture<void> RunOnWriter(const QuickEntryWindow::Saved& saved)
{
    const auto writer = OpenData::Current().Writer();
    const auto clock = OpenData::Current().Clock();
    // The job takes its own copy of the draft and of the day, so it does not depend on the window,
    // and a draft saved just before midnight is written with the day it was saved on.
    return writer->Run<void>(std::function<void(Sync::Client::LocalStore&)>(
        [clock, draft = saved.Draft, today = saved.Today](Sync::Client::LocalStore& store) {
            Sync::Client::Commands::QuickEntry(&store, clock.get()).Save(draft, today);
        }));
}

} // namespace

QuickEntryHost& QuickEntryHost::Instance()
{
    // The host is never deleted, so its destructor does not run during static destruction, and
    // callbacks that capture it stay valid. The thread of the first call becomes the host's
    // thread.
    static QuickEntryHost* host = new QuickEntryHost();
    return *host;
}

std::shared_ptr<Foundation::ILogger> QuickEntryHost::Logger() const
{
    return m_seams.Logger ? m_seams.Logger : Logging::AppLog::For(QStringLiteral("App"));
}

void QuickEntryHost::Start(QWidget* mainWindow)
{
    QuickEntryHost& host = Instance();
    // A second start replaces the hot key: the old one lets go of its grab first.
    if (host.m_hotKey != nullptr) {
        host.m_hotKey->Dispose();
        host.m_hotKey->deleteLater();
        host.m_hotKey = nullptr;
    }
    // A restart with the same window needs no removal: installing a filter again only moves it, so
    // a close is still seen once.
    if (host.m_mainWindow && host.m_mainWindow != mainWindow)
        host.m_mainWindow->removeEventFilter(&host);
    host.m_mainWindow = mainWindow;
    if (mainWindow != nullptr)
        mainWindow->installEventFilter(&host);
    host.m_backend = host.m_seams.Backend ? host.m_seams.Backend() : Platform::CreateHotKeyBackend();
    host.m_hotKey = new GlobalHotKey(host.m_backend, &host);
    connect(host.m_hotKey, &GlobalHotKey::Pressed, &host, [] { Open(); });
    // The result of this registration is not recorded as a refusal; callers ask IsRegistered
    // instead. StateChanged comes last so that its listeners read the finished state.
    host.m_refused.reset();
    host.m_hotKey->Register(Shortcut());
    Q_EMIT host.StateChanged();
}

void QuickEntryHost::Stop()
{
    QuickEntryHost& host = Instance();
    // Saves under way are neither awaited nor cancelled here, and m_pending goes on counting them.
    if (host.m_window)
        host.m_window->close();
    host.m_window = nullptr;
    Q_EMIT host.Stopping();
    if (host.m_hotKey != nullptr) {
        // The hot key lets go of its grab while the host still holds the backend, which is dropped
        // last.
        host.m_hotKey->Dispose();
        host.m_hotKey->deleteLater();
        host.m_hotKey = nullptr;
    }
    host.m_backend.reset();
}

void QuickEntryHost::Open()
{
    QuickEntryHost& host = Instance();
    // An open window comes forward with its content untouched, even when the store is not ready;
    // the check below only guards creating a new one.
    if (host.m_window) {
        ForegroundActivation::Show(host.m_window, host.m_window->TitleBox(), host.m_seams.Foreground,
                                   host.m_seams.Logger);
        return;
    }
    const bool ready = host.m_seams.StoreReady ? host.m_seams.StoreReady() : OpenData::Current().IsOpen();
    if (!ready)
        return;
    QuickEntryWindow* window = host.Create();
    window->Place();
    ForegroundActivation::Show(window, window->TitleBox(), host.m_seams.Foreground, host.m_seams.Logger);
}

QuickEntryWindow* QuickEntryHost::Create()
{
    auto* window =
        new QuickEntryWindow([this](const QuickEntryWindow::Saved& saved) { SaveDraft(saved); }, m_seams.Time);
    // Without this, closing Quick Entry as the last visible window could end the application.
    window->setAttribute(Qt::WA_QuitOnClose, false);
    m_window = window;
    connect(window, &QuickEntryWindow::Closed, this, [this, window] {
        // Stop clears m_window itself and a newer window may have taken its place, so a late
        // Closed from an older one must not clear the newer.
        if (m_window == window)
            m_window = nullptr;
    });
    return window;
}

void QuickEntryHost::Reopen(const QuickEntryWindow::Saved& saved)
{
    QuickEntryHost& host = Instance();
    if (host.m_window) {
        ForegroundActivation::Show(host.m_window, host.m_window->TitleBox(), host.m_seams.Foreground,
                                   host.m_seams.Logger);
        return;
    }
    QuickEntryWindow* window = host.Create();
    // The draft goes in before Place, so the window is positioned with its content already filled.
    window->Restore(saved);
    window->Place();
    ForegroundActivation::Show(window, window->TitleBox(), host.m_seams.Foreground, host.m_seams.Logger);
}

void QuickEntryHost::SaveDraft(const QuickEntryWindow::Saved& saved)
{
    // One shared copy serves the list and the finished handler. removeOne compares pointers, so
    // two drafts with equal content remain separate entries.
    auto kept = std::make_shared<QuickEntryWindow::Saved>(saved);
    m_pending.append(kept);
    QFuture<void> job;
    // A job that cannot even be started throws here, before there is a watcher; it takes the same
    // failure path as one that fails later.
    try {
        job = m_seams.SaveJob ? m_seams.SaveJob(saved) : RunOnWriter(saved);
    } catch (...) {
        m_pending.removeOne(kept);
        OnSaveFailed(saved, std::current_exception());
        return;
    }
    auto* watcher = new QFutureWatcher<void>(this);
    // With the host as context the handler runs on the host's thread, not on the writer's. The
    // entry leaves m_pending before the failure is reported, so listeners of SaveFailed no longer
    // count it.
    connect(watcher, &QFutureWatcher<void>::finished, this, [this, watcher, kept] {
        watcher->deleteLater();
        m_pending.removeOne(kept);
        try {
            watcher->future().waitForFinished(); // rethrows the job's failure
        } catch (...) {
            OnSaveFailed(*kept, std::current_exception());
        }
    });
    // Set after connecting, so that the end of a job that finishes at once is not missed.
    watcher->setFuture(job);
}

void QuickEntryHost::OnSaveFailed(const QuickEntryWindow::Saved& saved, std::exception_ptr error)
{
    UiActionFailure::Report(QStringLiteral("QuickEntrySave"), error, nullptr, Logger());
    m_failed = saved;
    // The notice is built at the first failure and then reused. Without a main window there is
    // none, and the failure is only reported and signalled.
    if (!m_notice && m_mainWindow) {
        m_notice = new Controls::InfoBar(m_mainWindow);
        m_notice->setObjectName(QStringLiteral("QuickEntryFailureNotice"));
        m_notice->SetSeverity(Controls::InfoBar::Severity::Error);
        m_notice->SetTitle(Strings::Get(QStringLiteral("QuickEntry_SaveFailedTitle")));
        m_notice->SetActionText(Strings::Get(QStringLiteral("QuickEntry_Reopen")));
        m_notice->ActionButton()->setObjectName(QStringLiteral("QuickEntryReopenButton"));
        // Only a box layout can take the notice at its first position; under another layout it
        // stays a plain child of the main window.
        if (auto* box = qobject_cast<QBoxLayout*>(m_mainWindow->layout()))
            box->insertWidget(0, m_notice);
        connect(m_notice, &Controls::InfoBar::ActionInvoked, this, [this] {
            if (!m_failed)
                return;
            // Reopen needs a copy because the slot is emptied first; a second press then finds
            // m_failed empty and does nothing.
            const QuickEntryWindow::Saved draft = *m_failed;
            m_failed.reset();
            if (m_notice)
                m_notice->Close();
            Reopen(draft);
        });
    }
    if (m_notice) {
        m_notice->SetMessage(Strings::Format(QStringLiteral("QuickEntry_SaveFailed"), {saved.Draft.Title}));
        m_notice->Open();
    }
    Q_EMIT SaveFailed(saved.Draft.Title);
}

bool QuickEntryHost::SetShortcut(const std::optional<Core::HotKey>& hotKey)
{
    if (!hotKey)
        throw Foundation::ArgumentNullException(QStringLiteral("hotKey"));
    QuickEntryHost& host = Instance();
    bool accepted = false;
    // Without a hot key, before Start or after Stop, the chord counts as refused. If A works and B
    // is refused, A is registered again, LastRefused gives B, the stored setting stays A and the
    // result is false.
    if (host.m_hotKey != nullptr) {
        const std::optional<Core::HotKey> previous = host.m_hotKey->Current();
        accepted = host.m_hotKey->Register(hotKey);
        // A refused chord must not leave the user without the hot key that worked.
        if (!accepted && previous)
            host.m_hotKey->Register(previous);
    }
    if (accepted) {
        host.m_refused.reset();
        AppSettings& settings = AppSettings::Current();
        settings.QuickEntryShortcut = hotKey->ToString();
        try {
            settings.Save();
        } catch (...) {
            // The new chord is already registered when saving the settings fails, so listeners are
            // told before the exception leaves; the signal at the end is not reached on this path.
            Q_EMIT host.StateChanged();
            throw;
        }
    } else {
        host.m_refused = hotKey;
    }
    Q_EMIT host.StateChanged();
    return accepted;
}

bool QuickEntryHost::IsRegistered()
{
    const QuickEntryHost& host = Instance();
    return host.m_hotKey != nullptr && host.m_hotKey->Current().has_value();
}

bool QuickEntryHost::CanRegister()
{
    const QuickEntryHost& host = Instance();
    return host.m_hotKey != nullptr && host.m_backend && host.m_backend->IsAvailable();
}

std::optional<Core::HotKey> QuickEntryHost::LastRefused()
{
    return Instance().m_refused;
}

Core::HotKey QuickEntryHost::Shortcut()
{
    return Keyboard::Shortcuts::QuickEntry(AppSettings::Current().QuickEntryShortcut.value_or(QString()));
}

QuickEntryWindow* QuickEntryHost::Window()
{
    return Instance().m_window;
}

GlobalHotKey* QuickEntryHost::HotKey()
{
    return Instance().m_hotKey;
}

int QuickEntryHost::PendingSaves()
{
    // A save counts until its finished handler has run on the host's thread, which is later than
    // the end of the job itself.
    return static_cast<int>(Instance().m_pending.size());
}

Controls::InfoBar* QuickEntryHost::FailureNotice()
{
    return Instance().m_notice;
}

void QuickEntryHost::SetSeams(Seams seams)
{
    // Replaces all seams at once. Backend is read in Start and Time when a window is created, so
    // both must be set before those calls to take effect.
    Instance().m_seams = std::move(seams);
}

void QuickEntryHost::ResetForTesting()
{
    Stop();
    QuickEntryHost& host = Instance();
    if (host.m_mainWindow)
        host.m_mainWindow->removeEventFilter(&host);
    host.m_mainWindow = nullptr;
    delete host.m_notice;
    host.m_failed.reset();
    host.m_refused.reset();
    // A job still running keeps its draft through its handler's own copy; removeOne then simply
    // finds no entry.
    host.m_pending.clear();
    host.m_seams = {};
}

bool QuickEntryHost::eventFilter(QObject* watched, QEvent* event)
{
    // The filter runs before the window handles the close. The base class returns false, so the
    // event still reaches the window.
    if (watched == m_mainWindow && event->type() == QEvent::Close)
        Q_EMIT MainWindowClosed();
    return QObject::eventFilter(watched, event);
}

} // namespace Quillmere::Tasks::App
