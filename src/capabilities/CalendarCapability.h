#pragma once

#include <QCoro/QCoroTask>
#include <QDateTime>
#include <QJsonObject>
#include <QObject>
#include <QString>

#include <memory>
#include <optional>

class CalendarStore;

// The calendar.* methods over the user's calendars.
class CalendarCapability : public QObject
{
    Q_OBJECT

public:
    CalendarCapability();
    // Over another store (tests use a vdir in a temporary folder).
    explicit CalendarCapability(std::unique_ptr<CalendarStore> store);
    ~CalendarCapability() override;

    QCoro::Task<QJsonObject> handle(QString op, QJsonObject params);

    // The dates of the schedule capability: its input reader and its "dd/MM HH:mm" format.
    static std::optional<QDateTime> parseDate(const QString& text);
    static QString fmt(const QDateTime& when);

private:
    QJsonObject calendars();
    QJsonObject list(const QJsonObject& params);
    QJsonObject create(const QJsonObject& params);
    QJsonObject remove(const QJsonObject& params);
    QJsonObject noAccess() const;

    std::unique_ptr<CalendarStore> m_store;
};
