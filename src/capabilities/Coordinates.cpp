#include "Coordinates.h"

#include <algorithm>
#include <cmath>

namespace Coordinates {

namespace {
constexpr double kMaxArea = 1150000.0;
}

QList<Target> canonicalTargets()
{
    return {{QStringLiteral("XGA"), QSizeF(1024, 768)},
            {QStringLiteral("WXGA"), QSizeF(1280, 800)},
            {QStringLiteral("FWXGA"), QSizeF(1366, 768)}};
}

int longEdgeLimit(bool highRes)
{
    return highRes ? 2576 : 1568;
}

double sendScale(double wPx, double hPx, bool highRes)
{
    if (!(wPx > 0) || !(hPx > 0))
        return 1.0;
    const double limit = longEdgeLimit(highRes);
    return std::min({1.0, limit / std::max(wPx, hPx), std::sqrt(kMaxArea / (wPx * hPx))});
}

QSizeF sentSize(double wPx, double hPx, bool highRes)
{
    const double s = sendScale(wPx, hPx, highRes);
    return QSizeF(std::trunc(wPx * s), std::trunc(hPx * s));
}

QSizeF captureSizePixels(QSizeF contentRectPt, double pointPixelScale)
{
    return QSizeF(contentRectPt.width() * pointPixelScale, contentRectPt.height() * pointPixelScale);
}

QPointF modelToScreen(QPointF p, const CaptureMetadata& meta)
{
    const double s = meta.scale;
    const double k = meta.pointPixelScale;
    return QPointF(meta.originGlobalPt.x() + (p.x() / s) / k, meta.originGlobalPt.y() + (p.y() / s) / k);
}

QPointF screenToModel(QPointF q, const CaptureMetadata& meta)
{
    const double k = meta.pointPixelScale;
    const double s = meta.scale;
    return QPointF((q.x() - meta.originGlobalPt.x()) * k * s, (q.y() - meta.originGlobalPt.y()) * k * s);
}

bool isInBounds(QPointF p, const CaptureMetadata& meta)
{
    return p.x() >= 0 && p.x() <= meta.sentSize.width() && p.y() >= 0 && p.y() <= meta.sentSize.height();
}

} // namespace Coordinates

namespace Coordinates {
QString integerText(double v)
{
    if (!std::isfinite(v))
        return QStringLiteral("0");
    return QString::number(std::trunc(v) + 0.0, 'f', 0);
}
} // namespace Coordinates
