#include "AppContext.h"

#include "RpcRouterError.h"

AppContext::AppContext() = default;

AppContext::~AppContext() = default;

std::optional<QString> AppContext::frontmostBundleId()
{
    return std::nullopt;
}

QCoro::Task<QJsonObject> AppContext::handle(QString op, QJsonObject params)
{
    throw RpcRouterError::methodNotFound(QStringLiteral("apps.") + op);
    co_return {};
}
