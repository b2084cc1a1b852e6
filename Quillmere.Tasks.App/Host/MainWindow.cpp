#include "Quillmere.Tasks.App/Host/MainWindow.h"

#include "Quillmere.Foundation/Async.h"
#include "Quillmere.Foundation/Errors.h"
#include "Quillmere.Foundation/SqliteFileError.h"
#include "Quillmere.Tasks.App/Host/App.h"
#include "Quillmere.Tasks.App/Host/AppData.h"
#include "Quillmere.Tasks.App/Host/AppHosts.h"
#include "Quillmere.Tasks.App/Lists/AppSettings.h"
#include "Quillmere.Tasks.App/Lists/TemporaryViews.h"
#include "Quillmere.Tasks.App/Controls/InfoBar.h"
#include "Quillmere.Tasks.App/Controls/CalendarAccessibility.h"
#include "Quillmere.Tasks.App/Controls/ChoiceBoxAccessibility.h"
#include "Quillmere.Tasks.App/Controls/MenuEntryAccessibility.h"
#include "Quillmere.Tasks.App/Controls/FocusRing.h"
#include "Quillmere.Tasks.App/Logging/AppLog.h"
#include "Quillmere.Tasks.App/Logging/LogFiles.h"
#include "Quillmere.Tasks.App/Host/ProductInfo.h"
#include "Quillmere.Tasks.App/Shell/ShellPage.h"
#include "Quillmere.Tasks.App/Controls/Strings.h"
#include "Quillmere.Tasks.App/Controls/ThemeService.h"
#include "Quillmere.Tasks.App/Lists/RowAccessibility.h"
#include "Quillmere.Tasks.Sync.Client/RestoreBackup.h"
#include "Quillmere.Tasks.Sync.Client/StoreReadOnlyException.h"

#include <QCloseEvent>
#include <QFutureWatcher>
#include <QGuiApplication>
#include <QIcon>
#include <QInputMethod>
#include <QPromise>
#include <QPushButton>
#include <QScreen>
#include <QVBoxLayout>

#include <algorithm>
#include <mutex>
#include <new>

// The icon is compiled into this static library as a Qt resource that nothing else refers to; it is
// registered by hand before the first window uses it.
static void RegisterIcon()
{
    static std::once_flag once;
    std::call_once(once, [] { Q_INIT_RESOURCE(AppIcon); });
}

