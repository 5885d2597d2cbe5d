/*
 * Carries a client's requests to the router and the responses back across two threads. Bytes read
 * on the listener's thread go through the protocol object, whose hook queues requests; pump()
 * posts them to the main context, where runCall() awaits the router and respond() writes the
 * frame. The channel, under its mutex, is the state both threads share, and its busy flag keeps
 * one request in flight at a time. Closing goes in stages: close() asks for it, teardown() marks
 * the channel closed and finish() releases the descriptor and the object.
 */
#include "SocketConnection.h"

#include "RpcRouter.h"
#include "RpcRouterError.h"

#include <QSocketNotifier>
#include <QTimer>

#include <QCoro/QCoroTask>

#include <cerrno>
#include <sys/socket.h>
#include <unistd.h>

using namespace Qt::StringLiterals;

namespace {

constexpr int kReadChunk = 65536;
// Longest wait, in milliseconds, for frames still unsent at teardown before the descriptor is
// closed.
constexpr int kLingerMs = 2000;

// Runs on the main thread. The response goes out through the connection's channel, which drops
// it when the connection has gone.
QCoro::Task<> runCall(RpcRouter* router, std::shared_ptr<SocketConnection::Channel> channel,
                      ConnectionProtocol::Call call, QString session)
{
    QByteArray frame;
    // Each catch below also produces a frame, so respond() is reached after a failure too and
    // clears busy; otherwise the requests queued behind this one would never start.
    try {
        if (!router)
            throw std::runtime_error("no router");
        const QJsonObject result = co_await router->dispatch(call.method, call.params, session);
        frame = ConnectionProtocol::encodeResult(call.id, result);
    } catch (const RpcRouterError& e) {
        // Caught ahead of std::exception, its base class, so that its own code, such as -32601 for
        // an unknown method, reaches the client instead of -32603.
        frame = ConnectionProtocol::encodeResponse(
            ConnectionProtocol::rpcError(call.id, e.code(), e.message(), e.data()));
    } catch (const std::exception& e) {
        frame = ConnectionProtocol::encodeResponse(ConnectionProtocol::rpcError(
            call.id, -32603, u"InternalError: "_s + QString::fromUtf8(e.what())));
    } catch (...) {
        frame = ConnectionProtocol::encodeResponse(
            ConnectionProtocol::rpcError(call.id, -32603, u"InternalError: unknown error"_s));
    }
    SocketConnection::respond(channel, frame);
}

} // namespace

bool SocketConnection::Channel::write(const QByteArray& frame)
{
    // Bytes already waiting must leave first; sending now would place this frame inside the
    // unfinished one before it.
    if (!out.isEmpty()) {
        out.append(frame);
        return flush();
    }
    // Nothing pending: the frame goes out without a copy unless the socket is full.
    qsizetype done = 0;
    while (done < frame.size() && fd >= 0) {
        const ssize_t n = ::send(fd, frame.constData() + done, size_t(frame.size() - done), MSG_NOSIGNAL);
        if (n > 0) {
            done += n;
            continue;
        }
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
            // Only the unsent tail is kept: if the socket takes 4096 bytes of a 10000-byte frame,
            // the last 5904 wait here.
            out = frame.mid(done);
            return true;
        }
        return false; // the peer is gone or the socket failed: the rest can never arrive
    }
    return false;
}

bool SocketConnection::Channel::flush()
{
    while (!out.isEmpty() && fd >= 0) {
        const ssize_t n = ::send(fd, out.constData(), size_t(out.size()), MSG_NOSIGNAL);
        if (n > 0) {
            out.remove(0, n);
            continue;
        }
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK))
            return true;
        // Dropping the rest ends the loop with false, so onWritable() switches the notifier off
        // instead of waking again for bytes that cannot go out.
        out.clear();
    }
    return false;
}

SocketConnection::SocketConnection(int fd, quint64 id, QString pairingToken, QString protocolVersion,
                                   RpcRouter* router, QObject* mainContext,
                                   std::function<void(SocketConnection*)> onClose)
    : m_fd(fd), m_id(id), m_router(router), m_mainContext(mainContext), m_onClose(std::move(onClose)),
      m_channel(std::make_shared<Channel>()),
      m_protocol(std::move(pairingToken), std::move(protocolVersion),
                 ConnectionProtocol::Hooks{[this](const QByteArray& f) { send(f); }, [this] { close(); },
                                           [this](const QJsonObject& r) {
                                               // Queued even when nothing is in flight, so pump()
                                               // alone decides when a request leaves and arrival
                                               // order is kept.
                                               m_requests.enqueue(r);
                                               pump();
                                           }})
{
    m_channel->fd = fd;
    m_channel->owner = this;
}

SocketConnection::~SocketConnection()
{
    {
        // From here on respond() finds no owner and queues nothing; a resume() it queued earlier
        // is discarded by Qt along with this object.
        std::lock_guard lock(m_channel->mutex);
        m_channel->owner = nullptr;
    }
    closeDescriptor();
}

void SocketConnection::start()
{
    m_readNotifier = new QSocketNotifier(m_fd, QSocketNotifier::Read, this);
    connect(m_readNotifier, &QSocketNotifier::activated, this, &SocketConnection::onReadable);
    m_writeNotifier = new QSocketNotifier(m_fd, QSocketNotifier::Write, this);
    // An idle socket is writable nearly all the time, so this notifier is enabled only while bytes
    // are pending.
    m_writeNotifier->setEnabled(false);
    connect(m_writeNotifier, &QSocketNotifier::activated, this, &SocketConnection::onWritable);
}

