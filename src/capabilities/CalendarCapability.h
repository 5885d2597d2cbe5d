#pragma once

#include <QJsonObject>
#include <QObject>
#include <QString>
#include <QCoro/QCoroTask>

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