namespace Quillmere::Tasks::App {

namespace {

using Sync::Client::RestoreBackup;

// Calls the handler on the context's thread once the future has finished, through a watcher of its
// own (a future shared by several callers keeps its one continuation slot free). Nothing runs once
// the context is gone.
template <typename T, typename Handler>
void WhenDone(QObject* context, const QFuture<T>& future, Handler handler)
{
    auto* watcher = new QFutureWatcher<T>(context);
    QObject::connect(watcher, &QFutureWatcherBase::finished, context,
                     [watcher, handler = std::move(handler)]() mutable {
                         watcher->deleteLater();
                         handler(watcher->future());
                     });
    watcher->setFuture(future);
}

// The failure a finished future holds, or none.
template <typename T> std::exception_ptr ErrorOf(const QFuture<T>& future)
{
    try {
        QFuture<T> copy = future;
        copy.waitForFinished();
        if constexpr (!std::is_void_v<T>) {
            if (copy.resultCount() == 0)
                throw Foundation::OperationCanceledException();
        }
    } catch (const std::bad_alloc&) {
        throw;
    } catch (...) {
        return std::current_exception();
    }
    return {};
}

template <typename T> QFuture<T> Attempt(const std::function<QFuture<T>()>& start)
{
    try {
        return start();
    } catch (const std::bad_alloc&) {
        throw;
    } catch (...) {
        return Foundation::Async::FromException<T>(std::current_exception());
    }
}

Logging::Logger StoreLogger()
{
    return Logging::AppLog::For(QStringLiteral("Store"));
}

} // namespace

// One restore's progress, read by its steps and its way out.
struct RestoreRun {
    QString BackupPath;
    std::shared_ptr<RestoreBackup> Prepared;
    bool Stopped = false;
    bool Replaced = false;
    QPromise<void> Promise;
};

MainWindow::MainWindow(AppHosts& hosts, IShellServices& services, ShellPageFactory shellFactory, QWidget* parent)
    : QWidget(parent), m_hosts(hosts), m_services(services), m_shellFactory(std::move(shellFactory)), m_ui(this),
      m_self(std::make_shared<QPointer<MainWindow>>(this))
{
    if (!m_shellFactory)
        throw Foundation::ArgumentNullException(QStringLiteral("shellFactory"));
    setObjectName(QStringLiteral("MainWindow"));
    // No translucent system backdrop here: the window always paints the fallback, its palette's window
    // colour.
    setAutoFillBackground(true);

    m_layout = new QVBoxLayout(this);
    m_layout->setContentsMargins(0, 0, 0, 0);
    m_layout->setSpacing(0);

    const auto notice = [this](const QString& name, Controls::InfoBar::Severity severity) {
        auto* bar = new Controls::InfoBar(this);
        bar->setObjectName(name);
        bar->SetSeverity(severity);
        m_layout->addWidget(bar);
        return bar;
    };
    m_previousNotice = notice(QStringLiteral("PreviousSessionNotice"), Controls::InfoBar::Severity::Warning);
    m_previousNotice->SetTitle(Strings::Get(QStringLiteral("Notice_PreviousSessionTitle")));
    m_previousNotice->SetMessage(Strings::Get(QStringLiteral("Notice_PreviousSession")));
    m_writeNotice = notice(QStringLiteral("WriteFailureNotice"), Controls::InfoBar::Severity::Error);
    m_writeNotice->SetTitle(Strings::Get(QStringLiteral("Notice_WriteFailedTitle")));
    m_writeNotice->SetMessage(Strings::Get(QStringLiteral("Notice_WriteFailed")));
    m_storeNotice = notice(QStringLiteral("StoreFailureNotice"), Controls::InfoBar::Severity::Error);
    m_storeNotice->SetTitle(Strings::Get(QStringLiteral("Notice_StoreFailedTitle")));
    m_storeNotice->SetClosable(false);
    m_syncBanner = m_services.CreateSyncBanner(this);
    if (m_syncBanner)
        m_layout->addWidget(m_syncBanner);
    m_updateNotice = notice(QStringLiteral("UpdateNotice"), Controls::InfoBar::Severity::Informational);
    m_updateNotice->SetActionText(Strings::Get(QStringLiteral("Update_RestartNow")));
    m_updateNotice->ActionButton()->setObjectName(QStringLiteral("UpdateRestartButton"));
    connect(m_updateNotice, &Controls::InfoBar::ActionInvoked, this, &MainWindow::OnRestartNow);
    // The focus diagnostics report here; its button copies the saved file's path (enabled by a save).
    m_focusNotice = notice(QStringLiteral("FocusNotice"), Controls::InfoBar::Severity::Informational);
    m_focusNotice->SetActionText(Strings::Get(QStringLiteral("FocusDiagnostics_CopyPath.Content")));
    m_focusNotice->ActionButton()->setObjectName(QStringLiteral("CopyFocusPath"));
    m_focusNotice->ActionButton()->setEnabled(false);

    m_contentHost = new QWidget(this);
    m_contentHost->setObjectName(QStringLiteral("ContentHost"));
    auto* content = new QVBoxLayout(m_contentHost);
    content->setContentsMargins(0, 0, 0, 0);
    m_layout->addWidget(m_contentHost, 1);

    m_services.AttachWindowShortcuts(this);
    setWindowTitle(ProductInfo::DisplayName());
    RegisterIcon();
    setWindowIcon(QIcon(QStringLiteral(":/AppIcon/AppIcon.svg")));
    ThemeService::Attach(this);
    FocusRing::Install();
    Views::RowAccessibility::Install();
    // before any calendar or choice box is built: a listening reader reads them while they are built
    Controls::CalendarAccessibility::Install();
    Controls::ChoiceBoxAccessibility::Install();
    Controls::MenuEntryAccessibility::Install();
    if (App::PreviousEndedUnexpectedly())
        m_previousNotice->Open();
    setMinimumSize(MinimumSize());
    resize(1000, 700);
    RestorePlacement();

    if (QInputMethod* input = QGuiApplication::inputMethod())
        connect(input, &QInputMethod::localeChanged, this, &MainWindow::OnInputLanguageChanged);
}

MainWindow::~MainWindow()
{
    if (m_writeFailedToken != 0)
        AppData::WriteFailed().Unsubscribe(m_writeFailedToken);
    *m_self = nullptr;
    // The page is the unique pointer's; it leaves the content host as it goes.
    m_shell.reset();
}

// ---- placement ----

WindowPlacement MainWindow::PlacementOf(const QPoint& framePosition, const QSize& clientSize)
{
    return WindowPlacement{framePosition.x(), framePosition.y(), clientSize.width(), clientSize.height()};
}

QSize MainWindow::MinimumSize()
{
    return {800, 520};
}

bool MainWindow::PositionsHidden()
{
    return QGuiApplication::platformName().startsWith(QStringLiteral("wayland"));
}

bool MainWindow::PlacementApplies(const WindowPlacement& placement)
{
    if (placement.Width <= 0 || placement.Height <= 0)
        return false;
    if (PositionsHidden())
        return true;
    const QRect rect(placement.X, placement.Y, placement.Width, placement.Height);
    for (const QScreen* screen : QGuiApplication::screens()) {
        if (screen->geometry().intersects(rect))
            return true;
    }
    return false;
}

void MainWindow::RestorePlacement()
{
    const std::optional<WindowPlacement>& saved = AppSettings::Current().Window;
    if (!saved || !PlacementApplies(*saved))
        return;
    resize(saved->Width, saved->Height);
    if (!PositionsHidden())
        move(saved->X, saved->Y);
}

// ---- start-up ----

void MainWindow::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    if (m_shown)
        return;
    m_shown = true;
    // The store opens after the window is on screen: queued behind the first show.
    m_ui.Enqueue([this] { FinishStartup(); });
}

