/*
 * Draws check boxes, radio buttons, text box outlines and flat scroll bars in theme colours and
 * leaves other drawing to the platform style. Qt enters through drawPrimitive, drawComplexControl
 * and sizeFromContents, which pick out the controls concerned and hand the painting to the Paint
 * functions. The indicator and field painters are static and work from a rectangle, state and
 * palette alone, so code without a style object can call them too. Colours are looked up at paint
 * time and nothing is kept between calls.
 */
#include "Quillmere.Tasks.App/Controls/AppStyle.h"

#include "Quillmere.Tasks.App/Controls/Theme.h"

#include <QApplication>
#include <QPainter>
#include <QPainterPath>
#include <QPlainTextEdit>
#include <QStyleOption>
#include <QTextEdit>

#include <algorithm>

namespace Quillmere::Tasks::App::Controls {

namespace {

constexpr qreal StrokeWidth = 1.5;

// The colours of one indicator: Stroke outlines it while off, Accent both outlines and fills it
// while on, Mark draws the check, dash or dot, and Face fills it while off.
struct Inks {
    QColor Stroke;
    QColor Accent;
    QColor Mark;
    QColor Face;
};

Inks InksFor(QStyle::State state, const QPalette& palette)
{
    Inks inks{Theme::Color(QStringLiteral("ControlStrongStrokeColorDefaultBrush"), palette),
              Theme::Color(QStringLiteral("AccentFillColorDefaultBrush"), palette),
              Theme::Color(QStringLiteral("AccentTextFillColorPrimaryBrush"), palette), palette.color(QPalette::Base)};
    // Disabled is tested first, so it wins over pressed. Stroke and Accent then share one colour,
    // and a disabled box that is on is told apart by its fill and mark. Pressing changes Face
    // alone, so it shows on an indicator that is off.
    if (!(state & QStyle::State_Enabled)) {
        inks.Stroke = Theme::Color(QStringLiteral("TextFillColorDisabledBrush"), palette);
        inks.Accent = inks.Stroke;
    } else if (state & QStyle::State_Sunken) {
        inks.Face = Theme::Color(QStringLiteral("ControlFillColorDefaultBrush"), palette);
    }
    return inks;
}

// The largest square centred in the rectangle, pulled in by half the stroke so the line stays inside.
QRectF Square(const QRectF& rect)
{
    // A 20 by 16 rectangle gives a side of 16; taking 0.75 off each edge leaves 14.5, and the 1.5
    // wide line drawn along that edge reaches out to 16 again.
    const qreal side = std::min(rect.width(), rect.height());
    QRectF square(0, 0, side, side);
    square.moveCenter(rect.center());
    return square.adjusted(StrokeWidth / 2, StrokeWidth / 2, -StrokeWidth / 2, -StrokeWidth / 2);
}

// A frame the platform draws for a scroll area: only those of text boxes are fields.
bool IsTextBoxFrame(const QWidget* widget)
{
    // A null widget fails both casts, so its frame stays with the platform.
    return qobject_cast<const QTextEdit*>(widget) || qobject_cast<const QPlainTextEdit*>(widget);
}

} // namespace

AppStyle::AppStyle() = default;

void AppStyle::Install()
{
    // Without an application object, or when the style is already an AppStyle, nothing happens, so
    // a repeated call does not replace the style in use.
    if (!qApp || qobject_cast<AppStyle*>(QApplication::style()))
        return;
    QApplication::setStyle(new AppStyle()); // the application owns it
}

void AppStyle::PaintCheckBox(QPainter& painter, const QRectF& rect, QStyle::State state, const QPalette& palette)
{
    const Inks inks = InksFor(state, palette);
    const QRectF box = Square(rect);
    // Partly on counts as on for the fill and outline; the two differ in the mark drawn below.
    const bool on = state & (QStyle::State_On | QStyle::State_NoChange);
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(on ? inks.Accent : inks.Stroke, StrokeWidth));
    painter.setBrush(on ? inks.Accent : inks.Face);
    // The cap at a quarter of the width keeps a small box from turning into a circle: a box 14.5
    // wide gets a radius of at most 3.625.
    const qreal radius = std::min<qreal>(Theme::Number(QStringLiteral("ControlCornerRadius")), box.width() / 4);
    painter.drawRoundedRect(box, radius, radius);
    if (on) {
        QPainterPath mark;
        const qreal w = box.width();
        const qreal h = box.height();
        if (state & QStyle::State_On) {
            // The points are fractions of the box, so the mark scales with it: in a box of 14.5
            // the first lies 3.48 from the left and 7.54 from the top.
            mark.moveTo(box.left() + w * 0.24, box.top() + h * 0.52);
            mark.lineTo(box.left() + w * 0.42, box.top() + h * 0.70);
            mark.lineTo(box.left() + w * 0.77, box.top() + h * 0.31);
        } else {
            mark.moveTo(box.left() + w * 0.27, box.center().y());
            mark.lineTo(box.right() - w * 0.27, box.center().y());
        }
        // An eighth of the width is about 1.8 for a box of 14.5; below a width of 12 the floor of
        // 1.5 keeps the mark from thinning out.
        painter.setPen(QPen(inks.Mark, std::max<qreal>(1.5, w / 8), Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        painter.setBrush(Qt::NoBrush);
        painter.drawPath(mark);
    }
    painter.restore();
}

void AppStyle::PaintRadioButton(QPainter& painter, const QRectF& rect, QStyle::State state, const QPalette& palette)
{
    const Inks inks = InksFor(state, palette);
    const QRectF ring = Square(rect);
    // State_NoChange is not looked at here: a ring without State_On is drawn as off.
    const bool on = state & QStyle::State_On;
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(on ? inks.Accent : inks.Stroke, StrokeWidth));
    painter.setBrush(on ? inks.Accent : inks.Face);
    painter.drawEllipse(ring);
    if (on) {
        // drawEllipse takes radii, so a fifth of the width gives a dot two fifths as wide as the
        // ring: 5.8 across in a ring of 14.5.
        const qreal dot = ring.width() * 0.2;
        painter.setPen(Qt::NoPen);
        painter.setBrush(inks.Mark);
        painter.drawEllipse(ring.center(), dot, dot);
    }
    painter.restore();
}

void AppStyle::PaintFieldFrame(QPainter& painter, const QRect& rect, QStyle::State state, const QPalette& palette)
{
    QString stroke = QStringLiteral("ControlStrongStrokeColorDefaultBrush");
    // Disabled comes before focus, so a disabled field does not take the focus colour.
    if (!(state & QStyle::State_Enabled))
        stroke = QStringLiteral("TextFillColorDisabledBrush");
    else if (state & QStyle::State_HasFocus)
        stroke = QStringLiteral("FocusStrokeColorOuterBrush");
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    // No fill: drawComplexControl lays this outline over a control the platform has already
    // painted, and a brush would cover it.
    painter.setBrush(Qt::NoBrush);
    painter.setPen(QPen(Theme::Color(stroke, palette), 1));
    // Half a pixel in, so the one-pixel line covers whole pixels; the corners round a little.
    const QRectF frame = QRectF(rect).adjusted(0.5, 0.5, -0.5, -0.5);
    painter.drawRoundedRect(frame, 2, 2);
    painter.restore();
}

void AppStyle::PaintScrollBar(QPainter& painter, const QStyleOptionSlider& bar, const QWidget* widget) const
{
    // Flat: the groove in the window's colour, the handle in the strong stroke (3:1 against the groove
    // in both themes), the step buttons with the platform's arrows. The platform's own bar drew
    // gradients that cost a list most of a row write's repaint.
    const QRect handle = subControlRect(CC_ScrollBar, &bar, SC_ScrollBarSlider, widget);
    const bool enabled = bar.state & State_Enabled;
    painter.save();
    painter.fillRect(bar.rect, bar.palette.color(QPalette::Window));
    // A disabled bar, or one with nothing to scroll (maximum equal to minimum), shows the bare
    // groove.
    if (enabled && handle.isValid() && bar.maximum > bar.minimum) {
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        painter.setBrush(Theme::Color(QStringLiteral("ControlStrongStrokeColorDefaultBrush"), bar.palette));
        // Two pixels stay free around the handle, and half the shorter side as radius makes its
        // ends round: 16 by 60 becomes 12 by 56 with a radius of 6.
        const QRectF inner = QRectF(handle).adjusted(2, 2, -2, -2);
        const qreal radius = std::min(inner.width(), inner.height()) / 2;
        painter.drawRoundedRect(inner, radius, radius);
    }
    // Restored before the arrows are drawn, so they do not inherit the handle's brush and missing
    // pen.
    painter.restore();
    const bool vertical = bar.orientation == Qt::Vertical;
    for (const auto& [part, arrow] : {std::pair{SC_ScrollBarSubLine, vertical ? PE_IndicatorArrowUp : PE_IndicatorArrowLeft},
                                      std::pair{SC_ScrollBarAddLine, vertical ? PE_IndicatorArrowDown : PE_IndicatorArrowRight}}) {
        QStyleOption step = bar; // the bar's state and palette
        step.rect = subControlRect(CC_ScrollBar, &bar, part, widget);
        if (!step.rect.isValid() || step.rect.isEmpty())
            continue;
        // The step copied the whole bar's state, so State_Sunken is taken off unless this step is
        // an active part; otherwise pressing one arrow, or dragging the handle, would draw both
        // arrows pressed.
        if (!(bar.activeSubControls & part) || !(bar.state & State_Sunken))
            step.state &= ~State_Sunken;
        proxy()->drawPrimitive(arrow, &step, &painter, widget);
    }
}

void AppStyle::drawPrimitive(PrimitiveElement element, const QStyleOption* option, QPainter* painter,
                             const QWidget* widget) const
{
    if (option && painter) {
        // PE_Frame is shared by many kinds of widget, so it needs the widget test;
        // PE_FrameLineEdit is a field by itself.
        if (element == PE_FrameLineEdit || (element == PE_Frame && IsTextBoxFrame(widget))) {
            PaintFieldFrame(*painter, option->rect, option->state, option->palette);
            return;
        }
        if (element == PE_IndicatorCheckBox) {
            PaintCheckBox(*painter, option->rect, option->state, option->palette);
            return;
        }
        if (element == PE_IndicatorRadioButton) {
            PaintRadioButton(*painter, option->rect, option->state, option->palette);
            return;
        }
    }
    QProxyStyle::drawPrimitive(element, option, painter, widget);
}

void AppStyle::drawComplexControl(ComplexControl control, const QStyleOptionComplex* option, QPainter* painter,
                                  const QWidget* widget) const
{
    if (control == CC_ScrollBar && painter) {
        // A null option or one of another type fails the cast and falls through to the platform's
        // drawing.
        if (const auto* bar = qstyleoption_cast<const QStyleOptionSlider*>(option)) {
            PaintScrollBar(*painter, *bar, widget);
            return;
        }
    }
    // The platform must draw first: the outlines below go on top of its own frame.
    QProxyStyle::drawComplexControl(control, option, painter, widget);
    if (!painter)
        return;
    if (control == CC_SpinBox) {
        // A box whose option has frame off gets no outline.
        if (const auto* spin = qstyleoption_cast<const QStyleOptionSpinBox*>(option); spin && spin->frame)
            PaintFieldFrame(*painter, spin->rect, spin->state, spin->palette);
    } else if (control == CC_ComboBox) {
        if (const auto* combo = qstyleoption_cast<const QStyleOptionComboBox*>(option); combo && combo->frame)
            PaintFieldFrame(*painter, combo->rect, combo->state, combo->palette);
    }
}

QSize AppStyle::sizeFromContents(ContentsType type, const QStyleOption* option, const QSize& contents,
                                  const QWidget* widget) const
{
    QSize size = QProxyStyle::sizeFromContents(type, option, contents, widget);
    const auto* button = qstyleoption_cast<const QStyleOptionButton*>(option);
    if (type != CT_PushButton || !button)
        return size;
    // The platform's size adds the button margin once for both sides, so a button no wider than it asks
    // for has half the margin each side and its label all but touches its frame; a short label hides
    // this behind the platform's least button width. The margin goes on each side here, inside the
    // frame, and the default button's indicator around that.
    const int side = proxy()->pixelMetric(PM_ButtonMargin, option, widget) +
                     proxy()->pixelMetric(PM_DefaultFrameWidth, option, widget) +
                     (button->features & (QStyleOptionButton::AutoDefaultButton | QStyleOptionButton::DefaultButton)
                          ? proxy()->pixelMetric(PM_ButtonDefaultIndicator, option, widget)
                          : 0);
    // A label 80 wide with a margin of 6, a frame of 2 and no default indicator has a side of 8
    // and needs 96; a larger platform size stands. The height is left as the platform gave it.
    size.setWidth(std::max(size.width(), contents.width() + 2 * side));
    return size;
}

} // namespace Quillmere::Tasks::App::Controls
