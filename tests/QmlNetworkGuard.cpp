#include "QmlNetworkGuard.h"

#include <QMutex>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QQmlEngine>
#include <QQmlNetworkAccessManagerFactory>

namespace {

QMutex g_mutex;
QStringList g_urls;

// One manager per loader thread.
class GuardedManager : public QNetworkAccessManager
{
public:
    using QNetworkAccessManager::QNetworkAccessManager;

protected:
    QNetworkReply* createRequest(Operation op, const QNetworkRequest& request, QIODevice* data) override
    {
        {
            QMutexLocker lock(&g_mutex);
            g_urls.append(request.url().toString());
        }
        qWarning("network request made: %s", qPrintable(request.url().toString()));
        QNetworkRequest refused(request);
        refused.setUrl(QUrl(QStringLiteral("http://127.0.0.1:1/")));
        return QNetworkAccessManager::createRequest(op, refused, data);
    }
};

class GuardFactory : public QQmlNetworkAccessManagerFactory
{
public:
    QNetworkAccessManager* create(QObject* parent) override { return new GuardedManager(parent); }
};

GuardFactory g_factory;

} // namespace

int NetworkGuard::requests() const
{
    QMutexLocker lock(&g_mutex);
    return int(g_urls.size());
}

QStringList NetworkGuard::urls() const
{
    QMutexLocker lock(&g_mutex);
    return g_urls;
}

void NetworkGuard::reset()
{
    QMutexLocker lock(&g_mutex);
    g_urls.clear();
}

void registerNetworkGuard()
{
    qmlRegisterSingletonType<NetworkGuard>("Vusk.TestSupport", 1, 0, "NetworkGuard",
                                           [](QQmlEngine* engine, QJSEngine*) -> QObject* {
                                               engine->setNetworkAccessManagerFactory(&g_factory);
                                               return new NetworkGuard;
                                           });
}
