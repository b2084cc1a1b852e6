#pragma once

#include <QColor>
#include <QRectF>
#include <QWidget>

class QPainter;

namespace Quillmere::Tasks::App::Controls {

// The small circular progress mark of a project: a ring with the done share filled as a pie.
class ProjectProgressGlyph : public QWidget {
    Q_OBJECT

public:
    explicit ProjectProgressGlyph(QWidget* parent = nullptr);

    // done / total; 0 when total is 0.
    static double FractionOf(long long done, long long total);
    // Paints the mark in the rectangle (a square of its smaller side); the fraction is clamped to
    // 0..1 and a non-number counts as 0.
    static void Paint(QPainter& painter, const QRectF& rect, double fraction, const QColor& color);

    double Fraction() const { return m_fraction; }
    void SetFraction(double fraction);

    QSize sizeHint() const override { return {16, 16}; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    double m_fraction = 0;
};

} // namespace Quillmere::Tasks::App::Controls
