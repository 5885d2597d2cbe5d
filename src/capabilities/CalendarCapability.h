#pragma once

#include <QCoro/QCoroTask>
#include <QJsonObject>
#include <QObject>
#include <QString>

#include <optional>

// The calendar.* methods.
class CalendarCapability : public QObject
{
    Q_OBJECT

public:
    CalendarCapability();
    ~CalendarCapability() override;

    QCoro::Task<QJsonObject> handle(QString op, QJsonObject params);
};
