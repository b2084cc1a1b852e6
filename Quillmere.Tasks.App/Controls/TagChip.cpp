#include "Quillmere.Tasks.App/Controls/TagChip.h"

#include "Quillmere.Tasks.App/Controls/ElidedLabel.h"
#include "Quillmere.Tasks.App/Controls/Theme.h"

#include <QEvent>
#include <QHBoxLayout>

namespace Quillmere::Tasks::App::Controls {

TagChip::TagChip(const QString& title, QWidget* parent) : QFrame(parent), m_title(title)
{
    setObjectName(QStringLiteral("TagChip"));
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(8, 1, 8, 1);
    m_label = new ElidedLabel(this);
    // The label carries the whole title as its tooltip while it is cut; the chip carries it too, so that
    // the pointer resting on the chip's edge shows it as well.
    m_label->installEventFilter(this);
    m_label->setFont(Theme::Font(QStringLiteral("CaptionTextBlockFontSize"), font()));
    m_label->SetText(title);
    layout->addWidget(m_label);
    const QPalette palette = this->palette();
    const int radius = static_cast<int>(Theme::Number(QStringLiteral("ControlCornerRadius")));
    // A widget under a style sheet paints its text in the platform's colour, not its parent's: the
    // title's colour is named here with the rest.
    setStyleSheet(
        QStringLiteral("QFrame#TagChip { border: 1px solid %1; border-radius: %2px; background: %3; }"
                       "QFrame#TagChip QLabel { color: %4; }")
            .arg(Theme::Color(QStringLiteral("ControlStrokeColorDefaultBrush"), palette).name(QColor::HexArgb))
            .arg(radius)
            .arg(Theme::Color(QStringLiteral("ControlFillColorDefaultBrush"), palette).name(QColor::HexArgb))
            .arg(Theme::Color(QStringLiteral("TextFillColorPrimaryBrush"), palette).name(QColor::HexArgb)));
    setAccessibleName(title);
    // Shown now rather than when a layout gets round to it, so whoever lays the chips out measures
    // them at once (a hidden widget takes no room in a layout).
    show();
}

QString TagChip::ShownTitle() const
{
    return m_label->ShownText();
}

bool TagChip::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_label && event->type() == QEvent::ToolTipChange && toolTip() != m_label->toolTip())
        setToolTip(m_label->toolTip());
    return QFrame::eventFilter(watched, event);
}

} // namespace Quillmere::Tasks::App::Controls
