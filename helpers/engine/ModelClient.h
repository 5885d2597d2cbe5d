#pragma once

#include "EngineConfig.h"

#include <QHash>
#include <QJsonArray>
#include <QJsonObject>
#include <QList>
#include <QNetworkAccessManager>
#include <QObject>

#include <qcoro/qcorotask.h>

#include <functional>

// One chat-completions request and its answer. The answer is asked for as a stream of
// server-sent events, so that its text can be shown as it arrives; a server that answers with
// one plain JSON body is served as well.
class ModelClient : public QObject
{
    Q_OBJECT
public:
    struct ToolCall
    {
        QString id;
        QString name;
        QString arguments; // JSON text, as the model wrote it
    };
    struct Reply
    {
        bool ok = false;
        QString error; // readable, for the user, when !ok
        // The server refused the request as longer than its context window.
        bool contextTooLong = false;
        // The server refused to stream (some refuse it together with tools).
        bool streamingRefused = false;
        QString text; // when !ok: what had arrived before the failure
        QList<ToolCall> toolCalls;
    };
    using TextSink = std::function<void(const QString&)>;

    // Reads a streamed answer ("data: {chunk}" events, "data: [DONE]"): hands each piece of
    // text to the sink as it comes and assembles the tool calls from their pieces.
    class StreamParser
    {
    public:
        explicit StreamParser(TextSink sink = {}) : m_sink(std::move(sink)) {}
        void feed(const QByteArray& bytes);
        // The answer; an event left without its closing blank line is read first.
        Reply finish();
        QString text() const { return m_text; }

    private:
        void dispatch(const QByteArray& data);
        void takeDelta(const QJsonObject& delta);

        TextSink m_sink;
        QByteArray m_pending;
        QByteArray m_data;
        QString m_text;
        QString m_error;
        QList<ToolCall> m_calls;
        QHash<int, qsizetype> m_callAt; // the stream's index of a call -> its place in m_calls
        bool m_done = false;
    };

    explicit ModelClient(const EngineConfig& config, QObject* parent = nullptr);

    // `onText` gets the answer's text piece by piece while it streams. A server that refuses to
    // stream is asked again, and from then on, for a plain answer.
    QCoro::Task<Reply> complete(QJsonArray messages, QJsonArray tools, TextSink onText = {});

    // Reads a chat-completions response body; exposed for tests.
    static Reply parseResponse(const QByteArray& body);
    // Whether an error answer says that the request is longer than the model's context.
    static bool isContextTooLong(int status, const QByteArray& body);

private:
    QCoro::Task<Reply> send(QJsonArray messages, QJsonArray tools, TextSink onText, bool streamed);

    EngineConfig m_config;
    QNetworkAccessManager m_network;
    bool m_streamRefused = false;
};