void SocketConnection::close()
{
    if (m_closeRequested)
        return;
    m_closeRequested = true;
    // Queued so that the current call stack unwinds first: the protocol's close hook can lead here
    // while push() is still running. Until teardown() runs, m_closeRequested already stops reading
    // and pumping.
    QMetaObject::invokeMethod(this, &SocketConnection::teardown, Qt::QueuedConnection);
}

void SocketConnection::onReadable()
{
    if (m_closeRequested || m_fd < 0)
        return;
    QByteArray chunk(kReadChunk, Qt::Uninitialized);
    // One read per activation is enough, since the notifier fires again while unread bytes remain.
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
    bool pending;
    {
        std::lock_guard lock(m_channel->mutex);
        if (m_channel->closed || m_channel->fd < 0)
            return;
        pending = m_channel->write(frame);
    }
    if (pending && m_writeNotifier)
        m_writeNotifier->setEnabled(true);
}

void SocketConnection::onWritable()
{
    bool pending;
    bool closed;
    {
        std::lock_guard lock(m_channel->mutex);
        pending = m_channel->flush();
        closed = m_channel->closed;
    }
    if (!pending && m_writeNotifier)
        m_writeNotifier->setEnabled(false);
    // While the connection lingers after teardown(), draining the last pending byte ends the wait
    // early instead of leaving it to the timer.
    if (!pending && closed)
        finish();
}

void SocketConnection::respond(const std::shared_ptr<Channel>& channel, const QByteArray& frame)
{
    std::lock_guard lock(channel->mutex);
    // Cleared under the lock that pump() holds when it sets requestsWaiting, so no wake-up is
    // lost: pump() either sees an idle channel or has left the flag for the test below.
    channel->busy = false;
    if (channel->closed)
        return; // the response of a closed connection is discarded
    const bool pending = channel->fd >= 0 && channel->write(frame);
    // Only a full socket or a waiting request needs the listener's thread; the lock keeps the
    // connection alive while the call is queued to it.
    if ((pending || channel->requestsWaiting) && channel->owner)
        QMetaObject::invokeMethod(channel->owner, &SocketConnection::resume, Qt::QueuedConnection);
}

// Finishes on the listener's thread what respond() cannot do from the main one: a socket notifier
// may be switched only on its own thread, and m_requests is not covered by the channel's lock.
void SocketConnection::resume()
{
    if (m_closed)
        return;
    bool pending;
    {
        std::lock_guard lock(m_channel->mutex);
        pending = !m_channel->out.isEmpty();
    }
    if (pending && m_writeNotifier)
        m_writeNotifier->setEnabled(true);
    pump();
}

void SocketConnection::pump()
{
    // Invalid requests are answered on the spot and the loop goes on; after a valid one is posted,
    // the next pass stops at busy unless its response has already been handled. With an invalid
    // request followed by two valid ones, the first is answered, the second posted and the third
    // normally waits.
    while (!m_closeRequested && !m_requests.isEmpty()) {
        {
            std::lock_guard lock(m_channel->mutex);
            if (m_channel->busy) {
                m_channel->requestsWaiting = true;
                return;
            }
        }
        auto prepared = ConnectionProtocol::prepare(m_requests.dequeue());
        if (auto* invalid = std::get_if<QJsonObject>(&prepared)) {
            // Nothing is in flight at this point, so this error cannot overtake the response to an
            // earlier request.
            send(ConnectionProtocol::encodeResponse(*invalid));
            continue;
        }
        {
            std::lock_guard lock(m_channel->mutex);
            m_channel->busy = true;
            // Recomputed after the dequeue, so respond() does not wake this thread for an empty
            // queue.
            m_channel->requestsWaiting = !m_requests.isEmpty();
        }
        // The lambda holds the shared channel rather than this connection, which may be deleted
        // while the router is still working; respond() then finds neither a descriptor nor an
        // owner.
        QMetaObject::invokeMethod(
            m_mainContext,
            [router = m_router, channel = m_channel,
             call = std::get<ConnectionProtocol::Call>(std::move(prepared)),
             session = m_protocol.sessionId()]() mutable {
                runCall(router, std::move(channel), std::move(call), std::move(session));
            },
            Qt::QueuedConnection);
    }
}

void SocketConnection::teardown()
{
    if (m_closed)
        return;
    m_closed = true;
    // Requests not yet posted are dropped. One already with the router still runs, but its
    // response is discarded because the channel is closed.
    m_requests.clear();
    if (m_readNotifier)
        m_readNotifier->setEnabled(false);
    bool pending;
    {
        std::lock_guard lock(m_channel->mutex);
        m_channel->closed = true;
        pending = !m_channel->out.isEmpty();
    }
    if (m_onClose)
        m_onClose(this);
    if (!pending)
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
    // Closing under the lock keeps the main thread from sending to a descriptor number the system
    // may already have given to another file.
    std::lock_guard lock(m_channel->mutex);
    ::close(m_fd);
    m_fd = -1;
    m_channel->fd = -1;
    m_channel->out.clear();
}