void MainWindow::FinishStartup()
{
    const auto self = m_self;
    m_writeFailedToken = AppData::WriteFailed().Subscribe([self](const std::exception_ptr&) {
        // The writer thread: only queue onto the UI thread.
        QMetaObject::invokeMethod(
            qApp,
            [self] {
                if (MainWindow* window = *self)
                    window->OnWriteFailed();
            },
            Qt::QueuedConnection);
    });
    const QFuture<void> opening = Attempt<void>(
        [] { return AppData::OpenAsync(AppData::ResolvePath(), &AppSettings::Current()); });
    m_opening = opening;
    WhenDone(this, opening, [this](const QFuture<void>& done) {
        if (const std::exception_ptr error = ErrorOf(done))
            OnStoreOpenFailed(error); // logged and flushed by the opening
        else
            ContinueStartup();
    });
}

void MainWindow::ContinueStartup()
{
    // The window may have closed while the store opened: nothing is started after the exit actions.
    if (m_exitDone) {
        Q_EMIT StartupFinished(true);
        return;
    }
    m_hosts.PrepareSync(m_ui);
    if (m_syncBanner)
        m_services.AttachSyncBanner(m_syncBanner);
    m_hosts.StartUpdates(m_ui);
    connect(&m_hosts, &AppHosts::UpdateChanged, this, &MainWindow::ShowUpdateNotice, Qt::QueuedConnection);
    ShowUpdateNotice();

    const QFuture<bool> preparing = Attempt<bool>([this] { return m_hosts.PrepareSourcesAsync(m_ui); });
    WhenDone(this, preparing, [this](const QFuture<bool>& done) {
        bool ready = false;
        if (const std::exception_ptr error = ErrorOf(done)) {
            App::RememberThrown(error);
            Logging::AppLog::UnobservedTask(App::Log(), error);
        } else {
            ready = done.result();
        }
        if (ready && !m_stopping && !m_exitDone) {
            CreateShell();
            m_deferredCancel = App::AfterShellFrame(
                m_shell->Widget(),
                [this] {
                    if (!m_shell)
                        return;
                    m_shell->FocusHome(QStringLiteral("FinishStartupAsync"));
                    m_services.StartQuickEntry(this);
                    m_hosts.StartSyncTransport();
                    m_hosts.StartSources(this);
                    Q_EMIT ShellStarted();
                },
                m_ui);
        }
        Q_EMIT StartupFinished(true);
    });
}

