#pragma once

#include "CaptureMetadata.h"
#include <QCoro/QCoroTask>
#include <QJsonObject>
#include <QObject>
#include <QString>

#include <optional>

// Synthetic mouse and keyboard input; one action at a time.
class InputSynth : public QObject
{
    Q_OBJECT

public:
    InputSynth();
    ~InputSynth() override;

    QCoro::Task<QJsonObject> perform(QString action, QJsonObject params, std::optional<CaptureMetadata> meta);
    QCoro::Task<QJsonObject> cursorPosition(CaptureMetadata meta);
};
