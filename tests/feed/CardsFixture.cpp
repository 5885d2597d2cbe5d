// What the cards' view test drives from C++: the clock of the elapsed-time labels, every network
// request the QML engine would make, and the scripted conversation for the real stage model.
#include "ChatScript.h"
#include "ElapsedTicker.h"

#include <QMutex>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QQmlEngine>
#include <QQmlNetworkAccessManagerFactory>

namespace {

QMutex g_mutex;
QStringList g_urls;

// Each manager the engine makes (one per loader thread) records what it is asked for and sends it
// to a closed port, so nothing leaves the machine and every request shows in the test.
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

class NetworkGuard : public QObject
{
    Q_OBJECT
public:
    Q_INVOKABLE QStringList urls() const
    {
        QMutexLocker lock(&g_mutex);
        return g_urls;
    }
    Q_INVOKABLE int requests() const { return int(urls().size()); }
    Q_INVOKABLE void reset()
    {
        QMutexLocker lock(&g_mutex);
        g_urls.clear();
    }
};

// Pins the elapsed-time labels' clock (ms since the epoch) and refreshes them at once.
class CardClock : public QObject
{
    Q_OBJECT
public:
    ~CardClock() override { ElapsedTicker::instance()->setClock({}); }
    Q_INVOKABLE void setNow(double ms)
    {
        const qint64 now = qint64(ms);
        ElapsedTicker::instance()->setClock([now] { return now; });
        ElapsedTicker::instance()->tick();
    }
};

namespace {

void registerFixtures()
{
    registerChatScript();
    qmlRegisterSingletonType<NetworkGuard>("Vusk.TestSupport", 1, 0, "NetworkGuard",
                                           [](QQmlEngine* engine, QJSEngine*) -> QObject* {
                                               engine->setNetworkAccessManagerFactory(&g_factory);
                                               return new NetworkGuard;
                                           });
    qmlRegisterSingletonType<CardClock>("Vusk.TestSupport", 1, 0, "CardClock",
                                        [](QQmlEngine*, QJSEngine*) -> QObject* { return new CardClock; });
}
Q_CONSTRUCTOR_FUNCTION(registerFixtures)

} // namespace

#include "CardsFixture.moc"
