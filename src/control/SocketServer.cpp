/*
 * Opens the control socket in the file system, runs a SocketListener for it on a thread of its own
 * and undoes both on stop(). Starting prepares the folder, removes the user's stale socket, binds
 * and listens, then hands the descriptor to the listener; a failure on the way is kept as a
 * SocketError. After that the listener is reached through its thread's event loop: starting,
 * stopping and counting block until it has answered, while a broadcast is only queued.
 */
#include "SocketServer.h"

#include "AppIdentity.h"
#include "DataFolder.h"
#include "OwnerOnlyFiles.h"
#include "SocketListener.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonObject>
#include <QThread>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

using namespace Qt::StringLiterals;

SocketServer::SocketServer(RpcRouter* router, std::optional<QString> pairingToken, QObject* parent)
    : QObject(parent), m_router(router), m_socketPath(ControlEndpoint::socketPath()),
      m_pairingToken(pairingToken ? *pairingToken : ControlEndpoint::pairingToken())
{
}

SocketServer::~SocketServer()
{
    stop();
}

bool SocketServer::constantTimeEquals(const QString& a, const QString& b)
{
    const QByteArray x = a.toUtf8();
    const QByteArray y = b.toUtf8();
    // Lengths are counted in UTF-8 bytes, and two equal tokens below the minimum still do not
    // match.
    if (x.size() < kMinTokenLength || y.size() < kMinTokenLength)
        return false;
    if (x.size() != y.size())
        return false;
    // XOR leaves a bit set wherever two bytes differ and OR keeps it, so the loop runs to the end
    // wherever the first difference lies. Comparing 'a' (0x61) with 'c' (0x63) leaves 0x02 in acc,
    // and the result is false.
    unsigned char acc = 0;
    for (qsizetype i = 0; i < x.size(); ++i)
        acc |= static_cast<unsigned char>(x[i] ^ y[i]);
    return acc == 0;
}

// Compares the first non-empty part as text: "1.4" matches "1.9.2", while "1" matches neither "10"
// nor "01". A string without such a part matches nothing.
bool SocketServer::majorMatches(const QString& a, const QString& b)
{
    const QStringList pa = a.split(QLatin1Char('.'), Qt::SkipEmptyParts);
    const QStringList pb = b.split(QLatin1Char('.'), Qt::SkipEmptyParts);
    return !pa.isEmpty() && !pb.isEmpty() && pa.first() == pb.first();
}

// The number in the text is the errno of the failed call, so on Linux an address already in use
// reads "bind(98)".
QString SocketError::text() const
{
    switch (kind) {
    case Kind::Create:
        return u"create(%1)"_s.arg(errorNumber);
    case Kind::Bind:
        return u"bind(%1)"_s.arg(errorNumber);
    case Kind::Listen:
        return u"listen(%1)"_s.arg(errorNumber);
    case Kind::UntrustedFolder:
        return u"untrustedFolder(\""_s + path + u"\")"_s;
    case Kind::PathTooLong:
        break;
    }
    return u"pathTooLong(\""_s + path + u"\")"_s;
}

QString SocketServer::devInfoPath()
{
    return DataFolder::ensure().value_or(DataFolder::path()) + u"/.devinfo"_s;
}

void SocketServer::console(const QString& line)
{
    const QByteArray bytes = line.toUtf8() + '\n';
    std::fwrite(bytes.constData(), 1, size_t(bytes.size()), stderr);
    std::fflush(stderr);
}

namespace {

// Mode 0700 for the socket's folder, but never on a folder (or through a link) that is not ours.
void restrictOwnFolder(const QByteArray& folder)
{
    struct stat st
    {
    };
    if (::lstat(folder.constData(), &st) == 0 && S_ISDIR(st.st_mode) && st.st_uid == ::geteuid())
        ::chmod(folder.constData(), 0700);
}

// A stale socket of an earlier run is replaced; any other file at the path is left alone (bind
// then fails with EADDRINUSE).
void removeOwnSocket(const QByteArray& path)
{
    struct stat st
    {
    };
    if (::lstat(path.constData(), &st) == 0 && S_ISSOCK(st.st_mode) && st.st_uid == ::geteuid())
        ::unlink(path.constData());
}

} // namespace

