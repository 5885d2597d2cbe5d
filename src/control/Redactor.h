#pragma once

#include <QJsonObject>
#include <QString>

// Passes parameters through to the audit record; no rule hides anything yet.
class Redactor
{
public:
    QJsonObject redact(const QJsonObject& params) const;
    QString redact(const QString& text) const;
};
