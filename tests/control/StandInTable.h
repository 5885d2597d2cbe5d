#pragma once

// A method table for tests: a few methods with known, cheap behaviour, so the pipeline and the
// socket can be driven without the desktop.

#include "CapabilityError.h"
#include "MethodTable.h"
#include "RpcRouterError.h"
#include "ToolResult.h"

#include <QJsonDocument>
#include <QTimer>

#include <QCoro/QCoroTimer>

#include <functional>
#include <stdexcept>

class StandInTable : public MethodTable
{
public:
    int calls = 0;
    int bigReplies = 0;
    std::optional<QString> frontmost;
    int delayMs = 0;
    bool released = false;
    std::function<void(const QString& method)> onCall; // runs as each call starts

    std::optional<QString> frontmostBundleId() override { return frontmost; }

    QCoro::Task<QJsonObject> execute(MethodName name, QJsonObject params, QString session) override
    {
        const QString method = name.text();
        ++calls;
        if (onCall)
            onCall(method);
        const QString outcome = params.value(QStringLiteral("outcome")).toString();
        if (delayMs > 0 || method == QStringLiteral("test.slow")) {
            QTimer timer;
            timer.setSingleShot(true);
            timer.start(delayMs > 0 ? delayMs : 200);
            co_await timer;
        }
        // "test.wait", and any call with "hold" true, runs until some connection sends
        // "test.release" (at most 5 s).
        if (method == QStringLiteral("test.release"))
            released = true;
        const bool hold =
            method == QStringLiteral("test.wait") || params.value(QStringLiteral("hold")).toBool();
        for (int i = 0; hold && !released && i < 1000; ++i) {
            QTimer tick;
            tick.setSingleShot(true);
            tick.start(5);
            co_await tick;
        }
        if (method == QStringLiteral("test.big") && ++bigReplies)
            co_return ToolResult::text(QString(8 * 1024 * 1024, QLatin1Char('x')));
        // Any method can be told how to end through its "outcome" parameter.
        if (outcome == QStringLiteral("toolError"))
            co_return ToolResult::error(QStringLiteral("falhou"));
        if (outcome == QStringLiteral("isErrorString"))
            co_return QJsonObject{{"content", QJsonArray{}}, {"isError", "true"}};
        if (outcome == QStringLiteral("capabilityError"))
            throw CapabilityError::permissionMissing(QStringLiteral("sem acesso"));
        if (method == QStringLiteral("test.crash") || outcome == QStringLiteral("crash"))
            throw std::runtime_error("boom");
        if (method == QStringLiteral("test.unencodable"))
            co_return QJsonObject{{"n", qInf()}};
        if (method.startsWith(QStringLiteral("nope.")))
            throw RpcRouterError::methodNotFound(method);
        co_return ToolResult::text(method + QLatin1Char(' ') +
                                   QString::fromUtf8(QJsonDocument(params).toJson(QJsonDocument::Compact)) +
                                   QLatin1Char(' ') + session);
    }
};
