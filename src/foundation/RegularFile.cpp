/*
 * Reads whole files under a size limit, with one routine behind both the general and the private
 * variant. It looks at the path, opens it, confirms that the descriptor is the same file, applies
 * the ownership rules if asked, and then reads to the end. Any failure returns a result without
 * data, so callers test the optional and not the length: an empty file succeeds with zero bytes.
 */
#include "RegularFile.h"

#include "VuskLog.h"

#include <QFile>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace RegularFile {

namespace {

QString errnoText(int e)
{
    return QString::fromLocal8Bit(std::strerror(e));
}

ReadResult readChecked(const QString& path, qint64 maxBytes, bool followLinks, bool privateFile)
{
    ReadResult out;
    const QByteArray native = QFile::encodeName(path);
    // Decide on the kind before opening: opening a device or a FIFO can block or act on it.
    struct stat before
    {
    };
    if ((followLinks ? ::stat(native.constData(), &before) : ::lstat(native.constData(), &before)) != 0) {
        // When links are followed, a link whose target is gone also gives ENOENT and counts as
        // missing.
        out.missing = (errno == ENOENT);
        out.error = errnoText(errno);
        return out;
    }
    if (S_ISLNK(before.st_mode)) {
        out.error = QStringLiteral("é um link simbólico");
        return out;
    }
    if (!S_ISREG(before.st_mode)) {
        out.error = QStringLiteral("não é um arquivo comum");
        return out;
    }

    // O_NONBLOCK keeps the open from hanging if a FIFO has taken the path's place since the look
    // above.
    int flags = O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY;
    if (!followLinks)
        flags |= O_NOFOLLOW;
    const int fd = ::open(native.constData(), flags);
    if (fd < 0) {
        out.missing = (errno == ENOENT);
        out.error = errno == ELOOP ? QStringLiteral("é um link simbólico") : errnoText(errno);
        return out;
    }
    // Every failure after the open goes through here, so the descriptor is closed on each of those
    // paths.
    auto fail = [&](QString why) {
        ::close(fd);
        out.error = std::move(why);
        return out;
    };
    // The path may have been swapped between the look and the open: what was opened must be
    // what was looked at.
    struct stat st
    {
    };
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_dev != before.st_dev ||
        st.st_ino != before.st_ino)
        return fail(QStringLiteral("não é um arquivo comum"));
    if (privateFile && st.st_uid != ::geteuid())
        return fail(QStringLiteral("pertence a outro usuário (uid %1)").arg(st.st_uid));
    if (privateFile && (st.st_mode & (S_IWGRP | S_IWOTH)))
        return fail(QStringLiteral("outros usuários podem alterá-lo (modo %1)")
                        .arg(st.st_mode & 07777, 4, 8, QLatin1Char('0')));

    QByteArray data;
    // The reported size is only a hint for the allocation, capped by the limit; the loop works the
    // same when it is zero or out of date.
    if (st.st_size > 0)
        data.reserve(qsizetype(std::min<qint64>(st.st_size, maxBytes) + 1));
    char buffer[65536];
    for (;;) {
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return fail(errnoText(errno));
        }
        if (n == 0)
            break;
        // Checked before appending, so the buffer never holds more than the limit: with a limit of
        // 10, a 10-byte file passes and an 11-byte one is refused.
        if (data.size() + n > maxBytes)
            return fail(QStringLiteral("arquivo maior que %1 bytes").arg(maxBytes));
        data.append(buffer, n);
    }
    ::close(fd);
    out.data = std::move(data);
    return out;
}

} // namespace

ReadResult read(const QString& path, qint64 maxBytes, bool followLinks)
{
    return readChecked(path, maxBytes, followLinks, false);
}

ReadResult readPrivate(const QString& path, qint64 maxBytes)
{
    return readChecked(path, maxBytes, false, true);
}

bool isRegular(const QString& path, bool followLinks)
{
    struct stat st
    {
    };
    const QByteArray native = QFile::encodeName(path);
    const int rc = followLinks ? ::stat(native.constData(), &st) : ::lstat(native.constData(), &st);
    return rc == 0 && S_ISREG(st.st_mode);
}

void logSkipped(const QString& path, const QString& why)
{
    VuskLog::logOnce(QStringLiteral("erro"), QStringLiteral("arquivo ignorado: %1 (%2)").arg(path, why));
}

} // namespace RegularFile
