/*
 * Accepts UNIX socket clients and records what they send, so a test can script the answers and
 * look at the traffic afterwards. Bytes from a connection pass through its own FrameParser; a
 * parsed message is stored in `received` first and then handed to `onMessage`, which may answer
 * through the server it is given. Replies go to the client accepted last. Everything runs from
 * signals, so nothing moves unless the test keeps an event loop turning.
 */
#pragma once

#include "FrameParser.h"

#include <QJsonObject>
#include <QList>
#include <QLocalServer>
#include <QLocalSocket>
#include <QTemporaryDir>

#include <functional>
#include <memory>

// A scripted control-socket server on a real UNIX socket, for behaviours the application's own
// server never shows (silence, garbage, a drop in the middle of a call). `onMessage` decides what
// to answer; by default a hello is accepted and nothing else is answered.
class FramedTestServer : public QObject
{
public:
    using Handler = std::function<void(FramedTestServer&, const QJsonObject&)>;

    FramedTestServer()
    {
        m_path = m_dir.path() + QStringLiteral("/test.sock");
        m_server.listen(m_path);
        QObject::connect(&m_server, &QLocalServer::newConnection, this, [this] {
            while (QLocalSocket* s = m_server.nextPendingConnection()) {
                ++connections;
                // The newest connection replaces the earlier one as the target of send, sendRaw
                // and dropClient. The pointer is borrowed: Qt makes the socket a child of
                // m_server.
                m_client = s;
                // The readyRead lambda shares ownership of the parser, so its state lasts from one
                // read to the next and is not mixed with that of another connection.
                auto parser = std::make_shared<FrameParser>(Framing::kMaxFrameBytes, nullptr,
                                                            [this](const QJsonValue& v) {
                                                                // A value that is not a JSON object becomes an empty
                                                                // object here, and is still recorded.
                                                                const QJsonObject o = v.toObject();
                                                                received.append(o);
                                                                if (onMessage)
                                                                    onMessage(*this, o);
                                                            });
                QObject::connect(s, &QLocalSocket::readyRead, this,
                                 [s, parser] { parser->push(s->readAll()); });
            }
        });
        // A test that replaces this handler must answer the hello itself; an empty handler gives a
        // server that records and stays silent.
        onMessage = [](FramedTestServer& srv, const QJsonObject& m) {
            if (m.value(QStringLiteral("type")) == QLatin1String("hello"))
                srv.send(helloOk());
        };
    }

    static QJsonObject helloOk()
    {
        return {{QStringLiteral("type"), QStringLiteral("hello_ok")},
                {QStringLiteral("negotiated"), QStringLiteral("1.0.0")},
                {QStringLiteral("sessionId"), QStringLiteral("s_0123456789abcdef")},
                {QStringLiteral("authenticated"), true}};
    }

    static QJsonObject resultFor(const QJsonObject& request, const QJsonObject& result)
    {
        return {{QStringLiteral("jsonrpc"), QStringLiteral("2.0")},
                {QStringLiteral("id"), request.value(QStringLiteral("id"))},
                {QStringLiteral("result"), result}};
    }

    void send(const QJsonObject& message) { sendRaw(Framing::encode(message)); }
    // Skips Framing::encode, so a test can send bytes that form no valid frame. Without a client
    // nothing is written.
    void sendRaw(const QByteArray& bytes)
    {
        if (m_client)
            m_client->write(bytes);
    }
    void dropClient()
    {
        if (m_client)
            m_client->disconnectFromServer();
    }

    QString path() const { return m_path; }
    QList<QJsonObject> requests() const
    {
        QList<QJsonObject> out;
        for (const QJsonObject& m : received)
            if (m.contains(QStringLiteral("method")))
                out.append(m);
        return out;
    }

    Handler onMessage;
    QList<QJsonObject> received;
    int connections = 0;

private:
    // Declared before m_server so that it is destroyed after it: the server closes while its
    // directory still exists.
    QTemporaryDir m_dir;
    QString m_path;
    QLocalServer m_server;
    QLocalSocket* m_client = nullptr;
};
