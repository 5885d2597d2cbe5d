#pragma once

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QString>

#include <sched.h>
#include <sys/mount.h>
#include <unistd.h>

// Account files of the test's own: this thread, and the processes it starts, get a mount
// namespace of their own in which /etc/passwd and /etc/group are the test's files, read through
// the system's real name service. Nothing outside sees them, and they go with the process. Needs
// root; call from the main thread before the test starts its processes (other threads keep the
// machine's files).
namespace PrivateAccounts {

inline QString folder()
{
    return QDir::homePath() + QLatin1String("/.test-accounts");
}

inline bool writeInPlace(const QString& path, const QByteArray& content)
{
    // The same file, truncated and rewritten: the mount keeps showing it.
    QFile f(path);
    return f.open(QIODevice::WriteOnly | QIODevice::Truncate) && f.write(content) == content.size();
}

// Replaces the accounts; the first call enters the namespace. False (with `why`) when it cannot.
inline bool use(const QByteArray& passwd, const QByteArray& group, QString* why)
{
    static bool entered = false;
    const QString passwdFile = folder() + QLatin1String("/passwd");
    const QString groupFile = folder() + QLatin1String("/group");
    if (!entered) {
        if (::geteuid() != 0) {
            *why = QStringLiteral("needs root");
            return false;
        }
        QDir().mkpath(folder());
        if (!writeInPlace(passwdFile, passwd) || !writeInPlace(groupFile, group)) {
            *why = QStringLiteral("cannot write the account files");
            return false;
        }
        // Private first: a mount that propagated would replace the machine's own files.
        if (::unshare(CLONE_NEWNS) != 0 ||
            ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0) {
            *why = QStringLiteral("no private mount namespace");
            return false;
        }
        if (::mount(QFile::encodeName(passwdFile).constData(), "/etc/passwd", nullptr, MS_BIND, nullptr) !=
                0 ||
            ::mount(QFile::encodeName(groupFile).constData(), "/etc/group", nullptr, MS_BIND, nullptr) != 0) {
            *why = QStringLiteral("cannot mount the account files");
            return false;
        }
        entered = true;
        return true;
    }
    return writeInPlace(passwdFile, passwd) && writeInPlace(groupFile, group);
}

} // namespace PrivateAccounts
