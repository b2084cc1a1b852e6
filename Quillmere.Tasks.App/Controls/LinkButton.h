#pragma once

#include <QPushButton>

namespace Quillmere::Tasks::App::Controls {

// A button that reads as a link: flat, accent-coloured text, a pointing-hand cursor. Keyboard
// reachable like any button; its text is plain.
class LinkButton : public QPushButton {
    Q_OBJECT

public:
    explicit LinkButton(QWidget* parent = nullptr);
};

} // namespace Quillmere::Tasks::App::Controls
