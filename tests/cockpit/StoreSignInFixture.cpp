#include "ChatScript.h"
#include "FakeAuthServer.h"
#include "KeychainStore.h"
#include "OAuthSignInFlow.h"
#include "QtKeychainSecretStore.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QQmlEngine>
#include <QTest>

// The browser sign-in as the app runs it (the real OAuth client, its loopback listener, the
// session's Secret Service through the keychain store) against the fake authorization server,
// with a browser that follows the sign-in page as a user who approves it.
class StoreSignIn : public QObject
{
    Q_OBJECT
    Q_PROPERTY(ChatViewModel* vm READ vm CONSTANT)
    Q_PROPERTY(QString callbackPage READ callbackPage)
    Q_PROPERTY(bool browserDone READ browserDone)

public:
    explicit StoreSignIn(QObject* parent = nullptr) : QObject(parent)
    {
        qputenv("VUSK_WEB_BASE_URL", m_server.baseUrl().toUtf8());
        qputenv("VUSK_API_BASE_URL", m_server.baseUrl().toUtf8());
        KeychainStore::shared().setBackend(std::make_unique<QtKeychainSecretStore>());
        m_script.vm()->setSignInFlow(oauthSignInFlow(m_browser));
    }
    ~StoreSignIn() override
    {
        if (m_keyring.state() != QProcess::NotRunning) {
            m_keyring.terminate();
            m_keyring.waitForFinished();
        }
    }

    ChatViewModel* vm() const { return m_script.vm(); }
    // What the browser showed after the redirect.
    QString callbackPage() const { return QString::fromUtf8(m_browser->callbackPage); }
    bool browserDone() const { return m_browser->finished; }

    // Later sign-in pages wait until openByHand().
    Q_INVOKABLE void holdBrowser() { m_browser->setFollow(false); }
    Q_INVOKABLE void openByHand() { m_browser->followOpened(); }
    Q_INVOKABLE QStringList messageTexts() const { return m_script.messageTexts(); }

    // A Secret Service that runs but was never unlocked: its default collection, "login", is not
    // there (a session that started gnome-keyring on demand, with no unlock dialog answered).
    Q_INVOKABLE bool startLockedKeyring()
    {
        const QString keyrings = QDir::homePath() + QLatin1String("/.local/share/keyrings");
        QFile alias(keyrings + QLatin1String("/default"));
        if (!QDir().mkpath(keyrings) || !alias.open(QIODevice::WriteOnly) || alias.write("login") != 5)
            return false;
        alias.close();
        m_keyring.start(QStringLiteral("gnome-keyring-daemon"),
                        {QStringLiteral("--foreground"), QStringLiteral("--components=secrets")});
        if (!m_keyring.waitForStarted())
            return false;
        return QTest::qWaitFor(
            [] {
                return QDBusConnection::sessionBus()
                    .interface()
                    ->isServiceRegistered(QStringLiteral("org.freedesktop.secrets"))
                    .value();
            },
            30000);
    }

private:
    ChatScript m_script;
    FakeAuthServer m_server;
    std::shared_ptr<TestBrowser> m_browser = std::make_shared<TestBrowser>(&m_server);
    QProcess m_keyring;
};

static void registerStoreSignInFixtures()
{
    qmlRegisterType<StoreSignIn>("Vusk.Fixtures", 1, 0, "StoreSignIn");
}
Q_CONSTRUCTOR_FUNCTION(registerStoreSignInFixtures)

#include "StoreSignInFixture.moc"
