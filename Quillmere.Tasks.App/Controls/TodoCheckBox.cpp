#include "Quillmere.Tasks.App/Controls/TodoCheckBox.h"

#include <QPainter>
#include <QStyleOptionButton>

namespace Quillmere::Tasks::App::Controls {

namespace {

constexpr QStyle::State OwnStates = QStyle::State_On | QStyle::State_Off | QStyle::State_NoChange |
                                    QStyle::State_Enabled | QStyle::State_Sunken | QStyle::State_MouseOver |
                                    QStyle::State_HasFocus;

} // namespace

void TodoCheckBox::Paint(QPainter& painter, const QWidget* widget, const QRect& rect, QStyle::State state)
{
    QStyleOptionButton option;
    option.initFrom(widget);
    option.rect = rect;
    option.state = (option.state & ~OwnStates) | (state & OwnStates);
    widget->style()->drawPrimitive(QStyle::PE_IndicatorCheckBox, &option, &painter, widget);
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

bool TodoCheckBox::hitButton(const QPoint& pos) const
{
    return rect().contains(pos);
}

void TodoCheckBox::paintEvent(QPaintEvent*)
{
    QStyleOptionButton option;
    initStyleOption(&option);
    QPainter painter(this);
    QRect box(0, 0, Size, Size);
    box.moveCenter(rect().center());
    Paint(painter, this, box, option.state);
}

} // namespace Quillmere::Tasks::App::Controls
