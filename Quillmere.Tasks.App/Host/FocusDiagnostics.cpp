/*
 * Turns a key chord or a menu click into a text file about the focus of one window, and reports
 * the outcome in that window. An export runs from the event filter through HandleKey to Save,
 * which gathers the lines, hands them to a pool thread and returns. The thread writes the file and
 * posts the result back to the UI thread, where Finished updates the view and emits Exported. The
 * busy flag spans that whole trip and admits one export at a time. The closed flag keeps late
 * results away from the view.
 */
#include "Quillmere.Tasks.App/Host/FocusDiagnostics.h"

#include "Quillmere.Foundation/Errors.h"
#include "Quillmere.Tasks.App/Controls/InfoBar.h"
#include "Quillmere.Tasks.App/Host/FocusSnapshot.h"
#include "Quillmere.Tasks.App/Keyboard/KeyboardLayouts.h"
#include "Quillmere.Tasks.App/Keyboard/Shortcuts.h"
#include "Quillmere.Tasks.App/Host/KeyboardHelpWindow.h"
#include "Quillmere.Tasks.App/Logging/FileLoggerProvider.h"
#include "Quillmere.Tasks.App/Host/FocusEventJournal.h"
#include "Quillmere.Tasks.App/Logging/FocusHistoryFiles.h"
#include "Quillmere.Tasks.App/Platform/VirtualKeys.h"
#include "Quillmere.Tasks.App/Controls/Strings.h"

#include <QAbstractButton>
#include <QApplication>
#include <QClipboard>
#include <QCoreApplication>
#include <QKeyEvent>
#include <QMenu>
#include <QMenuBar>
#include <QMimeData>
#include <QThreadPool>

#include <exception>

