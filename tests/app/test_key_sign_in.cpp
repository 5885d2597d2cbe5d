#include "ChatViewModel.h"
#include "KeySignIn.h"
#include "KeychainStore.h"
#include "MemorySecretStore.h"
#include "QtKeychainSecretStore.h"
#include "SingleInstance.h"
#include "VuskLog.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusVirtualObject>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTest>
#include <qt6keychain/keychain.h>

#include <unistd.h>

namespace {

const QString kApp = QStringLiteral(VUSK_BUILD_DIR "/bin/vandrelis-vusk");
constexpr int kProcessWaitMs = 60000;

struct Outcome
{
    int exitCode = -1;
    QByteArray out;
    QByteArray err;
};

// The key sign-in run to its end. The event loop runs meanwhile, so that this process can answer on
// the bus as the running app when a test plays that part.
Outcome signInWith(const QByteArray& input)
{
    QProcess app;
    app.start(kApp, {QStringLiteral("--sign-in-with-key")});
    Outcome o;
    if (!app.waitForStarted(kProcessWaitMs))
        return o;
    app.write(input);
    app.closeWriteChannel();
    if (!QTest::qWaitFor([&] { return app.state() == QProcess::NotRunning; }, kProcessWaitMs)) {
        app.kill();
        app.waitForFinished();
        return o;
    }
    o.exitCode = app.exitStatus() == QProcess::NormalExit ? app.exitCode() : -1;
    o.out = app.readAllStandardOutput();
    o.err = app.readAllStandardError();
    return o;
}

class IdleEngine : public EngineSession
{
public:
    QStringList panics;
    void setEventHandler(std::function<void(const QJsonObject&)>) override {}
    void setEndedHandler(std::function<void(bool)>) override {}
    StartResult startEngine(QString*) override { return StartResult::notAuthenticated; }
    void sendUserMessage(const QString&) override {}
    void sendControlResponse(const QString&, const QString&, bool) override {}
    void panicStop(const QString& reason) override { panics << reason; }
};

// The app already running: a conversation model that answers the key sign-in's notice on the bus
// by reading its store again. Gone from the bus when it goes.
struct RunningApp
{
    IdleEngine engine;
    ChatViewModel chat{&engine};
    SingleInstance instance;

    bool claim()
    {
        if (instance.claim() != SingleInstance::Claim::first)
            return false;
        instance.setAccountReloader([this] {
            SingleInstance::AccountState state;
            state.signedIn = chat.reloadAccount(&state.why);
            return state;
        });
        return true;
    }
    ~RunningApp()
    {
        QDBusConnection::sessionBus().unregisterService(QString::fromLatin1(SingleInstance::kService));
        QDBusConnection::sessionBus().unregisterObject(QString::fromLatin1(SingleInstance::kPath));
    }
};

// A secret store that refuses every call as the Secret Service does when it has lost the caller's
// session: in its own English words.
class SessionLostStore : public SecretStore
{
public:
    static constexpr char kWords[] = "The session does not exist";
    static Result refusal()
    {
        const QString detail = QString::fromLatin1(kWords);
        return {Status::Error, {}, QtKeychainSecretStore::userText(QKeychain::OtherError, detail), detail};
    }
    Result read(const QString&, const QString&) override { return refusal(); }
    Result write(const QString&, const QString&, const QByteArray&) override { return refusal(); }
    Result remove(const QString&, const QString&) override { return refusal(); }
};

// An app on the bus that takes the notice and does not answer until told.
class SilentApp : public QDBusVirtualObject
{
public:
    bool handleMessage(const QDBusMessage& message, const QDBusConnection&) override
    {
        held.append(message);
        return true;
    }
    QString introspect(const QString&) const override { return {}; }
    QList<QDBusMessage> held;
};

QByteArray storedRefresh()
{
    QtKeychainSecretStore store;
    return store.read(KeychainStore::shared().service(), QString::fromLatin1(KeychainStore::kRefreshAccount))
        .data;
}

} // namespace

