#pragma once

#include "AuditLog.h"
#include "MethodTable.h"
#include "PolicyEngine.h"

#include <QJsonObject>
#include <QObject>
#include <QString>

#include <QCoro/QCoroTask>

#include <memory>

class EffectLedger;

// The single entry of every capability call from the control socket. Runs the safety pipeline
// (policy, audit, observation and duplicate guard, the call, telemetry, ledger, log) on the main
// thread and answers refusals and capability faults in-band.
class RpcRouter : public QObject
{
    Q_OBJECT

public:
    // Over the real capabilities.
    RpcRouter();
    explicit RpcRouter(std::unique_ptr<MethodTable> table);
    ~RpcRouter() override;

    // Throws RpcRouterError for a method that does not exist (a name that is not strictly
    // "namespace.operation" among them) and lets any other non-capability error through unchanged.
    QCoro::Task<QJsonObject> dispatch(QString method, QJsonObject params, QString session);

    static QJsonObject errorResult(const QString& text);

    MethodTable* table() const { return m_table.get(); }

private:
    PolicyEngine m_policy;
    AuditLog m_audit;
    EffectLedger& m_ledger;
    std::unique_ptr<MethodTable> m_table;
};
