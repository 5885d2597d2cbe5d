#pragma once

#include "ConnectionProtocol.h"

#include <QByteArray>
#include <QJsonObject>
#include <QObject>
#include <QQueue>

#include <functional>
#include <memory>
#include <mutex>

class QSocketNotifier;
class QTimer;
class RpcRouter;

// One accepted client of the control socket. Lives on the listener's thread: reads, frames, the
// hello and notices happen there; each request crosses to the main thread for the router, one at a
// time, and the main thread writes its response straight to the socket when the socket takes it,
// or hands what is left back to this thread. Writes never raise SIGPIPE.
class SocketConnection : public QObject
{
    Q_OBJECT

public:
    SocketConnection(int fd, quint64 id, QString pairingToken, QString protocolVersion, RpcRouter* router,
                     QObject* mainContext, std::function<void(SocketConnection*)> onClose);
    ~SocketConnection() override;

    quint64 id() const { return m_id; }
    void start();
    // Requests the teardown; it runs once, later on this thread.
    void close();
    void sendNotification(const QJsonObject& notice) { m_protocol.sendNotification(notice); }

    // The descriptor's write side and the state of the request in flight, shared with the main
    // thread under one lock: writes from either thread go out whole and in order, and none is
    // made once the descriptor is closed.
    struct Channel
    {
        std::mutex mutex;
        int fd = -1;
        QByteArray out; // bytes that found no room yet; written before anything newer
        bool closed = false;
        bool busy = false;            // a request is with the router
        bool requestsWaiting = false; // more requests wait behind it on the listener's thread
        SocketConnection* owner = nullptr;

        // Writes `frame` after whatever is pending and keeps what the socket does not take.
        // True when bytes are left for the write notifier.
        bool write(const QByteArray& frame);
        bool flush();
    };

    // Main thread: the response of the request in flight.
    static void respond(const std::shared_ptr<Channel>& channel, const QByteArray& frame);

private:
    void onReadable();
    void onWritable();
    void send(const QByteArray& frame);
    void resume();
    void pump();
    void teardown();
    void closeDescriptor();
    void finish();

    int m_fd; // this thread's copy; the channel's is the one writes go by
    quint64 m_id;
    RpcRouter* m_router;
    QObject* m_mainContext;
    std::function<void(SocketConnection*)> m_onClose;
    std::shared_ptr<Channel> m_channel;
    ConnectionProtocol m_protocol;
    QSocketNotifier* m_readNotifier = nullptr;
    QSocketNotifier* m_writeNotifier = nullptr;
    QQueue<QJsonObject> m_requests;
    bool m_closeRequested = false;
    bool m_closed = false;
};
