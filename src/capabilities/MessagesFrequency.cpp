#include "MessagesFrequency.h"

#include "RegularFile.h"

#include <QDir>
#include <QFile>
#include <QUrl>

#include <limits>
#include <sqlite3.h>

namespace MessagesFrequency {

QString databasePath()
{
    return QDir::homePath() + QLatin1String("/Library/Messages/chat.db");
}

QString databaseUri(const QString& path)
{
    // Only unreserved characters and "/" stay as they are: "?", "#" and "%" in a folder name must
    // not end the path or start an escape.
    return QLatin1String("file:") + QString::fromLatin1(QUrl::toPercentEncoding(path, "/")) +
           QLatin1String("?immutable=1");
}

QList<Handle> topHandles(qint64 limit)
{
    QList<Handle> result;
    const QString path = databasePath();
    // Another program's file: a FIFO or a device here would block or never end the read.
    if (!RegularFile::isRegular(path))
        return result;
    sqlite3* db = nullptr;
    const QByteArray uri = databaseUri(path).toUtf8();
    if (sqlite3_open_v2(uri.constData(), &db, SQLITE_OPEN_READONLY | SQLITE_OPEN_URI, nullptr) != SQLITE_OK) {
        sqlite3_close(db);
        return result;
    }
    sqlite3_stmt* stmt = nullptr;
    const char* sql = "SELECT h.id, COUNT(*) c FROM message m JOIN handle h ON m.handle_id = h.ROWID "
                      "GROUP BY h.id ORDER BY c DESC LIMIT ?;";
    if (sqlite3_prepare_v2(db, sql, -1, &stmt, nullptr) != SQLITE_OK) {
        sqlite3_close(db);
        return result;
    }
    const qint64 clamped =
        std::clamp<qint64>(limit, std::numeric_limits<int>::min(), std::numeric_limits<int>::max());
    sqlite3_bind_int(stmt, 1, int(clamped));
    while (sqlite3_step(stmt) == SQLITE_ROW) {
        const unsigned char* text = sqlite3_column_text(stmt, 0);
        if (!text)
            continue;
        result.append({QString::fromUtf8(reinterpret_cast<const char*>(text)), sqlite3_column_int(stmt, 1)});
    }
    sqlite3_finalize(stmt);
    sqlite3_close(db);
    return result;
}

} // namespace MessagesFrequency
