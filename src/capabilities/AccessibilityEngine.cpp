#include "AccessibilityEngine.h"

#include "RpcRouterError.h"

AccessibilityEngine::AccessibilityEngine() = default;

AccessibilityEngine::~AccessibilityEngine() = default;

QCoro::Task<QJsonObject> AccessibilityEngine::snapshot(QJsonObject params)
{
    throw RpcRouterError::methodNotFound(QStringLiteral("ax.") + QStringLiteral("snapshot"));
    co_return {};
}

QCoro::Task<QJsonObject> AccessibilityEngine::performAction(QJsonObject params)
{
    throw RpcRouterError::methodNotFound(QStringLiteral("ax.") + QStringLiteral("action"));
    co_return {};
}
