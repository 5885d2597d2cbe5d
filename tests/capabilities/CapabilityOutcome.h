#pragma once

#include "CapabilityError.h"
#include "RpcRouterError.h"
#include "ToolResult.h"

#include <QCoro/QCoroTask>
#include <QEventLoop>
#include <QJsonArray>
#include <QJsonObject>

#include <optional>

// What one capability call came to: a result, a capability error, a JSON-RPC error or another
// thrown error, in the words the router would use.
struct CapabilityOutcome
{
    QJsonObject result;
    std::optional<CapabilityError> capabilityError;
    std::optional<RpcRouterError> rpcError;
    QString otherError;

    bool ok() const { return !capabilityError && !rpcError && otherError.isEmpty(); }

    // The single text of a result.
    QString text() const
    {
        const QJsonArray content = result.value(QStringLiteral("content")).toArray();
        return content.size() == 1 ? content.at(0).toObject().value(QStringLiteral("text")).toString()
                                   : QStringLiteral("<%1 items>").arg(content.size());
    }

    // "[code] message" for a capability error, as the router answers it.
    QString errorText() const
    {
        if (capabilityError)
            return QStringLiteral("[%1] %2").arg(capabilityError->errorCode(), capabilityError->message());
        if (rpcError)
            return QStringLiteral("%1 %2").arg(rpcError->code()).arg(rpcError->message());
        return otherError;
    }
};

namespace detail {
inline QCoro::Task<> settle(QCoro::Task<QJsonObject> task, CapabilityOutcome& outcome, QEventLoop& loop,
                            bool& done)
{
    try {
        outcome.result = co_await std::move(task);
    } catch (const CapabilityError& e) {
        outcome.capabilityError = e;
    } catch (const RpcRouterError& e) {
        outcome.rpcError = e;
    } catch (const std::exception& e) {
        outcome.otherError = QString::fromUtf8(e.what());
        if (outcome.otherError.isEmpty())
            outcome.otherError = QStringLiteral("<empty error>");
    }
    done = true;
    loop.quit();
}
} // namespace detail

// Runs the call to its end. (QCoro::waitFor never returns when the task throws.)
inline CapabilityOutcome outcomeOf(QCoro::Task<QJsonObject> task)
{
    CapabilityOutcome outcome;
    QEventLoop loop;
    bool done = false;
    detail::settle(std::move(task), outcome, loop, done);
    if (!done)
        loop.exec();
    return outcome;
}
