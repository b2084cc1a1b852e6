/*
 * Shows an area's emoji or a fallback glyph, either as a widget or painted straight into a
 * caller's rectangle. Resolve makes the choice once and records in Content which kind it was;
 * Paint then follows that flag, sending glyphs to Glyphs and drawing emoji as text. The widget
 * keeps the resolved content and its size, so paintEvent only hands them on.
 */
#include "Quillmere.Tasks.App/Controls/AreaIcon.h"

#include "Quillmere.Tasks.App/Controls/Automation.h"
#include "Quillmere.Tasks.App/Controls/Glyphs.h"

#include <QPainter>
#include <QTextBoundaryFinder>

namespace Quillmere::Tasks::App::Controls {

QString AreaIcon::FirstCluster(const QString& text)
{
    if (text.isEmpty())
        return {};
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    const qsizetype end = finder.toNextBoundary();
    // A flag of two code points takes four UTF-16 units, so the boundary is 4 and left(4) keeps it
    // whole. With no boundary found (-1) the full text is used.
    return end <= 0 ? text : text.left(end);
}

AreaIcon::Content AreaIcon::Resolve(const QString& fallbackGlyph, const std::optional<QString>& emoji)
{
    if (emoji && !emoji->isEmpty())
        return {FirstCluster(*emoji), true};
    return {fallbackGlyph, false};
}

QFont AreaIcon::EmojiFont(const QFont& base)
{
    QFont font = base;
    font.setFamilies({QString::fromLatin1(EmojiFamily), base.family()});
    return font;
}

void AreaIcon::Paint(QPainter& painter, const QRectF& rect, const Content& content, const QColor& color,
                     const QFont& base)
{
    if (content.Glyph.isEmpty())
        return;
    if (!content.IsEmoji) {
        Glyphs::Paint(painter, rect, content.Glyph, color);
        return;
    }
    painter.save();
    QFont font = EmojiFont(base);
    // The font is a little smaller than the shorter side: 16 pixels give 13.6, rounded to 14. The
    // floor of 1 is there because a pixel size must be above zero.
    font.setPixelSize(qMax(1, qRound(qMin(rect.width(), rect.height()) * 0.85)));
    painter.setFont(font);
    painter.setPen(color);
    painter.drawText(rect, Qt::AlignCenter, content.Glyph);
    painter.restore();
}

AreaIcon::AreaIcon(QWidget* parent) : QWidget(parent)
{
    setFixedSize(m_size, m_size);
}

AreaIcon* AreaIcon::Create(const QString& fallbackGlyph, const std::optional<QString>& emoji,
                           const QString& automationId, QWidget* parent)
{
    auto* icon = new AreaIcon(parent);
    Apply(icon, fallbackGlyph, emoji);
    Automation::SetId(icon, automationId);
    return icon;
}

void AreaIcon::Apply(AreaIcon* icon, const QString& fallbackGlyph, const std::optional<QString>& emoji)
{
    if (!icon)
        return;
    icon->m_content = Resolve(fallbackGlyph, emoji);
    icon->setFixedSize(icon->m_size, icon->m_size);
    // An emoji reads as what it shows; an icon-font glyph is a private code point, never a name.
    Automation::SetName(icon, icon->m_content.IsEmoji ? icon->m_content.Glyph : QString());
    icon->update();
}

void AreaIcon::SetIconSize(int size)
{
    // Zero and negative sizes become 1, so the widget keeps an area to paint.
    m_size = qMax(1, size);
    setFixedSize(m_size, m_size);
    update();
}

void AreaIcon::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    Paint(painter, rect(), m_content, palette().color(QPalette::WindowText), font());
}

} // namespace Quillmere::Tasks::App::Controls
