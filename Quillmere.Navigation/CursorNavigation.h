#pragma once

#include <QList>
#include <QPointer>
#include <QWidget>

#include <exception>
#include <functional>
#include <memory>
#include <stdexcept>

class QKeyEvent;

namespace Quillmere::Navigation {

class NavigationSession;

// A required argument was absent; ParamName names it ("root", "options", "field").
class ArgumentNullError : public std::invalid_argument {
public:
    explicit ArgumentNullError(QString paramName)
        : std::invalid_argument("Value cannot be null."), m_paramName(std::move(paramName))
    {
    }
    const QString& ParamName() const { return m_paramName; }

private:
    QString m_paramName;
};

// What a session of cursor navigation does, filled by its caller and read on every key.
struct CursorNavigationOptions {
    // A widget inside any of these (or one of them) is ignored: no navigation, no field modes.
    QList<QPointer<QWidget>> Excluded;
    // Moves the focus for the key (a Windows virtual-key code) from the widget that has it; answers
    // whether it handled the key. Any key may reach it; it ignores the keys it does not move on.
    std::function<bool(QWidget* element, int virtualKey)> Navigate;
    // A session whose options are not enabled never activates.
    bool Enabled = false;
};

// Arrow-key navigation for a subtree of widgets, with two modes for each plain text box inside it
// (navigating: read-only, arrows leave; editing: the box keeps the keys it needs). The host's Navigate
// callback chooses where a key goes; the library decides when a key may leave a field.
//
// The root's dynamic property "Session" holds its session. UI thread only. The library's event
// handlers catch every failure and report it through the failure handler, leaving the key to Qt:
// an exception leaving an event filter would end the program.
class CursorNavigation {
public:
    // A new session for the root, after disposing the session the root already holds. Missing
    // arguments throw ArgumentNullError naming "root" or "options". The caller keeps the session.
    static std::unique_ptr<NavigationSession> Attach(QWidget* root, std::shared_ptr<CursorNavigationOptions> options);
    // Clears the root's "Session" when it still holds this session.
    static void Release(QWidget* root, const NavigationSession* session);
    // The session the widget's "Session" holds, or none.
    static NavigationSession* SessionOf(const QWidget* widget);

    // Focuses the field and begins editing it (caret at the end) through the first session found from
    // the field upwards; outside every session it only focuses the field. A missing field throws
    // ArgumentNullError ("field").
    static bool FocusForEditing(QWidget* field);
    // Whether the element, or a widget between it and the root (the root not tested), carries a session.
    static bool HasNestedSession(const QWidget* root, const QWidget* element);

    // Focuses the widget programmatically; true when it is then its window's focus widget.
    static bool FocusProgrammatically(QWidget* widget);

    // The virtual-key code of a key event; the program installs its keyboard adapter, the default knows
    // the navigation keys, letters and digits.
    static int VirtualKeyOf(const QKeyEvent& event);
    static void SetKeyMapper(std::function<int(const QKeyEvent&)> mapper);

    // Where the handlers report a failure they caught (the entry point's name and the exception); the
    // default writes a warning.
    static void SetFailureHandler(std::function<void(const char* entryPoint, std::exception_ptr error)> handler);
    static void ReportFailure(const char* entryPoint, std::exception_ptr error);
};

} // namespace Quillmere::Navigation
