#pragma once

#include <QPalette>
#include <QProxyStyle>
#include <QRectF>

class QPainter;
class QStyleOptionSlider;

namespace Quillmere::Tasks::App::Controls {

// The program's style: the platform's own, except for the check box and radio button indicators and
// the frames of text boxes (spin, date and combo boxes included), which it draws from the theme table so
// their outlines read against the row and page colours in both themes (the platform style derives
// them from the window colour, which all but vanishes on a dark base and stays faint on a light one).
// The to-do rows paint their self-drawn check boxes with the same function. Scroll bars are flat: a
// handle in the strong stroke on the window's colour (the platform's gradients made repainting a list
// after a row left cost several times the write itself). A push button is as wide as its label with the
// style's button margin on each side (the platform counted it once for both).
class AppStyle final : public QProxyStyle {
    Q_OBJECT

public:
    AppStyle();

    // Makes it the application's style (once; needs a QApplication).
    static void Install();

    // An open box outlined in "ControlStrongStrokeColorDefaultBrush"; on (or partly on) it fills with
    // the accent and carries a check mark (a dash) in the accent's text colour. The state's
    // State_On, State_NoChange, State_Enabled and State_Sunken count.
    static void PaintCheckBox(QPainter& painter, const QRectF& rect, QStyle::State state, const QPalette& palette);
    // A ring outlined the same; on, it fills with the accent around a dot in the accent's text colour.
    static void PaintRadioButton(QPainter& painter, const QRectF& rect, QStyle::State state, const QPalette& palette);

    // The outline of a text box: "ControlStrongStrokeColorDefaultBrush", or the focus ring's colour
    // while it has focus, one pixel wide on whole pixels.
    static void PaintFieldFrame(QPainter& painter, const QRect& rect, QStyle::State state, const QPalette& palette);

    void drawPrimitive(PrimitiveElement element, const QStyleOption* option, QPainter* painter,
                       const QWidget* widget = nullptr) const override;
    // Spin, date and combo boxes are fields too: the platform draws them, then their outline is drawn
    // again as a text box's.
    void drawComplexControl(ComplexControl control, const QStyleOptionComplex* option, QPainter* painter,
                            const QWidget* widget = nullptr) const override;
    // A push button is at least wide enough for the button margin (PM_ButtonMargin, the space the style
    // keeps between a button's label and its frame) on each side of its label, inside its frame.
    QSize sizeFromContents(ContentsType type, const QStyleOption* option, const QSize& contents,
                           const QWidget* widget = nullptr) const override;

private:
    void PaintScrollBar(QPainter& painter, const QStyleOptionSlider& bar, const QWidget* widget) const;
};

} // namespace Quillmere::Tasks::App::Controls
