#pragma once

#include <QHash>
#include <QJsonObject>
#include <QObject>
#include <QString>

#include <sys/types.h>

#include <functional>
#include <optional>

class QSocketNotifier;
class RpcRouter;
class SocketConnection;

// Accepts the control socket's clients on the listener thread and keeps the live connections.
// Every member function except the constructor runs on that thread.
class SocketListener : public QObject
{
    Q_OBJECT

public:
    // The user id of the process at the other end of an accepted socket, or nothing when it cannot
    // be read. Tests put a fake in place of SO_PEERCRED.
    using PeerUidReader = std::function<std::optional<uid_t>(int fd)>;
    static void setPeerUidReader(PeerUidReader reader);

    SocketListener(int listenFd, QString pairingToken, QString protocolVersion, RpcRouter* router,
                   QObject* mainContext);
    ~SocketListener() override;

    void start();
    // Closes the listening descriptor and every connection at once.
    void stop();
    void broadcast(const QJsonObject& notice);
    int connectionCount() const { return int(m_connections.size()); }

private:
    void acceptPending();

    int m_listenFd;
    QString m_pairingToken;
    QString m_protocolVersion;
    RpcRouter* m_router;
    QObject* m_mainContext;
    PeerUidReader m_peerUid;
    QSocketNotifier* m_acceptNotifier = nullptr;
    QHash<quint64, SocketConnection*> m_connections;
    quint64 m_nextId = 1;
};
