#pragma once

#include "EngineConfig.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QList>
#include <QNetworkAccessManager>
#include <QObject>

#include <qcoro/qcorotask.h>

// One chat-completions request and its answer.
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
        QString text;
        QList<ToolCall> toolCalls;
    };

    explicit ModelClient(const EngineConfig& config, QObject* parent = nullptr);

    QCoro::Task<Reply> complete(QJsonArray messages, QJsonArray tools);

    // Reads a chat-completions response body; exposed for tests.
    static Reply parseResponse(const QByteArray& body);

private:
    EngineConfig m_config;
    QNetworkAccessManager m_network;
};
