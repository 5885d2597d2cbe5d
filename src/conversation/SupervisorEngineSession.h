#pragma once

#include "EngineSession.h"

#include <QObject>
#include <QPointer>

class ProcessSupervisor;

// The application's engine supervisor seen as the conversation's engine session.
class SupervisorEngineSession : public QObject, public EngineSession
{
    Q_OBJECT

public:
    explicit SupervisorEngineSession(ProcessSupervisor* supervisor, QObject* parent = nullptr);

    void setEventHandler(std::function<void(const QJsonObject&)> handler) override;
    void setEndedHandler(std::function<void(bool stoppedForGood)> handler) override;
    StartResult startEngine(QString* error) override;
    void sendUserMessage(const QString& text) override;
    void sendControlResponse(const QString& requestId, const QString& toolUseId, bool approve) override;
    void panicStop(const QString& reason) override;

    // A panic stop made elsewhere (the global hot key): the engine's coming exit ends the turn
    // for good instead of letting queued prompts start it again. The shell calls it from the
    // supervisor's panic callback.
    void notePanicStop() { m_stoppedForGood = true; }

private:
    QPointer<ProcessSupervisor> m_supervisor;
    std::function<void(const QJsonObject&)> m_onEvent;
    std::function<void(bool)> m_onEnded;
    bool m_stoppedForGood = false;
};
