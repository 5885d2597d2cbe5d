/*
 * Drives the application operations through AppContext::handle and compares the JSON or Portuguese
 * text that comes back, with peer processes supplying the windows. initTestCase writes two desktop
 * entries, checks the empty answers and only then starts three peers, whose pids the later tests
 * compare against. Each test builds its own AppContext, so what carries over is the peers, their
 * windows and the entry files. Windows appear and gain focus late, hence the polling QTRY macros.
 * Qt Test runs the slots in declaration order, and the exact lists near the top rely on that,
 * since later tests start applications of their own.
 */
#include "AppContext.h"
#include "AppPeers.h"
#include "CapabilityOutcome.h"

#include <QtTest>

#include <csignal>

// Applications under a real window manager (openbox) with real client windows.
class TestApps : public QObject
{
    Q_OBJECT

    AppPeers m_peers;
    qint64 m_alpha = -1, m_beta = -1, m_tool = -1;

    // Flattens an outcome to one string, so that a test can compare success or failure with a
    // single literal; a failure reads like "[not_implemented] apps.windows (F4)".
    static QString call(AppContext& apps, const QString& op, const QJsonObject& params = {})
    {
        const CapabilityOutcome out = outcomeOf(apps.handle(op, params));
        return out.ok() ? out.text() : out.errorText();
    }

    // An error text does not parse as JSON and so gives an empty array, which a polled comparison
    // simply tries again.
    static QJsonArray listed(AppContext& apps)
    {
        return QJsonDocument::fromJson(call(apps, "list").toUtf8()).array();
    }

    static QJsonObject entry(const QString& bundleId, const QString& name, qint64 pid)
    {
        return QJsonObject{{"bundleId", bundleId}, {"name", name}, {"pid", pid}};
    }

private Q_SLOTS:
    void initTestCase()
    {
        // This locale selects Name[pt_BR], which is why Alpha is expected as "Alfa" below.
        QLocale::setDefault(QLocale(QLocale::Portuguese, QLocale::Brazil));
        AppPeers::writeEntry("org.vusk.Alpha.desktop",
                             "[Desktop Entry]\nType=Application\nName=Alpha\n"
                             "Name[pt_BR]=Alfa\nExec=alpha\nStartupWMClass=AlphaClass\n");
        // Exec runs the peer program with the same class that StartupWMClass names, which ties the
        // launched window to this entry. The path is quoted in case it holds blanks, and arg()
        // fills only %1, leaving the field code %U in place.
        AppPeers::writeEntry(
            "vusk-launchy.desktop",
            QStringLiteral("[Desktop Entry]\nType=Application\nName=Lançador\nExec=\"%1\" --class "
                           "Launchy --instance launchy --title \"Janela nova\" --lifetime 20 %U\n"
                           "StartupWMClass=Launchy\n")
                .arg(AppPeers::peerPath()));
        {
            AppContext apps;
            QCOMPARE(call(apps, "frontmost"), QStringLiteral("{}"));
            QCOMPARE(call(apps, "list"), QStringLiteral("[]"));
        }
        m_alpha = m_peers.start({"--class", "AlphaClass", "--instance", "alpha"});
        m_beta = m_peers.start({"--class", "BetaClass", "--instance", "beta"});
        m_tool = m_peers.start({"--class", "ToolClass", "--instance", "tool", "--type", "utility"});
        // A failure in initTestCase makes Qt Test skip the test functions, so no pid of -1 reaches
        // a comparison.
        QVERIFY(m_alpha > 0 && m_beta > 0 && m_tool > 0);
    }

    void listShowsRegularApplications()
    {
        AppContext apps;
        // BetaClass has no desktop entry, so its id is empty and its window class serves as the
        // name. Comparing the whole array also shows that the utility window is left out.
        const QJsonArray expected{entry("org.vusk.Alpha", QString::fromUtf8("Alfa"), m_alpha),
                                  entry("", "BetaClass", m_beta)};
        QTRY_COMPARE(listed(apps), expected);
        QVERIFY(!call(apps, "list").contains('\n'));
    }

    void activateAndFrontmost()
    {
        AppContext apps;
        QTRY_COMPARE(listed(apps).size(), 2);

        QCOMPARE(call(apps, "activate", {{"name", " betaclass\t"}}),
                 QStringLiteral("Trouxe BetaClass para a frente."));
        QTRY_COMPARE(
            call(apps, "frontmost"),
            QString::fromUtf8(QJsonDocument(entry("", "BetaClass", m_beta)).toJson(QJsonDocument::Compact)));
        // The JSON answer carries an empty bundleId for BetaClass; here the same lack of an id is
        // no value at all.
        QCOMPARE(apps.frontmostBundleId(), std::nullopt);

        // An unknown id, but a name that a running application has.
        QCOMPARE(call(apps, "activate", {{"bundleId", "org.nope"}, {"name", "ALFA"}}),
                 QString::fromUtf8("Trouxe Alfa para a frente."));
        QTRY_COMPARE(apps.frontmostBundleId(), std::optional<QString>("org.vusk.Alpha"));

        // Alpha is in front by now, so Beta is brought forward first; otherwise the activation by
        // id would pass without changing anything.
        QCOMPARE(call(apps, "activate", {{"name", "BetaClass"}}),
                 QStringLiteral("Trouxe BetaClass para a frente."));
        QTRY_COMPARE(apps.frontmostBundleId(), std::nullopt);
        QCOMPARE(call(apps, "activate", {{"bundleId", "org.vusk.Alpha"}}),
                 QString::fromUtf8("Trouxe Alfa para a frente."));
        QTRY_COMPARE(apps.frontmostBundleId(), std::optional<QString>("org.vusk.Alpha"));

        // The utility window is not listed, but it can still be brought forward.
        QCOMPARE(call(apps, "activate", {{"name", "toolclass"}}),
                 QStringLiteral("Trouxe ToolClass para a frente."));
    }

