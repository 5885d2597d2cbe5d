#include "RegularFile.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace RegularFile {

ReadResult read(const QString& path, qint64 maxBytes, bool followLinks)
{
    ReadResult out;
    const QByteArray native = path.toLocal8Bit();
    int flags = O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY;
    if (!followLinks)
        flags |= O_NOFOLLOW;
    const int fd = ::open(native.constData(), flags);
    if (fd < 0) {
        out.missing = (errno == ENOENT);
        out.error = QString::fromLocal8Bit(std::strerror(errno));
        return out;
    }
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        out.error = QStringLiteral("não é um arquivo comum");
        return out;
    }
    QByteArray data;
    const qint64 hint = st.st_size > 0 && st.st_size <= maxBytes ? st.st_size : 0;
    data.reserve(hint + 1);
    char buffer[65536];
    for (;;) {
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            out.error = QString::fromLocal8Bit(std::strerror(errno));
            ::close(fd);
            return out;
        }
        if (n == 0)
            break;
        if (data.size() + n > maxBytes) {
            ::close(fd);
            out.error = QStringLiteral("arquivo maior que %1 bytes").arg(maxBytes);
            return out;
        }
        data.append(buffer, n);
    }
    ::close(fd);
    out.data = std::move(data);
    return out;
}

bool isRegular(const QString& path, bool followLinks)
{
    struct stat st {};
    const QByteArray native = path.toLocal8Bit();
    const int rc = followLinks ? ::stat(native.constData(), &st) : ::lstat(native.constData(), &st);
    return rc == 0 && S_ISREG(st.st_mode);
}

} // namespace RegularFile
