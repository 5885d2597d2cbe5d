#include "SocketConnection.h"

#include "RpcRouter.h"
#include "RpcRouterError.h"
#include "SocketListener.h"

#include <QSocketNotifier>
#include <QTimer>

#include <QCoro/QCoroTask>

#include <cerrno>
#include <sys/socket.h>
#include <unistd.h>

using namespace Qt::StringLiterals;

namespace {

constexpr int kReadChunk = 65536;
constexpr int kLingerMs = 2000;

// Runs on the main thread; the response goes back to the listener's thread by connection id, and
// is dropped there when the connection has gone.
QCoro::Task<> runCall(RpcRouter* router, QPointer<SocketListener> listener, quint64 connectionId,
                      ConnectionProtocol::Call call, QString session)
{
    QJsonObject response;
    try {
        if (!router)
            throw std::runtime_error("no router");
        const QJsonObject result = co_await router->dispatch(call.method, call.params, session);
        response = ConnectionProtocol::resultResponse(call.id, result);
    } catch (const RpcRouterError& e) {
        response = ConnectionProtocol::rpcError(call.id, e.code(), e.message(), e.data());
    } catch (const std::exception& e) {
        response =
            ConnectionProtocol::rpcError(call.id, -32603, u"InternalError: "_s + QString::fromUtf8(e.what()));
    } catch (...) {
        response = ConnectionProtocol::rpcError(call.id, -32603, u"InternalError: unknown error"_s);
    }
    const QByteArray frame = ConnectionProtocol::encodeResponse(response);
    if (SocketListener* l = listener.data())
        QMetaObject::invokeMethod(
            l, [l, connectionId, frame] { l->deliverResponse(connectionId, frame); }, Qt::QueuedConnection);
}

} // namespace

SocketConnection::SocketConnection(int fd, quint64 id, QString pairingToken, QString protocolVersion,
                                   RpcRouter* router, QObject* mainContext, SocketListener* listener,
                                   std::function<void(SocketConnection*)> onClose)
    : m_fd(fd), m_id(id), m_router(router), m_mainContext(mainContext), m_listener(listener),
      m_onClose(std::move(onClose)),
      m_protocol(std::move(pairingToken), std::move(protocolVersion),
                 ConnectionProtocol::Hooks{[this](const QByteArray& f) { send(f); }, [this] { close(); },
                                           [this](const QJsonObject& r) {
                                               m_requests.enqueue(r);
                                               pump();
                                           }})
{
}

SocketConnection::~SocketConnection()
{
    closeDescriptor();
}

void SocketConnection::start()
{
    m_readNotifier = new QSocketNotifier(m_fd, QSocketNotifier::Read, this);
    connect(m_readNotifier, &QSocketNotifier::activated, this, &SocketConnection::onReadable);
    m_writeNotifier = new QSocketNotifier(m_fd, QSocketNotifier::Write, this);
    m_writeNotifier->setEnabled(false);
    connect(m_writeNotifier, &QSocketNotifier::activated, this, &SocketConnection::onWritable);
}

void SocketConnection::close()
{
    if (m_closeRequested)
        return;
    m_closeRequested = true;
    QMetaObject::invokeMethod(this, &SocketConnection::teardown, Qt::QueuedConnection);
}

void SocketConnection::onReadable()
{
    if (m_closeRequested || m_fd < 0)
        return;
    QByteArray chunk(kReadChunk, Qt::Uninitialized);
    const ssize_t n = ::recv(m_fd, chunk.data(), size_t(chunk.size()), 0);
    if (n > 0) {
        chunk.truncate(n);
        m_protocol.push(chunk);
    } else if (n == 0) {
        close();
    } else if (errno != EINTR && errno != EAGAIN && errno != EWOULDBLOCK) {
        close();
    }
}

void SocketConnection::send(const QByteArray& frame)
{
    if (m_closed || m_fd < 0)
        return;
    m_out.append(frame);
    flush();
}

void SocketConnection::flush()
{
    while (!m_out.isEmpty() && m_fd >= 0) {
        const ssize_t n = ::send(m_fd, m_out.constData(), size_t(m_out.size()), MSG_NOSIGNAL);
        if (n > 0) {
            m_out.remove(0, n);
            continue;
        }
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
            if (m_writeNotifier)
                m_writeNotifier->setEnabled(true);
            return;
        }
        // The peer is gone or the socket failed: what is pending can never arrive.
        m_out.clear();
    }
    if (m_writeNotifier)
        m_writeNotifier->setEnabled(false);
    if (m_closed)
        finish();
}

void SocketConnection::onWritable()
{
    flush();
}

void SocketConnection::pump()
{
    while (!m_busy && !m_closeRequested && !m_requests.isEmpty()) {
        auto prepared = ConnectionProtocol::prepare(m_requests.dequeue());
        if (auto* invalid = std::get_if<QJsonObject>(&prepared)) {
            send(ConnectionProtocol::encodeResponse(*invalid));
            continue;
        }
        m_busy = true;
        auto call = std::get<ConnectionProtocol::Call>(std::move(prepared));
        RpcRouter* router = m_router;
        QPointer<SocketListener> listener = m_listener;
        const quint64 id = m_id;
        const QString session = m_protocol.sessionId();
        QMetaObject::invokeMethod(
            m_mainContext,
            [router, listener, id, call, session] { runCall(router, listener, id, call, session); },
            Qt::QueuedConnection);
    }
}

void SocketConnection::deliverResponse(const QByteArray& frame)
{
    m_busy = false;
    if (m_closed)
        return;
    send(frame);
    pump();
}

void SocketConnection::teardown()
{
    if (m_closed)
        return;
    m_closed = true;
    m_requests.clear();
    if (m_readNotifier)
        m_readNotifier->setEnabled(false);
    if (m_onClose)
        m_onClose(this);
    if (m_out.isEmpty())
        finish();
    else // frames queued before the teardown still get their chance, for a bounded time
        QTimer::singleShot(kLingerMs, this, &SocketConnection::finish);
}

void SocketConnection::finish()
{
    closeDescriptor();
    deleteLater();
}

void SocketConnection::closeDescriptor()
{
    if (m_fd < 0)
        return;
    // Disabled, not deleted: this may run inside a notifier's own activation.
    if (m_readNotifier)
        m_readNotifier->setEnabled(false);
    if (m_writeNotifier)
        m_writeNotifier->setEnabled(false);
    ::close(m_fd);
    m_fd = -1;
    m_out.clear();
}
