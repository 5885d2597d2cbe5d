#include "SocketServer.h"

#include "OwnerOnlyFiles.h"
#include "SecureRandom.h"
#include "TextCut.h"

#include <QDir>
#include <QFile>
#include <QStandardPaths>
#include <QStringDecoder>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

SocketServer::SocketServer(RpcRouter* router, std::optional<QString> pairingToken, QObject* parent)
    : QObject(parent), m_router(router), m_socketPath(resolveSocketPath())
{
    if (pairingToken) {
        m_pairingToken = *pairingToken;
    } else {
        const QString env = qEnvironmentVariable("QX_VUSK_PAIRING_TOKEN");
        m_pairingToken = TextCut::graphemeCount(env) >= kMinTokenLength ? env : devFileToken();
    }
}

SocketServer::~SocketServer() = default;

QString SocketServer::supportDirectory()
{
    const QString dir = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) +
                        QLatin1String("/Vandrelis/Vusk");
    OwnerOnlyFiles::makeDirs(dir);
    return dir;
}

QString SocketServer::resolveSocketPath()
{
    const QString env = qEnvironmentVariable("QX_VUSK_SOCKET");
    if (!env.isEmpty())
        return env;
    return supportDirectory() + QLatin1String("/vusk.sock");
}

namespace {

// Reads the token file only when it is a regular file that this user owns and nobody else can
// read; anything else is not trusted and gets replaced.
std::optional<QString> readTrustedTokenFile(const QString& path)
{
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0)
        return std::nullopt;
    struct stat st
    {
    };
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_uid != ::geteuid() ||
        (st.st_mode & 077) != 0 || st.st_size > 4096) {
        ::close(fd);
        return std::nullopt;
    }
    QByteArray bytes(qsizetype(st.st_size), Qt::Uninitialized);
    qsizetype got = 0;
    while (got < bytes.size()) {
        const ssize_t n = ::read(fd, bytes.data() + got, size_t(bytes.size() - got));
        if (n <= 0)
            break;
        got += n;
    }
    ::close(fd);
    bytes.truncate(got);
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    const QString text = decoder.decode(bytes);
    if (decoder.hasError())
        return std::nullopt;
    return text.trimmed();
}

} // namespace

QString SocketServer::devFileToken()
{
    const QString folder = QDir::homePath() + QLatin1String("/.vandrelis-vusk");
    const QString file = folder + QLatin1String("/dev-pairing-token");
    if (auto token = readTrustedTokenFile(file); token && TextCut::graphemeCount(*token) >= kMinTokenLength)
        return *token;

    const QString token = randomHex(32);
    OwnerOnlyFiles::makeDirs(folder);
    OwnerOnlyFiles::writeAtomically(file, token.toUtf8());
    return token;
}

QString SocketServer::randomHex(int bytes)
{
    return SecureRandom::hex(bytes);
}

bool SocketServer::constantTimeEquals(const QString& a, const QString& b)
{
    const QByteArray x = a.toUtf8();
    const QByteArray y = b.toUtf8();
    if (x.size() < kMinTokenLength || y.size() < kMinTokenLength)
        return false;
    if (x.size() != y.size())
        return false;
    unsigned char acc = 0;
    for (qsizetype i = 0; i < x.size(); ++i)
        acc |= static_cast<unsigned char>(x[i] ^ y[i]);
    return acc == 0;
}

bool SocketServer::majorMatches(const QString& a, const QString& b)
{
    const QStringList pa = a.split(QLatin1Char('.'), Qt::SkipEmptyParts);
    const QStringList pb = b.split(QLatin1Char('.'), Qt::SkipEmptyParts);
    return !pa.isEmpty() && !pb.isEmpty() && pa.first() == pb.first();
}