void MainWindow::OnStoreOpenFailed(const std::exception_ptr& error)
{
    const QString path = AppData::ResolvePath();
    // A data file or folder that cannot be written, or a full disk, has a cause the user can mend: it is
    // named. A full disk is told by SQLite's error or, when the store failed otherwise, by the log
    // beside the data file, whose "StoreFailed" line could not be written for want of space (so the
    // notice does not point to it).
    std::optional<QString> readOnly;
    bool diskFull = false;
    try {
        std::rethrow_exception(error);
    } catch (const Sync::Client::StoreReadOnlyException& e) {
        readOnly = e.Path();
    } catch (const Foundation::SqliteFileException& e) {
        diskFull = e.DiskFull();
    } catch (...) {
    }
    diskFull = !readOnly && (diskFull || Logging::AppLog::OutOfSpace());
    m_storeNotice->SetMessage(readOnly   ? Strings::Format(QStringLiteral("Notice_StoreReadOnly"), {*readOnly})
                              : diskFull ? Strings::Format(QStringLiteral("Notice_DiskFull"), {path})
                                         : Strings::Format(QStringLiteral("Notice_StoreFailed"),
                                                           {path, Logging::LogFiles::DirectoryFor(path)}));
    m_storeNotice->Open();
    Q_EMIT StartupFinished(false);
}

void MainWindow::OnWriteFailed()
{
    m_writeNotice->Open();
}

void MainWindow::CreateShell()
{
    RemoveShell();
    m_shell = m_shellFactory();
    if (!m_shell)
        throw Foundation::InvalidOperationException(QStringLiteral("The shell factory made no page."));
    m_shell->SetPaneToggle([this] { return TogglePane(); });
    m_shell->SetRestoreCallback([this](const QString& backupPath) { return RestoreAsync(backupPath); });
    m_contentHost->layout()->addWidget(m_shell->Widget());
    // Larger fonts or a longer language may ask for more than the least size: then the layout's own.
    setMinimumSize(MinimumSize().expandedTo(m_layout->minimumSize()));
    m_shell->Widget()->show();
}

void MainWindow::RemoveShell()
{
    for (QWidget* child : m_contentHost->findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
        if (!m_shell || child != m_shell->Widget())
            child->deleteLater();
    }
    m_shell.reset();
}

bool MainWindow::TogglePane()
{
    if (m_restoring || !m_shell)
        return false;
    m_shell->SetPaneOpen(!m_shell->IsPaneOpen());
    return true;
}

bool MainWindow::SelectShortcutList(int index)
{
    if (m_restoring || !m_shell)
        return false;
    auto* page = dynamic_cast<ShellPage*>(m_shell.get());
    if (!page || !page->SelectShortcutList(index))
        return false;
    // A list switch from the keyboard: the keyboard lands in the list it switched to.
    page->FocusHome(QStringLiteral("SelectShortcutList"));
    return true;
}

void MainWindow::ShowUpdateNotice()
{
    const std::optional<QString> version = m_hosts.ReadyUpdateVersion();
    if (!version)
        return;
    m_updateNotice->SetMessage(Strings::Format(QStringLiteral("Update_Ready"), {*version}));
    m_updateNotice->Open();
}

// ---- minimize, input language ----

void MainWindow::changeEvent(QEvent* event)
{
    if (event->type() == QEvent::WindowStateChange) {
        const Qt::WindowStates state = windowState();
        OnSizeForFocus(state.testFlag(Qt::WindowMinimized), !state.testFlag(Qt::WindowMinimized));
    }
    QWidget::changeEvent(event);
}

void MainWindow::OnSizeForFocus(bool minimized, bool restoredOrMaximized)
{
    if (minimized) {
        m_minimized = true;
        return;
    }
    if (!restoredOrMaximized || !m_minimized)
        return;
    m_minimized = false;
    if (!m_shell)
        return;
    IShellPage* shell = m_shell.get();
    m_ui.Enqueue([this, shell] {
        if (isMinimized() || m_closeAllowed || m_shell.get() != shell)
            return;
        shell->FocusHome(QStringLiteral("OnWindowSizeForFocus"));
    });
}

bool MainWindow::event(QEvent* event)
{
    if (event->type() == QEvent::KeyboardLayoutChange)
        OnInputLanguageChanged();
    return QWidget::event(event);
}

void MainWindow::OnInputLanguageChanged()
{
    m_ui.Enqueue([this] { m_services.NotifyInputLanguageChanged(); });
}

// ---- close, exit, session end ----

void MainWindow::closeEvent(QCloseEvent* event)
{
    if (m_restoring) {
        event->ignore();
        return;
    }
    if (m_closeAllowed) {
        event->accept();
        // The window is closed: the exit actions, then the update's restart when one was asked.
        RunExitOnce();
        if (m_restartRequested)
            m_hosts.ApplyUpdateAndRestart();
        return;
    }
    event->ignore();
    if (m_stopping)
        return; // a second request during the stop is swallowed
    m_stopping = true;
    StartOrderlyStop();
}

