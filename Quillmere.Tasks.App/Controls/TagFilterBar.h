#pragma once

#include <QWidget>

namespace Quillmere::Tasks::App::Controls {

// The tag filter bar above a list. For now only its type: the keyboard layer classifies focus inside one
// as the tag filter's.
class TagFilterBar : public QWidget {
    Q_OBJECT

public:
    using QWidget::QWidget;
};

} // namespace Quillmere::Tasks::App::Controls
