#pragma once

#include "AuthTimeLimit.h"

#include <QObject>
#include <QTcpServer>
#include <QTcpSocket>
#include <qcoro/qcorotask.h>

#include <chrono>
#include <memory>
#include <optional>

// One-shot HTTP listener for the browser's redirect at the end of a sign-in. It listens on
// 127.0.0.1 only, at a port the system picks, answers every request with a small page and hands
// the "code" and "state" of the first request it reads to awaitCode(); after that (or after the
// time limit) it accepts no further connection. One listener per sign-in, never reused.
class LoopbackAuthListener : public QObject
{
    Q_OBJECT

public:
    struct Redirect
    {
        QString code;
        QString state;
    };

    static constexpr std::chrono::seconds kTimeLimit{300};
    static constexpr qint64 kMaxRequestBytes = 8192;

    // `timeLimit` null: a real timer.
    explicit LoopbackAuthListener(std::unique_ptr<AuthTimeLimit> timeLimit = nullptr,
                                  QObject* parent = nullptr);
    ~LoopbackAuthListener() override;

    // Starts listening and returns the port; throws OAuthError::listener() when it cannot.
    quint16 start();

    // The first request's code and state. Throws OAuthError::listener() when that request carried
    // no code, or when none came within kTimeLimit of this call. A request read before this call
    // is kept and answered here at once.
    QCoro::Task<Redirect> awaitCode();

    // Ends the wait now, as the time limit would.
    void cancel();

Q_SIGNALS:
    void decided();

private:
    void accept();
    void handle(QTcpSocket* socket);
    void settle(std::optional<Redirect> outcome);

    std::unique_ptr<AuthTimeLimit> m_timeLimit;
    QTcpServer m_server;
    bool m_settled = false;
    std::optional<Redirect> m_outcome; // empty once settled: the wait failed
};
