#pragma once

#include <QByteArray>
#include <QJsonArray>
#include <QJsonObject>
#include <QList>
#include <QMap>
#include <QPointer>
#include <QTcpServer>

// A chat-completions server on 127.0.0.1 that answers each POST with the next reply of its script
// and records every request. A reply is {"status": n, "body": <JSON>} or {"status": n, "raw": "..."}
// or {"hang": true} (never answers) or {"flood": n} (a body of n bytes, never completed) or
// {"events": [...]} (a stream of server-sent events, each the data of one event, then "[DONE]"; with
// "gated" true one event is sent per sendNextEvent()). GET requests are answered with
// `searchResults` (a SearXNG page).
class ScriptedModelServer : public QTcpServer
{
    Q_OBJECT
public:
    struct Request
    {
        QByteArray method;
        QByteArray target;
        QMap<QByteArray, QByteArray> headers; // lower-case names
        QJsonObject body;
        qsizetype bodyBytes = 0;
    };

    explicit ScriptedModelServer(QJsonArray script, QObject* parent = nullptr);

    QString baseUrl() const;
    const QList<Request>& requests() const { return m_requests; }
    QJsonObject searchResults;
    // Off: only the last request keeps its body (long sessions); every request keeps its size.
    bool keepBodies = true;
    // Sends the next event of a gated stream; false when none waits.
    bool sendNextEvent();

    // Script entries.
    static QJsonObject text(const QString& text);
    static QJsonObject toolCall(const QString& id, const QString& name, const QJsonObject& arguments);
    // One reply with text and several tool calls, each {"id", "name", "arguments"}.
    static QJsonObject toolCalls(const QString& text, const QJsonArray& calls);
    static QJsonObject status(int code, const QByteArray& raw);
    static QJsonObject hang();
    static QJsonObject flood(qint64 bytes);
    // A streamed answer: its text in the given pieces, then the tool calls (each {"id", "name",
    // "arguments"}), their arguments cut in pieces of `argumentPiece` characters.
    static QJsonObject streamed(const QStringList& pieces, const QJsonArray& calls = {}, bool gated = false,
                                int argumentPiece = 7);

Q_SIGNALS:
    void requestReceived();

private:
    void serve(QTcpSocket* socket);

    QJsonArray m_script;
    qsizetype m_next = 0;
    QList<Request> m_requests;
    QPointer<QTcpSocket> m_gatedSocket;
    QJsonArray m_gatedEvents;
};
