/*
 * Logs key codes 38 and 40 as they pass a page: once at preview, and once when the observer learns
 * whether the key was handled. Each entry names the class of the input's focus object and of the
 * window's focus widget. The switch is read when a page is attached, so changing it later does not
 * affect pages already passed to Attach.
 */
#include "Quillmere.Tasks.App/Shell/ListArrowTrace.h"

#include "Quillmere.Tasks.App/Keyboard/KeyDispatcher.h"
#include "Quillmere.Tasks.App/Logging/AppLog.h"

#include <QCoreApplication>
#include <QWidget>

#include <optional>

namespace Quillmere::Tasks::App {

namespace {

// Empty means the command line decides; a stored true or false overrides it.
std::optional<bool>& Override()
{
    static std::optional<bool> value;
    return value;
}

QString ShortClassName(const QObject* object)
{
    if (!object)
        return QStringLiteral("none");
    const QString name = QString::fromLatin1(object->metaObject()->className());
    // Keeps what follows the last "::", so "App::Controls::IconPicker" gives "IconPicker"; a name
    // without a namespace is returned whole.
    const qsizetype at = name.lastIndexOf(QLatin1String("::"));
    return at < 0 ? name : name.mid(at + 2);
}

void Trace(const QString& phase, const Keyboard::KeyInput& input, bool handled)
{
    if (input.Key != 38 && input.Key != 40)
        return;
    // Read at logging time, so it can differ from input.Focus when handling the key has moved the
    // focus.
    const QWidget* focused = input.Window ? input.Window->focusWidget() : nullptr;
    Logging::AppLog::ListArrow(Logging::AppLog::For(QStringLiteral("Arrow")), phase, ShortClassName(input.Focus),
                               ShortClassName(focused), handled);
}

} // namespace

bool ListArrowTrace::IsRequested(const QStringList& arguments)
{
    return arguments.contains(QStringLiteral("--trace-list-arrows"), Qt::CaseSensitive);
}

bool ListArrowTrace::IsEnabled()
{
    if (Override())
        return *Override();
    // Evaluated once: the first call without an override fixes the answer for the whole process,
    // including false when no application object exists yet.
    static const bool requested = QCoreApplication::instance() && IsRequested(QCoreApplication::arguments());
    return requested;
}

void ListArrowTrace::SetEnabledForTesting(bool enabled)
{
    Override() = enabled;
}

void ListArrowTrace::Attach(QWidget* page)
{
    if (!page || !IsEnabled())
        return;
    Keyboard::KeyDispatcher& dispatcher = Keyboard::KeyDispatcher::Instance();
    dispatcher.AddPreview(page, [](const Keyboard::KeyInput& input) {
        Trace(QStringLiteral("preview"), input, false);
        // The trace only watches, so it never claims the key as handled.
        return false;
    });
    dispatcher.AddObserver(page, [](const Keyboard::KeyInput& input, bool handled) {
        Trace(QStringLiteral("bubble-all"), input, handled);
    });
}

} // namespace Quillmere::Tasks::App
