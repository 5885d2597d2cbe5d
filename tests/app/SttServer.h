#pragma once

#include "HttpRequestReader.h"
#include <QHostAddress>
#include <QJsonDocument>
#include <QJsonObject>
#include <QList>
#include <QMap>
#include <QPointer>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>
#include <QtEndian>

// A scripted transcription service on 127.0.0.1 speaking enough HTTP for /v1/audio/transcriptions:
// it records each request with its form fields and answers it with the next reply of the script
// (the last one repeats), or holds the answers until answer() releases them. It serves as an HTTP
// proxy too: a proxied request arrives with its full URL as the target.
class SttServer : public QObject
{
public:
    struct Reply
    {
        int status = 200;
        QString text;
        QByteArray raw; // sent as the body in place of {"text": ...} when set
        int trickle = 0; // when set, the body comes this many bytes every 20 ms, never ending
    };
    struct Request
    {
        QByteArray method;
        QByteArray target;
        QMap<QByteArray, QByteArray> headers; // names in lower case
        QMap<QByteArray, QByteArray> fields;  // form-data parts by name
        QMap<QByteArray, QByteArray> partTypes;
        QByteArray fileName;

        // The WAV in the "file" field: its sample rate and its 16-bit samples.
        int wavRate() const { return fields.value("file").size() >= 44 ? qFromLittleEndian<quint32>(fields.value("file").constData() + 24) : 0; }
        QByteArray wavData() const { return fields.value("file").mid(44); }
        double wavSeconds() const { return wavRate() ? wavData().size() / 2.0 / wavRate() : 0; }
    };

    QList<Reply> script;
    QList<Request> requests;
    bool hold = false;

    SttServer()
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
    quint16 port() const { return m_server.serverPort(); }
    // Answers the held request `index` with the script's reply for it.
    void answer(int index)
    {
        if (index < m_waiting.size() && m_waiting[index])
            respond(m_waiting[index], replyFor(index));
    }

private:
    Reply replyFor(int index) const
    {
        return script.isEmpty() ? Reply{500, {}} : script.value(index, script.last());
    }

    void onData(QTcpSocket* socket)
    {
        QByteArray& buffer = m_buffers[socket];
        buffer += socket->readAll();
        const std::optional<HttpRequestHead> head = readHttpRequest(buffer);
        if (!head)
            return;
        Request request;
        request.method = head->method;
        request.target = head->target;
        request.headers = head->headers;
        parseForm(request, head->body);
        m_buffers.remove(socket);
        const int index = int(requests.size());
        requests.append(request);
        m_waiting.append(socket);
        if (!hold)
            respond(socket, replyFor(index));
    }

    static void parseForm(Request& request, const QByteArray& body)
    {
        const QByteArray type = request.headers.value("content-type");
        const qsizetype at = type.indexOf("boundary=");
        if (at < 0)
            return;
        QByteArray boundary = type.mid(at + 9);
        if (boundary.startsWith('"'))
            boundary = boundary.mid(1, boundary.size() - 2);
        const QByteArray delimiter = "--" + boundary;
        qsizetype pos = body.indexOf(delimiter);
        while (pos >= 0) {
            const qsizetype start = pos + delimiter.size() + 2; // past CRLF
            const qsizetype next = body.indexOf("\r\n" + delimiter, start);
            if (next < 0)
                break;
            const QByteArray part = body.mid(start, next - start);
            const qsizetype split = part.indexOf("\r\n\r\n");
            if (split >= 0) {
                const QByteArray head = part.left(split);
                QByteArray name, type;
                for (const QByteArray& line : head.split('\n')) {
                    const QByteArray l = line.trimmed();
                    if (l.toLower().startsWith("content-disposition:")) {
                        const qsizetype n = l.indexOf("name=\"");
                        if (n >= 0)
                            name = l.mid(n + 6, l.indexOf('"', n + 6) - n - 6);
                        const qsizetype f = l.indexOf("filename=\"");
                        if (f >= 0)
                            request.fileName = l.mid(f + 10, l.indexOf('"', f + 10) - f - 10);
                    } else if (l.toLower().startsWith("content-type:")) {
                        type = l.mid(13).trimmed();
                    }
                }
                request.fields.insert(name, part.mid(split + 4));
                request.partTypes.insert(name, type);
            }
            pos = next + 2;
        }
    }

    void respond(QTcpSocket* socket, const Reply& reply)
    {
        if (socket->state() != QAbstractSocket::ConnectedState)
            return;
        if (reply.trickle > 0) {
            socket->write("HTTP/1.1 200 X\r\nContent-Type: application/json\r\nConnection: close\r\n\r\n{");
            auto* timer = new QTimer(socket);
            const QByteArray chunk(reply.trickle, ' ');
            QObject::connect(timer, &QTimer::timeout, socket, [socket, chunk] {
                if (socket->bytesToWrite() < 4 * chunk.size())
                    socket->write(chunk);
            });
            timer->start(20);
            return;
        }
        const QByteArray body = !reply.raw.isEmpty()
            ? reply.raw
            : QJsonDocument(QJsonObject{{QStringLiteral("text"), reply.text}}).toJson(QJsonDocument::Compact);
        socket->write("HTTP/1.1 " + QByteArray::number(reply.status) + " X\r\nContent-Type: application/json\r\n" +
                      "Connection: close\r\nContent-Length: " + QByteArray::number(body.size()) + "\r\n\r\n" + body);
        socket->disconnectFromHost();
    }

    QTcpServer m_server;
    QMap<QTcpSocket*, QByteArray> m_buffers;
    QList<QPointer<QTcpSocket>> m_waiting;
};
