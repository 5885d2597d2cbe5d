#pragma once

#include <QCoro/QCoroTask>
#include <QJsonObject>
#include <QObject>
#include <QString>

#include <optional>

// Runs scripts through an osascript-compatible interpreter.
class AppleEventsBridge : public QObject
{
    Q_OBJECT

public:
    AppleEventsBridge();
    ~AppleEventsBridge() override;

    QCoro::Task<QJsonObject> run(QJsonObject params);
};
