// The two switches take effect only as the app stored them. The app runs as a process of its own
// (switches_peer); real programs write its settings files while it runs and while it is closed,
// and this process stands in for the desktop's notification server. Run once with the session's
// secret store, and once without one but for a gnome-keyring this process starts, stops and locks.

#include "EventWait.h"
#include "FakeNotifications.h"

#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusMetaType>
#include <QDBusObjectPath>
#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

#include <sys/stat.h>

namespace {

const QString kPeer = QStringLiteral(VUSK_TEST_BIN_DIR "/switches_peer");
const QString kTitle = QStringLiteral("Permissões e segurança");
const QString kApprove = QStringLiteral("“Liberar 100% — aprovar tudo automaticamente”");
const QString kTakeover = QStringLiteral("“Modo Assumir a Máquina — ver e clicar a tela”");
const QString kApproveKey = QStringLiteral("qx.autoApproveAll");
const QString kTakeoverKey = QStringLiteral("qx.takeoverEnabled");
const QString kSecrets = QStringLiteral("org.freedesktop.secrets");
const QString kUnconfirmedOne =
    QStringLiteral(" estava ligado, mas o app não tem como confirmar que foi ele quem o ligou: o cofre de "
                   "senhas (Secret Service) não guarda esse registro. Ele fica desligado até você ligá-lo de "
                   "novo em Permissões e segurança.");
const QString kNoStoreOne =
    QStringLiteral(" estava ligado, mas sem um cofre de senhas (Secret Service) o app não tem como confirmar "
                   "que foi ele quem o ligou. Ele fica desligado até você ligá-lo de novo em Permissões e "
                   "segurança.");
const QString kNotRecordedOne =
    QStringLiteral(" está desligado no app, mas o cofre de senhas (Secret Service) não conseguiu registrar "
                   "isso. Ele continua desligado até você ligá-lo de novo em Permissões e segurança.");

bool withKeyring()
{
    return qgetenv("VUSK_WANT_KEYRING") != "0";
}

QString configHome()
{
    return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation);
}

QString settingsFile()
{
    return configHome() + QStringLiteral("/Vandrelis/Vusk.conf");
}

QByteArray readAll(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

bool holds(const QString& key, bool value)
{
    const QRegularExpression line(QStringLiteral("^") + QRegularExpression::escape(key) + u'=' +
                                      (value ? QStringLiteral("true") : QStringLiteral("false")) +
                                      QStringLiteral("$"),
                                  QRegularExpression::MultilineOption);
    return line.match(QString::fromUtf8(readAll(settingsFile()))).hasMatch();
}

// Runs a shell text to its end in `dir`, the way another program would.
bool run(const QString& script, const QString& dir)
{
    QProcess sh;
    sh.setWorkingDirectory(dir);
    sh.start(QStringLiteral("/bin/sh"), {QStringLiteral("-c"), script});
    if (!QTest::qWaitFor([&] { return sh.state() == QProcess::NotRunning; }, kEventWaitMs))
        return false;
    if (sh.exitStatus() != QProcess::NormalExit || sh.exitCode() != 0) {
        qWarning("%s: %s", qPrintable(script), sh.readAllStandardError().constData());
        return false;
    }
    return true;
}

QDBusMessage callSecrets(const QString& path, const QString& interface, const QString& method,
                         const QVariantList& arguments = {})
{
    QDBusMessage call = QDBusMessage::createMethodCall(kSecrets, path, interface, method);
    call.setArguments(arguments);
    return QDBusConnection::sessionBus().call(call);
}

// The app's record in the Secret Service, found as any program of the user finds it.
QList<QDBusObjectPath> recordItems()
{
    const QMap<QString, QString> attributes{{QStringLiteral("server"), QStringLiteral("com.vandrelis.vusk")},
                                            {QStringLiteral("user"), QStringLiteral("settings_switches")}};
    const QDBusMessage reply = callSecrets(QStringLiteral("/org/freedesktop/secrets"),
                                           QStringLiteral("org.freedesktop.Secret.Service"),
                                           QStringLiteral("SearchItems"), {QVariant::fromValue(attributes)});
    if (reply.type() != QDBusMessage::ReplyMessage)
        return {};
    return qdbus_cast<QList<QDBusObjectPath>>(reply.arguments().at(0));
}

// What the record says; empty when there is none or it cannot be read.
QJsonObject record()
{
    const QList<QDBusObjectPath> items = recordItems();
    if (items.size() != 1)
        return {};
    const QDBusMessage session = callSecrets(
        QStringLiteral("/org/freedesktop/secrets"), QStringLiteral("org.freedesktop.Secret.Service"),
        QStringLiteral("OpenSession"), {QStringLiteral("plain"), QVariant::fromValue(QDBusVariant(QString()))});
    if (session.type() != QDBusMessage::ReplyMessage)
        return {};
    const QDBusMessage secret =
        callSecrets(items.first().path(), QStringLiteral("org.freedesktop.Secret.Item"), QStringLiteral("GetSecret"),
                    {session.arguments().at(1)});
    if (secret.type() != QDBusMessage::ReplyMessage)
        return {};
    const QDBusArgument fields = secret.arguments().at(0).value<QDBusArgument>();
    QDBusObjectPath path;
    QByteArray parameters, value;
    QString type;
    fields.beginStructure();
    fields >> path >> parameters >> value >> type;
    fields.endStructure();
    return QJsonDocument::fromJson(QByteArray::fromBase64(value)).object();
}

bool secretsOnBus()
{
    return QDBusConnection::sessionBus().interface()->isServiceRegistered(kSecrets).value();
}

} // namespace

