/*
 * Turns chat messages and sessions into JSON and back, and finds the folder for sessions. Reading
 * is all or nothing: a value that is absent, mistyped or an unreadable date makes the whole object
 * fail, and a session fails with any of its messages. Both directions share one date format, so
 * isoDate and readDate must change together.
 */
#include "SessionStore.h"

#include "DataFolder.h"
#include "OwnerOnlyFiles.h"

#include <QJsonArray>

namespace {

QString isoDate(const QDateTime& date)
{
    // Converted to UTC first, so the text carries its zone and reads back as the same instant:
    // 12:00:00.250 at UTC+2 is written as 10:00:00.250Z. An invalid date becomes an empty string,
    // which readDate refuses.
    return date.toUTC().toString(Qt::ISODateWithMs);
}

std::optional<QDateTime> readDate(const QJsonValue& value)
{
    if (!value.isString())
        return std::nullopt;
    const QDateTime date = QDateTime::fromString(value.toString(), Qt::ISODateWithMs);
    if (!date.isValid())
        return std::nullopt;
    return date;
}

} // namespace

QJsonObject StoredMessage::toJson() const
{
    return QJsonObject{{"id", id}, {"role", role}, {"text", text}, {"ts", isoDate(ts)}};
}

std::optional<StoredMessage> StoredMessage::fromJson(const QJsonObject& object)
{
    // A missing key gives an undefined value, which fails isString() too, so one check covers both
    // cases.
    const QJsonValue id = object.value("id"), role = object.value("role"), text = object.value("text");
    const auto ts = readDate(object.value("ts"));
    if (!id.isString() || !role.isString() || !text.isString() || !ts)
        return std::nullopt;
    return StoredMessage{id.toString(), role.toString(), text.toString(), *ts};
}

QJsonObject StoredSession::toJson() const
{
    QJsonArray list;
    for (const StoredMessage& m : messages)
        list.append(m.toJson());
    return QJsonObject{{"id", id},
                       {"title", title},
                       {"createdAt", isoDate(createdAt)},
                       {"updatedAt", isoDate(updatedAt)},
                       {"messages", list}};
}

std::optional<StoredSession> StoredSession::fromJson(const QJsonObject& object)
{
    const QJsonValue id = object.value("id"), title = object.value("title"), list = object.value("messages");
    const auto createdAt = readDate(object.value("createdAt"));
    const auto updatedAt = readDate(object.value("updatedAt"));
    if (!id.isString() || !title.isString() || !createdAt || !updatedAt || !list.isArray())
        return std::nullopt;
    QList<StoredMessage> messages;
    for (const QJsonValue& v : list.toArray()) {
        // A bad entry is not skipped, as that would leave an unnoticed gap in the conversation. An
        // empty array is accepted.
        if (!v.isObject())
            return std::nullopt;
        auto m = StoredMessage::fromJson(v.toObject());
        if (!m)
            return std::nullopt;
        messages.append(*m);
    }
    return StoredSession{id.toString(), title.toString(), *createdAt, *updatedAt, messages};
}

QString SessionStore::dir()
{
    // A refusal is remembered as well, as an empty string, so the data folder is asked for once
    // per store.
    if (!m_dir) {
        // Nothing is kept in a refused data folder: no folder, so nothing can be read from it.
        const std::optional<QString> data = DataFolder::ensure();
        m_dir = data ? *data + QLatin1String("/sessions") : QString();
        if (data)
            OwnerOnlyFiles::makeDirs(*m_dir);
    }
    return *m_dir;
}
