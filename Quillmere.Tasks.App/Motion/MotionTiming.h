#pragma once

#include <QEasingCurve>
#include <QPointF>

#include <chrono>

namespace Quillmere::Tasks::App::Motion {

// The timings the card and the list share.
struct MotionTiming {
    static constexpr std::chrono::milliseconds CardOpening{200};
    static constexpr std::chrono::milliseconds CardClosing{250};
    // A closing card is collapsed by then even when its animation never reports its end.
    static constexpr std::chrono::milliseconds ClosingDeadline{500};

    // The cubic Bezier from (0, 0) through the control points (0.2, 0) and (0, 1) to (1, 1): a quick
    // start that settles softly.
    static QEasingCurve Easing()
    {
        QEasingCurve curve(QEasingCurve::BezierSpline);
        curve.addCubicBezierSegment(QPointF(0.2, 0.0), QPointF(0.0, 1.0), QPointF(1.0, 1.0));
        return curve;
    }
};

} // namespace Quillmere::Tasks::App::Motion
