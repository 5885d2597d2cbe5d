/*
 * Adapts a ProcessSupervisor to the conversation's engine session: calls go down to the
 * supervisor, and its events and exits come back through two replaceable handlers. The supervisor
 * is held by a guarded pointer, so once it is destroyed sends do nothing and a start fails with a
 * message. One flag, set by a panic stop and cleared by a successful start, tells the ended
 * handler whether the exit is final.
 */
#include "SupervisorEngineSession.h"

#include "ProcessSupervisor.h"

SupervisorEngineSession::SupervisorEngineSession(ProcessSupervisor* supervisor, QObject* parent)
    : QObject(parent), m_supervisor(supervisor)
{
    connect(supervisor, &ProcessSupervisor::eventReceived, this, [this](const QJsonObject& event) {
        if (m_onEvent)
            m_onEvent(event);
    });
    connect(supervisor, &ProcessSupervisor::exited, this, [this](int) {
        if (m_onEnded)
            m_onEnded(m_stoppedForGood);
    });
}

void SupervisorEngineSession::setEventHandler(std::function<void(const QJsonObject&)> handler)
{
    m_onEvent = std::move(handler);
}

void SupervisorEngineSession::setEndedHandler(std::function<void(bool)> handler)
{
    m_onEnded = std::move(handler);
}

EngineSession::StartResult SupervisorEngineSession::startEngine(QString* error)
{
    if (!m_supervisor) {
        if (error)
            *error = QStringLiteral("o supervisor do engine não existe mais");
        return StartResult::failed;
    }
    ProcessSupervisorError failure;
    if (m_supervisor->startEngine(&failure)) {
        m_stoppedForGood = false;
        return StartResult::started;
    }
    // The result alone carries this case; the error text stays untouched.
    if (failure.isNotAuthenticated())
        return StartResult::notAuthenticated;
    if (error)
        *error = failure.message;
    return StartResult::failed;
}

void SupervisorEngineSession::sendUserMessage(const QString& text)
{
    if (m_supervisor)
        m_supervisor->sendUserMessage(text);
}

void SupervisorEngineSession::sendControlResponse(const QString& requestId, const QString& toolUseId,
                                                  bool approve)
{
    if (m_supervisor)
        m_supervisor->sendControlResponse(requestId, toolUseId, approve);
}

void SupervisorEngineSession::panicStop(const QString& reason)
{
    // Set before the supervisor is told, so an exit reported during that call already carries
    // true.
    m_stoppedForGood = true;
    if (m_supervisor)
        m_supervisor->panicStop(reason);
}
