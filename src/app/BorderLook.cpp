#include "BorderLook.h"

#include <QEasingCurve>
#include <QPointF>

#include <cmath>

namespace {

// A blurred band of `width` starting at the edge: blur radii are read as twice the Gaussian's
// standard deviation, and nothing lies beyond the edge.
struct Band
{
    qreal width;
    qreal sigma;
    qreal alpha;
};

constexpr Band outerGlow{48, 18, 0.5};
constexpr Band innerGlow{24, 7, 0.35};
constexpr Band edgeShadow{4, 3.5, 0.85};

qreal normalCdf(qreal x)
{
    return 0.5 * std::erfc(-x / std::sqrt(2.0));
}

qreal bandAlpha(const Band& band, qreal d)
{
    return band.alpha * (normalCdf(d / band.sigma) - normalCdf((d - band.width) / band.sigma));
}

} // namespace

QColor BorderLook::red()
{
    return QColor::fromRgbF(0.92f, 0.11f, 0.18f, 1.0f);
}

qreal BorderLook::reach()
{
    return outerGlow.width + 3 * outerGlow.sigma;
}

qreal BorderLook::glowAlpha(qreal distance)
{
    if (distance < 0 || distance > reach())
        return 0;
    qreal clear = 1;
    for (const Band& band : {outerGlow, innerGlow, edgeShadow})
        clear *= 1 - bandAlpha(band, distance);
    return 1 - clear;
}

qreal BorderLook::pulseLevel(qreal ms)
{
    static const QEasingCurve easeInOut = [] {
        QEasingCurve curve(QEasingCurve::BezierSpline);
        curve.addCubicBezierSegment(QPointF(0.42, 0), QPointF(0.58, 1), QPointF(1, 1));
        return curve;
    }();
    const qreal t = std::fmod(qMax<qreal>(0, ms), 2.0 * pulseHalfMs) / pulseHalfMs;
    // The way back runs the same curve in reverse.
    const qreal progress = t <= 1 ? t : 2 - t;
    return dimLevel + (1 - dimLevel) * easeInOut.valueForProgress(progress);
}
