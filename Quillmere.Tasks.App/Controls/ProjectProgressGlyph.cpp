/*
 * Draws a ring with a filled pie inside it for the done share. SetFraction stores a changed value
 * and asks for a repaint; paintEvent hands it, in the palette's highlight colour, to the static
 * Paint, which works with a painter from elsewhere too.
 */
#include "Quillmere.Tasks.App/Controls/ProjectProgressGlyph.h"

#include <QPainter>
#include <QPainterPath>

#include <cmath>

namespace Quillmere::Tasks::App::Controls {

ProjectProgressGlyph::ProjectProgressGlyph(QWidget* parent) : QWidget(parent)
{
    setFixedSize(16, 16);
}

double ProjectProgressGlyph::FractionOf(long long done, long long total)
{
    return total == 0 ? 0.0 : static_cast<double>(done) / static_cast<double>(total);
}

void ProjectProgressGlyph::Paint(QPainter& painter, const QRectF& rect, double fraction, const QColor& color)
{
    const qreal side = qMin(rect.width(), rect.height());
    if (side <= 2)
        return;
    const double share = std::isnan(fraction) ? 0.0 : qBound(0.0, fraction, 1.0);
    const QRectF square(rect.center().x() - side / 2, rect.center().y() - side / 2, side, side);
    // At a side of 16 the stroke is 1.33; the pie is inset by two strokes, which leaves a gap one
    // stroke wide inside the ring.
    const qreal stroke = qMax<qreal>(1.2, side / 12);
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(color, stroke));
    painter.setBrush(Qt::NoBrush);
    painter.drawEllipse(square.adjusted(stroke / 2, stroke / 2, -stroke / 2, -stroke / 2));
    if (share > 0) {
        const QRectF inner = square.adjusted(stroke * 2, stroke * 2, -stroke * 2, -stroke * 2);
        painter.setPen(Qt::NoPen);
        painter.setBrush(color);
        // Qt counts pie angles in sixteenths of a degree, counter-clockwise from three o'clock: 90
        // * 16 starts at the top and a negative span runs clockwise, so 0.25 gives -1440, a
        // quarter turn.
        if (share >= 1.0)
            painter.drawEllipse(inner);
        else
            painter.drawPie(inner, 90 * 16, -qRound(share * 360 * 16));
    }
    painter.restore();
}

void ProjectProgressGlyph::SetFraction(double fraction)
{
    if (fraction == m_fraction)
        return;
    m_fraction = fraction;
    update();
}

void ProjectProgressGlyph::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    Paint(painter, rect(), m_fraction, palette().color(QPalette::Highlight));
}

} // namespace Quillmere::Tasks::App::Controls
