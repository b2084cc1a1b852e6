/*
 * Brings a window to the front and puts the caret in its title box, retrying on a timer. Show
 * makes a record, attempts once synchronously and starts the timer; each tick then either ends the
 * sequence through Finish or leaves it for another tick. Closing or hiding the window ends it
 * early through the event filter. The record deletes itself in both cases, so a caller must not
 * rely on the returned pointer afterwards.
 */
#include "Quillmere.Tasks.App/Platform/ForegroundActivation.h"

#include "Quillmere.Navigation/CursorNavigation.h"
#include "Quillmere.Tasks.App/Logging/AppLog.h"

#include <QApplication>
#include <QEvent>
#include <QLineEdit>
#include <QTimer>
#include <QWidget>
#include <QWindow>

namespace Quillmere::Tasks::App {

namespace {

class QtForeground final : public IForegroundPlatform {
public:
    void Show(QWidget* window) override
    {
        window->show();
        window->activateWindow();
    }
    void Raise(QWidget* window, const QString&) override
    {
        window->raise();
        window->activateWindow();
        if (QWindow* handle = window->windowHandle())
            handle->requestActivate();
    }
    bool IsForeground(const QWidget* window) const override { return QApplication::activeWindow() == window; }
};

const QString Layers[] = {QStringLiteral("direct"), QStringLiteral("attached"), QStringLiteral("alt")};

} // namespace

std::shared_ptr<IForegroundPlatform> ForegroundActivation::QtPlatform()
{
    static const auto platform = std::make_shared<QtForeground>();
    return platform;
}

ForegroundActivation::ForegroundActivation(QWidget* window, QLineEdit* titleBox,
                                           std::shared_ptr<IForegroundPlatform> platform,
                                           std::shared_ptr<Foundation::ILogger> logger)
    : QObject(window), m_window(window), m_title(titleBox), m_platform(std::move(platform)), m_logger(std::move(logger))
{
}

ForegroundActivation* ForegroundActivation::Show(QWidget* window, QLineEdit* titleBox,
                                                 std::shared_ptr<IForegroundPlatform> platform,
                                                 std::shared_ptr<Foundation::ILogger> logger)
{
    if (window == nullptr)
        return nullptr;
    // The window is the record's QObject parent, so destroying the window also destroys a record
    // still waiting on its timer.
    auto* record = new ForegroundActivation(window, titleBox, platform ? std::move(platform) : QtPlatform(),
                                            logger ? std::move(logger) : Logging::AppLog::For(QStringLiteral("App")));
    record->m_platform->Show(window);
    // Success here is only remembered. The record still lives until the first tick, which finishes
    // it.
    record->m_first = record->Activate();
    record->m_timer = new QTimer(record);
    record->m_timer->setInterval(RetryIntervalMs);
    connect(record->m_timer, &QTimer::timeout, record, &ForegroundActivation::OnTick);
    window->installEventFilter(record);
    record->m_timer->start();
    return record;
}

bool ForegroundActivation::IsRunning() const
{
    return m_timer != nullptr && m_timer->isActive();
}

bool ForegroundActivation::Activate()
{
    if (!m_window)
        return false;
    // Ends up as the layer that worked, or as the last one tried when none did; the log calls
    // below report it.
    QString layer;
    bool front = false;
    for (const QString& candidate : Layers) {
        layer = candidate;
        m_platform->Raise(m_window, layer);
        if (m_platform->IsForeground(m_window)) {
            front = true;
            break;
        }
    }
    if (!front) {
        Logging::AppLog::QuickEntryDenied(m_logger, layer);
        return false;
    }
    bool focused = false;
    if (m_title) {
        if (Navigation::CursorNavigation::FocusForEditing(m_title))
            m_title->setCursorPosition(static_cast<int>(m_title->text().size()));
        // Success means that the title has the focus, so a window in front without it still counts
        // as a failed attempt.
        focused = m_title->hasFocus();
    }
    Logging::AppLog::QuickEntryActivated(m_logger, layer, focused);
    return focused;
}

void ForegroundActivation::OnTick()
{
    ++m_tries;
    // After a successful first attempt the short circuit avoids activating again. If everything
    // fails, ticks 1 and 2 return below and tick 3 finishes, which makes four attempts with the
    // one in Show.
    const bool succeeded = m_first || Activate();
    if (!succeeded && m_tries < Retries)
        return;
    Finish(succeeded);
}

void ForegroundActivation::Finish(bool succeeded)
{
    m_timer->stop();
    if (m_window)
        m_window->removeEventFilter(this);
    if (!succeeded)
        Logging::AppLog::QuickEntryExhausted(m_logger);
    // Deletion is deferred because this runs inside the timeout signal of a timer that the record
    // owns.
    deleteLater();
}

bool ForegroundActivation::eventFilter(QObject* watched, QEvent* event)
{
    // Ending this way logs neither success nor exhaustion, and the event still travels on to the
    // window.
    if (watched == m_window && (event->type() == QEvent::Close || event->type() == QEvent::Hide) &&
        m_timer != nullptr && m_timer->isActive()) {
        m_timer->stop();
        m_window->removeEventFilter(this);
        deleteLater();
    }
    return QObject::eventFilter(watched, event);
}

} // namespace Quillmere::Tasks::App
