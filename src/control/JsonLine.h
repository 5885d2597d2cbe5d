#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QLatin1StringView>
#include <QStringView>

// Writes one flat JSON object byte for byte as QJsonDocument's compact form would, without
// building a QJsonObject: for the lines the pipeline appends on every call. Keys must come in
// the order QJsonObject keeps them (sorted) and need no escaping.
class JsonLine
{
public:
    JsonLine();

    JsonLine& add(QLatin1StringView key, QStringView value);
    JsonLine& add(QLatin1StringView key, bool value);
    JsonLine& add(QLatin1StringView key, qint64 value);
    // The time as Qt::ISODate writes it in UTC ("2026-03-01T14:05:09Z").
    JsonLine& addIsoTime(QLatin1StringView key, const QDateTime& time);

    // The object followed by a line feed.
    QByteArray line();

    // `value` as a JSON string, quotes included, escaped as QJsonDocument escapes it.
    static void appendString(QByteArray& out, QStringView value);
    // What QDateTime::toUTC().toString(Qt::ISODate) gives, formatted once per second.
    static QByteArray isoTime(const QDateTime& time);

private:
    void key(QLatin1StringView key);

    QByteArray m_out;
};
