/*
 * Carries a request to open or close a pane through a gate, a change and a log. SetOpen drops a
 * request for the state the pane already has, asks the pane's PaneTransition for its turn, logs
 * the answer and, once accepted, makes the change inside Invoke. A queued request comes back
 * through SetOpen by way of the stored retry. A PaneChangeException ends in Invoke as a log line
 * built from the error's details and StateText, after the catch block in SetOpen has freed the
 * gate.
 */
#include "Quillmere.Tasks.App/Shell/PaneToggle.h"

#include "Quillmere.Tasks.App/Shell/PaneContainer.h"
#include "Quillmere.Tasks.App/Shell/PaneTransition.h"

#include <QLocale>
#include <QPointer>
#include <QWindow>

namespace Quillmere::Tasks::App {

namespace {

const QString TransitionName = QStringLiteral("PaneTransition");

QString Bool(bool value)
{
    return value ? QStringLiteral("True") : QStringLiteral("False");
}

QString Number(double value)
{
    // The current culture's default number format.
    return QLocale().toString(value, 'g', QLocale::FloatingPointShortest);
}

} // namespace

QString PaneRestrictedError::Capture(const PaneErrorRecord& error)
{
    static const char* const keys[] = {"Description", "RestrictedDescription", "RestrictedErrorReference",
                                       "RestrictedCapabilitySid"};
    QStringList parts;
    for (const char* key : keys) {
        const auto found = error.Data.constFind(QString::fromLatin1(key));
        // A value that is not a QString is skipped, not converted; an empty one still counts and
        // gives a bare "Description=". Description "Denied" with a numeric RestrictedDescription
        // gives "Description=Denied" and no fallback.
        if (found != error.Data.cend() && found->typeId() == QMetaType::QString)
            parts.append(QString::fromLatin1(key) + u'=' + found->toString());
    }
    return parts.isEmpty() ? CaptureNative() : parts.join(QStringLiteral("; "));
}

QString PaneRestrictedError::CaptureNative()
{
    // No per-thread error information exists here: the status of the missing information is 0.
    const std::uint32_t status = 0;
    return QStringLiteral("unavailable (0x%1)").arg(QString::number(status, 16).toUpper().rightJustified(8, u'0'));
}

PaneTransition* PaneToggle::Attach(PaneContainer* pane, Logging::Logger focus)
{
    if (!pane)
        throw Foundation::ArgumentNullException(QStringLiteral("pane"));
    if (auto* existing = pane->findChild<PaneTransition*>(TransitionName, Qt::FindDirectChildrenOnly))
        return existing;
    // The callbacks hold the pane weakly and answer false once it is gone. The logger counts on
    // the first call only: a transition that already exists is returned with the one it has.
    const QPointer<PaneContainer> weak(pane);
    auto* transition = new PaneTransition([weak] { return weak && weak->IsPaneOpen(); },
                                          [weak] { return weak && weak->IsLoaded(); }, pane,
                                          PaneTransition::DefaultWatchdog,
                                          focus ? std::move(focus) : Logging::AppLog::For(QStringLiteral("Focus")));
    transition->setObjectName(TransitionName);
    QObject::connect(pane, &PaneContainer::PaneOpening, transition, &PaneTransition::OnOpening);
    QObject::connect(pane, &PaneContainer::PaneClosing, transition, &PaneTransition::OnClosing);
    QObject::connect(pane, &PaneContainer::PaneOpened, transition, &PaneTransition::OnOpened);
    QObject::connect(pane, &PaneContainer::PaneClosed, transition, &PaneTransition::OnClosed);
    QObject::connect(pane, &PaneContainer::Unloaded, transition, &PaneTransition::OnUnloaded);
    return transition;
}

void PaneToggle::SetOpen(PaneContainer* pane, bool open)
{
    SetOpen(pane, open, {}, {});
}

void PaneToggle::SetOpen(PaneContainer* pane, bool open, const Change& change, const Loggers& loggers)
{
    if (!pane || pane->IsPaneOpen() == open)
        return;
    PaneTransition* transition = Attach(pane, loggers.Focus);
    const QPointer<PaneContainer> weak(pane);
    // The retry can run after this call has returned, so it captures copies. It re-enters SetOpen
    // so that the state check is made again: a request met in the meantime does nothing.
    const bool began = transition->TryBegin([weak, open, change, loggers] {
        if (weak)
            SetOpen(weak, open, change, loggers);
    });
    // Logged ahead of the change, because a pane that is not visible raises its opening and opened
    // events inside SetPaneOpen and their lines would come first.
    Logging::AppLog::PaneTransition(loggers.Focus ? loggers.Focus : Logging::AppLog::For(QStringLiteral("Focus")),
                                    began ? QStringLiteral("accepted") : QStringLiteral("queued"), pane->IsPaneOpen(),
                                    open);
    if (!began)
        return;
    const bool wasOpen = pane->IsPaneOpen();
    Invoke(
        [&] {
            try {
                if (change)
                    change(*pane, open);
                else
                    pane->SetPaneOpen(open);
            } catch (...) {
                // After a failure no completion event may follow, and the gate would stay busy
                // until the watchdog fires. Rethrowing leaves it to Invoke to tell a refused
                // change from other exceptions.
                transition->Reset();
                throw;
            }
        },
        loggers.App ? loggers.App : Logging::AppLog::For(QStringLiteral("App")),
        [&] { return StateText(*pane, wasOpen); });
}

void PaneToggle::Invoke(const std::function<void()>& action, const Logging::Logger& logger,
                        const std::function<QString()>& state)
{
    try {
        action();
    } catch (const PaneChangeException& error) {
        const PaneErrorRecord& record = error.Record();
        Logging::AppLog::PaneToggleFailed(logger, record.HResult, OneLine(record.Message),
                                          OneLine(PaneRestrictedError::Capture(record)), state ? state() : QString());
    }
}

// Each character is replaced on its own, so a CR LF pair becomes two spaces and the length stays
// the same.
QString PaneToggle::OneLine(const QString& text)
{
    QString line = text;
    line.replace(u'\r', u' ');
    line.replace(u'\n', u' ');
    return line;
}

QString PaneToggle::StateText(const PaneContainer& pane, bool wasOpen)
{
    const QWidget* window = pane.window();
    const QWindow* handle = window ? window->windowHandle() : nullptr;
    // Without a native window the scale is 1. A window 1200 wide at scale 1.5 reports 1800 as
    // WindowWidthPx and 1200 as WindowWidthDip.
    const double scale = handle ? handle->devicePixelRatio() : 1.0;
    const double widthDip = window ? window->width() : 0;
    const double widthPx = widthDip * scale;
    // The pane collapses fully when closed and sits at the left; the window keeps the platform's own
    // title bar, so there is no title bar control.
    return QStringLiteral("DisplayMode=Minimal; IsPaneOpenBefore=") + Bool(wasOpen) +
           QStringLiteral("; PaneDisplayMode=Left; OpenPaneLength=") + Number(pane.OpenPaneLength()) +
           QStringLiteral("; WindowWidthPx=") + Number(widthPx) + QStringLiteral("; WindowWidthDip=") +
           Number(widthPx / scale) + QStringLiteral("; Scale=") + Number(scale) + QStringLiteral("; TitleBarType=null");
}

} // namespace Quillmere::Tasks::App
