#pragma once

#include <QDateTime>
#include <QPointF>
#include <QSize>
#include <QSizeF>

// One capture of a display: where it lies in global screen points, how its pixels relate to
// points, and the size of the image that was sent to the agent.
struct CaptureMetadata
{
    quint32 displayID = 0;
    QPointF originGlobalPt;
    QSizeF sizePt;
    double pointPixelScale = 1.0; // pixels per point
    QSize sentSize;               // pixels of the image sent to the agent
    double scale = 1.0;           // sent pixels per captured pixel
    QDateTime capturedAt;
};