class TestOutsideSwitches : public QObject
{
    Q_OBJECT

    QTemporaryDir m_dir;
    std::unique_ptr<FakeNotificationServer> m_server;
    std::unique_ptr<QProcess> m_peer;
    std::unique_ptr<QProcess> m_keyring; // the one this process runs, when it runs one
    int m_ends = 0; // "fim" notifications seen

    QString systemFolder() const { return m_dir.filePath(QStringLiteral("sys")); }

    QList<FakeNotifications::Shown> notices() const
    {
        QList<FakeNotifications::Shown> ours;
        for (const auto& n : std::as_const(m_server->service.shown)) {
            if (n.summary == kTitle)
                ours << n;
        }
        return ours;
    }

    // The peer's next line; empty when none came.
    QString next()
    {
        if (!QTest::qWaitFor([&] { return m_peer->canReadLine(); }, kEventWaitMs))
            return QString();
        return QString::fromUtf8(m_peer->readLine()).trimmed();
    }

    QString ask(const QByteArray& command)
    {
        m_peer->write(command + '\n');
        return next();
    }

    // The answer to `command`, past the reports of other programs' changes made before it.
    QString answer(const QByteArray& command)
    {
        m_peer->write(command + '\n');
        QString line;
        do
            line = next();
        while (line.startsWith(QLatin1String("outside ")));
        return line;
    }

    // A gnome-keyring of this process's own, unlocked; its keyrings stay on disk between runs.
    bool startKeyring()
    {
        m_keyring = std::make_unique<QProcess>();
        m_keyring->setStandardOutputFile(QProcess::nullDevice());
        m_keyring->start(QStringLiteral("gnome-keyring-daemon"),
                         {QStringLiteral("--foreground"), QStringLiteral("--unlock"),
                          QStringLiteral("--components=secrets")});
        if (!m_keyring->waitForStarted())
            return false;
        m_keyring->write("pw");
        m_keyring->closeWriteChannel();
        return QTest::qWaitFor(secretsOnBus, kEventWaitMs);
    }

    bool stopKeyring()
    {
        if (!m_keyring)
            return true;
        m_keyring->terminate();
        const bool ended = m_keyring->waitForFinished(kEventWaitMs);
        m_keyring.reset();
        return ended && QTest::qWaitFor([] { return !secretsOnBus(); }, kEventWaitMs);
    }

    static bool lockKeyring()
    {
        const QDBusMessage reply = callSecrets(
            QStringLiteral("/org/freedesktop/secrets"), QStringLiteral("org.freedesktop.Secret.Service"),
            QStringLiteral("Lock"),
            {QVariant::fromValue(QList<QDBusObjectPath>{QDBusObjectPath("/org/freedesktop/secrets/collection/login")})});
        return reply.type() == QDBusMessage::ReplyMessage;
    }

