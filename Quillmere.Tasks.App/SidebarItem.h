#pragma once

#include <QWidget>

namespace Quillmere::Tasks::App {

// A row of the sidebar. For now only its type: the keyboard layer classifies focus inside one as the
// sidebar's.
class SidebarItem : public QWidget {
    Q_OBJECT

public:
    using QWidget::QWidget;
};

} // namespace Quillmere::Tasks::App
