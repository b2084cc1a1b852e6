/*
 * Draws a project as one line: progress mark, title, subtitle and a count badge at the right edge.
 * Relayout measures the item's values into m_layout, and paintEvent draws from that copy without
 * asking the item for them again. Whatever alters a text, a font or the width must therefore pass
 * through Relayout before the next paint. Item changes arrive through Render, the others through
 * the change and resize events.
 */
#include "Quillmere.Tasks.App/Lists/ProjectRow.h"

#include "Quillmere.Tasks.App/Controls/Automation.h"
#include "Quillmere.Tasks.App/Controls/ProjectProgressGlyph.h"
#include "Quillmere.Tasks.App/Controls/Theme.h"
#include "Quillmere.Tasks.App/Lists/ProjectItem.h"

#include <QLocale>
#include <QMouseEvent>
#include <QEvent>
#include <QPainter>

namespace Quillmere::Tasks::App::Controls {

namespace {

constexpr int Pad = 8;
constexpr int RowHeight = 36;
constexpr int ProgressSize = 18;
constexpr int Spacing = 8;

} // namespace

ProjectRow::ProjectRow(QWidget* parent) : QWidget(parent)
{
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

void ProjectRow::SetItem(ProjectItem* item)
{
    // Setting the same item again keeps the single subscription and skips the layout.
    if (item == m_item)
        return;
    // Drops the previous item first, or its later changes would still render this row.
    disconnect(m_subscription);
    m_item = item;
    if (item)
        m_subscription = connect(item, &ProjectItem::propertyChanged, this, [this] { Render(); });
    Render();
}

void ProjectRow::Render()
{
    Relayout();
    if (m_item)
        Automation::SetName(this, m_item->Title());
    update();
}

// A new font or palette changes the measured widths the layout holds.
void ProjectRow::changeEvent(QEvent* event)
{
    QWidget::changeEvent(event);
    if (event->type() == QEvent::FontChange || event->type() == QEvent::PaletteChange) {
        Relayout();
        update();
    }
}

void ProjectRow::Relayout()
{
    Layout l;
    // Without an item the layout is reset to its defaults, so no texts or rectangles of the former
    // item remain.
    if (!m_item) {
        m_layout = l;
        return;
    }
    const ProjectItem& item = *m_item;
    const QFont body = Theme::Font(QStringLiteral("BodyTextBlockFontSize"), font());
    const QFont caption = Theme::Font(QStringLiteral("CaptionTextBlockFontSize"), font());
    const QFontMetrics bodyMetrics(body);
    const QFontMetrics captionMetrics(caption);
    const int centerY = RowHeight / 2;
    l.Fraction = item.Fraction();
    l.ProgressRect = QRect(Pad, centerY - ProgressSize / 2, ProgressSize, ProgressSize);
    // The right edge still free for text. At width 300 it starts at 292; a 20 wide badge then
    // begins at 272 and leaves 264.
    int right = width() - Pad;
    l.CountVisible = item.Count().has_value();
    l.CountText = item.Count() ? QLocale().toString(*item.Count()) : QString();
    if (l.CountVisible) {
        // 12 pixels of padding around the number, but at least 20 in all: a text 7 wide gives 19
        // and is raised to 20, one 14 wide gives 26.
        const int countWidth = qMax(20, Theme::TextWidth(captionMetrics, l.CountText) + 12);
        l.CountRect = QRect(right - countWidth, centerY - 9, countWidth, 18);
        right = l.CountRect.left() - Spacing;
    }
    // QRect::right() is the last column inside the rectangle, hence the 1: the mark covers 8 to
    // 25, so the title starts at 26 + 8 = 34.
    int x = l.ProgressRect.right() + 1 + Spacing;
    l.Title = item.Title();
    // The title takes its room before the subtitle does. With 264 free it gets at most 230, and
    // qMax keeps the width from going negative in a very narrow row.
    const int titleWidth = qMin(Theme::TextWidth(bodyMetrics, l.Title), qMax(0, right - x));
    l.TitleRect = QRect(x, 0, titleWidth, RowHeight);
    x += titleWidth + Spacing;
    l.SubtitleVisible = item.Subtitle().has_value();
    l.Subtitle = item.Subtitle().value_or(QString());
    // Gets what the title left: after a title 100 wide it starts at 142 and has up to 122. After a
    // title of the full 230 it would start at 272, past the edge, and its width is 0.
    if (l.SubtitleVisible)
        l.SubtitleRect = QRect(x, 0, qMin(Theme::TextWidth(captionMetrics, l.Subtitle), qMax(0, right - x)), RowHeight);
    m_layout = l;
}

int ProjectRow::heightForWidth(int) const
{
    // A row without an item asks for no height.
    return m_item ? RowHeight : 0;
}

QSize ProjectRow::sizeHint() const
{
    return {200, heightForWidth(width())};
}

void ProjectRow::resizeEvent(QResizeEvent* event)
{
    // Needs no update() of its own, since Qt repaints a resized widget.
    QWidget::resizeEvent(event);
    Relayout();
}

void ProjectRow::paintEvent(QPaintEvent*)
{
    if (!m_item)
        return;
    const Layout& l = m_layout;
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QPalette& pal = palette();
    const QColor secondary = Theme::Color(QStringLiteral("TextFillColorSecondaryBrush"), pal);
    ProjectProgressGlyph::Paint(painter, l.ProgressRect, l.Fraction,
                                Theme::Color(QStringLiteral("AccentFillColorDefaultBrush"), pal));
    // Must be the same fonts Relayout measured with, or the texts would be cut although their
    // rectangles were made to fit.
    const QFont body = Theme::Font(QStringLiteral("BodyTextBlockFontSize"), font());
    painter.setFont(body);
    painter.setPen(pal.color(QPalette::Text));
    painter.drawText(l.TitleRect, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine,
                     QFontMetrics(body).elidedText(l.Title, Qt::ElideRight, l.TitleRect.width()));
    const QFont caption = Theme::Font(QStringLiteral("CaptionTextBlockFontSize"), font());
    painter.setFont(caption);
    painter.setPen(secondary);
    if (l.SubtitleVisible)
        painter.drawText(l.SubtitleRect, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine,
                         QFontMetrics(caption).elidedText(l.Subtitle, Qt::ElideRight, l.SubtitleRect.width()));
    if (l.CountVisible) {
        painter.setPen(QPen(Theme::Color(QStringLiteral("ControlStrokeColorDefaultBrush"), pal), 1));
        painter.setBrush(Qt::NoBrush);
        // The half-pixel inset keeps the 1 pixel outline within the badge; a radius of 9, half its
        // height of 18, rounds the ends fully.
        painter.drawRoundedRect(QRectF(l.CountRect).adjusted(0.5, 0.5, -0.5, -0.5), 9, 9);
        painter.setPen(secondary);
        painter.drawText(l.CountRect, Qt::AlignCenter, l.CountText);
    }
}

void ProjectRow::mousePressEvent(QMouseEvent* event)
{
    // Fires on the press, without waiting for the release.
    if (m_item && event->button() == Qt::LeftButton)
        m_item->RaiseInvoked();
    event->ignore(); // the list still sees the press
}

} // namespace Quillmere::Tasks::App::Controls
