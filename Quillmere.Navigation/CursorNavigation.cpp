/*
 * Ties navigation sessions to widgets through a dynamic property on the root, and finds them again
 * by walking up the parents. Attaching replaces the root's earlier session, and releasing clears
 * the property only for the session it still names. The key mapper and failure handler are
 * process-wide settings with built-in fallbacks.
 */
#include "Quillmere.Navigation/CursorNavigation.h"

#include "Quillmere.Navigation/NavigationSession.h"
#include "Quillmere.Navigation/VirtualKeyCodes.h"

#include <QKeyEvent>
#include <QtDebug>

namespace Quillmere::Navigation {

namespace {

constexpr char SessionProperty[] = "Session";

std::function<int(const QKeyEvent&)>& KeyMapper()
{
    // Built on first use, so a mapper can be installed even during static initialization
    // elsewhere.
    static std::function<int(const QKeyEvent&)> mapper;
    return mapper;
}

std::function<void(const char*, std::exception_ptr)>& FailureHandler()
{
    static std::function<void(const char*, std::exception_ptr)> handler;
    return handler;
}

} // namespace

std::unique_ptr<NavigationSession> CursorNavigation::Attach(QWidget* root,
                                                            std::shared_ptr<CursorNavigationOptions> options)
{
    if (!root)
        throw ArgumentNullError(QStringLiteral("root"));
    if (!options)
        throw ArgumentNullError(QStringLiteral("options"));
    if (NavigationSession* previous = SessionOf(root))
        previous->Dispose();
    auto session = std::make_unique<NavigationSession>(root, std::move(options));
    // Stored as a plain QObject pointer, the type SessionOf reads back; the property owns nothing.
    // It is set before Activate so that lookups made during activation find the new session.
    root->setProperty(SessionProperty, QVariant::fromValue(static_cast<QObject*>(session.get())));
    session->Activate();
    return session;
}

void CursorNavigation::Release(QWidget* root, const NavigationSession* session)
{
    // The comparison keeps a replaced session that is released late from clearing its successor's
    // entry.
    if (root && session && SessionOf(root) == session)
        root->setProperty(SessionProperty, QVariant());
}

NavigationSession* CursorNavigation::SessionOf(const QWidget* widget)
{
    if (!widget)
        return nullptr;
    const QVariant value = widget->property(SessionProperty);
    return value.isValid() ? qobject_cast<NavigationSession*>(value.value<QObject*>()) : nullptr;
}

bool CursorNavigation::FocusForEditing(QWidget* field)
{
    if (!field)
        throw ArgumentNullError(QStringLiteral("field"));
    // Starts at the field itself, so with nested sessions the innermost one handles the request.
    for (QWidget* w = field; w; w = w->parentWidget())
        if (NavigationSession* session = SessionOf(w))
            return session->FocusForEditing(field);
    return FocusProgrammatically(field);
}

bool CursorNavigation::HasNestedSession(const QWidget* root, const QWidget* element)
{
    // When the element is not below the root, the walk runs to the top-level widget and tests
    // every ancestor.
    for (const QWidget* w = element; w && w != root; w = w->parentWidget())
        if (SessionOf(w))
            return true;
    return false;
}

bool CursorNavigation::FocusProgrammatically(QWidget* widget)
{
    if (!widget)
        return false;
    widget->setFocus(Qt::OtherFocusReason);
    // Qt hands focus on to the proxy, so the proxy is the widget to check.
    QWidget* target = widget->focusProxy() ? widget->focusProxy() : widget;
    // Asks the window rather than hasFocus(), which is false while the window is inactive.
    return target->window()->focusWidget() == target;
}

int CursorNavigation::VirtualKeyOf(const QKeyEvent& event)
{
    if (const auto& mapper = KeyMapper())
        return mapper(event);
    return VirtualKeyOfQtKey(event.key());
}

void CursorNavigation::SetKeyMapper(std::function<int(const QKeyEvent&)> mapper)
{
    KeyMapper() = std::move(mapper);
}

void CursorNavigation::SetFailureHandler(std::function<void(const char*, std::exception_ptr)> handler)
{
    FailureHandler() = std::move(handler);
}

void CursorNavigation::ReportFailure(const char* entryPoint, std::exception_ptr error)
{
    // The outer try also covers an installed handler that throws itself; its exception is dropped.
    try {
        if (const auto& handler = FailureHandler()) {
            handler(entryPoint, error);
            return;
        }
        try {
            // Rethrowing is the way to reach what() through an exception_ptr; error must not be
            // null here.
            std::rethrow_exception(error);
        } catch (const std::exception& e) {
            qWarning("Cursor navigation: %s failed: %s", entryPoint, e.what());
        } catch (...) {
            qWarning("Cursor navigation: %s failed", entryPoint);
        }
    } catch (...) {
        // reporting must never throw out of an event handler
    }
}

} // namespace Quillmere::Navigation
