#pragma once

#include <QPushButton>

namespace Quillmere::Tasks::App::Controls {

// The button that opens the log folder. For now only its type: the keyboard layer classifies it as a
// native control.
class LogFolderButton : public QPushButton {
    Q_OBJECT

public:
    using QPushButton::QPushButton;
};

} // namespace Quillmere::Tasks::App::Controls
