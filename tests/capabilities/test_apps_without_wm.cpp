#include "AppContext.h"
#include "AppPeers.h"
#include "CapabilityOutcome.h"
#include "VuskLog.h"

#include <QtTest>

// With no window manager, and with no display at all: the answers are still JSON alone, and what
// could not be known is said in the log.
class TestAppsWithoutWm : public QObject
{
    Q_OBJECT

    static QString call(AppContext& apps, const QString& op, const QJsonObject& params = {})
    {
        const CapabilityOutcome out = outcomeOf(apps.handle(op, params));
        return out.ok() ? out.text() : out.errorText();
    }

    static QString logText()
    {
        VuskLog::flush();
        QFile f(VuskLog::path());
        return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
    }

private Q_SLOTS:
    void bareXServer()
    {
        AppPeers peers;
        const qint64 pid = peers.start({"--class", "Solo", "--instance", "solo"});
        // No _NET_WM_PID: its pid comes from what the X server knows of its client.
        const qint64 silent = peers.start({"--class", "Mudo", "--instance", "mudo", "--no-pid"});
        QVERIFY(pid > 0 && silent > 0);
        AppContext apps;
        QTRY_COMPARE(call(apps, "list"), QStringLiteral("[{\"bundleId\":\"\",\"name\":\"Solo\",\"pid\":%1},"
                                                        "{\"bundleId\":\"\",\"name\":\"Mudo\",\"pid\":%2}]")
                                             .arg(pid)
                                             .arg(silent));
        QCOMPARE(call(apps, "frontmost"), "{}");
        QCOMPARE(call(apps, "activate", {{"name", "solo"}}), QStringLiteral("Trouxe Solo para a frente."));
        QTRY_COMPARE(call(apps, "frontmost"),
                     QStringLiteral("{\"bundleId\":\"\",\"name\":\"Solo\",\"pid\":%1}").arg(pid));
        const QString note =
            QString::fromUtf8("sem gerenciador de janelas: os apps vêm das janelas visíveis e "
                              "do foco do teclado, e podem faltar alguns");
        QCOMPARE(logText().count(note), 1); // said once, not at every call
    }

    void noDisplay()
    {
        qunsetenv("DISPLAY");
        AppContext apps;
        QCOMPARE(call(apps, "list"), "[]");
        QCOMPARE(call(apps, "frontmost"), "{}");
        QCOMPARE(apps.frontmostBundleId(), std::nullopt);
        QVERIFY(call(apps, "activate", {{"name", "x"}})
                    .startsWith(QString::fromUtf8("[target_not_found] Não encontrei")));
        QVERIFY(
            logText().contains(QString::fromUtf8("sem tela X11 (DISPLAY): não há como ver os apps abertos")));
    }
};

QTEST_GUILESS_MAIN(TestAppsWithoutWm)
#include "test_apps_without_wm.moc"
