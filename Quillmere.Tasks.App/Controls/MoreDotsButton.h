#pragma once

#include <QColor>
#include <QToolButton>

namespace Quillmere::Tasks::App::Controls {

// The More button of a bar of chips: a tool button whose press opens its menu, showing the More glyph
// (three dots) at its exact middle and no menu arrow; with a text beside the icon (a count), the dots
// and the text are centred together. As a picture placed by the style the dots sat
// half a pixel above the middle of a button of odd height, beside an arrow that filled its lower right.
// Its frame is the style's (a style sheet's, as the chips'). UI thread.
class MoreDotsButton : public QToolButton {
    Q_OBJECT

public:
    explicit MoreDotsButton(QWidget* parent = nullptr);

    // The dots' colour, and their size in pixels: a widget under a style sheet of its own paints in the
    // application's palette, so its owner names the colour of its own.
    void SetGlyph(const QColor& ink, int size);

    // The room between the dots and a text beside them, as the style leaves it.
    static constexpr int TextGap = 4;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QColor m_ink;
};

} // namespace Quillmere::Tasks::App::Controls
