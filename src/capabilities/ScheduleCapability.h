#pragma once

#include <QCoro/QCoroTask>
#include <QJsonObject>
#include <QObject>
#include <QString>

#include <optional>

// The schedule.* methods.
class ScheduleCapability : public QObject
{
    Q_OBJECT

public:
    ScheduleCapability();
    ~ScheduleCapability() override;

    QCoro::Task<QJsonObject> handle(QString op, QJsonObject params);
};
