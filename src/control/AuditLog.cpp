#include "AuditLog.h"

#include "CapabilityError.h"
#include "SocketServer.h"

#include <QDateTime>
#include <QJsonValue>

using namespace Qt::StringLiterals;

AuditLog::AuditLog() = default;

QJsonObject AuditLog::buildRecord(const QString& method, const QJsonObject& params, const QString& decision,
                                  const QString& result, const std::optional<QString>& screenshotRef,
                                  std::optional<qint64> durationMs, const QString& session) const
{
    return QJsonObject{
        {u"id"_s, u"a_"_s + SocketServer::randomHex(8)},
        {u"ts"_s, QDateTime::currentDateTimeUtc().toString(Qt::ISODate)},
        {u"session"_s, session},
        {u"action"_s, method},
        {u"params"_s, m_redactor.redact(params)},
        {u"decision"_s, decision},
        {u"result"_s, result},
        {u"screenshotRef"_s, screenshotRef ? QJsonValue(*screenshotRef) : QJsonValue(QJsonValue::Null)},
        {u"durationMs"_s, durationMs ? QJsonValue(*durationMs) : QJsonValue(QJsonValue::Null)},
    };
}

void AuditLog::record(const QString& method, const QJsonObject& params, const QString& decision,
                      const QString& result, const std::optional<QString>& screenshotRef,
                      std::optional<qint64> durationMs, const QString& session)
{
    [[maybe_unused]] const QJsonObject rec =
        buildRecord(method, params, decision, result, screenshotRef, durationMs, session);
}

void AuditLog::exportTo(const QString&)
{
    throw CapabilityError::notImplemented(u"AuditLog.export (F5)"_s);
}