void MainWindow::StartOrderlyStop()
{
    CancelDeferred();
    const auto finish = [this] {
        m_closeAllowed = true;
        close();
    };
    WhenDone(this, Attempt<void>([this] { return m_hosts.StopSourcesAsync(); }),
             [this, finish](const QFuture<void>&) {
                 if (!m_hosts.SyncExists()) {
                     finish();
                     return;
                 }
                 WhenDone(this, Attempt<void>([this] { return m_hosts.StopSyncAsync(std::nullopt); }),
                          [finish](const QFuture<void>&) { finish(); });
             });
}

void MainWindow::OnSessionEnding()
{
    CancelDeferred();
    // The stop runs on workers and needs nothing of this thread, which only waits, at most
    // SessionEndWait in all: first for the sources, then, once they have stopped, for sync with its
    // own limit. Asking sync from here rather than from a worker keeps the hosts out of any thread
    // that could outlive the window.
    const auto deadline = std::chrono::steady_clock::now() + SessionEndWait;
    const auto left = [deadline] {
        return std::max(std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now()),
                        std::chrono::milliseconds(0));
    };
    const auto wait = [&left](const QFuture<void>& stop) {
        try {
            return Foundation::Async::WaitFinished(stop, {}, left());
        } catch (const std::bad_alloc&) {
            throw;
        } catch (...) {
            return true; // a failed stop has ended
        }
    };
    const bool sourcesEnded = wait(Attempt<void>([this] { return m_hosts.StopSourcesAsync(); }));
    if (sourcesEnded && m_hosts.SyncExists())
        wait(Attempt<void>([this] { return m_hosts.StopSyncAsync(SessionEndSyncLimit); }));
    RunExitOnce();
}

void MainWindow::OnRestartNow()
{
    if (m_restoring)
        return;
    m_restartRequested = true;
    close();
}

void MainWindow::CancelDeferred()
{
    if (m_deferredCancel)
        std::exchange(m_deferredCancel, nullptr)();
}

void MainWindow::StoreCurrentKey()
{
    if (!m_shell)
        return;
    // A search, a tag or a temporary view is no list to start with: the next start opens the last
    // list the shell remembered instead.
    const QString key = m_shell->CurrentKey();
    if (!TemporaryViews::IsTemporary(key))
        AppSettings::Current().SelectedList = key;
}

void MainWindow::RunExitOnce()
{
    if (m_exitDone)
        return;
    m_exitDone = true;
    ExitCleanly();
    Q_EMIT ExitActionsRan();
}

void MainWindow::ExitCleanly()
{
    CancelDeferred();
    AppSettings& settings = AppSettings::Current();
    settings.Window = PlacementOf(pos(), size());
    StoreCurrentKey();
    settings.Save();
    m_services.StopQuickEntry();
    if (m_shell)
        m_shell->SuspendForRestore();
    // An exit while the store is still opening (a session end right after the start) lets the opening
    // finish first, within the writer's own exit limit: a worker still opening the store as the
    // process ends would run into the process's teardown.
    if (m_opening && !m_opening->isFinished()) {
        try {
            Foundation::Async::WaitFinished(*m_opening, {}, AppData::CloseLimit);
        } catch (const std::bad_alloc&) {
            throw;
        } catch (...) {
        }
    }
    // With sources still running the store stays open as the process ends: closing it under a
    // running source would fail its writes.
    if (m_hosts.SourcesStopped())
        AppData::Close();
    if (m_hosts.SyncExists())
        m_hosts.DisposeSync();
    App::LogCleanExit();
}

// ---- restore ----

