#pragma once

#include <QJsonObject>
#include <QString>

#include <functional>

// The engine host as the conversation sees it. The application's supervisor is adapted to it;
// tests may drive a real engine process through the same adapter.
class EngineSession
{
public:
    enum class StartResult { started, notAuthenticated, failed };

    virtual ~EngineSession() = default;

    // Called on the main thread, once per engine event, in output order.
    virtual void setEventHandler(std::function<void(const QJsonObject&)> handler) = 0;
    // Called when the running engine ends (exit, crash or kill); `stoppedForGood` when no
    // restart follows (a panic stop or a shut-down).
    virtual void setEndedHandler(std::function<void(bool stoppedForGood)> handler) = 0;

    // Does nothing while the engine runs; `error` gets the reason of a failure.
    virtual StartResult startEngine(QString* error) = 0;
    virtual void sendUserMessage(const QString& text) = 0;
    virtual void sendControlResponse(const QString& requestId, const QString& toolUseId, bool approve) = 0;
    virtual void panicStop(const QString& reason) = 0;
};

// The window-system pieces the conversation talks to; the application shell fills them in.
class ScreenBorder
{
public:
    virtual ~ScreenBorder() = default;
    virtual void setActive(bool active) = 0;
};

class CockpitPresenter
{
public:
    virtual ~CockpitPresenter() = default;
    // Brings the application's cockpit to the front.
    virtual void activateApplication() = 0;
};
