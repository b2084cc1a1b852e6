#pragma once

#include <QWidget>

namespace Quillmere::Tasks::App::Views {

// The list control of a list view. For now only its type: the keyboard layer classifies focus inside
// one as the list surface's.
class SurfaceListView : public QWidget {
    Q_OBJECT

public:
    using QWidget::QWidget;
};

} // namespace Quillmere::Tasks::App::Views