// The real executable, given a key on standard input, with the session's real secret store.
class TestKeySignIn : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // What stands on the first line of the input, as the sign-in reads it (through a pipe here).
    void readsTheKeyOnItsFirstLine_data()
    {
        QTest::addColumn<QByteArray>("input");
        QTest::addColumn<QByteArray>("key");
        QTest::addColumn<QString>("message");
        QTest::newRow("line") << QByteArray("sk-local-0123456789abcdef\n") << QByteArray("sk-local-0123456789abcdef")
                              << QString();
        QTest::newRow("crlf") << QByteArray("sk-crlf-0123\r\n") << QByteArray("sk-crlf-0123") << QString();
        QTest::newRow("no line feed") << QByteArray("sk-bare-0123") << QByteArray("sk-bare-0123") << QString();
        QTest::newRow("only the first line") << QByteArray("sk-first\nsk-second\n") << QByteArray("sk-first")
                                             << QString();
        QTest::newRow("nothing") << QByteArray() << QByteArray() << "nenhuma chave de API recebida";
        QTest::newRow("empty line") << QByteArray("\n") << QByteArray() << "nenhuma chave de API recebida";
        QTest::newRow("blanks") << QByteArray("  \t \r\n") << QByteArray() << "nenhuma chave de API recebida";
        QTest::newRow("inner space") << QByteArray("sk ab\n") << QByteArray() << "ASCII visíveis";
        QTest::newRow("too long") << QByteArray(20000, 'k') << QByteArray() << "no máximo";
    }

    void readsTheKeyOnItsFirstLine()
    {
        QFETCH(QByteArray, input);
        QFETCH(QByteArray, key);
        QFETCH(QString, message);
        int fds[2];
        QVERIFY(::pipe(fds) == 0);
        QCOMPARE(::write(fds[1], input.constData(), size_t(input.size())), ssize_t(input.size()));
        ::close(fds[1]);
        QString error;
        const std::optional<QByteArray> read = readKey(fds[0], &error);
        ::close(fds[0]);
        if (message.isEmpty()) {
            QCOMPARE(read, std::optional<QByteArray>(key));
        } else {
            QCOMPARE(read, std::nullopt);
            QVERIFY2(error.startsWith(QStringLiteral("Erro: ")) && error.contains(message), qPrintable(error));
        }
    }

    // The real executable stores a key as the account's access token, in place of an earlier
    // account's tokens (the key comes without a refresh token), and starts none of the app's
    // services: no control socket, no log, no engine configuration.
    void storesTheKeyAsTheAccessToken()
    {
        const QString data = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) +
                             QLatin1String("/Vandrelis");
        QDir(data).removeRecursively();
        QVERIFY(KeychainStore::shared().saveOAuth(QStringLiteral("at-earlier"), QStringLiteral("rt-earlier"),
                                                  QDateTime()));
        const Outcome o = signInWith("sk-crlf-0123\r\n");
        QCOMPARE(o.exitCode, 0);
        QCOMPARE(KeychainStore::shared().oauthToken(), std::optional<QString>(QStringLiteral("sk-crlf-0123")));
        QCOMPARE(storedRefresh(), QByteArray());
        QVERIFY(!o.out.contains("sk-crlf") && !o.err.contains("sk-crlf"));
        QVERIFY2(o.err.contains("Chave de API guardada"), o.err.constData());
        QVERIFY(!QFileInfo::exists(data));

        // Only the key-signed account is there, and signing out removes it.
        QVERIFY(KeychainStore::shared().clearOAuth());
        QCOMPARE(KeychainStore::shared().oauthToken(), std::nullopt);
    }

    // What is no key fails the run with the reading's message, and nothing stored is lost.
    void refusesWhatIsNoKey()
    {
        QVERIFY(KeychainStore::shared().saveOAuth(QStringLiteral("at-kept"), QStringLiteral("rt-kept"),
                                                  QDateTime()));
        const Outcome o = signInWith("sk ab\n");
        QVERIFY(o.exitCode > 0);
        QVERIFY2(o.err.startsWith("Erro: ") && o.err.contains("ASCII visíveis"), o.err.constData());
        QCOMPARE(KeychainStore::shared().oauthToken(), std::optional<QString>(QStringLiteral("at-kept")));
        QCOMPARE(storedRefresh(), QByteArray("rt-kept"));
    }

    // A running app is signed in without a restart: before any sign-in, and after "Sair da conta".
    // Only the word "reload" goes over the bus; the app reads the key from the secret store.
    void signsTheRunningAppIn_data()
    {
        QTest::addColumn<bool>("signedOutByUser");
        QTest::newRow("before any sign-in") << false;
        QTest::newRow("after Sair da conta") << true;
    }

    void signsTheRunningAppIn()
    {
        QFETCH(bool, signedOutByUser);
        QVERIFY(KeychainStore::shared().clearOAuth());
        if (signedOutByUser)
            QVERIFY(KeychainStore::shared().saveOAuth(QStringLiteral("at-earlier"), QString(), QDateTime()));
        RunningApp running;
        QVERIFY(running.claim());
        ChatViewModel& chat = running.chat;
        if (signedOutByUser) {
            QVERIFY(chat.isAuthenticated());
            chat.signOut();
        }
        QVERIFY(!chat.isAuthenticated());

        const Outcome o = signInWith("sk-running-0123456789\n");
        QDBusConnection::sessionBus().unregisterService(QString::fromLatin1(SingleInstance::kService));
        QDBusConnection::sessionBus().unregisterObject(QString::fromLatin1(SingleInstance::kPath));
        QCOMPARE(o.exitCode, 0);
        QVERIFY2(o.err.contains("O app em execução já entrou na conta."), o.err.constData());
        QVERIFY(!o.out.contains("sk-running") && !o.err.contains("sk-running"));
        QVERIFY(chat.isAuthenticated());
        QCOMPARE(chat.messages().constLast().text, QStringLiteral("✅ Conectado. Pode conversar."));
        QVERIFY(KeychainStore::shared().clearOAuth());
    }

    // The running app answers, yet reads another store than the one the key went to: the key
    // sign-in says so, in the app's words, and never that the app is signed in.
    void saysWhyTheRunningAppStaysOut_data()
    {
        QTest::addColumn<int>("store");
        QTest::addColumn<QString>("said");
        QTest::newRow("store without the key")
            << 0
            << "O app em execução não entrou na conta: não encontrou a chave no cofre de senhas que ele usa. "
               "Feche o app e abra-o de novo para que ele leia a chave.";
        QTest::newRow("store that cannot be read")
            << 1
            << "O app em execução não entrou na conta: não conseguiu ler o cofre de senhas (cofre de senhas "
               "indisponível). Feche o app e abra-o de novo para que ele leia a chave.";
        // The service's English words go to the app's log only.
        QTest::newRow("Secret Service that lost the session")
            << 2
            << "O app em execução não entrou na conta: não conseguiu ler o cofre de senhas (o cofre de "
               "senhas "
               "recusou o pedido). Feche o app e abra-o de novo para que ele leia a chave.";
    }

    void saysWhyTheRunningAppStaysOut()
    {
        QFETCH(int, store);
        QFETCH(QString, said);
        QVERIFY(KeychainStore::shared().clearOAuth());
        if (store == 2) {
            KeychainStore::shared().setBackend(std::make_unique<SessionLostStore>());
        } else {
            auto other = std::make_unique<MemorySecretStore>();
            other->failing = store == 1;
            KeychainStore::shared().setBackend(std::move(other));
        }
        RunningApp running;
        QVERIFY(running.claim());
        ChatViewModel& chat = running.chat;

        // The real key sign-in once; for the other stores, the running app's own answer, which the
        // sign-in relays as it is.
        if (store == 0) {
            const Outcome o = signInWith("sk-elsewhere-0123\n");
            QDBusConnection::sessionBus().unregisterService(QString::fromLatin1(SingleInstance::kService));
            QDBusConnection::sessionBus().unregisterObject(QString::fromLatin1(SingleInstance::kPath));
            KeychainStore::shared().setBackend(std::make_unique<QtKeychainSecretStore>());
            QCOMPARE(o.exitCode, 0);
            QVERIFY2(o.err.contains("Chave de API guardada"), o.err.constData());
            QVERIFY2(!o.err.contains("já entrou"), o.err.constData());
            QVERIFY2(QString::fromUtf8(o.err).contains(said), o.err.constData());
            QVERIFY2(!o.err.contains(SessionLostStore::kWords), o.err.constData());
            QCOMPARE(KeychainStore::shared().oauthToken(),
                     std::optional<QString>(QStringLiteral("sk-elsewhere-0123")));
        } else {
            QString why;
            QVERIFY(!chat.reloadAccount(&why));
            QDBusConnection::sessionBus().unregisterService(QString::fromLatin1(SingleInstance::kService));
            QDBusConnection::sessionBus().unregisterObject(QString::fromLatin1(SingleInstance::kPath));
            KeychainStore::shared().setBackend(std::make_unique<QtKeychainSecretStore>());
            QVERIFY2(said.contains(QStringLiteral("não entrou na conta: ") + why + QStringLiteral(". Feche")),
                     qPrintable(why));
            QVERIFY2(!why.contains(QLatin1String(SessionLostStore::kWords)), qPrintable(why));
        }
        QVERIFY(!chat.isAuthenticated());
        if (store == 2) {
            VuskLog::flush();
            QFile log(VuskLog::path());
            QVERIFY(log.open(QIODevice::ReadOnly));
            const QByteArray logged = log.readAll();
            QVERIFY2(logged.contains(QByteArray("[erro] cofre de senhas: ") + SessionLostStore::kWords),
                     logged.constData());
        }
        QVERIFY(KeychainStore::shared().clearOAuth());
    }

    // A running app that takes the notice and has not answered yet: the wait is said at once,
    // before any answer, and the silence after it in the end.
    void saysAtOnceThatItWaitsForTheRunningApp()
    {
        QDBusConnection bus =
            QDBusConnection::connectToBus(QDBusConnection::SessionBus, QStringLiteral("silent-app"));
        SilentApp silent;
        QVERIFY(bus.registerVirtualObject(QString::fromLatin1(SingleInstance::kPath), &silent));
        QVERIFY(bus.registerService(QString::fromLatin1(SingleInstance::kService)));

        QProcess app;
        app.start(kApp, {QStringLiteral("--sign-in-with-key")});
        QVERIFY(app.waitForStarted(kProcessWaitMs));
        app.write("sk-silent-0123\n");
        app.closeWriteChannel();
        QByteArray err;
        const QByteArray waiting("Aguardando a resposta do app em execução…");
        QVERIFY(QTest::qWaitFor(
            [&] {
                err += app.readAllStandardError();
                return err.contains(waiting) && !silent.held.isEmpty();
            },
            kProcessWaitMs));
        QCOMPARE(app.state(), QProcess::Running);
        QVERIFY2(err.indexOf("Chave de API guardada") < err.indexOf(waiting), err.constData());
        QVERIFY2(!err.contains("não respondeu"), err.constData());

        QVERIFY(bus.send(silent.held.takeFirst().createErrorReply(
            QStringLiteral("org.freedesktop.DBus.Error.NoReply"), QStringLiteral("no answer"))));
        QVERIFY(QTest::qWaitFor([&] { return app.state() == QProcess::NotRunning; }, kProcessWaitMs));
        err += app.readAllStandardError();
        QCOMPARE(app.exitCode(), 0);
        QVERIFY2(err.endsWith("O app em execução não respondeu ao aviso da chave nova. Feche o app e abra-o "
                              "de novo para que ele leia a chave.\n"),
                 err.constData());

        bus.unregisterService(QString::fromLatin1(SingleInstance::kService));
        bus.unregisterObject(QString::fromLatin1(SingleInstance::kPath));
        QDBusConnection::disconnectFromBus(QStringLiteral("silent-app"));
        QVERIFY(KeychainStore::shared().clearOAuth());
    }
};

QTEST_GUILESS_MAIN(TestKeySignIn)
#include "test_key_sign_in.moc"
