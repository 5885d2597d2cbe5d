#pragma once

#include <QCoro/QCoroTask>
#include <QJsonObject>
#include <QObject>
#include <QString>

#include <optional>

// The accessibility tree capability.
class AccessibilityEngine : public QObject
{
    Q_OBJECT

public:
    AccessibilityEngine();
    ~AccessibilityEngine() override;

    QCoro::Task<QJsonObject> snapshot(QJsonObject params);
    QCoro::Task<QJsonObject> performAction(QJsonObject params);
};
