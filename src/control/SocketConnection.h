#pragma once

#include "ConnectionProtocol.h"

#include <QByteArray>
#include <QJsonObject>
#include <QObject>
#include <QPointer>
#include <QQueue>

#include <functional>

class QSocketNotifier;
class QTimer;
class RpcRouter;
class SocketListener;

// One accepted client of the control socket. Lives on the listener's thread: reads, frames, the
// hello, notices and writes happen there; each request crosses to the main thread for the router,
// one at a time, and its response crosses back. Writes never raise SIGPIPE.
class SocketConnection : public QObject
{
    Q_OBJECT

public:
    SocketConnection(int fd, quint64 id, QString pairingToken, QString protocolVersion, RpcRouter* router,
                     QObject* mainContext, SocketListener* listener,
                     std::function<void(SocketConnection*)> onClose);
    ~SocketConnection() override;

    quint64 id() const { return m_id; }
    void start();
    // Requests the teardown; it runs once, later on this thread.
    void close();
    void sendNotification(const QJsonObject& notice) { m_protocol.sendNotification(notice); }
    // The response of the request in flight, back from the main thread.
    void deliverResponse(const QByteArray& frame);

private:
    void onReadable();
    void onWritable();
    void send(const QByteArray& frame);
    void flush();
    void pump();
    void teardown();
    void closeDescriptor();
    void finish();

    int m_fd;
    quint64 m_id;
    RpcRouter* m_router;
    QObject* m_mainContext;
    QPointer<SocketListener> m_listener;
    std::function<void(SocketConnection*)> m_onClose;
    ConnectionProtocol m_protocol;
    QSocketNotifier* m_readNotifier = nullptr;
    QSocketNotifier* m_writeNotifier = nullptr;
    QByteArray m_out;
    QQueue<QJsonObject> m_requests;
    bool m_busy = false;
    bool m_closeRequested = false;
    bool m_closed = false;
};
