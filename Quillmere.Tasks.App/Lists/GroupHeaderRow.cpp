/*
 * Paints one group header from its model and turns clicks on it into the model's signals.
 * SetHeader subscribes to the model, and each change runs Render, which has Relayout compute
 * m_layout anew. Painting and mouse handling both read that stored layout, so the title reacts
 * exactly where it is drawn. The link is a real child button, which Relayout places and Render
 * shows or hides.
 */
#include "Quillmere.Tasks.App/Lists/GroupHeaderRow.h"

#include "Quillmere.Tasks.App/Controls/Automation.h"
#include "Quillmere.Tasks.App/Controls/LinkButton.h"
#include "Quillmere.Tasks.App/Controls/ProjectProgressGlyph.h"
#include "Quillmere.Tasks.App/Controls/Theme.h"
#include "Quillmere.Tasks.App/Lists/GroupHeader.h"

#include <QLocale>
#include <QMouseEvent>
#include <QEvent>
#include <QPainter>

namespace Quillmere::Tasks::App::Controls {

namespace {

constexpr int Pad = 8;
constexpr int LineHeight = 28;
constexpr int IconSize = 16;
constexpr int Spacing = 8;

// Relayout measures with this font and paintEvent draws with it; if the two differed, titles would
// be cut short or leave a gap before the caption.
QFont TitleFont(const QWidget* w)
{
    QFont font = Theme::Font(QStringLiteral("BodyTextBlockFontSize"), w->font());
    font.setWeight(QFont::DemiBold);
    return font;
}

} // namespace

GroupHeaderRow::GroupHeaderRow(QWidget* parent) : QWidget(parent), m_link(new LinkButton(this))
{
    m_link->hide();
    connect(m_link, &QPushButton::clicked, this, [this] {
        // The pointer is a QPointer and turns null when the model is destroyed, so a late click
        // finds no header to raise on.
        if (m_header)
            m_header->RaiseLinkInvoked();
    });
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

void GroupHeaderRow::SetHeader(GroupHeader* header)
{
    if (header == m_header)
        return;
    // The previous header must stop driving this row before the new one is connected. For the
    // first header the connection is still empty, and disconnecting it does nothing.
    disconnect(m_subscription);
    m_header = header;
    if (header)
        m_subscription = connect(header, &GroupHeader::propertyChanged, this, [this] { Render(); });
    Render();
}

void GroupHeaderRow::Render()
{
    // The text has to be in place before Relayout, which sizes the button from its sizeHint.
    if (m_header)
        m_link->setText(m_header->Link().value_or(QString()));
    Relayout();
    if (m_header) {
        const GroupHeader& h = *m_header;
        m_link->setVisible(m_layout.LinkVisible);
        Automation::SetName(this, h.Caption() ? h.Title() + u' ' + *h.Caption() : h.Title());
    } else {
        m_link->hide();
    }
    // A link header and a framed one differ in height, so the parent layout has to ask for the
    // size again; update alone would only repaint.
    updateGeometry();
    update();
}

// A new font or palette changes the measured widths the layout holds.
void GroupHeaderRow::changeEvent(QEvent* event)
{
    QWidget::changeEvent(event);
    if (event->type() == QEvent::FontChange || event->type() == QEvent::PaletteChange) {
        Relayout();
        update();
    }
}

void GroupHeaderRow::Relayout()
{
    // Starting from a fresh Layout leaves no flag or rectangle of the previous header behind.
    // Without a header the defaults stand: nothing visible, height 0.
    Layout l;
    if (!m_header) {
        m_layout = l;
        return;
    }
    const GroupHeader& h = *m_header;
    l.LinkVisible = h.Link().has_value();
    l.FramingVisible = !l.LinkVisible;
    // With the 28 pixel line, a framed header is 16 + 28 + 4 = 48 high and a link header 0 + 28 +
    // 8 = 36.
    l.Margins = l.LinkVisible ? QMargins(0, 0, 0, 8) : QMargins(0, 16, 0, 4);
    l.Title = h.Title();
    l.TitleVisible = !h.Title().isEmpty();
    l.Icon = AreaIcon::Resolve(h.Glyph().value_or(QString()), h.Icon());
    l.ProgressVisible = h.Fraction().has_value();
    l.Fraction = h.Fraction().value_or(0);
    // Progress and icon share IconRect, so a header that has a fraction shows no icon even when it
    // has a glyph.
    l.IconVisible = h.Glyph().has_value() && !l.ProgressVisible;
    l.CountVisible = h.Count().has_value();
    l.Count = h.Count().value_or(0);
    l.TitleHelpText = h.Count() ? QLocale::c().toString(*h.Count()) : QString();
    l.CaptionVisible = h.Caption().has_value();
    l.Caption = h.Caption().value_or(QString());

    const QFont title = TitleFont(this);
    const QFont caption = Theme::Font(QStringLiteral("CaptionTextBlockFontSize"), font());
    const QFontMetrics titleMetrics(title);
    const QFontMetrics captionMetrics(caption);
    const int top = l.Margins.top();
    const int centerY = top + LineHeight / 2;
    // x moves right past each placed part while right marks the end of the free space. The count
    // is placed first so that a long title cannot push it out. With width 300 and a count text 6
    // wide, the pill is max(20, 18) = 20 wide and starts at 272, so right becomes 264; an icon
    // moves x from 8 to 32, which leaves the title at most 232.
    int x = Pad;
    int right = width() - Pad;
    if (l.CountVisible) {
        const int countWidth = qMax(20, Theme::TextWidth(captionMetrics, QLocale().toString(l.Count)) + 12);
        l.CountRect = QRect(right - countWidth, centerY - 9, countWidth, 18);
        right = l.CountRect.left() - Spacing;
    }
    if (l.IconVisible || l.ProgressVisible) {
        l.IconRect = QRect(x, centerY - IconSize / 2, IconSize, IconSize);
        x += IconSize + Spacing;
    }
    if (l.TitleVisible) {
        const int titleWidth = qMin(Theme::TextWidth(titleMetrics, l.Title), qMax(0, right - x));
        l.TitleRect = QRect(x, top, titleWidth, LineHeight);
        x += titleWidth + Spacing;
    }
    if (l.CaptionVisible) {
        // A title that fills the row leaves x beyond right, by one Spacing; the inner qMax turns
        // that negative remainder into a width of 0.
        const int captionWidth = qMin(Theme::TextWidth(captionMetrics, l.Caption), qMax(0, right - x));
        l.CaptionRect = QRect(x, top, captionWidth, LineHeight);
        x += captionWidth + Spacing;
    }
    if (l.LinkVisible) {
        const QSize hint = m_link->sizeHint();
        m_link->setGeometry(QRect(l.TitleVisible || l.CaptionVisible || l.IconVisible || l.ProgressVisible ? x : Pad,
                                  centerY - hint.height() / 2, qMin(hint.width(), qMax(0, right - x)), hint.height()));
    }
    l.Height = top + LineHeight + l.Margins.bottom();
    m_layout = l;
}

int GroupHeaderRow::heightForWidth(int) const
{
    // The given width plays no part: the texts stay on one line and are elided, so a narrow row is
    // no taller than a wide one.
    return m_header ? m_layout.Height : 0;
}

QSize GroupHeaderRow::sizeHint() const
{
    return {200, heightForWidth(width())};
}

void GroupHeaderRow::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    // The new width moves the count and changes the room for the texts but not the height, so
    // updateGeometry is not needed here.
    Relayout();
}

void GroupHeaderRow::paintEvent(QPaintEvent*)
{
    if (!m_header)
        return;
    const Layout& l = m_layout;
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QPalette& pal = palette();
    const QColor text = pal.color(QPalette::Text);
    const QColor secondary = Theme::Color(QStringLiteral("TextFillColorSecondaryBrush"), pal);
    if (l.FramingVisible) {
        painter.setPen(QPen(Theme::Color(QStringLiteral("ControlStrokeColorDefaultBrush"), pal), 1));
        const int y = l.Margins.top() + LineHeight;
        // The half pixel centres the antialiased pen on one pixel row: with y = 16 + 28 = 44 the
        // line runs at 43.5 and fills row 43 alone instead of blurring over two.
        painter.drawLine(QPointF(Pad, y - 0.5), QPointF(width() - Pad, y - 0.5));
    }
    if (l.ProgressVisible)
        ProjectProgressGlyph::Paint(painter, l.IconRect, l.Fraction,
                                    Theme::Color(QStringLiteral("AccentFillColorDefaultBrush"), pal));
    else if (l.IconVisible)
        AreaIcon::Paint(painter, l.IconRect, l.Icon, secondary, font());
    if (l.TitleVisible) {
        const QFont title = TitleFont(this);
        painter.setFont(title);
        painter.setPen(text);
        painter.drawText(l.TitleRect, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine,
                         QFontMetrics(title).elidedText(l.Title, Qt::ElideRight, l.TitleRect.width()));
    }
    if (l.CaptionVisible) {
        const QFont caption = Theme::Font(QStringLiteral("CaptionTextBlockFontSize"), font());
        painter.setFont(caption);
        painter.setPen(secondary);
        painter.drawText(l.CaptionRect, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine,
                         QFontMetrics(caption).elidedText(l.Caption, Qt::ElideRight, l.CaptionRect.width()));
    }
    if (l.CountVisible) {
        painter.setPen(Qt::NoPen);
        painter.setBrush(Theme::Brush(QStringLiteral("ControlFillColorDefaultBrush"), pal));
        // A radius of 9 is half the pill's height of 18, which makes its ends half circles.
        painter.drawRoundedRect(l.CountRect, 9, 9);
        painter.setFont(Theme::Font(QStringLiteral("CaptionTextBlockFontSize"), font()));
        painter.setPen(secondary);
        painter.drawText(l.CountRect, Qt::AlignCenter, QLocale().toString(l.Count));
    }
}

void GroupHeaderRow::mousePressEvent(QMouseEvent* event)
{
    // Only a press that could open a project is accepted. Ignoring the others lets Qt pass them on
    // to the parent widget.
    if (m_header && m_header->ProjectId() && event->button() == Qt::LeftButton && m_layout.TitleVisible &&
        m_layout.TitleRect.contains(event->position().toPoint())) {
        m_titlePressed = true;
        event->accept();
        return;
    }
    event->ignore();
}

void GroupHeaderRow::mouseReleaseEvent(QMouseEvent* event)
{
    if (!m_titlePressed) {
        event->ignore();
        return;
    }
    // Cleared before the signal goes out, so the press is already finished when a handler runs.
    m_titlePressed = false;
    event->accept();
    // The model is checked again because it may have been destroyed or have lost its project since
    // the press. Letting go outside the title drops the click.
    if (m_header && m_header->ProjectId() && m_layout.TitleRect.contains(event->position().toPoint()))
        m_header->RaiseInvoked();
}

} // namespace Quillmere::Tasks::App::Controls
