#include "Quillmere.Tasks.App/Controls/ElidedButton.h"

#include "Quillmere.Tasks.App/Controls/ToolTipText.h"

#include <QEvent>
#include <QStyleOptionButton>
#include <QStylePainter>

#include <algorithm>

namespace Quillmere::Tasks::App::Controls {

ElidedButton::ElidedButton(const QString& text, QWidget* parent) : QPushButton(text, parent)
{
    // A push button never shrinks below its size hint unless its policy lets it.
    QSizePolicy policy = sizePolicy();
    policy.setHorizontalPolicy(QSizePolicy::Preferred);
    setSizePolicy(policy);
}

void ElidedButton::SetText(const QString& text)
{
    setText(text);
    UpdateTip();
}

int ElidedButton::TextWidth(const QString& text) const
{
    return text.isEmpty() ? 0 : fontMetrics().size(Qt::TextShowMnemonic, text).width();
}

int ElidedButton::Chrome() const
{
    // The size hint is the style's size for the whole text (and the icon): what is not text is chrome.
    return QPushButton::sizeHint().width() - TextWidth(text());
}

QString ElidedButton::ShownText() const
{
    const QString whole = text();
    const int room = width() - Chrome();
    if (whole.isEmpty() || TextWidth(whole) <= room)
        return whole;
    return fontMetrics().elidedText(whole, Qt::ElideRight, std::max(room, 0), Qt::TextShowMnemonic);
}

QSize ElidedButton::minimumSizeHint() const
{
    const QSize whole = QPushButton::sizeHint();
    if (text().isEmpty())
        return whole;
    const int least = Chrome() + fontMetrics().horizontalAdvance(QChar(0x2026));
    return {std::min(whole.width(), least), whole.height()};
}

bool ElidedButton::event(QEvent* event)
{
    const bool handled = QPushButton::event(event);
    // A new font, or a style's, changes what fits.
    const QEvent::Type type = event->type();
    if (type == QEvent::FontChange || type == QEvent::StyleChange || type == QEvent::Polish)
        UpdateTip();
    return handled;
}

void ElidedButton::resizeEvent(QResizeEvent* event)
{
    QPushButton::resizeEvent(event);
    UpdateTip();
}

void ElidedButton::paintEvent(QPaintEvent*)
{
    // QPushButton's own painting, with the text as it fits: the style centres a text wider than its
    // room and cuts it at both ends.
    QStylePainter painter(this);
    QStyleOptionButton option;
    initStyleOption(&option);
    option.text = ShownText();
    painter.drawControl(QStyle::CE_PushButton, option);
}

void ElidedButton::UpdateTip()
{
    const QString tip = ShownText() == text() ? QString() : ToolTipText::Plain(text());
    if (toolTip() != tip)
        setToolTip(tip);
}

} // namespace Quillmere::Tasks::App::Controls
