#include "CalendarCapability.h"

#include "RpcRouterError.h"

CalendarCapability::CalendarCapability() = default;

CalendarCapability::~CalendarCapability() = default;

QCoro::Task<QJsonObject> CalendarCapability::handle(QString op, QJsonObject params)
{
    throw RpcRouterError::methodNotFound(QStringLiteral("calendar.") + op);
    co_return {};
}
