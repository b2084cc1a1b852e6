#include "Quillmere.Tasks.App/Controls/TagChip.h"

#include "Quillmere.Tasks.App/Controls/Theme.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>

namespace Quillmere::Tasks::App::Controls {

QWidget* TagChip::For(const QString& title, QWidget* parent)
{
    auto* chip = new QFrame(parent);
    chip->setObjectName(QStringLiteral("TagChip"));
    auto* layout = new QHBoxLayout(chip);
    layout->setContentsMargins(8, 1, 8, 1);
    auto* text = new QLabel(chip);
    text->setTextFormat(Qt::PlainText);
    text->setText(title);
    text->setFont(Theme::Font(QStringLiteral("CaptionTextBlockFontSize"), chip->font()));
    layout->addWidget(text);
    const QPalette palette = chip->palette();
    const int radius = static_cast<int>(Theme::Number(QStringLiteral("ControlCornerRadius")));
    // A widget under a style sheet paints its text in the platform's colour, not its parent's: the
    // title's colour is named here with the rest.
    chip->setStyleSheet(
        QStringLiteral("QFrame#TagChip { border: 1px solid %1; border-radius: %2px; background: %3; }"
                       "QFrame#TagChip QLabel { color: %4; }")
            .arg(Theme::Color(QStringLiteral("ControlStrokeColorDefaultBrush"), palette).name(QColor::HexArgb))
            .arg(radius)
            .arg(Theme::Color(QStringLiteral("ControlFillColorDefaultBrush"), palette).name(QColor::HexArgb))
            .arg(Theme::Color(QStringLiteral("TextFillColorPrimaryBrush"), palette).name(QColor::HexArgb)));
    chip->setAccessibleName(title);
    // Shown now rather than when a layout gets round to it, so whoever lays the chips out measures
    // them at once (a hidden widget takes no room in a layout).
    chip->show();
    return chip;
}

} // namespace Quillmere::Tasks::App::Controls
