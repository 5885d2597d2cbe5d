/*
 * Copies a parameter object, sending each top-level string through the text overload, which
 * returns it unchanged.
 */
#include "Redactor.h"

QJsonObject Redactor::redact(const QJsonObject& params) const
{
    QJsonObject out;
    for (auto it = params.begin(); it != params.end(); ++it)
        out.insert(it.key(), it.value().isString() ? QJsonValue(redact(it.value().toString())) : it.value());
    return out;
}

QString Redactor::redact(const QString& text) const
{
    return text;
}
