#include "QtKeychainSecretStore.h"

#include <QEventLoop>
#include <QRegularExpression>
#include <QTimer>
#include <qt6keychain/keychain.h>

namespace {

constexpr int kTimeoutMs = 30000;

bool g_abandoned = false;
QList<QEventLoop*> g_waits;

// Runs a QtKeychain job to completion. The jobs answer through the event loop, so a local loop
// turns them into a plain call for the few places that read or write a token.
SecretStore::Result runJob(QKeychain::Job& job)
{
    if (g_abandoned) {
        SecretStore::Result result;
        result.error = QStringLiteral("o app está encerrando");
        return result;
    }
    job.setAutoDelete(false);
    job.setInsecureFallback(false);
    bool done = false;
    QEventLoop loop;
    QObject::connect(&job, &QKeychain::Job::finished, &loop, [&] {
        done = true;
        loop.quit();
    });
    QTimer::singleShot(kTimeoutMs, &loop, &QEventLoop::quit);
    job.start();
    if (!done) {
        g_waits.append(&loop);
        loop.exec(QEventLoop::ExcludeUserInputEvents);
        g_waits.removeOne(&loop);
    }

    SecretStore::Result result;
    if (!done) {
        result.error = g_abandoned ? QStringLiteral("o app está encerrando")
                                   : QString::fromUtf8(QtKeychainSecretStore::kNoAnswer);
        return result;
    }
    switch (job.error()) {
    case QKeychain::NoError:
        result.status = SecretStore::Status::Ok;
        break;
    case QKeychain::EntryNotFound:
        result.status = SecretStore::Status::NotFound;
        break;
    default:
        result.status = SecretStore::Status::Error;
        result.detail = job.errorString();
        result.error = QtKeychainSecretStore::userText(job.error(), result.detail);
        break;
    }
    return result;
}

} // namespace

QString QtKeychainSecretStore::userText(int error, const QString& detail)
{
    // No Secret Service on the bus, or one whose default collection is missing or locked (a
    // desktop session without a keyring, or with one never unlocked).
    static const QRegularExpression kNoUsableService(
        QStringLiteral("org[./]freedesktop[./]secrets|ServiceUnknown|not provided by any|locked|"
                       "No keychain service|Cannot autolaunch|prompt"),
        QRegularExpression::CaseInsensitiveOption);
    if (error == QKeychain::NoBackendAvailable || error == QKeychain::AccessDenied ||
        error == QKeychain::AccessDeniedByUser || kNoUsableService.match(detail).hasMatch())
        return QString::fromUtf8(kNoSecretService);
    // Its own words (often English) go to the log with the failure's detail.
    return QStringLiteral("o cofre de senhas recusou o pedido");
}

void QtKeychainSecretStore::abandonWaits()
{
    g_abandoned = true;
    for (QEventLoop* loop : std::as_const(g_waits))
        loop->quit();
}

SecretStore::Result QtKeychainSecretStore::read(const QString& service, const QString& account)
{
    QKeychain::ReadPasswordJob job(service);
    job.setKey(account);
    Result r = runJob(job);
    if (r.status == Status::Ok)
        r.data = job.binaryData();
    return r;
}

SecretStore::Result QtKeychainSecretStore::write(const QString& service, const QString& account,
                                                 const QByteArray& data)
{
    QKeychain::WritePasswordJob job(service);
    job.setKey(account);
    job.setBinaryData(data);
    return runJob(job);
}

SecretStore::Result QtKeychainSecretStore::remove(const QString& service, const QString& account)
{
    QKeychain::DeletePasswordJob job(service);
    job.setKey(account);
    Result r = runJob(job);
    if (r.status == Status::NotFound)
        r.status = Status::Ok;
    return r;
}
