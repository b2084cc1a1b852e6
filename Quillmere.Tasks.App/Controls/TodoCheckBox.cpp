/*
 * Draws a to-do's check box through one static routine, which the widget's own paint event also
 * calls, so a box painted without a child widget and a real one look alike.
 */
#include "Quillmere.Tasks.App/Controls/TodoCheckBox.h"

#include "Quillmere.Tasks.App/Controls/AppStyle.h"

#include <QPainter>
#include <QStyleOptionButton>

namespace Quillmere::Tasks::App::Controls {

namespace {

// The states taken from the caller, not the widget. Without this mask a row widget under the mouse
// or with focus would pass its hover or focus look to the box painted in it.
constexpr QStyle::State OwnStates = QStyle::State_On | QStyle::State_Off | QStyle::State_NoChange |
                                    QStyle::State_Enabled | QStyle::State_Sunken | QStyle::State_MouseOver |
                                    QStyle::State_HasFocus;

} // namespace

void TodoCheckBox::Paint(QPainter& painter, const QWidget* widget, const QRect& rect, QStyle::State state)
{
    QStyleOptionButton option;
    option.initFrom(widget);
    // Drawn from the theme table whatever the application's style, so an open to-do's box reads
    // against the row in both themes.
    AppStyle::PaintCheckBox(painter, rect, (option.state & ~OwnStates) | (state & OwnStates), option.palette);
}

TodoCheckBox::TodoCheckBox(QWidget* parent) : QCheckBox(parent)
{
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

QSize TodoCheckBox::sizeHint() const
{
    return {Size, Size};
}

QSize TodoCheckBox::minimumSizeHint() const
{
    return sizeHint();
}

// The whole widget takes clicks, not just the area the style would assign to the indicator and
// label.
bool TodoCheckBox::hitButton(const QPoint& pos) const
{
    return rect().contains(pos);
}

void TodoCheckBox::paintEvent(QPaintEvent*)
{
    QStyleOptionButton option;
    initStyleOption(&option);
    QPainter painter(this);
    // The box stays 18 pixels a side and is centred even when the widget is given a larger
    // rectangle.
    QRect box(0, 0, Size, Size);
    box.moveCenter(rect().center());
    Paint(painter, this, box, option.state);
}

} // namespace Quillmere::Tasks::App::Controls
