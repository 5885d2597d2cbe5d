#pragma once

#include <QCoro/QCoroTask>
#include <QDateTime>
#include <QJsonObject>
#include <QObject>
#include <QString>

#include <optional>

class ScheduleStore;

// The agent's "schedule.*" methods: create, list and cancel scheduled tasks.
class ScheduleCapability : public QObject
{
    Q_OBJECT

public:
    ScheduleCapability();
    ~ScheduleCapability() override;

    QCoro::Task<QJsonObject> handle(QString op, QJsonObject params);

    // The one reader of dates the agent writes: ISO 8601 with a zone, then five pt_BR patterns
    // in local time.
    static std::optional<QDateTime> parseDate(const QString& text);
    // "dd/MM HH:mm" in local time.
    static QString fmt(const QDateTime& date);

private:
    QJsonObject create(const QJsonObject& params);
    QJsonObject list() const;
    QJsonObject cancel(const QJsonObject& params);

    ScheduleStore& m_store;
};
