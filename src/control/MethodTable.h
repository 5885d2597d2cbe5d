#pragma once

#include "MethodName.h"

#include <QJsonObject>
#include <QString>

#include <QCoro/QCoroTask>

#include <optional>

#include "PolicyEngine.h"

// The last step of the router's pipeline: runs one method once the safety checks let it through.
// Throws RpcRouterError for a method that does not exist and CapabilityError for a capability fault.
class MethodTable
{
public:
    virtual ~MethodTable();
    virtual QCoro::Task<QJsonObject> execute(MethodName method, QJsonObject params, QString session) = 0;
    // The desktop-file id of the frontmost application; the default of frontmost().
    virtual std::optional<QString> frontmostBundleId() { return std::nullopt; }
    // What the router reads of the application in front, once per call for the policy: the id and what
    // its window says of itself.
    struct Frontmost
    {
        std::optional<QString> bundleId;
        FrontmostWindow window;
    };
    virtual Frontmost frontmost() { return {frontmostBundleId(), {}}; }
};
