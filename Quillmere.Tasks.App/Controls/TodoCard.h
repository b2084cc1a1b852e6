#pragma once

#include <QWidget>

namespace Quillmere::Tasks::App::Controls {

// The expanded to-do card. For now only its type: the keyboard layer classifies focus inside one as the
// card's.
class TodoCard : public QWidget {
    Q_OBJECT

public:
    using QWidget::QWidget;
};

} // namespace Quillmere::Tasks::App::Controls
