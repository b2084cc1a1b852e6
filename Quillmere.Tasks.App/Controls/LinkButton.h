#pragma once

#include <QPushButton>

namespace Quillmere::Tasks::App::Controls {

// A button that reads as a link: flat, text in the palette's link colour, a pointing-hand cursor.
// Keyboard reachable like any button; its text is plain ('&' doubled shows one '&'). It paints itself
// from the palette it has at the time, so it follows the theme of the window it sits in: a colour
// copied at construction, or a style sheet of its own (which cuts a widget off from its parent's
// palette), left links in a colour of another theme.
class LinkButton : public QPushButton {
    Q_OBJECT

public:
    explicit LinkButton(QWidget* parent = nullptr);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

    // The space between the text and the button's edges.
    static constexpr int PadX = 4;
    static constexpr int PadY = 2;

protected:
    void paintEvent(QPaintEvent* event) override;
};

} // namespace Quillmere::Tasks::App::Controls
