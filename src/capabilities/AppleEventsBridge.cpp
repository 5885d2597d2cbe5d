#include "AppleEventsBridge.h"

#include "RpcRouterError.h"

AppleEventsBridge::AppleEventsBridge() = default;

AppleEventsBridge::~AppleEventsBridge() = default;

QCoro::Task<QJsonObject> AppleEventsBridge::run(QJsonObject params)
{
    throw RpcRouterError::methodNotFound(QStringLiteral("applescript.") + QStringLiteral("run"));
    co_return {};
}
