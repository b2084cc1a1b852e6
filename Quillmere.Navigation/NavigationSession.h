#pragma once

#include <QObject>
#include <QPointer>

#include <map>
#include <memory>

class QKeyEvent;
class QWidget;

namespace Quillmere::Navigation {

struct CursorNavigationOptions;
class FieldSession;
class TextFieldAdapter;

// Cursor navigation of one root widget: its key handler lets an unhandled key move focus through the
// options' Navigate callback, and it manages the modes of the text boxes focused inside it. Created by
// CursorNavigation::Attach; showing the root activates it, hiding it deactivates it, Dispose ends it.
class NavigationSession : public QObject {
    Q_OBJECT

public:
    NavigationSession(QWidget* root, std::shared_ptr<CursorNavigationOptions> options);
    ~NavigationSession() override;

    void Activate();
    void Deactivate();
    void Dispose();
    bool IsActive() const;
    bool IsDisposed() const;
    QWidget* Root() const;

    // Focuses the field and begins editing it; outside the session's reach only focuses it.
    bool FocusForEditing(QWidget* field);
    // The gate in front of the Navigate callback.
    bool TryNavigate(QWidget* element, int virtualKey);
    // Creates or reuses the field session of the focused text box, then begins editing or enters it.
    void RegisterFocusedField(bool beginEdit);
    // Forgets the text box and disposes its field session.
    void RemoveField(QWidget* textBox);
    // The field session of a managed text box, or none.
    FieldSession* FieldOf(const QWidget* textBox) const;

    bool IsExcluded(const QWidget* element) const;
    // Whether the element is the root or lies inside it (within the root's window).
    static bool Contains(const QWidget* root, const QWidget* element);
    // Whether an arrow key may leave the text box (every other key asks as Down).
    static bool MayLeaveField(const TextFieldAdapter& textBox, int virtualKey);
    // Control, Shift or Alt held (the Windows keys are not tested).
    static bool HasModifiers();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    bool OnRootKey(QKeyEvent* event);
    void OnFocusChanged(QWidget* now);
    bool InWindow() const;
    bool Enabled() const;
    QWidget* FocusedElement() const;

    QPointer<QWidget> m_root;
    std::shared_ptr<CursorNavigationOptions> m_options;
    std::map<const QWidget*, std::unique_ptr<FieldSession>> m_fields;
    QPointer<QWidget> m_pending;
    QMetaObject::Connection m_focusChanged;
    bool m_active = false;
    bool m_disposed = false;
};

} // namespace Quillmere::Navigation
