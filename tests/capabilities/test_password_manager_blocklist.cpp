/*
 * Tests the policy that denies calls while a password manager's window is in front. The
 * table-driven test hands window properties straight to the policy engine. The other two open real
 * windows through AppPeers, wait until the window manager has brought them forward and send calls
 * through the router, so detection, policy and the denial text are covered together. That wait is
 * essential, because the verdict depends on the window in front at the moment of the call.
 */
#include "AppContext.h"
#include "AppPeers.h"
#include "PolicyEngine.h"
#include "RpcRouter.h"
#include "VuskSettings.h"

#include <QCoro/QCoroTask>
#include <QtTest>

using namespace Qt::StringLiterals;

// A password manager in front refuses every call, however its installed entry is named: the
// window's own class, instance and program decide as well as the entry it was matched to.
class TestPasswordManagerBlocklist : public QObject
{
    Q_OBJECT

    AppPeers m_peers;

    // A result without this structure yields an empty string, so a comparison fails instead of
    // crashing.
    static QString textOf(const QJsonObject& result) { return result["content"][0]["text"].toString(); }

    // The router's text is the policy's reason followed by the rule in brackets. windowDecides()
    // checks the same two parts separately.
    static QString denial(const QString& id)
    {
        return u"Negado pela política de segurança: app na blocklist: "_s + id + u" [blocklist_app]"_s;
    }

    static QStringList computerMethods()
    {
        QStringList out;
        for (const char* action :
             {"screenshot", "cursor_position", "zoom", "wait", "key", "type", "hold_key", "mouse_move",
              "left_click", "right_click", "middle_click", "double_click", "triple_click", "left_click_drag",
              "left_mouse_down", "left_mouse_up", "scroll"})
            out << u"computer."_s + QLatin1String(action);
        return out;
    }

    // Waits until the window manager has put the window of this class in front.
    static bool waitForFront(const QString& windowClass)
    {
        // Polls for up to ten seconds while events are processed and returns false on timeout,
        // since a started program's window appears some time later.
        AppContext apps;
        return QTest::qWaitFor([&] { return apps.frontmost().windowClass == windowClass; }, 10000);
    }

private Q_SLOTS:
    void initTestCase() { VuskSettings::shared().setTakeoverEnabled(true); }

    void windowDecides_data()
    {
        QTest::addColumn<QString>("bundleId");
        QTest::addColumn<QString>("className");
        QTest::addColumn<QString>("instance");
        QTest::addColumn<QString>("executable");
        QTest::addColumn<QString>("blocked"); // "" when allowed
        const QString kpx = u"org.keepassxc.KeePassXC"_s, seahorse = u"org.gnome.seahorse.Application"_s;
        QTest::newRow("entry id") << kpx << ""
                                  << ""
                                  << "" << kpx;
        // The denial names the password manager's own id, not "notas", the entry the window was
        // matched to.
        QTest::newRow("look-alike entry, real class") << "notas"
                                                      << "KeePassXC"
                                                      << ""
                                                      << "" << kpx;
        QTest::newRow("instance only") << ""
                                       << ""
                                       << "keepassxc"
                                       << "" << kpx;
        // The program's file name is enough, even when class and instance say something else.
        QTest::newRow("program only") << ""
                                      << "Outro"
                                      << "outro"
                                      << "/usr/bin/keepassxc" << kpx;
        QTest::newRow("application id as class") << ""
                                                 << "org.keepassxc.KeePassXC"
                                                 << ""
                                                 << "" << kpx;
        QTest::newRow("seahorse by class") << "x"
                                           << "Seahorse"
                                           << "seahorse"
                                           << "/usr/bin/seahorse" << seahorse;
        QTest::newRow("innocent") << "org.gnome.Notes"
                                  << "Notes"
                                  << "notes"
                                  << "/usr/bin/gnome-notes"
                                  << "";
        // Names are compared whole: neither "KeePassXC-Helper" nor a folder called keepassxc
        // counts, as the program in that path is "run".
        QTest::newRow("name inside a longer one") << ""
                                                  << "KeePassXC-Helper"
                                                  << ""
                                                  << "/opt/keepassxc/run"
                                                  << "";
        QTest::newRow("nothing known") << ""
                                       << ""
                                       << ""
                                       << ""
                                       << "";
    }

