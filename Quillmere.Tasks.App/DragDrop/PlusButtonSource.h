#pragma once

#include "Quillmere.Tasks.App/Lists/TodoListView.h"

#include <QAbstractButton>
#include <QObject>
#include <QPoint>
#include <QPointer>

#include <memory>

class QMimeData;


namespace Quillmere::Tasks::App::Views::DragDrop {

// Makes the new-to-do button a drag source as well as a button: a left press on the enabled button
// followed by a move of the system's drag distance (QStyleHints::startDragDistance) starts a drag of
// the button's package with its icon as the image. A press with another button, a release, or a move
// below the distance starts nothing. The drag is refused at its start while the shown list does not
// let the user create to-dos or holds a draft. UI thread only; the source lives as the button's child.
class PlusButtonSource : public QObject {
    Q_OBJECT

public:
    PlusButtonSource(QAbstractButton* button, TodoListView* view);

    // Whether a press is being followed.
    bool Tracking() const { return m_tracking; }
    // The start of the drag: the package, or none when the drag is refused.
    std::unique_ptr<QMimeData> Starting();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void Run();

    QPointer<QAbstractButton> m_button;
    QPointer<TodoListView> m_view;
    bool m_tracking = false;
    QPoint m_press;
};

} // namespace Quillmere::Tasks::App::Views::DragDrop
