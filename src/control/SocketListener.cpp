/*
 * Accepts local clients, turns away those of other users and wraps each accepted one in a
 * SocketConnection. A connection is both a child object and an entry in the id map: it leaves the
 * map at teardown, which ends broadcasts to it, but stays a child until deleted. start() and
 * stop() bracket this work on the listener's thread.
 */
#include "SocketListener.h"

#include "SocketConnection.h"
#include "SocketServer.h"

#include <QMutex>
#include <QSocketNotifier>

#include <cerrno>
#include <sys/socket.h>
#include <unistd.h>

using namespace Qt::StringLiterals;

namespace {

QMutex g_readerMutex;
SocketListener::PeerUidReader g_reader;

std::optional<uid_t> peerCredUid(int fd)
{
    struct ucred cred
    {
    };
    socklen_t len = sizeof cred;
    if (::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &cred, &len) != 0 || len != sizeof cred)
        return std::nullopt;
    return cred.uid;
}

} // namespace

void SocketListener::setPeerUidReader(PeerUidReader reader)
{
    QMutexLocker lock(&g_readerMutex);
    g_reader = std::move(reader);
}

SocketListener::SocketListener(int listenFd, QString pairingToken, QString protocolVersion, RpcRouter* router,
                               QObject* mainContext)
    : m_listenFd(listenFd), m_pairingToken(std::move(pairingToken)),
      m_protocolVersion(std::move(protocolVersion)), m_router(router), m_mainContext(mainContext)
{
    QMutexLocker lock(&g_readerMutex);
    // The reader is copied once, so a later setPeerUidReader() affects only listeners constructed
    // after it.
    m_peerUid = g_reader ? g_reader : PeerUidReader(peerCredUid);
}

SocketListener::~SocketListener()
{
    if (m_listenFd >= 0)
        ::close(m_listenFd);
}

void SocketListener::start()
{
    m_acceptNotifier = new QSocketNotifier(m_listenFd, QSocketNotifier::Read, this);
    connect(m_acceptNotifier, &QSocketNotifier::activated, this, &SocketListener::acceptPending);
}

void SocketListener::acceptPending()
{
    for (;;) {
        // The accepted socket must be non-blocking, because the connection's reads and writes rely
        // on EAGAIN rather than stalling the thread.
        const int fd = ::accept4(m_listenFd, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
        if (fd < 0) {
            if (errno == EINTR)
                continue;
            return; // EAGAIN once drained, or an error: the next readiness event tries again
        }
        // Only this user's processes may talk to the app; anybody else is cut off before a byte is read.
        const std::optional<uid_t> uid = m_peerUid(fd);
        // A user id that cannot be read is refused just like a foreign one.
        if (!uid || *uid != ::geteuid()) {
            ::close(fd);
            continue;
        }
        const quint64 id = m_nextId++;
        auto* connection =
            new SocketConnection(fd, id, m_pairingToken, m_protocolVersion, m_router, m_mainContext,
                                 [this](SocketConnection* c) { m_connections.remove(c->id()); });
        connection->setParent(this);
        m_connections.insert(id, connection);
        connection->start();
    }
}

void SocketListener::stop()
{
    // The notifier goes before the descriptor is closed, so it never watches a closed number.
    delete m_acceptNotifier;
    m_acceptNotifier = nullptr;
    if (m_listenFd >= 0) {
        ::close(m_listenFd);
        m_listenFd = -1;
    }
    // Deleting a connection does not run its close callback, so the map is emptied here; otherwise
    // it would keep dangling pointers.
    m_connections.clear();
    // Closed ones still lingering over their last frames go too.
    const auto all = findChildren<SocketConnection*>(Qt::FindDirectChildrenOnly);
    for (SocketConnection* c : all)
        delete c;
}

void SocketListener::broadcast(const QJsonObject& notice)
{
    for (SocketConnection* c : std::as_const(m_connections))
        c->sendNotification(notice);
}
