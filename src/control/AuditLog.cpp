#include "AuditLog.h"

#include "CapabilityError.h"
#include "SecureRandom.h"

#include <QDateTime>
#include <QJsonValue>

using namespace Qt::StringLiterals;

AuditLog::AuditLog() = default;

QJsonObject AuditLog::buildRecord(const QString& method, const QJsonObject& params, const QString& decision,
                                  const QString& result, const std::optional<QString>& screenshotRef,
                                  std::optional<qint64> durationMs, const QString& session) const
{
    return QJsonObject{
        {u"id"_s, u"a_"_s + SecureRandom::hex(8)},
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

void AuditLog::record(const QString&, const QJsonObject&, const QString&, const QString&,
                      const std::optional<QString>&, std::optional<qint64>, const QString&)
{
    // The record would be dropped unread, and building it (a random id, a time stamp, a nine-member
    // object) cost more than the rest of a cheap call's pipeline: nothing is built until a sink
    // exists. buildRecord() is the record such a sink would receive.
}

void AuditLog::exportTo(const QString&)
{
    throw CapabilityError::notImplemented(u"AuditLog.export (F5)"_s);
}
