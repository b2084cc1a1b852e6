#pragma once

#include <QObject>
#include <QPointer>
#include <QVariant>

#include <functional>

class QKeyEvent;
class QWidget;

namespace Quillmere::Navigation {

// The two modes of one managed text box: navigating (read-only, the dynamic property "navigating"
// true for the style sheet) and editing (editable, the box's own "navigating" value). Created by a
// NavigationSession, which owns it.
class FieldSession : public QObject {
    Q_OBJECT

public:
    // leave (text box, virtual key) -> handled: asked when a key may leave the field; remove (text box):
    // called when the box goes away or is hidden, so the session forgets it.
    FieldSession(QWidget* textBox, std::function<bool(QWidget*, int)> leave, std::function<void(QWidget*)> remove);
    ~FieldSession() override;

    // Focus arrived: keyboard focus makes the box navigate; pointer and programmatic focus keep the mode.
    void EnterFocus();
    // Editable with the box's own focus visual, caret at the end.
    void BeginEdit();
    // Once: stops watching the box, leaves it editable with its own focus visual.
    void Dispose();

    QWidget* TextBox() const;
    bool IsEntered() const;

    // The dynamic property the style sheet reads for the navigating look.
    static constexpr const char* VisualProperty = "navigating";

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    bool OnKey(QKeyEvent* event);
    void SetVisual(bool navigating);

    QPointer<QWidget> m_box;
    QPointer<QWidget> m_viewport;
    std::function<bool(QWidget*, int)> m_leave;
    std::function<void(QWidget*)> m_remove;
    QVariant m_savedVisual;
    bool m_disposed = false;
    bool m_entered = false;
};

} // namespace Quillmere::Navigation
