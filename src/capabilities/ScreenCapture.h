#pragma once

#include "CaptureMetadata.h"
#include <QCoro/QCoroTask>
#include <QJsonObject>
#include <QObject>
#include <QString>

#include <optional>

// Screen capture of the main display with the scaling and coordinate contract.
class ScreenCapture : public QObject
{
    Q_OBJECT

public:
    ScreenCapture();
    ~ScreenCapture() override;

    QCoro::Task<QJsonObject> captureActiveDisplay(QString caption);
    QCoro::Task<QJsonObject> zoom(QJsonObject params);
    QCoro::Task<CaptureMetadata> metadataEnsuringCapture();
};
