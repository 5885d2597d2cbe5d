#pragma once

#include "FrameParser.h"

#include <QByteArray>
#include <QJsonObject>
#include <QJsonValue>
#include <QString>

#include <functional>
#include <optional>
#include <variant>

// What one control connection does with the bytes it reads: frames them, admits the client with
// the hello handshake, and hands each later message on as a request. It owns no descriptor: the
// socket side gives it three hooks.
class ConnectionProtocol
{
public:
    struct Hooks
    {
        std::function<void(const QByteArray& frame)> send; // write one frame, in order
        std::function<void()> close;                       // request the teardown
        std::function<void(const QJsonObject& request)> enqueue;
    };

    // A request ready for the router.
    struct Call
    {
        QJsonValue id;
        QString method;
        QJsonObject params;
    };

    ConnectionProtocol(QString pairingToken, QString protocolVersion, Hooks hooks);

    void push(const QByteArray& bytes) { m_parser.push(bytes); }
    void handleMessage(const QJsonValue& message);
    // Sends the notice only once the hello has passed.
    void sendNotification(const QJsonObject& notice);

    bool authenticated() const { return m_authenticated; }
    QString sessionId() const { return m_sessionId; }

    // A queued request as a call, or the -32600 response it gets.
    static std::variant<Call, QJsonObject> prepare(const QJsonObject& request);
    static QJsonObject resultResponse(const QJsonValue& id, const QJsonObject& result);
    static QJsonObject rpcError(const QJsonValue& id, int code, const QString& message,
                                const std::optional<QJsonValue>& data = std::nullopt);
    // Frames a response; one that cannot be encoded becomes a -32603 error for the same id.
    static QByteArray encodeResponse(const QJsonObject& response);
    // The same bytes as encodeResponse(resultResponse(id, result)), without building the envelope.
    static QByteArray encodeResult(const QJsonValue& id, const QJsonObject& result);

private:
    void handleHello(const QJsonObject& hello);
    void refuse(const QString& code);

    QString m_pairingToken;
    QString m_protocolVersion;
    Hooks m_hooks;
    FrameParser m_parser;
    bool m_authenticated = false;
    QString m_sessionId;
};
