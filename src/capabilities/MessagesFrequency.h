#pragma once

#include <QList>
#include <QString>

// How often the user exchanges messages with each address, from the Messages history
// (~/Library/Messages/chat.db), opened read-only and immutable.
namespace MessagesFrequency {

struct Handle
{
    QString handle;
    int count = 0;
};

QString databasePath();
// The SQLite URI: the path fully percent-encoded, then "?immutable=1".
QString databaseUri(const QString& path);
// Most frequent first; empty when the history is missing or unreadable. A negative limit is no limit.
QList<Handle> topHandles(qint64 limit);

} // namespace MessagesFrequency
