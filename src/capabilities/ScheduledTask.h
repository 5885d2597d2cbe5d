#pragma once

#include <QDateTime>
#include <QJsonArray>
#include <QJsonObject>
#include <QString>
#include <QTimeZone>

#include <optional>
#include <utility>

// One agent task that runs by itself later: once at a moment, daily at a time of day, or at a
// fixed interval. Carries its own timing rules.
struct ScheduledTask
{
    enum class Kind { Once, DailyAt, Interval };

    QString id;
    QString title;
    Kind kind = Kind::Once;
    std::optional<QDateTime> fireDate;
    std::optional<QString> timeOfDay; // "HH:mm", parsed at every use
    std::optional<qint64> intervalSeconds;
    QString prompt;
    bool enabled = true;
    std::optional<bool> screenGated;
    QDateTime createdAt;
    std::optional<QDateTime> lastRun;
    std::optional<QString> lastResult;

    bool operator==(const ScheduledTask& other) const;

    static QString kindName(Kind kind);
    static std::optional<Kind> kindFromName(const QString& name);

    // "9:30", "09:05", ":9:30:" ... to hour and minute; none outside 0..23 / 0..59.
    static std::optional<std::pair<int, int>> parseHM(const QString& text);

    // When the task fires next, seen from `after`; never earlier than `after`.
    std::optional<QDateTime> nextFire(const QDateTime& after,
                                      const QTimeZone& zone = QTimeZone::systemTimeZone()) const;
    bool isDue(const QDateTime& now, const QTimeZone& zone = QTimeZone::systemTimeZone()) const;

    QJsonObject toJson() const;
    // Fails (none) on a missing required member, a wrong type, an unknown kind or a bad date.
    static std::optional<ScheduledTask> fromJson(const QJsonValue& value);
    static std::optional<QList<ScheduledTask>> listFromJson(const QByteArray& document);
    static QByteArray listToJson(const QList<ScheduledTask>& tasks);

    // Whole-second UTC ISO 8601 ("2026-03-05T09:07:00Z"), the form dates are stored in.
    static QString formatDate(const QDateTime& date);
    // Accepts the stored form and the same with a numeric offset; no fractions.
    static std::optional<QDateTime> parseStoredDate(const QString& text);
};