QFuture<void> MainWindow::RestoreAsync(const QString& backupPath)
{
    if (m_restoring || !AppData::IsOpen())
        return Foundation::Async::Completed();
    m_restoring = true;
    CancelDeferred();
    if (m_shell)
        m_shell->SetEnabled(false);
    m_services.StopQuickEntry();

    auto run = std::make_shared<RestoreRun>();
    run->BackupPath = backupPath;
    run->Promise.start();
    QFuture<void> future = run->Promise.future();

    const auto fail = [this, run](std::exception_ptr error) {
        Logging::AppLog::RestoreFailed(StoreLogger(), App::QualifiedTypeName(error));
        const auto report = [this, run] {
            ShowRestoreFailure(false, run->Prepared != nullptr, [this, run] { FinishRestore(run); });
        };
        if (run->Stopped && !run->Replaced && AppData::IsOpen())
            ResumeAfterFailedRestore(report);
        else
            report();
    };

    QString dataPath;
    try {
        dataPath = AppData::DataPath();
    } catch (const std::bad_alloc&) {
        throw;
    } catch (...) {
        fail(std::current_exception());
        return future;
    }
    const QFuture<std::shared_ptr<RestoreBackup>> preparing =
        Foundation::Async::Run<std::shared_ptr<RestoreBackup>>([backupPath, dataPath] {
            return std::shared_ptr<RestoreBackup>(RestoreBackup::Prepare(backupPath, dataPath, StoreLogger()));
        });
    WhenDone(this, preparing, [this, run, fail](const QFuture<std::shared_ptr<RestoreBackup>>& prepared) {
        if (const std::exception_ptr error = ErrorOf(prepared)) {
            fail(error);
            return;
        }
        run->Prepared = prepared.result();
        run->Stopped = true;
        StopForRestore([this, run, fail] {
            const QFuture<void> replacing =
                Attempt<void>([run] { return AppData::RestoreAsync(run->Prepared); });
            WhenDone(this, replacing, [this, run, fail](const QFuture<void>& done) {
                if (const std::exception_ptr error = ErrorOf(done)) {
                    fail(error);
                    return;
                }
                run->Replaced = true;
                AppSettings::Current().Save();
                App::LogCleanExit();
                if (m_hosts.TryRestartAfterRestore()) {
                    m_restoring = false;
                    FinishRestore(run);
                    close();
                    return;
                }
                ShowRestoreFailure(true, true, [this, run] { FinishRestore(run); });
            });
        });
    });
    return future;
}

void MainWindow::StopForRestore(std::function<void()> done)
{
    if (m_shell) {
        StoreCurrentKey();
        m_shell->SuspendForRestore();
    }
    RemoveShell();
    WhenDone(this, Attempt<void>([this] { return m_hosts.StopSourcesAsync(); }),
             [this, done = std::move(done)](const QFuture<void>&) {
                 const auto stopped = [this, done] {
                     m_closeAllowed = true;
                     done();
                 };
                 if (!m_hosts.SyncExists()) {
                     stopped();
                     return;
                 }
                 WhenDone(this, Attempt<void>([this] { return m_hosts.StopSyncForReplacementAsync(); }),
                          [this, stopped](const QFuture<void>&) {
                              m_hosts.DisposeSync();
                              stopped();
                          });
             });
}

void MainWindow::ResumeAfterFailedRestore(std::function<void()> done)
{
    if (m_hosts.SyncExists())
        m_hosts.DisposeSync();
    m_hosts.PrepareSync(m_ui);
    m_hosts.StartSyncTransport();
    if (m_syncBanner)
        m_services.AttachSyncBanner(m_syncBanner);
    m_closeAllowed = false;
    WhenDone(this, Attempt<bool>([this] { return m_hosts.PrepareSourcesAsync(m_ui); }),
             [this, done = std::move(done)](const QFuture<bool>& prepared) {
                 const bool ready = !ErrorOf(prepared) && prepared.result();
                 if (ready && !m_stopping) {
                     CreateShell();
                     m_hosts.StartSources(this);
                 }
                 done();
             });
}

void MainWindow::ShowRestoreFailure(bool restartFailed, bool prepared, std::function<void()> done)
{
    QString key;
    if (restartFailed)
        key = QStringLiteral("Backup_RestartError");
    else if (!prepared)
        key = QStringLiteral("Backup_PrepareError");
    else if (AppData::IsOpen())
        key = QStringLiteral("Backup_RestoreError");
    else
        key = QStringLiteral("Backup_ReopenError");
    WhenDone(this, Attempt<void>([this, &key] { return m_services.ShowErrorAsync(this, Strings::Get(key)); }),
             [done = std::move(done)](const QFuture<void>&) { done(); });
}

void MainWindow::FinishRestore(const std::shared_ptr<RestoreRun>& run)
{
    if (run->Prepared)
        run->Prepared->Dispose();
    m_restoring = false;
    if (m_shell)
        m_shell->SetEnabled(AppData::IsOpen());
    if (!run->Replaced && AppData::IsOpen())
        m_services.StartQuickEntry(this);
    run->Promise.finish();
    Q_EMIT RestoreEnded();
}

} // namespace Quillmere::Tasks::App
