#pragma once

#include <QJsonObject>
#include <QObject>
#include <QString>
#include <QCoro/QCoroTask>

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
