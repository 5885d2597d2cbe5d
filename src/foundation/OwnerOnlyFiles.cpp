/*
 * Creates folders, replaces or appends to files, and judges folders, reporting failure through
 * return values and optional error text. Both writers open a descriptor, settle its mode, and hand
 * it to one loop that writes out the whole buffer. Replacement fills a temporary file and becomes
 * visible at the rename, while append works on the real file and so inspects the opened descriptor
 * before writing. The folder check only reads metadata and returns a reason with a suggested
 * command, changing nothing itself.
 */
#include "OwnerOnlyFiles.h"

#include <QDir>
#include <QFile>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace OwnerOnlyFiles {

namespace {

// write() may take fewer bytes than asked, so the loop resumes after the last one taken, and an
// interrupting signal just repeats the call. On false, errno still holds the cause and part of the
// data may already be written.
bool writeAll(int fd, const QByteArray& data)
{
    const char* p = data.constData();
    qsizetype left = data.size();
    while (left > 0) {
        const ssize_t n = ::write(fd, p, size_t(left));
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        p += n;
        left -= n;
    }
    return true;
}

} // namespace

bool makeDirs(const QString& path)
{
    const QString clean = QDir::cleanPath(QDir(path).absolutePath());
    const QStringList parts = clean.split(QLatin1Char('/'), Qt::SkipEmptyParts);
    QString current;
    for (const QString& part : parts) {
        current += QLatin1Char('/') + part;
        const QByteArray native = QFile::encodeName(current);
        if (::mkdir(native.constData(), 0700) == 0) {
            ::chmod(native.constData(), 0700); // the umask must not widen or narrow it
            continue;
        }
        if (errno != EEXIST)
            return false;
    }
    // mkdir reports EEXIST for a plain file or a link too, so this stat decides: a link to a
    // folder passes, a file fails.
    struct stat st
    {
    };
    return ::stat(QFile::encodeName(clean).constData(), &st) == 0 && S_ISDIR(st.st_mode);
}

bool writeAtomically(const QString& path, const QByteArray& data, QString* error)
{
    const QByteArray target = QFile::encodeName(path);
    // The temporary file sits beside the target so that rename stays within one filesystem and
    // swaps it in as one step.
    QByteArray tmpl = target + ".tmp-XXXXXX";
    const int fd = ::mkostemp(tmpl.data(), O_CLOEXEC); // O_EXCL, mode 0600
    auto fail = [&](const char* what) {
        if (error)
            *error = QStringLiteral("%1: %2").arg(QString::fromUtf8(what),
                                                  QString::fromUtf8(std::strerror(errno)));
        return false;
    };
    if (fd < 0)
        return fail("create");
    ::fchmod(fd, 0600);
    const bool ok = writeAll(fd, data) && ::fsync(fd) == 0;
    // close and unlink can overwrite errno, which fail reads for its message.
    const int savedErrno = errno;
    ::close(fd);
    if (!ok) {
        ::unlink(tmpl.constData());
        errno = savedErrno;
        return fail("write");
    }
    if (::rename(tmpl.constData(), target.constData()) != 0) {
        const int e = errno;
        ::unlink(tmpl.constData());
        errno = e;
        return fail("rename");
    }
    return true;
}

bool append(const QString& path, const QByteArray& data, QString* error)
{
    auto fail = [&](QString why) {
        if (error)
            *error = std::move(why);
        return false;
    };
    const int fd =
        ::open(QFile::encodeName(path).constData(),
               O_WRONLY | O_APPEND | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC, 0600);
    if (fd < 0)
        return fail(errno == ELOOP   ? QStringLiteral("é um link simbólico")
                    : errno == ENXIO ? QStringLiteral("não é um arquivo comum") // a FIFO nobody reads
                                     : QString::fromLocal8Bit(std::strerror(errno)));
    struct stat st
    {
    };
    QString problem;
    // fstat looks at the file already open, so a later swap of the path cannot change the answer.
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode))
        problem = QStringLiteral("não é um arquivo comum");
    else if (st.st_uid != ::geteuid())
        problem = QStringLiteral("pertence a outro usuário (uid %1)").arg(st.st_uid);
    else if (st.st_mode & (S_IWGRP | S_IWOTH))
        problem = QStringLiteral("outros usuários podem alterá-lo (modo %1)")
                      .arg(st.st_mode & 07777, 4, 8, QLatin1Char('0'));
    if (!problem.isEmpty()) {
        ::close(fd);
        return fail(problem);
    }
    // Mode 0644 leaves 044 under this mask and is narrowed before the data goes in; 0600 is left
    // alone.
    if (st.st_mode & 077)
        ::fchmod(fd, 0600);
    const bool ok = writeAll(fd, data);
    const int savedErrno = errno;
    ::close(fd);
    return ok || fail(QString::fromLocal8Bit(std::strerror(savedErrno)));
}

FolderProblem folderProblem(const QString& path, bool own, const AccountDatabase& accounts)
{
    struct stat st
    {
    };
    if (::lstat(QFile::encodeName(path).constData(), &st) != 0)
        return {QStringLiteral("%1: %2").arg(path, QString::fromLocal8Bit(std::strerror(errno))), QString()};
    if (own && S_ISLNK(st.st_mode))
        return {QStringLiteral("%1 é um link simbólico").arg(path), QStringLiteral("rm %1").arg(path)};
    if (own && !S_ISDIR(st.st_mode))
        return {QStringLiteral("%1 não é uma pasta").arg(path), QStringLiteral("mv %1 %1.old").arg(path)};
    const uid_t me = ::geteuid();
    if (st.st_uid != me && (own || st.st_uid != 0)) {
        const std::optional<AccountDatabase::User> user = accounts.user(me);
        return {QStringLiteral("%1 pertence a outro usuário (uid %2)").arg(path).arg(st.st_uid),
                QStringLiteral("sudo chown %1 %2").arg(user ? user->name : QString::number(me), path)};
    }
    // The sticky bit stops other users from renaming or removing entries they do not own, so open
    // write bits are accepted once the owner has passed the check above.
    if (!own && (st.st_mode & S_ISVTX))
        return {};
    const bool others = st.st_mode & S_IWOTH;
    QString group;
    if (st.st_mode & S_IWGRP)
        group = sharedGroupProblem(st.st_gid, me, accounts);
    if (!others && group.isEmpty())
        return {};
    QString reason = QStringLiteral("outros usuários podem gravar em %1 (modo %2)")
                         .arg(path)
                         .arg(st.st_mode & 07777, 4, 8, QLatin1Char('0'));
    if (!group.isEmpty())
        reason += QStringLiteral(": ") + group;
    // Only the bits that caused the refusal are dropped: mode 0777 gives o-w when the group raised
    // no problem, and go-w when it did.
    const QString who = others && !group.isEmpty() ? QStringLiteral("go")
                        : others                   ? QStringLiteral("o")
                                                   : QStringLiteral("g");
    return {reason, QStringLiteral("chmod %1-w %2").arg(who, path)};
}

QString ownFolderProblem(const QString& path)
{
    return folderProblem(path, true).reason;
}

} // namespace OwnerOnlyFiles
