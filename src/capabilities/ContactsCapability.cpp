#include "ContactsCapability.h"

#include "RpcRouterError.h"

ContactsCapability::ContactsCapability() = default;

ContactsCapability::~ContactsCapability() = default;

QCoro::Task<QJsonObject> ContactsCapability::handle(QString op, QJsonObject params)
{
    throw RpcRouterError::methodNotFound(QStringLiteral("contacts.") + op);
    co_return {};
}
