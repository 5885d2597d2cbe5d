#pragma once

#include <QDateTime>
#include <QJsonObject>
#include <QList>
#include <QString>

#include <optional>

struct StoredMessage
{
    QString id;
    QString role;
    QString text;
    QDateTime ts;

    QJsonObject toJson() const;
    // Every member is required; a missing one or one of the wrong type fails the read.
    static std::optional<StoredMessage> fromJson(const QJsonObject& object);
};

struct StoredSession
{
    QString id;
    QString title;
    QDateTime createdAt;
    QDateTime updatedAt;
    QList<StoredMessage> messages;

    QJsonObject toJson() const;
    static std::optional<StoredSession> fromJson(const QJsonObject& object);
};

// Where saved chat sessions would live. Nothing is kept: the conversation is held in memory only.
class SessionStore final
{
public:
    SessionStore() = default;

    QList<StoredSession> list() const { return {}; }
    std::optional<StoredSession> load(const QString&) const { return std::nullopt; }
    void save(const StoredSession&) {}
    void deleteSession(const QString&) {}

private:
    // The "sessions" folder in the data folder, created owner-only on first read.
    QString dir();

    std::optional<QString> m_dir;
};
