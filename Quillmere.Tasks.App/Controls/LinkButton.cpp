#include "Quillmere.Tasks.App/Controls/LinkButton.h"

namespace Quillmere::Tasks::App::Controls {

LinkButton::LinkButton(QWidget* parent) : QPushButton(parent)
{
    setFlat(true);
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::StrongFocus);
    QPalette pal = palette();
    pal.setColor(QPalette::ButtonText, pal.color(QPalette::Link));
    setPalette(pal);
    setStyleSheet(QStringLiteral("QPushButton { border: none; padding: 2px 4px; text-align: left; }"));
}

} // namespace Quillmere::Tasks::App::Controls
