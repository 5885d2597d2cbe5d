#include "ControlEndpoint.h"

#include "DataFolder.h"
#include "OwnerOnlyFiles.h"
#include "RegularFile.h"
#include "SecureRandom.h"
#include "TextCut.h"

#include <QDir>
#include <QFile>
#include <QStringDecoder>

#include <optional>
#include <sys/stat.h>
#include <unistd.h>

namespace ControlEndpoint {

namespace {

// The token file is trusted only when it is a regular file of this user that nobody else can
// read or write; anything else gets replaced.
std::optional<QString> readTrustedTokenFile(const QString& path)
{
    struct stat st
    {
    };
    if (::lstat(QFile::encodeName(path).constData(), &st) != 0 || (st.st_mode & 077) != 0)
        return std::nullopt;
    const RegularFile::ReadResult read = RegularFile::readPrivate(path, 4096);
    if (!read.data)
        return std::nullopt;
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    const QString text = decoder.decode(*read.data);
    if (decoder.hasError())
        return std::nullopt;
    return text.trimmed();
}

// The folder exists already: narrowed to owner-only when it is ours; refused when it is not.
bool trustTokenFolder(const QString& folder)
{
    const QByteArray native = QFile::encodeName(folder);
    struct stat st
    {
    };
    if (::lstat(native.constData(), &st) != 0)
        return true; // missing: made owner-only below
    if (S_ISDIR(st.st_mode) && st.st_uid == ::geteuid() && (st.st_mode & 077))
        ::chmod(native.constData(), 0700);
    const QString problem = OwnerOnlyFiles::ownFolderProblem(folder);
    if (problem.isEmpty())
        return true;
    DataFolder::reportOnce(
        QStringLiteral("pasta do token recusada: %1; um token novo vale só até o fim desta "
                       "execução")
            .arg(problem));
    return false;
}

QString devFileToken()
{
    const QString folder = devTokenFolder();
    const QString file = devTokenFile();
    if (!trustTokenFolder(folder))
        return SecureRandom::hex(32);
    if (auto token = readTrustedTokenFile(file); token && TextCut::graphemeCount(*token) >= kMinTokenLength)
        return *token;

    const QString token = SecureRandom::hex(32);
    OwnerOnlyFiles::makeDirs(folder);
    OwnerOnlyFiles::writeAtomically(file, token.toUtf8());
    return token;
}

} // namespace

QString socketPath()
{
    const QString env = qEnvironmentVariable("QX_VUSK_SOCKET");
    if (!env.isEmpty())
        return env;
    // A refused data folder still names the path; the socket server then refuses to listen there.
    return DataFolder::ensure().value_or(DataFolder::path()) + QLatin1String("/vusk.sock");
}

QString pairingToken()
{
    const QString env = qEnvironmentVariable("QX_VUSK_PAIRING_TOKEN");
    return TextCut::graphemeCount(env) >= kMinTokenLength ? env : devFileToken();
}

QString devTokenFolder()
{
    return QDir::homePath() + QLatin1String("/.vandrelis-vusk");
}

QString devTokenFile()
{
    return devTokenFolder() + QLatin1String("/dev-pairing-token");
}

} // namespace ControlEndpoint
