#pragma once

#include "FrameParser.h"

#include <QHash>
#include <QJsonObject>
#include <QJsonValue>
#include <QList>
#include <QObject>
#include <QString>

#include <functional>
#include <memory>

class QLocalSocket;
class QTimer;

// The bridge's one connection to the application's control socket. It connects on the first call,
// greets with the pairing token, and then sends each call as one JSON-RPC request. Every call ends
// with exactly one outcome, within its time limit, whatever the socket does.
class ControlClient : public QObject
{
    Q_OBJECT

public:
    static constexpr char kClientVersion[] = "1.0.0";

    struct Outcome
    {
        enum class Kind { Result, RpcError, Failure };
        Kind kind = Kind::Failure;
        QJsonObject result; // Result
        qint64 code = 0;    // RpcError
        QString message;    // RpcError (the app's own text) or Failure (Portuguese, for the agent)
        QJsonValue data;    // RpcError, undefined when absent
    };
    using Callback = std::function<void(const Outcome&)>;

    ControlClient(QString socketPath, QString token, int helloTimeoutMs, QObject* parent = nullptr);
    ~ControlClient() override;

    // `done` runs once: synchronously when the call fails at once, otherwise from the event loop.
    void call(const QString& method, const QJsonObject& params, int timeoutMs, Callback done);

    // Ends every pending call with a failure and drops the connection.
    void abortAll(const QString& why);

    int pendingCount() const { return int(m_calls.size()); }
    bool isReady() const { return m_state == State::Ready; }

Q_SIGNALS:
    // A notice pushed by the app, such as "user.tookControl", with its reason.
    void notice(const QString& event, const QString& reason);

private:
    enum class State { Idle, Connecting, Greeting, Ready };

    struct Pending
    {
        QString method;
        QJsonObject params;
        Callback done;
        QTimer* timer = nullptr;
        bool sent = false;
    };

    void startConnecting();
    void onConnected();
    void onReadable();
    void onSocketError();
    void onSocketGone(const QString& why);
    void onMessage(const QJsonValue& message);
    void onHelloAnswer(const QJsonObject& message);
    void onResponse(const QJsonObject& message);
    void sendWaiting();
    bool writeFrame(const QJsonObject& message);
    void finish(qint64 id, const Outcome& outcome);
    // Ends every call with `why`; a call already sent also says that its outcome is unknown.
    void failAll(const QString& why);
    void dropSocket();

    QString m_socketPath;
    QString m_token;
    int m_helloTimeoutMs;
    State m_state = State::Idle;
    QLocalSocket* m_socket = nullptr;
    QTimer* m_helloTimer = nullptr;
    std::shared_ptr<FrameParser> m_parser;
    quint64 m_generation = 0; // connection attempt that parser callbacks belong to
    qint64 m_nextId = 1;
    QHash<qint64, Pending> m_calls;
    QList<qint64> m_order; // call ids in the order they were made, for sending after the hello
};
