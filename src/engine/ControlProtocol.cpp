#include "ControlProtocol.h"

#include "CliRunner.h"

ControlProtocol::ControlProtocol(CliRunner* runner) : m_runner(runner) {}

void ControlProtocol::handleControlRequest(const QJsonObject&) {}

void ControlProtocol::resolve(const QString& requestId, bool approve,
                              const std::optional<QString>& denyMessage, const QJsonObject& updatedInput)
{
    const auto it = m_pending.constFind(requestId);
    if (it == m_pending.cend())
        return;
    const PendingControlRequest request = it.value();
    m_pending.erase(it);
    if (m_runner)
        m_runner->sendControlResponse(requestId, request.toolUseId, approve, denyMessage, updatedInput);
}
