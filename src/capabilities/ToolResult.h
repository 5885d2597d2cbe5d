#pragma once

#include <QByteArray>
#include <QCborValue>
#include <QJsonArray>
#include <QJsonObject>
#include <QString>

// Builders for the tool result every capability returns: {"content": [items...]} with text items
// {"type":"text","text":...} and PNG image items; "isError": true marks an in-band failure.
namespace ToolResult {

inline QJsonObject textItem(const QString& text)
{
    return QJsonObject{{QStringLiteral("type"), QStringLiteral("text")}, {QStringLiteral("text"), text}};
}

inline QJsonObject imageItemFromBase64(const QByteArray& base64)
{
    // Straight from the base64 bytes: a QString of them would be twice their size, dropped at once.
    return QJsonObject{{QStringLiteral("type"), QStringLiteral("image")},
                       {QStringLiteral("data"), QCborValue(QLatin1String(base64)).toJsonValue()},
                       {QStringLiteral("mimeType"), QStringLiteral("image/png")}};
}

inline QJsonObject imageItem(const QByteArray& png)
{
    return imageItemFromBase64(png.toBase64());
}

inline QJsonObject text(const QString& text)
{
    return QJsonObject{{QStringLiteral("content"), QJsonArray{textItem(text)}}};
}

inline QJsonObject error(const QString& text)
{
    return QJsonObject{{QStringLiteral("content"), QJsonArray{textItem(text)}},
                       {QStringLiteral("isError"), true}};
}

// The text of the first content item; empty when there is none.
inline QString firstText(const QJsonObject& result)
{
    return result.value(QStringLiteral("content"))
        .toArray()
        .at(0)
        .toObject()
        .value(QStringLiteral("text"))
        .toString();
}

// "isError" counts only as the JSON boolean true.
inline bool isError(const QJsonObject& result)
{
    const QJsonValue v = result.value(QStringLiteral("isError"));
    return v.isBool() && v.toBool();
}

} // namespace ToolResult
