#pragma once

#include "Redactor.h"

#include <QJsonObject>
#include <QString>

#include <optional>

// One audit record per pipeline decision, with nowhere to go yet: nothing is written or kept.
class AuditLog
{
public:
    AuditLog();

    void record(const QString& method, const QJsonObject& params, const QString& decision,
                const QString& result, const std::optional<QString>& screenshotRef,
                std::optional<qint64> durationMs, const QString& session);
    // Always throws CapabilityError not_implemented.
    void exportTo(const QString& path);

    // The record that record() stands for; it goes nowhere.
    QJsonObject buildRecord(const QString& method, const QJsonObject& params, const QString& decision,
                            const QString& result, const std::optional<QString>& screenshotRef,
                            std::optional<qint64> durationMs, const QString& session) const;

private:
    Redactor m_redactor;
    QString m_lastHash;
};