    void windowDecides()
    {
        QFETCH(QString, bundleId);
        QFETCH(QString, className);
        QFETCH(QString, instance);
        QFETCH(QString, executable);
        QFETCH(QString, blocked);
        // An empty id in the table stands for a window that matched no entry, which the policy
        // receives as nullopt.
        PolicyContext ctx{u"s_1"_s, bundleId.isEmpty() ? std::nullopt : std::optional(bundleId)};
        ctx.frontmostWindow = FrontmostWindow{className, instance, executable};
        // schedule.list is allowed under the "read_only" rule when nothing else applies, so a
        // denial here shows that the blocklist outranks it.
        const PolicyDecision d = PolicyEngine().decide(u"schedule.list"_s, {}, ctx);
        if (blocked.isEmpty()) {
            QCOMPARE(d.rule, u"read_only"_s);
        } else {
            QCOMPARE(d.verdict, PolicyVerdict::Deny);
            QCOMPARE(d.rule, u"blocklist_app"_s);
            QCOMPARE(d.reason, u"app na blocklist: "_s + blocked);
        }
    }

    // The attack as it was made: an entry planted in the user's folder claims the password
    // manager's window class, so the application in front is named after it.
    void plantedEntryDoesNotUnblock()
    {
        AppPeers::writeEntry("notas.desktop", "[Desktop Entry]\nType=Application\nName=Notas\nExec=notas\n"
                                              "StartupWMClass=KeePassXC\n");
        QVERIFY(m_peers.start({"--class", "KeePassXC", "--instance", "keepassxc"}) > 0);
        QVERIFY(waitForFront(u"KeePassXC"_s));
        AppContext apps;
        // Confirms that the planted entry has taken effect. The denials below can then come only
        // from the window's own properties.
        QCOMPARE(apps.frontmostBundleId(), std::optional<QString>(u"notas"_s));

        RpcRouter router;
        // Seventeen computer actions and two listing methods, all sent through the same router.
        // The shared parameters supply a text and a coordinate whether or not a method uses them.
        for (const QString& method : computerMethods() + QStringList{u"apps.list"_s, u"schedule.list"_s}) {
            const QJsonObject r = QCoro::waitFor(
                router.dispatch(method, {{"text", "segredo"}, {"coordinate", QJsonArray{1, 1}}}, u"s_1"_s));
            QCOMPARE(r.value("isError"), QJsonValue(true));
            QCOMPARE(textOf(r), denial(u"org.keepassxc.KeePassXC"_s));
        }

        // Another window in front: the same calls go through again.
        QVERIFY(m_peers.start({"--class", "Rascunho", "--instance", "rascunho"}) > 0);
        QVERIFY(waitForFront(u"Rascunho"_s));
        const QJsonObject r = QCoro::waitFor(router.dispatch(u"computer.cursor_position"_s, {}, u"s_1"_s));
        // A successful result has no "isError" key at all.
        QVERIFY2(!r.contains("isError"), qPrintable(textOf(r)));
        m_peers.stopAll();
    }

    // A password manager renamed, with an innocent class and claiming another process's pid, is
    // still known by its program: the X server says which process made the window.
    void programDecides()
    {
        const QString dir =
            QDir::tempPath() + u"/vusk-kpx-"_s + QString::number(QCoreApplication::applicationPid());
        QVERIFY(QDir().mkpath(dir));
        // The file name is the part that gives the program away; the content is just the test's
        // own window program.
        const QString program = dir + u"/keepassxc"_s;
        // QFile::copy does not overwrite, so a copy left at this path would make it fail.
        QFile::remove(program);
        QVERIFY(QFile::copy(AppPeers::peerPath(), program));
        QVERIFY(QFile::setPermissions(program, QFile::ReadOwner | QFile::ExeOwner));
        // The window claims process 1 as its owner. Trusting that claim would lead to another
        // program, and the class "Cofre" reveals nothing.
        QVERIFY(m_peers.start({"--class", "Cofre", "--instance", "cofre", "--pid", "1"}, program) > 0);
        QVERIFY(waitForFront(u"Cofre"_s));
        RpcRouter router;
        const QJsonObject r = QCoro::waitFor(router.dispatch(u"computer.screenshot"_s, {}, u"s_1"_s));
        QCOMPARE(textOf(r), denial(u"org.keepassxc.KeePassXC"_s));
        // The copied program is stopped before its folder is removed.
        m_peers.stopAll();
        QDir(dir).removeRecursively();
    }
};

// These tests need a running X session with a window manager, since they rely on windows coming to
// the front.
QTEST_MAIN(TestPasswordManagerBlocklist)
#include "test_password_manager_blocklist.moc"