    void activateFailures_data()
    {
        QTest::addColumn<QJsonObject>("params");
        QTest::addColumn<QString>("expected");
        const QString missing =
            QStringLiteral("[target_not_found] apps.activate: informe 'bundleId' ou 'name'.");
        QTest::newRow("nothing") << QJsonObject() << missing;
        QTest::newRow("blanks") << QJsonObject{{"bundleId", " \t"}, {"name", ""}} << missing;
        // Values that are not strings count as absent and get the same answer as no parameters.
        QTest::newRow("numbers") << QJsonObject{{"bundleId", 1}, {"name", 2}} << missing;
        QTest::newRow("name matches nothing")
            << QJsonObject{{"name", "Zzz"}}
            << QString::fromUtf8(
                   "[target_not_found] Não encontrei o app 'Zzz'. Tente o nome exato ou o bundleId.");
        QTest::newRow("prefix of a name")
            << QJsonObject{{"name", "Alf"}}
            << QString::fromUtf8("[target_not_found] Não encontrei o app 'Alf'. Tente o "
                                 "nome exato ou o bundleId.");
        QTest::newRow("line break is not trimmed")
            << QJsonObject{{"name", "BetaClass\n"}}
            << QString::fromUtf8(
                   "[target_not_found] Não encontrei o app 'BetaClass\n'. Tente o nome exato ou o "
                   "bundleId.");
        // BetaClass is running with an empty id, which a trimmed blank must not match. The message
        // quotes the id even though a name was given, hence the ''.
        QTest::newRow("blank id does not match apps without one")
            << QJsonObject{{"bundleId", " "}, {"name", "Zzz"}}
            << QString::fromUtf8(
                   "[target_not_found] Não encontrei o app ''. Tente o nome exato ou o bundleId.");
    }

    void activateFailures()
    {
        QFETCH(QJsonObject, params);
        QFETCH(QString, expected);
        AppContext apps;
        QCOMPARE(call(apps, "activate", params), expected);
    }

    void otherOperations()
    {
        AppContext apps;
        QCOMPARE(call(apps, "windows"), QStringLiteral("[not_implemented] apps.windows (F4)"));
        QCOMPARE(call(apps, "List"), QStringLiteral("-32601 MethodNotFound: apps.List"));
    }

    void launchesFromDesktopEntry()
    {
        AppContext apps;
        QCOMPARE(call(apps, "activate", {{"name", QString::fromUtf8("LANÇADOR")}}),
                 QStringLiteral("Abrindo vusk-launchy."));
        qint64 pid = -1;
        // The lambda runs again at each poll and leaves the pid behind as a side effect for the
        // checks and the kill below.
        QTRY_VERIFY_WITH_TIMEOUT(
            [&] {
                for (const QJsonValue& v : listed(apps)) {
                    if (v.toObject().value("bundleId") == QLatin1String("vusk-launchy")) {
                        pid = v.toObject().value("pid").toInteger();
                        return v.toObject().value("name").toString() == QString::fromUtf8("Lançador");
                    }
                }
                return false;
            }(),
            10000);
        // Must stay ahead of the kill: a pid of -1 there would signal every process the user may
        // signal.
        QVERIFY(pid > 0);
        // Running now: the same request brings it forward instead of starting another.
        QCOMPARE(call(apps, "activate", {{"bundleId", "vusk-launchy"}}),
                 QString::fromUtf8("Trouxe Lançador para a frente."));
        QTRY_COMPARE(apps.frontmostBundleId(), std::optional<QString>("vusk-launchy"));
        ::kill(pid_t(pid), SIGTERM);
    }

    // An application installed while it runs is named by its entry at the next question.
    void entryInstalledLaterIsSeen()
    {
        AppPeers peers;
        const qint64 pid = peers.start({"--class", "GammaClass", "--instance", "gamma"});
        QVERIFY(pid > 0);
        AppContext apps;
        QTRY_VERIFY(listed(apps).contains(entry("", "GammaClass", pid)));
        AppPeers::writeEntry(
            "org.vusk.Gamma.desktop",
            "[Desktop Entry]\nType=Application\nName=Gama\nExec=gamma\nStartupWMClass=GammaClass\n");
        // Not polled on purpose: the same AppContext has to see the new entry at the very next
        // call.
        QVERIFY(listed(apps).contains(entry("org.vusk.Gamma", "Gama", pid)));
        QCOMPARE(call(apps, "activate", {{"bundleId", "org.vusk.Gamma"}}),
                 QStringLiteral("Trouxe Gama para a frente."));
        QTRY_COMPARE(apps.frontmostBundleId(), std::optional<QString>("org.vusk.Gamma"));
    }

    void launchFailureIsThrown()
    {
        AppPeers::writeEntry("vusk-broken.desktop",
                             "[Desktop Entry]\nType=Application\nName=Quebrado\nExec=/nonexistent/program\n");
        AppContext apps;
        const CapabilityOutcome out = outcomeOf(apps.handle("activate", {{"bundleId", "vusk-broken"}}));
        // A program that cannot be started is neither a capability error nor an RPC error; it
        // arrives as another kind of failure whose text names the entry.
        QVERIFY(!out.capabilityError && !out.rpcError);
        QVERIFY2(out.otherError.contains("vusk-broken"), qPrintable(out.otherError));
    }
};

QTEST_MAIN(TestApps)
#include "test_apps.moc"
