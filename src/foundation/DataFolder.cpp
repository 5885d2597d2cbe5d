#include "DataFolder.h"

#include "OwnerOnlyFiles.h"
#include "VuskLog.h"

#include <QFile>
#include <QSet>
#include <QStandardPaths>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <sys/stat.h>
#include <unistd.h>

namespace DataFolder {

namespace {

std::mutex g_mutex;
QString g_trustedFor;  // the path last found trustworthy...
QString g_trustedReal; // ...and its real path

// Why the folder at the real path `real` (no links in it) must not be trusted, with its fix.
OwnerOnlyFiles::FolderProblem trustProblem(const QString& real)
{
    if (auto own = OwnerOnlyFiles::folderProblem(real, true); !own.reason.isEmpty())
        return own;
    // Whoever may write to a folder above could move ours away and put theirs in its place.
    QString above = real;
    while (above.size() > 1) {
        const qsizetype slash = above.lastIndexOf(QLatin1Char('/'));
        above = slash > 0 ? above.left(slash) : QStringLiteral("/");
        if (auto problem = OwnerOnlyFiles::folderProblem(above, false); !problem.reason.isEmpty())
            return problem;
    }
    return {};
}

} // namespace

QString path()
{
    return QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) +
           QLatin1String("/Vandrelis/Vusk");
}

void reportOnce(const QString& text, bool toLog)
{
    // Never destroyed: a worker may still report while the process exits.
    static auto* reported = new QSet<QString>;
    {
        std::lock_guard lock(g_mutex);
        if (reported->contains(text))
            return;
        reported->insert(text);
    }
    if (toLog) {
        VuskLog::log(QStringLiteral("erro"), text); // mirrored on the console
        return;
    }
    const QByteArray line = QStringLiteral("[Vusk] [erro] %1\n").arg(text).toUtf8();
    std::fwrite(line.constData(), 1, size_t(line.size()), stderr);
    std::fflush(stderr);
}

std::optional<QString> ensure(QString* error)
{
    const QString wanted = path();
    {
        // Once trusted, only this user or root could make it untrusted again.
        std::lock_guard lock(g_mutex);
        if (g_trustedFor == wanted)
            return g_trustedReal;
    }
    OwnerOnlyFiles::makeDirs(wanted);
    OwnerOnlyFiles::FolderProblem problem;
    QString real;
    if (char* resolved = ::realpath(QFile::encodeName(wanted).constData(), nullptr)) {
        real = QFile::decodeName(resolved);
        std::free(resolved);
        problem = trustProblem(real);
    } else {
        problem.reason = QStringLiteral("%1: %2").arg(wanted, QString::fromLocal8Bit(std::strerror(errno)));
    }
    if (problem.reason.isEmpty()) {
        std::lock_guard lock(g_mutex);
        g_trustedFor = wanted;
        g_trustedReal = real;
        return real;
    }
    const QString text =
        QStringLiteral("pasta de dados recusada: %1; nada será lido nem gravado nela, e o agente não "
                       "funciona. Para corrigir: %2")
            .arg(problem.reason, problem.fix.isEmpty()
                                     ? QStringLiteral("corrija o dono ou as permissões de %1").arg(wanted)
                                     : problem.fix);
    reportOnce(text, false);
    if (error)
        *error = text;
    return std::nullopt;
}

bool appendPrivate(const QString& name, const QByteArray& data)
{
    const std::optional<QString> folder = ensure();
    if (!folder)
        return false;
    const QString file = *folder + QLatin1Char('/') + name;
    QString why;
    if (OwnerOnlyFiles::append(file, data, &why))
        return true;
    reportOnce(QStringLiteral("%1 recusado: %2").arg(file, why), true);
    return false;
}

} // namespace DataFolder
