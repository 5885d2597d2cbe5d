#pragma once

#include "ControlEndpoint.h"

#include <QObject>
#include <QString>

#include <optional>

#include <sys/types.h>

class QThread;
class RpcRouter;
class SocketListener;

// Why start() failed; reads as its case and value, e.g. bind(98) or pathTooLong("/long/path").
struct SocketError
{
    enum class Kind { Create, Bind, Listen, PathTooLong, UntrustedFolder };
    Kind kind;
    int errorNumber = 0;
    QString path;

    QString text() const;
};

// The control socket's server. At creation it settles, once, where the socket lives and which
// pairing token a bridge must show (ControlEndpoint gives both).
class SocketServer : public QObject
{
    Q_OBJECT

public:
    static constexpr char kProtocolVersion[] = "1.0.0";
    static constexpr int kMinTokenLength = ControlEndpoint::kMinTokenLength;

    // `pairingToken` wins when given; else QX_VUSK_PAIRING_TOKEN (32 characters or more); else
    // the development token file in ~/.vandrelis-vusk.
    explicit SocketServer(RpcRouter* router, std::optional<QString> pairingToken = std::nullopt,
                          QObject* parent = nullptr);
    ~SocketServer() override;

    QString socketPath() const { return m_socketPath; }
    QString pairingToken() const { return m_pairingToken; }

    // Creates, binds and listens on the socket and starts the listener thread. On failure the
    // server stays not listening and `error` (when given) gets the SocketError's text.
    bool start(QString* error = nullptr);
    std::optional<SocketError> lastError() const { return m_lastError; }
    bool isListening() const { return m_listener != nullptr; }
    // Live connections, accepted and not yet closed (asked of the listener thread; waits for it).
    int connectionCount() const;
    // Closes every connection, ends the listener thread and removes the socket file when it is
    // still the one this server bound. Safe to call more than once.
    void stop();
    // Pushes the "user.tookControl" notice to every connection that passed its hello.
    void broadcastUserTookControl(const QString& reason);
    void notifyUserTookControl(const QString& reason = QStringLiteral("user_pressed_panic_hotkey"))
    {
        broadcastUserTookControl(reason);
    }

    // ".devinfo" in the data folder: the socket path and the token, for development tools.
    static QString devInfoPath();
    // A "[Vusk] ..." line on standard error, written as literal text.
    static void console(const QString& line);

    static bool constantTimeEquals(const QString& a, const QString& b);
    static bool majorMatches(const QString& a, const QString& b);

private:
    RpcRouter* m_router = nullptr;
    int m_listenFd = -1;
    QThread* m_thread = nullptr;
    SocketListener* m_listener = nullptr;
    std::optional<SocketError> m_lastError;
    // The socket file this server bound, so that stop() never removes another server's socket.
    std::optional<std::pair<dev_t, ino_t>> m_boundInode;
    QString m_socketPath;
    QString m_pairingToken;
};
