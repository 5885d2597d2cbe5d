/*
 * Pairs each permission question with its answer by request id, so several can be open at once.
 * ask() records an empty entry in m_open, emits the request and suspends; handleResponse() fills
 * the entry and signals, and ask() then removes it and returns the decision.
 */
#include "PermissionGate.h"

#include <QUuid>

#include <qcoro/qcorosignal.h>

PermissionGate::PermissionGate(Emit emit, QObject* parent) : QObject(parent), m_emit(std::move(emit)) {}

QCoro::Task<PermissionGate::Decision> PermissionGate::ask(QString toolName, QString toolUseId,
                                                          QJsonObject input)
{
    const QString requestId = QUuid::createUuid().toString(QUuid::WithoutBraces);
    // Recorded before emitting, so that an answer given during m_emit is found and the loop below
    // does not wait.
    m_open.insert(requestId, std::nullopt);
    m_emit(QJsonObject{
        {QStringLiteral("type"), QStringLiteral("control_request")},
        {QStringLiteral("request_id"), requestId},
        {QStringLiteral("request"), QJsonObject{{QStringLiteral("subtype"), QStringLiteral("can_use_tool")},
                                                {QStringLiteral("tool_name"), toolName},
                                                {QStringLiteral("tool_use_id"), toolUseId},
                                                {QStringLiteral("input"), input}}}});
    // The signal wakes every waiting ask(), so each checks its own entry again.
    while (!m_open.value(requestId).has_value())
        co_await qCoro(this, &PermissionGate::answered);
    Decision decision = *m_open.take(requestId);
    // An approval without changed input runs with the original.
    if (decision.allow && decision.input.isEmpty())
        decision.input = input;
    co_return decision;
}

bool PermissionGate::handleResponse(const QJsonObject& line)
{
    const QJsonObject response = line.value(QStringLiteral("response")).toObject();
    QString requestId = response.value(QStringLiteral("request_id")).toString();
    if (requestId.isEmpty())
        requestId = line.value(QStringLiteral("request_id")).toString();
    // A second answer to the same id is turned away; the first stands.
    auto it = m_open.find(requestId);
    if (it == m_open.end() || it->has_value())
        return false;

    // Anything but an explicit "allow" is a denial.
    Decision decision;
    const QJsonObject inner = response.value(QStringLiteral("response")).toObject();
    if (response.value(QStringLiteral("subtype")).toString() == QLatin1String("error")) {
        decision.message = response.value(QStringLiteral("error")).toString();
    } else if (inner.value(QStringLiteral("behavior")).toString() == QLatin1String("allow")) {
        decision.allow = true;
        decision.input = inner.value(QStringLiteral("updatedInput")).toObject();
    } else {
        decision.message = inner.value(QStringLiteral("message")).toString();
    }
    if (!decision.allow && decision.message.isEmpty())
        decision.message = QString::fromUtf8(kDefaultDenial);
    *it = decision;
    // Emitted after storing; a resumed ask() may remove the entry, so `it` must not be used
    // afterwards.
    Q_EMIT answered(requestId);
    return true;
}
