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

    // Input dates: ISO 8601 with a zone, then "yyyy-MM-dd HH:mm", "yyyy-MM-dd'T'HH:mm",
    // "dd/MM/yyyy HH:mm", "yyyy-MM-dd", "dd/MM/yyyy" in local time. Kept here until the schedule
    // capability offers the shared parser; then this forwards to it.
    static std::optional<QDateTime> parseDate(const QString& text);
    // "dd/MM HH:mm", local time.
    static QString fmt(const QDateTime& when);

private:
    QJsonObject calendars();
    QJsonObject list(const QJsonObject& params);
    QJsonObject create(const QJsonObject& params);
    QJsonObject remove(const QJsonObject& params);
    QJsonObject noAccess() const;

    std::unique_ptr<CalendarStore> m_store;
};
