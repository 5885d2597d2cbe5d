#pragma once

#include "HttpRequestReader.h"
#include <QHostAddress>
#include <QJsonDocument>
#include <QList>
#include <QMap>
#include <QTcpServer>
#include <QTcpSocket>

#include <functional>

// A scripted HTTP server on 127.0.0.1: it records every request and answers each with the next
// reply of its script (the last one repeats). A reply with status 0 drops the connection halfway
// through its answer.
class StepServer : public QObject
{
public:
    struct Reply
    {
        int status = 200;
        QByteArray body;
    };
    struct Request
    {
        QByteArray method;
        QByteArray path;
        QMap<QByteArray, QByteArray> headers; // names in lower case
        QByteArray body;
        QJsonObject json() const { return QJsonDocument::fromJson(body).object(); }
    };

    QList<Reply> script;
    QList<Request> requests;
    std::function<void()> onRequest; // called as each request arrives, before it is answered

    StepServer()
    {
        m_server.listen(QHostAddress::LocalHost);
        QObject::connect(&m_server, &QTcpServer::newConnection, this, [this] {
            while (QTcpSocket* socket = m_server.nextPendingConnection()) {
                socket->setParent(this);
                QObject::connect(socket, &QTcpSocket::readyRead, this, [this, socket] { onData(socket); });
            }
        });
    }

    QString baseUrl() const { return QStringLiteral("http://127.0.0.1:%1").arg(m_server.serverPort()); }

    static Reply json(const QJsonObject& o, int status = 200)
    {
        return {status, QJsonDocument(o).toJson(QJsonDocument::Compact)};
    }

private:
    void onData(QTcpSocket* socket)
    {
        QByteArray& buffer = m_buffers[socket];
        buffer += socket->readAll();
        const std::optional<HttpRequestHead> head = readHttpRequest(buffer);
        if (!head)
            return;
        Request request;
        request.method = head->method;
        request.path = head->target;
        request.headers = head->headers;
        request.body = head->body;
        m_buffers.remove(socket);
        const Reply reply =
            script.isEmpty() ? Reply{500, "no script"} : script.value(requests.size(), script.last());
        requests.append(request);
        if (onRequest)
            onRequest();
        if (reply.status == 0) {
            // Qt sends a request again by itself when a connection closes before any answer: cut
            // the answer off halfway instead.
            socket->write("HTTP/1.1 200 OK\r\nContent-Length: 100\r\n\r\n{\"id\"");
            socket->flush();
            socket->abort();
            socket->deleteLater();
            return;
        }
        QByteArray response = "HTTP/1.1 " + QByteArray::number(reply.status) + " X\r\n" +
                              "Content-Type: application/json\r\nConnection: close\r\nContent-Length: " +
                              QByteArray::number(reply.body.size()) + "\r\n\r\n" + reply.body;
        socket->write(response);
        socket->disconnectFromHost();
    }

    QTcpServer m_server;
    QMap<QTcpSocket*, QByteArray> m_buffers;
};
