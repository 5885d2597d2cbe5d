#include "MarkdownViewFixture.h"

#include "LinkOpener.h"

#include <QMutex>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QQmlEngine>
#include <QQmlNetworkAccessManagerFactory>

namespace {

QMutex g_mutex;
QStringList g_urls;

// Each manager the engine makes (one per loader thread) records what it is asked for and sends
// it to a closed port, so nothing leaves the machine and every request shows in the test.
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

void registerFixtures()
{
    qmlRegisterSingletonType<LinkRecorder>("Vusk.TestSupport", 1, 0, "LinkRecorder",
                                           [](QQmlEngine*, QJSEngine*) -> QObject* { return new LinkRecorder; });
    qmlRegisterSingletonType<NetworkGuard>("Vusk.TestSupport", 1, 0, "NetworkGuard",
                                           [](QQmlEngine* engine, QJSEngine*) -> QObject* {
                                               engine->setNetworkAccessManagerFactory(&g_factory);
                                               return new NetworkGuard;
                                           });
}
Q_CONSTRUCTOR_FUNCTION(registerFixtures)

} // namespace

LinkRecorder::LinkRecorder()
{
    LinkOpener::instance()->setOpener([this](const QUrl& url) { m_opened.append(url.toString()); });
}

LinkRecorder::~LinkRecorder()
{
    LinkOpener::instance()->setOpener({});
}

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
