#pragma once

#include <QCheckBox>
#include <QStyle>

class QPainter;

namespace Quillmere::Tasks::App::Controls {

// The check box of a to-do at the one size a to-do row paints it, so the box keeps its size and look
// when a row opens into its card. The row paints it with Paint (it holds no child widget for it); the
// card holds a TodoCheckBox, a real check box (focus, keys, clicks) drawn the same way.
class TodoCheckBox : public QCheckBox {
public:
    // The side of the box, in device-independent pixels.
    static constexpr int Size = 18;

    // Paints the style's check box primitive into `rect` with the style, palette and direction of
    // `widget`. `state` gives the box's own states (On or Off, Enabled, Sunken, MouseOver, HasFocus);
    // the widget's own versions of those are ignored.
    static void Paint(QPainter& painter, const QWidget* widget, const QRect& rect, QStyle::State state);

    explicit TodoCheckBox(QWidget* parent = nullptr);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    bool hitButton(const QPoint& pos) const override;
    void paintEvent(QPaintEvent* event) override;
};

} // namespace Quillmere::Tasks::App::Controls
