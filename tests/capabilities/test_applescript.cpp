#include "AppleEventsBridge.h"
#include "CapabilityOutcome.h"
#include "VuskLog.h"

#include <QFile>
#include <QtTest>

using namespace std::chrono_literals;

namespace {
const QString kFake = QStringLiteral(VUSK_TEST_BIN_DIR "/fake_osascript");

QString logText()
{
    VuskLog::flush();
    QFile f(VuskLog::path());
    if (!f.open(QIODevice::ReadOnly))
        return {};
    return QString::fromUtf8(f.readAll());
}
} // namespace

class TestAppleScript : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void init() { qputenv("VUSK_OSASCRIPT", kFake.toUtf8()); }

    void answers_data()
    {
        QTest::addColumn<QJsonObject>("params");
        QTest::addColumn<QString>("expected");
        const QString tricky = QStringLiteral("$(touch /tmp/x) `id` \"a b\" 'c' ; | & > ção ✓");
        QTest::newRow("result text") << QJsonObject{{"script", "return Finder"}} << "Finder";
        QTest::newRow("script reaches the interpreter untouched")
            << QJsonObject{{"script", "return " + tricky}} << tricky;
        QTest::newRow("multi-line result") << QJsonObject{{"script", "return a\nb"}} << "a\nb";
        QTest::newRow("result that is not UTF-8 is kept")
            << QJsonObject{{"script", "latin1"}} << QStringLiteral("caf") + QChar(0xFFFD);
        QTest::newRow("no result") << QJsonObject{{"script", "beep"}} << "(executado, sem retorno)";
        QTest::newRow("blank script runs") << QJsonObject{{"script", "   "}} << "(executado, sem retorno)";
        QTest::newRow("other language runs as AppleScript")
            << QJsonObject{{"script", "return ok"}, {"language", "JavaScript"}} << "ok";
        QTest::newRow("syntax error")
            << QJsonObject{{"script", "syntax"}}
            << "[target_not_found] AppleScript falhou: Expected end of line but found identifier.";
        QTest::newRow("run-time error") << QJsonObject{{"script", "error -1728 Can't get window 1."}}
                                        << "[target_not_found] AppleScript falhou: Can't get window 1.";
        QTest::newRow("automation denied")
            << QJsonObject{{"script", "error -1743 Not authorized to send Apple events to Finder."}}
            << QString::fromUtf8(
                   "[permission_missing] Automação não autorizada. Vá em Ajustes → Privacidade → "
                   "Automação e permita a Vandrelis Vusk para o app.");
        const QString noScript =
            QStringLiteral("[target_not_found] applescript.run: campo 'script' obrigatório.");
        QTest::newRow("no script") << QJsonObject() << noScript;
        QTest::newRow("number as script") << QJsonObject{{"script", 3}} << noScript;
        QTest::newRow("empty script") << QJsonObject{{"script", ""}} << noScript;
        QTest::newRow("javascript without script") << QJsonObject{{"language", "javascript"}} << noScript;
        QTest::newRow("javascript")
            << QJsonObject{{"script", "return x"}, {"language", "javascript"}}
            << "[not_implemented] JXA ainda não; use AppleScript (language:'applescript').";
    }

    void answers()
    {
        QFETCH(QJsonObject, params);
        QFETCH(QString, expected);
        AppleEventsBridge bridge;
        const CapabilityOutcome out = outcomeOf(bridge.run(params));
        QCOMPARE(out.ok() ? out.text() : out.errorText(), expected);
        if (out.ok())
            QVERIFY(!out.result.contains("isError"));
    }

    void logLines()
    {
        AppleEventsBridge bridge;
        const QString longText = QString(100, QLatin1Char('x'));
        QVERIFY(outcomeOf(bridge.run({{"script", "return " + longText}})).ok());
        QVERIFY(outcomeOf(bridge.run({{"script", "beep"}})).ok());
        QVERIFY(!outcomeOf(bridge.run({{"script", "syntax"}})).ok());
        const QString log = logText();
        QVERIFY2(log.contains("[engine] applescript ok (" + QString(80, QLatin1Char('x')) + ")"),
                 qPrintable(log));
        QVERIFY(log.contains("[engine] applescript ok ()"));
        QVERIFY(
            log.contains("[erro] applescript falhou code=-2741: Expected end of line but found identifier."));
    }

    void missingInterpreter_data()
    {
        QTest::addColumn<QByteArray>("setting");
        QTest::newRow("configured path does not exist") << QByteArray("/nonexistent/osascript");
        QTest::newRow("configured path is not a program")
            << QByteArray(VUSK_TEST_SOURCE_DIR "/CMakeLists.txt");
        QTest::newRow("nothing configured, none on PATH") << QByteArray();
    }

    void missingInterpreter()
    {
        QFETCH(QByteArray, setting);
        qputenv("VUSK_OSASCRIPT", setting);
        const QByteArray path = qgetenv("PATH");
        qputenv("PATH", "/nonexistent");
        AppleEventsBridge bridge;
        const CapabilityOutcome out = outcomeOf(bridge.run({{"script", "return x"}}));
        qputenv("PATH", path);
        QVERIFY(out.capabilityError);
        QVERIFY2(out.errorText().startsWith("[failed] AppleScript indisponível neste sistema"),
                 qPrintable(out.errorText()));
    }

    void timeLimit()
    {
        AppleEventsBridge bridge;
        bridge.setTimeLimit(300ms);
        QElapsedTimer clock;
        clock.start();
        const CapabilityOutcome out = outcomeOf(bridge.run({{"script", "hang"}}));
        QVERIFY(out.capabilityError);
        QCOMPARE(out.capabilityError->errorCode(), QStringLiteral("timeout"));
        QVERIFY(clock.elapsed() < 10000);
    }
};

QTEST_GUILESS_MAIN(TestAppleScript)
#include "test_applescript.moc"
