/*
 * Takes one capability call from its received name to its result: it parses the name, gets a
 * policy verdict, reserves an irreversible call in the effect ledger, runs the method table and
 * records the outcome. Refusals and capability faults come back as ordinary error results, while
 * an unknown name leaves as an exception. The ledger is held by reference, whereas the policy,
 * audit log and method table belong to the router itself.
 */
#include "RpcRouter.h"

#include "CapabilityError.h"
#include "CapabilityMethodTable.h"
#include "EffectLedger.h"
#include "RpcRouterError.h"
#include "Telemetry.h"
#include "ToolResult.h"
#include "VuskLog.h"

#include <QElapsedTimer>

using namespace Qt::StringLiterals;

MethodTable::~MethodTable() = default;

RpcRouter::RpcRouter() : RpcRouter(std::make_unique<CapabilityMethodTable>()) {}

RpcRouter::RpcRouter(std::unique_ptr<MethodTable> table)
    : m_ledger(EffectLedger::shared()), m_table(std::move(table))
{
}

RpcRouter::~RpcRouter() = default;

QJsonObject RpcRouter::errorResult(const QString& text)
{
    return ToolResult::error(text);
}

namespace {

QString duplicateText(const QString& method)
{
    return u"⚠️ Você já executou esta ação IRREVERSÍVEL idêntica ("_s + method +
           u") há pouco e ainda NÃO verificou "_s
           u"o efeito. Não repita às cegas: primeiro OLHE (tire um screenshot ou leia o resultado) para "_s
           u"confirmar se a anterior já surtiu efeito. Se confirmar que NÃO aconteceu e precisar mesmo "_s
           u"refazer, observe a tela antes — isso libera a repetição."_s;
}

} // namespace

QCoro::Task<QJsonObject> RpcRouter::dispatch(QString received, QJsonObject params, QString session)
{
    // Parsed once, before any rule: a name outside the one strict form is no method at all, and
    // every step below sees the same name that the table dispatches on.
    const std::optional<MethodName> name = MethodName::parse(received);
    if (!name)
        throw RpcRouterError::methodNotFound(received);
    const QString method = name->text();

    const QString rpc = u"rpc"_s;
    const MethodTable::Frontmost front = m_table->frontmost();
    // Only the session and the front window are filled in; autonomy stays Padrao and every
    // protection stays true, the defaults of the two structs.
    PolicyContext ctx{session, front.bundleId};
    ctx.frontmostWindow = front.window;
    const PolicyDecision decision = m_policy.decide(method, params, ctx);
    const QString label = decision.auditLabel();
    VuskLog::log(rpc, u"→ "_s + method + u" ["_s + decision.rule + u']');

    if (decision.verdict == PolicyVerdict::Deny) {
        m_audit.record(method, params, label, u"denied"_s, std::nullopt, std::nullopt, session);
        VuskLog::log(rpc, u"⛔ "_s + method + u" negado: "_s + decision.reason);
        co_return errorResult(u"Negado pela política de segurança: "_s + decision.reason + u" ["_s +
                              decision.rule + u']');
    }
    // A Confirm verdict does not pause the call. It adds an audit entry ahead of it, so a
    // confirmed call that succeeds leaves two entries, this one and the outcome below.
    if (decision.verdict == PolicyVerdict::Confirm)
        m_audit.record(method, params, u"confirm→proceed"_s, u"ok"_s, std::nullopt, std::nullopt, session);

    const Reversibility reversibility = EffectLedger::reversibility(method, params);
    // Only a look that succeeded counts as having seen the effects recorded before it began.
    const bool observation = EffectLedger::isObservation(method);
    // Taken before the co_await because other calls can record effects while this one is
    // suspended. With 5 recorded now and a sixth added during the look, observe(5) is what gets
    // reported.
    const quint64 recordedBeforeLook = m_ledger.recordedCount();

    // An irreversible call holds its reservation until its outcome is known, so an identical call
    // from another connection is refused meanwhile instead of slipping past the check.
    const bool irreversible = reversibility == Reversibility::Irreversible;
    const std::optional<EffectLedger::Reservation> reservation =
        irreversible ? m_ledger.tryReserve(method, params) : std::optional<EffectLedger::Reservation>();
    if (irreversible && !reservation) {
        m_audit.record(method, params, label, u"ledger_dup_block"_s, std::nullopt, std::nullopt, session);
        VuskLog::log(u"erro"_s,
                     u"⚠️ "_s + method + u" barrado: irreversível idêntica ainda não verificada"_s);
        // The duration is 0 because the call was refused before anything ran.
        Telemetry::shared().record(method, false, 0, session);
        co_return errorResult(duplicateText(method));
    }

    // Started after the guards, so only the execution is timed; 2,500,000 ns divided by 1e6 is
    // reported as 2.5 ms.
    QElapsedTimer clock;
    clock.start();
    QJsonObject result;
    try {
        // The parameters were taken by value and so live in the coroutine frame, where they
        // outlast any suspension here.
        result = co_await m_table->execute(*name, params, session);
    } catch (const CapabilityError& e) {
        m_audit.record(method, params, label, e.errorCode(), std::nullopt, std::nullopt, session);
        Telemetry::shared().record(method, false, double(clock.nsecsElapsed()) / 1e6, session);
        VuskLog::log(u"erro"_s, u"✗ "_s + method + u": ["_s + e.errorCode() + u"] "_s + e.message());
        // Returning here skips the ledger, so a call that raised a capability fault is not
        // recorded as an effect.
        co_return errorResult(u'[' + e.errorCode() + u"] "_s + e.message());
    }

    const bool isError = ToolResult::isError(result);
    m_audit.record(method, params, label, isError ? u"tool_error"_s : u"ok"_s, std::nullopt, std::nullopt,
                   session);
    Telemetry::shared().record(method, !isError, double(clock.nsecsElapsed()) / 1e6, session);
    if (!isError) {
        m_ledger.record(method, params, reversibility, session);
        if (observation)
            m_ledger.observe(recordedBeforeLook);
    }
    VuskLog::log(rpc, u"✓ "_s + method);
    co_return result;
}
