#pragma once

#include "CaptureMetadata.h"

#include <QList>
#include <QPointF>
#include <QSizeF>
#include <QString>

// The size rule of the image sent to the agent and the mapping between its pixels ("model
// coordinates") and global screen points.
namespace Coordinates {

struct Target
{
    QString name;
    QSizeF size;
};

QList<Target> canonicalTargets();

int longEdgeLimit(bool highRes);

// Sent pixels per captured pixel: never above 1, long edge within longEdgeLimit(), area within
// 1,150,000 pixels.
double sendScale(double wPx, double hPx, bool highRes = false);

// Captured size times sendScale(), each side rounded toward zero.
QSizeF sentSize(double wPx, double hPx, bool highRes = false);

QSizeF captureSizePixels(QSizeF contentRectPt, double pointPixelScale);

QPointF modelToScreen(QPointF p, const CaptureMetadata& meta);
QPointF screenToModel(QPointF q, const CaptureMetadata& meta);

// 0 <= x <= sent width and 0 <= y <= sent height, both ends included.
bool isInBounds(QPointF p, const CaptureMetadata& meta);

} // namespace Coordinates

namespace Coordinates {
// A number truncated toward zero and written as a whole decimal ("-0.5" gives "0").
QString integerText(double v);
} // namespace Coordinates
