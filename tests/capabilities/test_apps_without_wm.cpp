#include "AppContext.h"
#include "AppPeers.h"
#include "CapabilityOutcome.h"

#include <QtTest>

// With no window manager, and with no display at all, the answers say what they could not know.
class TestAppsWithoutWm : public QObject
{
    Q_OBJECT

    static QString call(AppContext& apps, const QString& op, const QJsonObject& params = {})
    {
        const CapabilityOutcome out = outcomeOf(apps.handle(op, params));
        return out.ok() ? out.text() : out.errorText();
    }

private Q_SLOTS:
    void bareXServer()
    {
        AppPeers peers;
        const qint64 pid = peers.start({"--class", "Solo", "--instance", "solo"});
        QVERIFY(pid > 0);
        AppContext apps;
        const QString note =
            QString::fromUtf8("\n(sem gerenciador de janelas: os apps vêm das janelas visíveis e do "
                              "foco do teclado, e podem faltar alguns)");
        QTRY_COMPARE(call(apps, "list"),
                     QStringLiteral("[{\"bundleId\":\"\",\"name\":\"Solo\",\"pid\":%1}]").arg(pid) + note);
        QCOMPARE(call(apps, "frontmost"), "{}" + note);
        QCOMPARE(call(apps, "activate", {{"name", "solo"}}), QStringLiteral("Trouxe Solo para a frente."));
        QTRY_COMPARE(call(apps, "frontmost"),
                     QStringLiteral("{\"bundleId\":\"\",\"name\":\"Solo\",\"pid\":%1}").arg(pid) + note);
    }

    void noDisplay()
    {
        qunsetenv("DISPLAY");
        AppContext apps;
        const QString note = QString::fromUtf8("\n(sem tela X11 (DISPLAY): não há como ver os apps abertos)");
        QCOMPARE(call(apps, "list"), "[]" + note);
        QCOMPARE(call(apps, "frontmost"), "{}" + note);
        QCOMPARE(apps.frontmostBundleId(), std::nullopt);
        QVERIFY(call(apps, "activate", {{"name", "x"}})
                    .startsWith(QString::fromUtf8("[target_not_found] Não encontrei")));
    }
};

QTEST_GUILESS_MAIN(TestAppsWithoutWm)
#include "test_apps_without_wm.moc"
