#include "ScheduleCapability.h"

#include "RpcRouterError.h"

ScheduleCapability::ScheduleCapability() = default;

ScheduleCapability::~ScheduleCapability() = default;

QCoro::Task<QJsonObject> ScheduleCapability::handle(QString op, QJsonObject params)
{
    throw RpcRouterError::methodNotFound(QStringLiteral("schedule.") + op);
    co_return {};
}