bool SocketServer::start(QString* error)
{
    if (m_listener)
        return true;
    auto fail = [&](SocketError e) {
        m_lastError = e;
        if (error)
            *error = e.text();
        return false;
    };

    const QByteArray path = QFile::encodeName(m_socketPath);
    const QByteArray folder = QFile::encodeName(QFileInfo(m_socketPath).absolutePath());
    // Never listen in a data folder that someone else may have prepared.
    const QString dataFolder = DataFolder::path();
    if (QFile::decodeName(folder) == dataFolder && !DataFolder::ensure())
        return fail({SocketError::Kind::UntrustedFolder, 0, dataFolder});
    // The folder is prepared before bind() creates the socket in it. Mode 0700 on a folder this
    // user owns covers the interval until the socket gets its own mode 0600.
    OwnerOnlyFiles::makeDirs(QFile::decodeName(folder));
    restrictOwnFolder(folder);
    removeOwnSocket(path);

    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return fail({SocketError::Kind::Create, errno, {}});

    // The path limit of the reference platform's socket address (104 bytes with the NUL) is kept,
    // so the same paths work or fail everywhere.
    constexpr qsizetype kMaxPathBytes = 103;
    if (path.size() > kMaxPathBytes) {
        ::close(fd);
        return fail({SocketError::Kind::PathTooLong, 0, m_socketPath});
    }
    struct sockaddr_un addr
    {
    };
    addr.sun_family = AF_UNIX;
    // The extra byte is the terminating NUL that QByteArray keeps after its data; at most 103 + 1
    // = 104 bytes go into Linux's 108-byte sun_path.
    std::memcpy(addr.sun_path, path.constData(), size_t(path.size()) + 1);
    if (::bind(fd, reinterpret_cast<const sockaddr*>(&addr), sizeof addr) != 0) {
        // Saved first, because close() may overwrite errno.
        const int e = errno;
        ::close(fd);
        return fail({SocketError::Kind::Bind, e, {}});
    }
    struct stat st
    {
    };
    if (::lstat(path.constData(), &st) == 0 && S_ISSOCK(st.st_mode)) {
        // Device and inode identify the socket made here, so stop() can tell it from one that
        // another instance has since put at the same path.
        m_boundInode = std::pair{st.st_dev, st.st_ino};
        ::chmod(path.constData(), 0600);
    }
    if (::listen(fd, 16) != 0) {
        const int e = errno;
        ::close(fd);
        return fail({SocketError::Kind::Listen, e, {}});
    }
    const int flags = ::fcntl(fd, F_GETFL);
    // acceptPending() accepts until it sees EAGAIN; on a blocking descriptor its last accept4()
    // would hang the listener's thread.
    if (flags >= 0)
        ::fcntl(fd, F_SETFL, flags | O_NONBLOCK);

    m_listenFd = fd;
    m_lastError.reset();
    m_thread = new QThread;
    m_thread->setObjectName(QString::fromLatin1(kAppId) + u".socket"_s);
    // Created without a parent, since moveToThread() refuses an object that has one; stop()
    // therefore deletes it by hand. The last argument makes this object the main context, so
    // requests run on the thread it lives in.
    m_listener =
        new SocketListener(fd, m_pairingToken, QString::fromLatin1(kProtocolVersion), m_router, this);
    m_listener->moveToThread(m_thread);
    m_thread->start();
    // The notifier must be created on the listener's thread. Blocking means accepting is set up
    // before this function returns, and also that it must not be called from that thread, where it
    // would deadlock.
    QMetaObject::invokeMethod(m_listener, &SocketListener::start, Qt::BlockingQueuedConnection);

    console(u"[Vusk] SocketServer escutando em "_s + m_socketPath);
    if (DataFolder::ensure()) {
        OwnerOnlyFiles::writeAtomically(devInfoPath(),
                                        (m_socketPath + u'\n' + m_pairingToken + u'\n').toUtf8());
        console(u"[Vusk] DEV: socket+token em "_s + devInfoPath());
    }
    return true;
}

void SocketServer::stop()
{
    if (m_listener) {
        // The listener has to take down its notifiers and connections while its event loop still
        // runs; only then is the thread ended and the listener deleted from here.
        QMetaObject::invokeMethod(m_listener, &SocketListener::stop, Qt::BlockingQueuedConnection);
        m_thread->quit();
        m_thread->wait();
        delete m_listener; // its thread has ended and it holds nothing any more
        m_listener = nullptr;
        delete m_thread;
        m_thread = nullptr;
        // The listener has already closed this descriptor in its own stop(); closing the number
        // again could hit an unrelated file.
        m_listenFd = -1;
    }
    // Separate from the listener's branch because a failed listen() leaves a bound socket file
    // without a listener, and that file has to be removed as well.
    if (m_boundInode) {
        const QByteArray path = QFile::encodeName(m_socketPath);
        struct stat st
        {
        };
        if (::lstat(path.constData(), &st) == 0 && S_ISSOCK(st.st_mode) && st.st_dev == m_boundInode->first &&
            st.st_ino == m_boundInode->second)
            ::unlink(path.constData());
        m_boundInode.reset();
    }
}

int SocketServer::connectionCount() const
{
    int count = 0;
    // Without a listener the count stays 0. Capturing the local by reference works because the
    // blocking call ends before the local does.
    if (SocketListener* listener = m_listener)
        QMetaObject::invokeMethod(
            listener, [listener, &count] { count = listener->connectionCount(); },
            Qt::BlockingQueuedConnection);
    return count;
}

void SocketServer::broadcastUserTookControl(const QString& reason)
{
    if (!m_listener)
        return;
    const QJsonObject notice{{u"type"_s, u"notify"_s},
                             {u"event"_s, u"user.tookControl"_s},
                             {u"priority"_s, u"high"_s},
                             {u"reason"_s, reason}};
    SocketListener* listener = m_listener;
    // The notice is captured by value because the queued call may run after this function has
    // returned.
    QMetaObject::invokeMethod(
        listener, [listener, notice] { listener->broadcast(notice); }, Qt::QueuedConnection);
}