namespace Quillmere::Tasks::App {

namespace {

using Severity = Controls::InfoBar::Severity;

Logging::Logger OrFocus(Logging::Logger logger)
{
    return logger ? std::move(logger) : Logging::AppLog::For(QStringLiteral("Focus"));
}

} // namespace

// ---- FocusDiagnosticsView ----

FocusDiagnosticsView::FocusDiagnosticsView(QWidget* root, std::function<void()> save, Logging::Logger logger,
                                           QObject* parent)
    : QObject(parent), m_save(std::move(save)), m_logger(std::move(logger))
{
    // Either lookup can yield null, so later uses of both pointers are guarded. As QPointers they
    // also turn null when the widget is destroyed before this view.
    if (root) {
        m_notice = root->findChild<Controls::InfoBar*>(QStringLiteral("FocusNotice"));
        m_copy = root->findChild<QAbstractButton*>(QStringLiteral("CopyFocusPath"));
    }
    if (m_copy)
        connect(m_copy, &QAbstractButton::clicked, this, [this] { OnCopy(); });
}

// The bar belongs to the given parent, not to this view. The actions are connected with this view
// as context, so if the bar outlives the view its entries simply stop reacting.
QMenuBar* FocusDiagnosticsView::HelpMenu(QWidget* parent)
{
    auto* bar = new QMenuBar(parent);
    bar->setObjectName(QStringLiteral("HelpMenuBar"));
    auto* menu = bar->addMenu(Strings::Get(QStringLiteral("FocusDiagnostics_Help.Title")));
    menu->setObjectName(QStringLiteral("HelpMenu"));
    QAction* help = menu->addAction(Strings::Get(QStringLiteral("FocusDiagnostics_KeyboardHelp.Text")));
    help->setObjectName(QStringLiteral("FocusKeyboardHelp"));
    connect(help, &QAction::triggered, this, [] { KeyboardHelpWindow::Show(); });
    QAction* save = menu->addAction(Strings::Get(QStringLiteral("FocusDiagnostics_Save.Text")));
    save->setObjectName(QStringLiteral("SaveFocusDiagnostics"));
    connect(save, &QAction::triggered, this, [this] { OnSave(); });
    return bar;
}

void FocusDiagnosticsView::OnSave()
{
    if (m_save)
        m_save();
}

void FocusDiagnosticsView::Saved(const QString& path)
{
    m_lastPath = path;
    if (m_copy)
        m_copy->setEnabled(true);
    Show(QStringLiteral("FocusDiagnostics_Saved"), static_cast<int>(Severity::Informational));
}

// Drops the path of an earlier success too: if one export saves a file and the next one fails,
// LastPath is empty and OnCopy returns at once.
void FocusDiagnosticsView::Failed()
{
    m_lastPath.reset();
    if (m_copy)
        m_copy->setEnabled(false);
    Show(QStringLiteral("FocusDiagnostics_SaveFailed"), static_cast<int>(Severity::Warning));
}

void FocusDiagnosticsView::OnCopy()
{
    // The disabled button is not the only guard, because OnCopy is public and can be called before
    // anything was saved.
    if (!m_lastPath)
        return;
    QClipboard* clipboard = QGuiApplication::clipboard();
    // The path is kept here, so a later click can try the copy again.
    if (!clipboard) {
        Logging::AppLog::FocusHistoryExport(m_logger, QStringLiteral("clipboard-unavailable"));
        Show(QStringLiteral("FocusDiagnostics_CopyFailed"), static_cast<int>(Severity::Warning));
        return;
    }
    clipboard->setText(*m_lastPath);
    Show(QStringLiteral("FocusDiagnostics_PathCopied"), static_cast<int>(Severity::Informational));
}

// The severity travels as an int because the header only forward-declares InfoBar and so cannot
// name its nested enum; the cast below restores it.
void FocusDiagnosticsView::Show(const QString& key, int severity)
{
    if (!m_notice)
        return;
    m_notice->SetTitle(Strings::Get(key));
    m_notice->SetSeverity(static_cast<Severity>(severity));
    m_notice->Open();
}

// ---- FocusDiagnostics ----

FocusDiagnostics* FocusDiagnostics::Attach(QWidget* window, QWidget* root, Options options)
{
    // The window becomes the QObject parent and deletes the result, so callers must not delete it
    // themselves or use the pointer after the window is gone.
    return new FocusDiagnostics(window, root, std::move(options));
}

FocusDiagnostics::FocusDiagnostics(QWidget* window, QWidget* root, Options options)
    : QObject(window), m_window(window), m_root(root), m_options(std::move(options))
{
    // The logger default has to be filled in before the journal and the view are built below,
    // since both receive it.
    m_options.Logger = OrFocus(m_options.Logger);
    if (m_options.Folder.isEmpty())
        m_options.Folder = Logging::FocusHistoryFiles::DirectoryPath();
    if (!m_options.Time)
        m_options.Time = &Foundation::TimeProvider::System();
    // The provider is looked up on each export, not once here. Without a provider the answer is
    // nullopt, which makes Save refuse; an empty list is a valid history and is still exported.
    if (!m_options.History) {
        m_options.History = []() -> std::optional<QStringList> {
            const auto provider = Logging::AppLog::Provider();
            if (!provider)
                return std::nullopt;
            return provider->FocusHistory();
        };
    }
    if (!m_options.KeyboardLayout) {
        m_options.KeyboardLayout = [] {
            return Keyboard::KeyboardLayouts::LayoutId(Keyboard::KeyboardLayouts::Instance().Current());
        };
    }
    m_journal = std::make_unique<Logging::FocusEventJournal>(root, m_options.Logger);
    m_view = new FocusDiagnosticsView(
        root, [this] { Save(); }, m_options.Logger, this);
    // Installed last, because the handlers use the journal and the view. On the application object
    // the filter sees the events of all widgets, hence the comparisons with m_window in
    // eventFilter.
    qApp->installEventFilter(this);
}

FocusDiagnostics::~FocusDiagnostics()
{
    // qApp is null once the application object has been destroyed, which can happen before a
    // window is deleted.
    if (qApp)
        qApp->removeEventFilter(this);
}

// If the root widget is gone, the snapshot shrinks to three lines and the application part to
// none. With a history of two entries the file then has 3 + 0 + 1 + 1 + 1 + 2 = 8 lines.
QStringList FocusDiagnostics::Lines(const QStringList& history) const
{
    QStringList lines = FocusSnapshot::Capture(m_root, m_windowActive);
    lines << FocusApplicationSnapshot::Capture(m_root);
    lines << QStringLiteral("App version=") + QCoreApplication::applicationVersion();
    lines << QStringLiteral("Keyboard layout=") + m_options.KeyboardLayout();
    lines << QStringLiteral("Focus history:");
    lines << history;
    return lines;
}

// True means only that the work was queued; whether a file was written is known when Exported
// fires.
bool FocusDiagnostics::Save()
{
    if (m_busy)
        return false;
    const std::optional<QStringList> history = m_options.History();
    if (!history)
        return false;
    m_busy = true;
    QStringList lines;
    // Without the reset, one exception while gathering would leave the flag set and block every
    // later export. The rethrow lets HandleKey log the failure.
    try {
        lines = Lines(*history);
    } catch (...) {
        m_busy = false;
        throw;
    }
    // The worker gets copies and touches no member, since this object may be destroyed while the
    // file is being written.
    const QString folder = m_options.Folder;
    const Foundation::Instant now = m_options.Time->UtcNow();
    const Logging::Logger logger = m_options.Logger;
    QPointer<FocusDiagnostics> self(this);
    QThreadPool::globalInstance()->start([self, folder, lines, now, logger] {
        std::optional<QString> path;
        try {
            path = Logging::FocusHistoryFiles::Save(folder, lines, now);
            Logging::AppLog::FocusHistoryExport(logger, QStringLiteral("saved"));
        } catch (const Foundation::IOException&) {
            Logging::AppLog::FocusHistoryExport(logger, QStringLiteral("IOException"));
        } catch (const std::exception&) {
            // Anything else would end the process on this thread: report it as a failed export.
            Logging::AppLog::FocusHistoryExport(logger, QStringLiteral("Exception"));
        }
        // Posted to qApp because this object may no longer exist. The worker only carries the
        // QPointer; it is tested on the UI thread, where the object is also destroyed, so it
        // cannot vanish between the test and the call.
        QMetaObject::invokeMethod(
            qApp,
            [self, path] {
                if (self)
                    self->Finished(path);
            },
            Qt::QueuedConnection);
    });
    return true;
}

void FocusDiagnostics::Finished(const std::optional<QString>& path)
{
    // Cleared before the signal, so a slot connected to Exported can start the next export
    // straight away. The signal is emitted even after the window closed; only the view update is
    // skipped.
    m_busy = false;
    if (!m_closed) {
        if (path)
            m_view->Saved(*path);
        else
            m_view->Failed();
    }
    Q_EMIT Exported(path);
}

void FocusDiagnostics::OnDiagnosticActivation(bool active, const QString& state)
{
    // Lines passes this flag to the snapshot. After a deactivation, a chord pressed in another
    // window therefore exports "window active=False".
    m_windowActive = active;
    Logging::AppLog::FocusActivation(m_options.Logger, state);
}

bool FocusDiagnostics::HandleKey(const QKeyEvent& event)
{
    // Qt does not support exceptions leaving an event handler, so they end here. Save's result is
    // ignored on purpose of the chord: it counts as handled even when no export could start.
    try {
        const Platform::VirtualKeyPress press = Platform::VirtualKeys::FromEvent(event);
        if (!Keyboard::Shortcuts::Matches(Keyboard::ShortcutCommand::FocusDiagnostics, press.Key, press.Modifiers))
            return false;
        if (!event.isAutoRepeat())
            Save();
        return true;
    } catch (const std::exception&) {
        Logging::AppLog::FocusHistoryExport(m_options.Logger, QStringLiteral("Exception"));
        return false;
    }
}

// Returning true stops delivery of the event, which happens only for a matched chord. Activation
// and close events are merely observed and travel on to their widget.
bool FocusDiagnostics::eventFilter(QObject* watched, QEvent* event)
{
    switch (event->type()) {
    case QEvent::KeyPress:
        // Delivered to the window first, then to the focused widget: the first sight decides.
        return HandleKey(*static_cast<QKeyEvent*>(event));
    case QEvent::WindowActivate:
        if (watched == m_window)
            OnDiagnosticActivation(true, QStringLiteral("CodeActivated"));
        break;
    case QEvent::WindowDeactivate:
        if (watched == m_window)
            OnDiagnosticActivation(false, QStringLiteral("Deactivated"));
        break;
    case QEvent::Close:
        if (watched == m_window) {
            // An export may still be running now; the flag makes Finished leave the view alone
            // when it ends. A repeated close event does no harm to the journal, as disconnecting
            // twice has no effect.
            m_closed = true;
            m_journal->Dispose();
        }
        break;
    default:
        break;
    }
    return QObject::eventFilter(watched, event);
}

} // namespace Quillmere::Tasks::App
