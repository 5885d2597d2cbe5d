#include "AppDelegate.h"
#include "MenuBarController.h"
#include "PrivateAccounts.h"
#include "UiSetup.h"

#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTemporaryDir>
#include <QTest>

#include <csignal>
#include <sys/stat.h>
#include <unistd.h>

namespace {

const QString kApp = QStringLiteral(VUSK_BUILD_DIR "/bin/vandrelis-vusk");
constexpr int kWaitMs = 30000;

const QByteArray kPasswd = "root:x:0:0:root:/root:/bin/sh\n"
                           "nobody:x:65534:65534:nobody:/nonexistent:/usr/sbin/nologin\n"
                           "ana:x:1000:1000::/home/ana:/bin/sh\n";
const QByteArray kPrivateGroups = "root:x:0:\nnogroup:x:65534:\nana:x:1000:\n";
const QByteArray kSharedGroups = "root:x:0:ana\nnogroup:x:65534:\nana:x:1000:\n";

// A home folder at mode 0775, as a umask of 002 leaves it, in the user's primary group.
QString makeHome(const QTemporaryDir& tmp, const QString& name)
{
    const QString home = tmp.filePath(name);
    QDir().mkpath(home);
    ::chown(QFile::encodeName(home).constData(), 0, 0);
    ::chmod(QFile::encodeName(home).constData(), 0775);
    return home;
}

QQuickItem* findItem(QQuickItem* item, const QString& name)
{
    if (!item)
        return nullptr;
    if (item->objectName() == name)
        return item;
    for (QQuickItem* child : item->childItems())
        if (QQuickItem* found = findItem(child, name))
            return found;
    return nullptr;
}

} // namespace

// The app with its home folder open to its group: the account files are the test's own, seen
// through the system's name service.
class TestAppTrust : public QObject
{
    Q_OBJECT

    QTemporaryDir m_tmp;

private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY(m_tmp.isValid());
        QString why;
        if (!PrivateAccounts::use(kPasswd, kPrivateGroups, &why))
            QSKIP(qPrintable("no accounts of the test's own: " + why));
    }

    // The group is the user's own private group: the real app serves its socket and writes its log.
    void privateGroupHomeWorks()
    {
        const QString home = makeHome(m_tmp, QStringLiteral("private"));
        const QString data = home + QLatin1String("/.local/share/Vandrelis/Vusk");
        QProcess app;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("HOME"), home);
        env.insert(QStringLiteral("XDG_DATA_HOME"), home + QLatin1String("/.local/share"));
        app.setProcessEnvironment(env);
        app.setProcessChannelMode(QProcess::ForwardedChannels);
        app.start(kApp, {});
        QVERIFY(app.waitForStarted(10000));
        QTRY_VERIFY_WITH_TIMEOUT(QFileInfo::exists(data + QLatin1String("/vusk.sock")), kWaitMs);
        QTRY_VERIFY_WITH_TIMEOUT(QFileInfo(data + QLatin1String("/logs/vusk.log")).size() > 0, kWaitMs);
        ::kill(pid_t(app.processId()), SIGTERM);
        QVERIFY(app.waitForFinished(kWaitMs));
        QCOMPARE(app.exitCode(), 0);
    }

    // Another account is in the group: the data folder is refused, and the window says why and how
    // to mend it. The app's own start-up, in this process, so that its window can be read.
    void sharedGroupHomeIsRefusedInTheWindow()
    {
        QString why;
        QVERIFY(PrivateAccounts::use(kPasswd, kSharedGroups, &why));
        const QString home = makeHome(m_tmp, QStringLiteral("shared"));
        const QString data = home + QLatin1String("/.local/share/Vandrelis/Vusk");
        qputenv("HOME", QFile::encodeName(home));
        qputenv("XDG_DATA_HOME", QFile::encodeName(home + QLatin1String("/.local/share")));
        UiSetup::prepareApplication();

        AppDelegate delegate;
        delegate.applicationDidFinishLaunching();
        QQuickWindow* window = delegate.menuBar()->companionWindow();
        QVERIFY(window);
        QTRY_VERIFY_WITH_TIMEOUT(window->isVisible(), kWaitMs);
        QQuickItem* line = nullptr;
        QTRY_VERIFY_WITH_TIMEOUT(
            (line = findItem(window->contentItem(), QStringLiteral("dataFolderProblem"))), kWaitMs);
        QVERIFY(line->isVisible());
        QCOMPARE(
            line->property("text").toString(),
            QStringLiteral("Pasta de dados recusada: outros usuários podem gravar em %1 (modo 0775): o grupo "
                           "root tem outros membros (ana); nada será lido nem gravado nela, e o agente não "
                           "funciona. Para corrigir: chmod g-w %1")
                .arg(home));
        QVERIFY(!QFileInfo::exists(data + QLatin1String("/vusk.sock")));
        delegate.applicationWillTerminate();
    }
};

QTEST_MAIN(TestAppTrust)
#include "test_app_trust.moc"
