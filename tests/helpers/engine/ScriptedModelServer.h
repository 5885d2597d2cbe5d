#pragma once

#include <QByteArray>
#include <QJsonArray>
#include <QJsonObject>
#include <QList>
#include <QMap>
#include <QTcpServer>

// A chat-completions server on 127.0.0.1 that answers each POST with the next reply of its script
// and records every request. A reply is {"status": n, "body": <JSON>} or {"status": n, "raw": "..."}
// or {"hang": true} (never answers) or {"flood": n} (a body of n bytes, never completed). GET requests are
// answered with `searchResults` (a SearXNG page).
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
    };

    explicit ScriptedModelServer(QJsonArray script, QObject* parent = nullptr);

    QString baseUrl() const;
    const QList<Request>& requests() const { return m_requests; }
    QJsonObject searchResults;

    // Script entries.
    static QJsonObject text(const QString& text);
    static QJsonObject toolCall(const QString& id, const QString& name, const QJsonObject& arguments);
    // One reply with text and several tool calls, each {"id", "name", "arguments"}.
    static QJsonObject toolCalls(const QString& text, const QJsonArray& calls);
    static QJsonObject status(int code, const QByteArray& raw);
    static QJsonObject hang();
    static QJsonObject flood(qint64 bytes);

Q_SIGNALS:
    void requestReceived();

private:
    void serve(QTcpSocket* socket);

    QJsonArray m_script;
    qsizetype m_next = 0;
    QList<Request> m_requests;
};
