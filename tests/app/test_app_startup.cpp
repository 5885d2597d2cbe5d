#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QStandardPaths>
#include <QTest>

#include <csignal>
#include <sys/stat.h>

namespace {

const QString kApp = QStringLiteral(VUSK_BUILD_DIR "/bin/vandrelis-vusk");
const QString kBridge = QStringLiteral(VUSK_HELPER_DIR "/qx-vusk-mcp");

QString dataDir()
{
    return QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) +
           QLatin1String("/Vandrelis/Vusk");
}

mode_t modeOf(const QString& path)
{
    struct stat st
    {
    };
    return ::lstat(QFile::encodeName(path).constData(), &st) == 0 ? (st.st_mode & 07777) : 0;
}

QByteArray readAll(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

} // namespace

// The real application, started and stopped as a user would, served through the real bridge.
class TestAppStartup : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void startsServesAndQuits()
    {
        QProcess app;
        app.setProcessChannelMode(QProcess::ForwardedChannels);
        app.start(kApp, {});
        QVERIFY(app.waitForStarted(10000));
        const QString socket = dataDir() + QLatin1String("/vusk.sock");
        QTRY_VERIFY_WITH_TIMEOUT(QFileInfo::exists(socket), 15000);
        QCOMPARE(modeOf(socket), mode_t(0600));
        QCOMPARE(modeOf(dataDir()), mode_t(0700));
        QVERIFY(readAll(dataDir() + QLatin1String("/logs/vusk.log"))
                    .contains("[app] Vandrelis Vusk iniciou · log em " +
                              QFile::encodeName(dataDir() + QLatin1String("/logs/vusk.log"))));

        // A bridge with the development token reaches the app's own capabilities.
        const QString token = QString::fromUtf8(
            readAll(QDir::homePath() + QLatin1String("/.vandrelis-vusk/dev-pairing-token")));
        QCOMPARE(token.size(), 64);
        QProcess bridge;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("QX_VUSK_SOCKET"), socket);
        env.insert(QStringLiteral("QX_VUSK_PAIRING_TOKEN"), token);
        bridge.setProcessEnvironment(env);
        bridge.start(kBridge, {});
        QVERIFY(bridge.waitForStarted(10000));
        const QJsonObject call{
            {"jsonrpc", "2.0"},
            {"id", 1},
            {"method", "tools/call"},
            {"params", QJsonObject{{"name", "vusk_schedule"}, {"arguments", QJsonObject{{"op", "list"}}}}}};
        bridge.write(QJsonDocument(call).toJson(QJsonDocument::Compact) + '\n');
        QByteArray out;
        QTRY_VERIFY_WITH_TIMEOUT((out += bridge.readAllStandardOutput()).contains('\n'), 15000);
        const QJsonObject reply = QJsonDocument::fromJson(out.left(out.indexOf('\n'))).object();
        const QJsonObject result = reply.value(QStringLiteral("result")).toObject();
        QCOMPARE(result.value(QStringLiteral("content"))
                     .toArray()
                     .at(0)
                     .toObject()
                     .value(QStringLiteral("text"))
                     .toString(),
                 QStringLiteral("Nenhuma tarefa agendada."));
        bridge.closeWriteChannel();
        QVERIFY(bridge.waitForFinished(10000));

        // Quitting closes the server and removes its socket.
        ::kill(pid_t(app.processId()), SIGTERM);
        QVERIFY(app.waitForFinished(15000));
        QCOMPARE(app.exitStatus(), QProcess::NormalExit);
        QCOMPARE(app.exitCode(), 0);
        QVERIFY(!QFileInfo::exists(socket));
    }
};

QTEST_GUILESS_MAIN(TestAppStartup)
#include "test_app_startup.moc"
