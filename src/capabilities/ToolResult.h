#pragma once

#include <QByteArray>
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

inline QJsonObject imageItem(const QByteArray& png)
{
    return QJsonObject{{QStringLiteral("type"), QStringLiteral("image")},
                       {QStringLiteral("data"), QString::fromLatin1(png.toBase64())},
                       {QStringLiteral("mimeType"), QStringLiteral("image/png")}};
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