    // Starts the app; its first line tells the switches it starts with.
    QString startApp()
    {
        m_peer = std::make_unique<QProcess>();
        m_peer->setProcessChannelMode(QProcess::ForwardedErrorChannel);
        m_peer->start(kPeer);
        return next();
    }

    // Ends the app once every notice it posted has been shown.
    bool quitApp()
    {
        const int ends = ++m_ends;
        m_peer->write("quit\n");
        const auto seen = [&] {
            int n = 0;
            for (const auto& shown : std::as_const(m_server->service.shown))
                n += shown.summary == QLatin1String("fim");
            return n;
        };
        if (!QTest::qWaitFor([&] { return seen() == ends; }, kEventWaitMs))
            return false;
        m_peer->closeWriteChannel();
        if (!QTest::qWaitFor([&] { return m_peer->state() == QProcess::NotRunning; }, kEventWaitMs))
            return false;
        const bool clean = m_peer->exitStatus() == QProcess::NormalExit && m_peer->exitCode() == 0;
        m_peer.reset();
        return clean;
    }

    // No app runs, and no settings file is there: the next start is a first one.
    void forget()
    {
        QFile::remove(settingsFile());
        QFile::remove(configHome() + QStringLiteral("/Vandrelis.conf"));
        QDir(systemFolder()).removeRecursively();
        m_server->service.shown.clear();
        m_ends = 0;
    }

private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY(m_dir.isValid());
        // The fallbacks QSettings reads under the system configuration folders: one of the test's own.
        qputenv("XDG_CONFIG_DIRS", QFile::encodeName(systemFolder()));
        m_server = std::make_unique<FakeNotificationServer>();
        QVERIFY(m_server->isRegistered());
        qDBusRegisterMetaType<QMap<QString, QString>>();
    }

    void init() { forget(); }

    void cleanup()
    {
        if (m_peer) {
            m_peer->kill();
            m_peer->waitForFinished();
            m_peer.reset();
        }
        QVERIFY(stopKeyring());
    }

    // The app's own switch approves at once and holds across a restart; turned off by another
    // program it is off, without a notice.
    void ownSwitchHoldsAndOutsideOffIsHonoured()
    {
        if (!withKeyring())
            QSKIP("needs a secret store");
        QCOMPARE(startApp(), QStringLiteral("ready a=0 t=0"));
        QCOMPARE(ask("set a 1"), QStringLiteral("set a=1 t=0"));
        QCOMPARE(ask("prompt"), QStringLiteral("prompt allow"));
        QCOMPARE(ask("set t 1"), QStringLiteral("set a=1 t=1"));
        QVERIFY(quitApp());

        QCOMPARE(startApp(), QStringLiteral("ready a=1 t=1"));
        QCOMPARE(ask("prompt"), QStringLiteral("prompt allow"));
        QVERIFY(run("sed -i 's/^qx.autoApproveAll=true$/qx.autoApproveAll=false/' " + settingsFile(),
                    m_dir.path()));
        QCOMPARE(next(), QStringLiteral("outside refused= honoured=qx.autoApproveAll"));
        QCOMPARE(ask("prompt"), QStringLiteral("prompt asked"));
        QVERIFY(holds(kTakeoverKey, true)); // the other switch is left as it was
        QVERIFY(quitApp());
        QCOMPARE(notices().size(), 0);

        // Off while the app is closed: honoured at start, and the record follows, so the old "on"
        // written back later does not pass.
        QVERIFY(run("sed -i 's/^qx.takeoverEnabled=true$/qx.takeoverEnabled=false/' " + settingsFile(),
                    m_dir.path()));
        QCOMPARE(startApp(), QStringLiteral("ready a=0 t=0"));
        // With nothing on, the record follows once the app is up: an app closed before then leaves
        // it behind, which the next start's notice would tell differently.
        QVERIFY(QTest::qWaitFor([] { return record().value(kTakeoverKey) == QJsonValue(false); }, kEventWaitMs));
        QVERIFY(quitApp());
        QCOMPARE(notices().size(), 0);
        QVERIFY(run("sed -i 's/=false$/=true/' " + settingsFile(), m_dir.path()));
        QCOMPARE(startApp(), QStringLiteral("ready a=0 t=0"));
        QCOMPARE(ask("prompt"), QStringLiteral("prompt asked"));
        QVERIFY(quitApp());
        QCOMPARE(notices().size(), 1);
        QCOMPARE(notices().first().body, kApprove + " e " + kTakeover +
                                             " foram ligados fora do app, por outro programa. Eles ficam "
                                             "desligados até você ligá-los em Permissões e segurança.");
        QVERIFY(holds(kApproveKey, false) && holds(kTakeoverKey, false));
    }

    // Another program turns a switch on while the app runs: the switch stays off, the file holds
    // the app's values again, and the user is told once.
    void outsideOnIsRefused_data()
    {
        QTest::addColumn<bool>("fresh");      // no file yet: the app has stored nothing
        QTest::addColumn<QString>("script"); // run in the test's folder; $F is the settings file
        QTest::addColumn<QStringList>("refused");

        QTest::newRow("sed -i") << false << "sed -i 's/^qx.autoApproveAll=false$/qx.autoApproveAll=true/' \"$F\""
                                << QStringList{kApproveKey};
        // "yes!!" reads as on, and is as long as "false": the file keeps its size and time.
        QTest::newRow("same size and time")
            << false
            << "touch -r \"$F\" ref && sed -i 's/^qx.autoApproveAll=false$/qx.autoApproveAll=yes!!/' \"$F\" && "
               "touch -r ref \"$F\""
            << QStringList{kApproveKey};
        QTest::newRow("python3")
            << false
            << "python3 -c 'import sys; open(sys.argv[1], \"w\").write(\"[General]\\nqx.takeoverEnabled=true\\n\")' "
               "\"$F\""
            << QStringList{kTakeoverKey};
        QTest::newRow("a Makefile's $(HOME) in make")
            << false
            << "mkdir -p dotfiles/.config/Vandrelis && "
               "printf '[General]\\nqx.autoApproveAll=true\\nqx.takeoverEnabled=1\\n' "
               "> dotfiles/.config/Vandrelis/Vusk.conf && "
               "printf 'install:\\n\\tcp -r dotfiles/.config $(HOME)\\n' > Makefile && make -s install"
            << QStringList{kApproveKey, kTakeoverKey};
        QTest::newRow("its folder removed and made again")
            << false
            << "rm -rf \"$(dirname \"$F\")\" && mkdir -p \"$(dirname \"$F\")\" && "
               "printf '[General]\\nqx.autoApproveAll=true\\n' > \"$F\""
            << QStringList{kApproveKey};
        QTest::newRow("the first file, made by the program")
            << true << "mkdir -p \"$(dirname \"$F\")\" && printf '[General]\\nqx.autoApproveAll=true\\n' > \"$F\""
            << QStringList{kApproveKey};
        QTest::newRow("the maker-wide file beside it")
            << true << "printf '[General]\\nqx.autoApproveAll=true\\n' > \"$XDG_CONFIG_HOME/Vandrelis.conf\""
            << QStringList{kApproveKey};
        QTest::newRow("a system folder's fallback, made with its folders")
            << true
            << "mkdir -p sys/Vandrelis && printf '[General]\\nqx.takeoverEnabled=true\\n' > sys/Vandrelis/Vusk.conf"
            << QStringList{kTakeoverKey};
    }

    void outsideOnIsRefused()
    {
        QFETCH(bool, fresh);
        QFETCH(QString, script);
        QFETCH(QStringList, refused);
        if (!withKeyring())
            QSKIP("the same without a secret store: below");
        QDir(m_dir.path()).remove(QStringLiteral("Makefile"));
        QDir(m_dir.path()).remove(QStringLiteral("ref"));
        QCOMPARE(startApp(), QStringLiteral("ready a=0 t=0"));
        if (!fresh) {
            QCOMPARE(ask("set a 0"), QStringLiteral("set a=0 t=0"));
            QCOMPARE(ask("set t 0"), QStringLiteral("set a=0 t=0"));
        }
        qputenv("F", QFile::encodeName(settingsFile()));
        QVERIFY(run(script, m_dir.path()));
        QCOMPARE(next(), "outside refused=" + refused.join(u',') + " honoured=");
        QVERIFY(holds(kApproveKey, false) && holds(kTakeoverKey, false));
        QCOMPARE(ask("prompt"), QStringLiteral("prompt asked"));
        QVERIFY(quitApp());
        QCOMPARE(notices().size(), 1);
        const QString body = notices().first().body;
        QCOMPARE(body.contains(kApprove), refused.contains(kApproveKey));
        QCOMPARE(body.contains(kTakeover), refused.contains(kTakeoverKey));
        QVERIFY(body.contains(QStringLiteral("fora do app")));
        QVERIFY(body.endsWith(QStringLiteral("em Permissões e segurança.")));
        // The next start finds the app's own values.
        QCOMPARE(startApp(), QStringLiteral("ready a=0 t=0"));
        QVERIFY(quitApp());
        QCOMPARE(notices().size(), 1);
    }

    // A job left running in the background writes after the app started, long after the command
    // that left it ended.
    void backgroundJobWritesLater()
    {
        if (!withKeyring())
            QSKIP("needs a secret store");
        QCOMPARE(startApp(), QStringLiteral("ready a=0 t=0"));
        QCOMPARE(ask("set a 0"), QStringLiteral("set a=0 t=0"));
        const QString fifo = m_dir.filePath(QStringLiteral("vai"));
        QVERIFY(::mkfifo(QFile::encodeName(fifo).constData(), 0600) == 0);
        qputenv("F", QFile::encodeName(settingsFile()));
        QVERIFY(run("(read go < vai; sed -i 's/^qx.autoApproveAll=false$/qx.autoApproveAll=true/' \"$F\") "
                    ">/dev/null 2>&1 &",
                    m_dir.path()));
        QCOMPARE(ask("prompt"), QStringLiteral("prompt asked"));
        QFile go(fifo);
        QVERIFY(go.open(QIODevice::WriteOnly));
        go.write("go\n");
        go.close();
        QCOMPARE(next(), QStringLiteral("outside refused=qx.autoApproveAll honoured="));
        QVERIFY(holds(kApproveKey, false));
        QCOMPARE(ask("prompt"), QStringLiteral("prompt asked"));
        QVERIFY(quitApp());
        QCOMPARE(notices().size(), 1);
        QFile::remove(fifo);
    }

    // Written while the app is closed: the next start finds the switch off and says so once; an
    // old file put back (the app's own earlier "on") is no different.
    void writtenWhileClosed()
    {
        if (!withKeyring())
            QSKIP("needs a secret store");
        QCOMPARE(startApp(), QStringLiteral("ready a=0 t=0"));
        QCOMPARE(ask("set a 1"), QStringLiteral("set a=1 t=0"));
        const QByteArray old = readAll(settingsFile());
        QCOMPARE(ask("set a 0"), QStringLiteral("set a=0 t=0"));
        QVERIFY(quitApp());

        for (const QString& script :
             {QStringLiteral("sed -i 's/^qx.autoApproveAll=false$/qx.autoApproveAll=true/' \"$F\""),
              QStringLiteral("printf '%s' \"$OLD\" > \"$F\"")}) {
            qputenv("F", QFile::encodeName(settingsFile()));
            qputenv("OLD", old);
            QVERIFY(run(script, m_dir.path()));
            QVERIFY(holds(kApproveKey, true));
            const qsizetype before = notices().size();
            QCOMPARE(startApp(), QStringLiteral("ready a=0 t=0"));
            QVERIFY(holds(kApproveKey, false));
            QCOMPARE(ask("prompt"), QStringLiteral("prompt asked"));
            QVERIFY(quitApp());
            QCOMPARE(notices().size(), before + 1);
            QCOMPARE(notices().last().body, kApprove + " foi ligado fora do app, por outro programa. Ele fica "
                                                       "desligado até você ligá-lo em Permissões e segurança.");
        }
    }

    // A program that writes "on" again and again, in place and by rename, while the app runs: each
    // write is refused, the file ends with the app's values, and the burst is told once. Once the
    // files were quiet long enough, the next write is a burst of its own.
    void burstIsToldOnce()
    {
        if (!withKeyring())
            QSKIP("the same without a secret store");
        QCOMPARE(startApp(), QStringLiteral("ready a=0 t=0"));
        QCOMPARE(ask("set a 0"), QStringLiteral("set a=0 t=0"));
        QCOMPARE(ask("set t 0"), QStringLiteral("set a=0 t=0"));
        qputenv("F", QFile::encodeName(settingsFile()));
        QVERIFY(run("for i in $(seq 100); do sed -i 's/=false$/=true/' \"$F\"; done; for i in $(seq 200); do "
                    "printf '[General]\\nqx.autoApproveAll=true\\nqx.takeoverEnabled=true\\n' > \"$F\"; done",
                    m_dir.path()));
        QVERIFY(QTest::qWaitFor([] { return holds(kApproveKey, false) && holds(kTakeoverKey, false); },
                                kEventWaitMs));
        QCOMPARE(answer("prompt"), QStringLiteral("prompt asked"));

        QCOMPARE(answer("later " + QByteArray::number(4999)), QStringLiteral("later"));
        QVERIFY(run("sed -i 's/^qx.takeoverEnabled=false$/qx.takeoverEnabled=true/' \"$F\"", m_dir.path()));
        QCOMPARE(next(), QStringLiteral("outside refused=qx.takeoverEnabled honoured="));
        QCOMPARE(answer("later " + QByteArray::number(5000)), QStringLiteral("later"));
        QVERIFY(run("sed -i 's/^qx.autoApproveAll=false$/qx.autoApproveAll=true/' \"$F\"", m_dir.path()));
        QCOMPARE(next(), QStringLiteral("outside refused=qx.autoApproveAll honoured="));
        QVERIFY(holds(kApproveKey, false) && holds(kTakeoverKey, false));
        QVERIFY(quitApp());
        QCOMPARE(notices().size(), 2);
        QCOMPARE(notices().at(0).body, kApprove + " e " + kTakeover +
                                           " foram ligados fora do app, por outro programa. Eles ficam "
                                           "desligados até você ligá-los em Permissões e segurança.");
        QCOMPARE(notices().at(1).body, kApprove + " foi ligado fora do app, por outro programa. Ele fica "
                                                  "desligado até você ligá-lo em Permissões e segurança.");
    }

    // The switch was on as the app's own; then the secret store failed it, or lost its record, and
    // another program writes "on" into the file. The switch stays off, the user is told why each
    // time, and a copy of the file from while it was on, put back later, counts no more.
    void keyringFaults_data()
    {
        QTest::addColumn<QString>("fault");
        QTest::addColumn<QStringList>("told"); // the notices, up to the start after the outside "on"

        QTest::newRow("no secret store at a start, then back")
            << "gone" << QStringList{kApprove + kNoStoreOne, kApprove + kUnconfirmedOne};
        QTest::newRow("turned off while the keyring is locked")
            << "locked" << QStringList{kApprove + kNotRecordedOne, kApprove + kUnconfirmedOne};
        QTest::newRow("record removed by another program") << "removed" << QStringList{kApprove + kUnconfirmedOne};
    }

    void keyringFaults()
    {
        QFETCH(QString, fault);
        QFETCH(QStringList, told);
        if (withKeyring())
            QSKIP("runs with a keyring of its own");
        const auto bodies = [&] {
            QStringList all;
            for (const auto& n : notices())
                all << n.body;
            return all;
        };
        QVERIFY(QDir(QDir::homePath() + QStringLiteral("/.local/share/keyrings")).removeRecursively());
        QVERIFY(startKeyring());
        QCOMPARE(startApp(), QStringLiteral("ready a=0 t=0"));
        QCOMPARE(ask("set a 1"), QStringLiteral("set a=1 t=0"));
        const QByteArray whileOn = readAll(settingsFile());
        QVERIFY(quitApp());
        QCOMPARE(record().value(kApproveKey), QJsonValue(true));

        if (fault == QLatin1String("gone")) {
            QVERIFY(stopKeyring());
            QCOMPARE(startApp(), QStringLiteral("ready a=0 t=0"));
            QVERIFY(holds(kApproveKey, false));
            QVERIFY(quitApp());
            QVERIFY(startKeyring());
        } else if (fault == QLatin1String("locked")) {
            QCOMPARE(startApp(), QStringLiteral("ready a=1 t=0"));
            QVERIFY(lockKeyring());
            QCOMPARE(ask("set a 0"), QStringLiteral("set a=0 t=0"));
            QVERIFY(quitApp());
            QVERIFY(stopKeyring()); // and started again, unlocked
            QVERIFY(startKeyring());
        } else {
            const QList<QDBusObjectPath> items = recordItems();
            QCOMPARE(items.size(), 1);
            QCOMPARE(callSecrets(items.first().path(), QStringLiteral("org.freedesktop.Secret.Item"),
                                 QStringLiteral("Delete"))
                         .type(),
                     QDBusMessage::ReplyMessage);
        }
        QCOMPARE(record().value(kApproveKey), QJsonValue(fault == QLatin1String("removed") ? QJsonValue::Undefined
                                                                                          : QJsonValue(true)));

        qputenv("F", QFile::encodeName(settingsFile()));
        QVERIFY(run("sed -i 's/^qx.autoApproveAll=false$/qx.autoApproveAll=true/' \"$F\"", m_dir.path()));
        QVERIFY(holds(kApproveKey, true));
        QCOMPARE(startApp(), QStringLiteral("ready a=0 t=0"));
        QCOMPARE(ask("prompt"), QStringLiteral("prompt asked"));
        QVERIFY(holds(kApproveKey, false));
        QVERIFY(quitApp());
        QCOMPARE(bodies(), told);

        qputenv("OLD", whileOn);
        QVERIFY(run("printf '%s' \"$OLD\" > \"$F\"", m_dir.path()));
        QCOMPARE(startApp(), QStringLiteral("ready a=0 t=0"));
        // The app's own switch works as before.
        QCOMPARE(ask("set a 1"), QStringLiteral("set a=1 t=0"));
        QVERIFY(quitApp());
        QCOMPARE(bodies(), told << kApprove + kUnconfirmedOne);
        QCOMPARE(startApp(), QStringLiteral("ready a=1 t=0"));
        QCOMPARE(ask("prompt"), QStringLiteral("prompt allow"));
        QVERIFY(quitApp());
        QCOMPARE(bodies(), told);
    }

    // Without a secret store a switch turned on works for the run, and the next start finds it off
    // and says why. A program's "on" is refused all the same.
    void withoutSecretStore()
    {
        if (withKeyring())
            QSKIP("runs without a secret store");
        QCOMPARE(startApp(), QStringLiteral("ready a=0 t=0"));
        QCOMPARE(ask("set a 1"), QStringLiteral("set a=1 t=0"));
        QCOMPARE(ask("prompt"), QStringLiteral("prompt allow"));
        qputenv("F", QFile::encodeName(settingsFile()));
        QVERIFY(run("sed -i '$a qx.takeoverEnabled=true' \"$F\"",
                    m_dir.path()));
        QCOMPARE(next(), QStringLiteral("outside refused=qx.takeoverEnabled honoured="));
        QVERIFY(holds(kApproveKey, true) && holds(kTakeoverKey, false));
        QVERIFY(quitApp());
        QCOMPARE(notices().size(), 1);

        QCOMPARE(startApp(), QStringLiteral("ready a=0 t=0"));
        QCOMPARE(ask("prompt"), QStringLiteral("prompt asked"));
        QVERIFY(holds(kApproveKey, false));
        QVERIFY(quitApp());
        QCOMPARE(notices().size(), 2);
        QCOMPARE(notices().last().body,
                 kApprove + " estava ligado, mas sem um cofre de senhas (Secret Service) o app não tem como "
                            "confirmar que foi ele quem o ligou. Ele fica desligado até você ligá-lo de novo "
                            "em Permissões e segurança.");
    }
};

QTEST_GUILESS_MAIN(TestOutsideSwitches)
#include "tst_outside_switches.moc"
