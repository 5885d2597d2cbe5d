#pragma once

#include <QJsonObject>
#include <QString>

#include <optional>

namespace JsonField {

// A field of an object that may be absent, when it is text; absent otherwise.
inline std::optional<QString> str(const std::optional<QJsonObject>& object, const char* key)
{
    if (!object)
        return std::nullopt;
    const QJsonValue v = object->value(QLatin1String(key));
    return v.isString() ? std::optional<QString>(v.toString()) : std::nullopt;
}

} // namespace JsonField
