#pragma once

#include <QObject>
#include <QPoint>
#include <QPointer>

#include <optional>

class QToolButton;

namespace Quillmere::Tasks::App::Views {

class RowContainer;
class TodoListView;

// A small button that follows the pointer along the left edge of a list: over a to-do row of a list
// whose check box completes, it stands just left of the row, and a click opens that row's When
// picker (selecting the row alone). It stays while the pointer moves from the row onto it and hides
// when the pointer leaves both, over a row whose card is open, and over anything but a to-do row.
//
// The button floats in the view's window (so it can stand left of the list's edge). The view, the
// button and the window's pointer movements over them drive it; layout changes of the list update it
// for where the pointer is then. While the button shows, the pointer's moves and arrivals anywhere else
// in the window count too, and so does a popup closing: a popup takes the pointer while it is open, so
// the view hears nothing of a pointer that left the list meanwhile. Its object name is "RowWhen_" +
// the to-do's id while shown. A child of the view. UI thread only.
class RowWhenOverlay : public QObject {
    Q_OBJECT

public:
    // The distance from the list surface's left edge at which the row under the pointer is probed.
    static constexpr int ProbeOffset = 32;
    // The gap between the button and its row.
    static constexpr int Gap = 4;

    explicit RowWhenOverlay(TodoListView* view);
    ~RowWhenOverlay() override;

    QToolButton* Button() const;
    // The row container the button stands beside, or none while hidden.
    RowContainer* Row() const;

    // The pointer moved to the position (window coordinates of the view's window).
    void OnPointer(const QPoint& windowPosition);
    // The pointer left the view or the button, last seen at the position.
    void OnPointerExited(const QPoint& windowPosition);
    // Places or hides the button for the remembered pointer position.
    void Update();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void Hide();
    void OnClicked();
    // Updates once the events in hand have run, for where the pointer is then.
    void ScheduleUpdate();
    // While the button shows, the application's pointer events are watched too.
    void WatchApplication(bool watch);
    // Whether the pointer event on the object tells of a pointer somewhere the view does not hear of.
    bool ElsewhereInWindow(QObject* watched, QEvent* event) const;
    // The view, or none once its destruction has begun (the overlay is its child and still hears its
    // last events then).
    TodoListView* View() const;

    QObject* m_view = nullptr;
    QPointer<QToolButton> m_button;
    QPointer<RowContainer> m_row;
    std::optional<QPoint> m_pointer;
    bool m_updateQueued = false;
    bool m_updating = false;
    class ApplicationWatch;
    ApplicationWatch* m_applicationWatch = nullptr;
};

} // namespace Quillmere::Tasks::App::Views
