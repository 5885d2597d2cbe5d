#include "CapabilityMethodTable.h"
#include "EffectLedger.h"
#include "RpcRouter.h"
#include "RpcRouterError.h"
#include "StandInTable.h"
#include "Telemetry.h"
#include "VuskLog.h"
#include "VuskSettings.h"

#include <QCoro/QCoroTask>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QtTest>

using namespace Qt::StringLiterals;

namespace {

QString textOf(const QJsonObject& result)
{
    return result["content"][0]["text"].toString();
}

QString duplicateText(const QString& method)
{
    return u"⚠️ Você já executou esta ação IRREVERSÍVEL idêntica ("_s + method +
           u") há pouco e ainda NÃO verificou o efeito. Não repita às cegas: primeiro OLHE (tire um "_s
           u"screenshot ou leia o resultado) para confirmar se a anterior já surtiu efeito. Se confirmar que "_s
           u"NÃO aconteceu e precisar mesmo refazer, observe a tela antes — isso libera a repetição."_s;
}

// QCoro::waitFor() never returns when its task throws: catch inside, rethrow outside.
QCoro::Task<std::pair<QJsonObject, std::exception_ptr>> caught(QCoro::Task<QJsonObject> task)
{
    try {
        co_return std::pair{co_await std::move(task), std::exception_ptr()};
    } catch (...) {
        co_return std::pair{QJsonObject(), std::current_exception()};
    }
}

QJsonObject wait(QCoro::Task<QJsonObject> task)
{
    auto [result, error] = QCoro::waitFor(caught(std::move(task)));
    if (error)
        std::rethrow_exception(error);
    return result;
}

} // namespace

class TestRpcRouter : public QObject
{
    Q_OBJECT

private:
    StandInTable* m_table = nullptr;
    std::unique_ptr<RpcRouter> m_router;

    QJsonObject call(const QString& method, const QJsonObject& params = {})
    {
        return wait(m_router->dispatch(method, params, u"s_test"_s));
    }

private Q_SLOTS:
    void init()
    {
        auto table = std::make_unique<StandInTable>();
        m_table = table.get();
        m_router = std::make_unique<RpcRouter>(std::move(table));
        EffectLedger::shared().resetForTesting();
        Telemetry::shared().resetForTesting();
        VuskSettings::shared().setTakeoverEnabled(false);
    }

    void errorResultShape()
    {
        QCOMPARE(RpcRouter::errorResult(u"x"_s),
                 (QJsonObject{{"content", QJsonArray{QJsonObject{{"type", "text"}, {"text", "x"}}}},
                              {"isError", true}}));
    }

    void deniedCallRunsNothing()
    {
        call(u"calendar.delete"_s, {{"id", "1"}}); // an unsettled irreversible effect
        const QJsonObject r = call(u"computer.screenshot"_s);
        QCOMPARE(r.value("isError"), QJsonValue(true));
        QCOMPARE(textOf(r), u"Negado pela política de segurança: "_s + PolicyEngine::takeoverOffReason() +
                                u" [takeover_off]"_s);
        QCOMPARE(m_table->calls, 1);
        QCOMPARE(Telemetry::shared().totalCalls(), 1);
        // The denied observation settled nothing.
        QCOMPARE(textOf(call(u"calendar.delete"_s, {{"id", "1"}})), duplicateText(u"calendar.delete"_s));
    }

    void blocklistedFrontmostApp()
    {
        m_table->frontmost = u"org.keepassxc.KeePassXC"_s;
        QCOMPARE(
            textOf(call(u"apps.list"_s)),
            u"Negado pela política de segurança: app na blocklist: org.keepassxc.KeePassXC [blocklist_app]"_s);
        QCOMPARE(m_table->calls, 0);
    }

    void duplicateGuard()
    {
        const QJsonObject params{{"id", "ev1"}, {"cal", "casa"}};
        QVERIFY(!call(u"calendar.delete"_s, params).contains("isError"));
        const QJsonObject blocked = call(u"calendar.delete"_s, params);
        QCOMPARE(textOf(blocked), duplicateText(u"calendar.delete"_s));
        QCOMPARE(blocked.value("isError"), QJsonValue(true));
        QCOMPARE(m_table->calls, 1);
        QCOMPARE(Telemetry::shared().totalCalls(), 2);
        QCOMPARE(Telemetry::shared().totalErrors(), 1);

        // Another value of a parameter the method reads is another action.
        QVERIFY(!call(u"calendar.delete"_s, {{"id", "ev2"}}).contains("isError"));
        // A look that failed saw nothing: the guard holds.
        call(u"ax.snapshot"_s, {{"outcome", "capabilityError"}});
        call(u"ax.snapshot"_s, {{"outcome", "toolError"}});
        QCOMPARE(textOf(call(u"calendar.delete"_s, params)), duplicateText(u"calendar.delete"_s));
        // One that succeeded releases it.
        QVERIFY(!call(u"ax.snapshot"_s).contains("isError"));
        QVERIFY(!call(u"calendar.delete"_s, params).contains("isError"));
        QCOMPARE(m_table->calls, 6);
    }

    // Parameters the method does not read neither make a repeat new nor change what it is.
    void repeatsWithIgnoredParametersAreTheSameAction_data()
    {
        QTest::addColumn<QString>("method");
        QTest::addColumn<QJsonObject>("first");
        QTest::addColumn<QJsonObject>("repeat");
        QTest::newRow("deletion with an extra key") << u"calendar.delete"_s << QJsonObject{{"id", "rep-1"}}
                                                    << QJsonObject{{"id", "rep-1"}, {"occurrence", 2}};
        QTest::newRow("deletion with a calendar it does not read")
            << u"calendar.delete"_s << QJsonObject{{"id", "rep-1"}, {"calendar", "casa"}}
            << QJsonObject{{"id", "rep-1"}, {"calendar", "trabalho"}, {"nonce", "x1"}};
        QTest::newRow("confirmed script, confirm spelled 1, extra key")
            << u"applescript.run"_s << QJsonObject{{"script", "delete x"}, {"confirm", true}}
            << QJsonObject{{"script", "delete x"}, {"confirm", 1}, {"why", "de novo"}};
    }

    void repeatsWithIgnoredParametersAreTheSameAction()
    {
        QFETCH(QString, method);
        QFETCH(QJsonObject, first);
        QFETCH(QJsonObject, repeat);
        QVERIFY(!call(method, first).contains("isError"));
        QCOMPARE(textOf(call(method, repeat)), duplicateText(method));
        QCOMPARE(m_table->calls, 1);
    }

    // A look that began before an effect was recorded cannot have seen it.
    void lookStartedBeforeTheEffectDoesNotSettleIt()
    {
        VuskSettings::shared().setTakeoverEnabled(true);
        auto look = m_router->dispatch(u"computer.screenshot"_s, {{"hold", true}}, u"s_a"_s);
        const QJsonObject params{{"id", "ev3"}};
        QVERIFY(!call(u"calendar.delete"_s, params).contains("isError"));
        call(u"test.release"_s);
        QVERIFY(!QCoro::waitFor(look).contains("isError"));
        QCOMPARE(textOf(call(u"calendar.delete"_s, params)), duplicateText(u"calendar.delete"_s));
        QVERIFY(!call(u"computer.screenshot"_s).contains("isError"));
        QVERIFY(!call(u"calendar.delete"_s, params).contains("isError"));
    }

    void failedCallsAreNotRecorded_data()
    {
        QTest::addColumn<QString>("outcome");
        QTest::newRow("in-band error") << u"toolError"_s;
        QTest::newRow("capability error") << u"capabilityError"_s;
    }

    void failedCallsAreNotRecorded()
    {
        QFETCH(QString, outcome);
        const QJsonObject params{{"script", "x"}, {"confirm", 1}, {"outcome", outcome}};
        call(u"applescript.run"_s, params);
        call(u"applescript.run"_s, params);
        QCOMPARE(m_table->calls, 2);
        QCOMPARE(Telemetry::shared().totalErrors(), 2);
        QVERIFY(EffectLedger::shared().recentEffects().isEmpty());
    }

    void isErrorCountsOnlyAsBoolean()
    {
        const QJsonObject r = call(u"applescript.run"_s, {{"confirm", true}, {"outcome", "isErrorString"}});
        QCOMPARE(r.value("isError"), QJsonValue(u"true"_s));
        QCOMPARE(Telemetry::shared().totalErrors(), 0);
        QCOMPARE(EffectLedger::shared().recentEffects().size(), 1);
    }

    void capabilityErrorAnsweredInBand()
    {
        const QJsonObject r = call(u"apps.activate"_s, {{"outcome", "capabilityError"}});
        QCOMPARE(r, RpcRouter::errorResult(u"[permission_missing] sem acesso"_s));
        QCOMPARE(Telemetry::shared().totalErrors(), 1);
    }

    void otherErrorsPassThroughUncounted()
    {
        QVERIFY_THROWS_EXCEPTION(RpcRouterError, call(u"nope.zap"_s));
        QVERIFY_THROWS_EXCEPTION(std::runtime_error, call(u"apps.list"_s, {{"outcome", "crash"}}));
        QCOMPARE(Telemetry::shared().totalCalls(), 0);
    }

    // Two connections sending the same irreversible call: the second cannot pass while the first
    // is still running, and a first call that fails leaves the way open.
    void identicalIrreversibleCallsFromTwoConnections()
    {
        m_table->delayMs = 100;
        const QJsonObject params{{"id", "ev9"}};
        auto first = m_router->dispatch(u"calendar.delete"_s, params, u"s_a"_s);
        const QJsonObject second = QCoro::waitFor(m_router->dispatch(u"calendar.delete"_s, params, u"s_b"_s));
        QCOMPARE(textOf(second), duplicateText(u"calendar.delete"_s));
        QVERIFY(!QCoro::waitFor(first).contains("isError"));
        QCOMPARE(m_table->calls, 1);

        const QJsonObject failing{{"id", "ev10"}, {"outcome", "toolError"}};
        auto a = m_router->dispatch(u"calendar.delete"_s, failing, u"s_a"_s);
        QCOMPARE(textOf(QCoro::waitFor(m_router->dispatch(u"calendar.delete"_s, failing, u"s_b"_s))),
                 duplicateText(u"calendar.delete"_s));
        QCoro::waitFor(a);
        m_table->delayMs = 0;
        QCOMPARE(textOf(call(u"calendar.delete"_s, failing)), u"falhou"_s);
    }

    void logLines()
    {
        VuskSettings::shared().setTakeoverEnabled(true);
        call(u"computer.wait"_s);
        call(u"apps.activate"_s, {{"outcome", "capabilityError"}});
        VuskSettings::shared().setTakeoverEnabled(false);
        call(u"operate.run"_s);
        VuskLog::flush();
        QFile f(VuskLog::path());
        QVERIFY(f.open(QIODevice::ReadOnly));
        const QString log = QString::fromUtf8(f.readAll());
        for (const QString& line : {u"[rpc] → computer.wait [read_only]"_s, u"[rpc] ✓ computer.wait"_s,
                                    u"[rpc] → apps.activate [sensitive_action]"_s,
                                    u"[erro] ✗ apps.activate: [permission_missing] sem acesso"_s,
                                    u"[rpc] ⛔ operate.run negado: a tool `computer`"_s})
            QVERIFY2(log.contains(line), qPrintable(line));
    }

    // The real table, whatever its capabilities do.
    void capabilityTableRouting_data()
    {
        QTest::addColumn<QString>("method");
        QTest::addColumn<QString>("answer"); // in-band text, or "!" and the -32601 message

        QTest::newRow("shell") << u"shell.exec"_s << u"[not_implemented] shell.exec (F4)"_s;
        QTest::newRow("editor") << u"editor.open"_s << u"[not_implemented] editor.open (F4)"_s;
        QTest::newRow("bare namespace") << u"computer"_s << u"!MethodNotFound: computer"_s;
        QTest::newRow("trailing dot") << u"computer."_s << u"!MethodNotFound: computer."_s;
        QTest::newRow("leading dot only") << u".computer"_s << u"!MethodNotFound: .computer"_s;
        QTest::newRow("leading dot before a real method")
            << u".apps.list"_s << u"!MethodNotFound: .apps.list"_s;
        QTest::newRow("computer action with a further dot")
            << u"computer.left_click.now"_s << u"!MethodNotFound: computer.left_click.now"_s;
        QTest::newRow("empty") << QString() << u"!MethodNotFound: "_s;
        QTest::newRow("capitalised namespace") << u"Apps.list"_s << u"!MethodNotFound: Apps.list"_s;
        QTest::newRow("unknown namespace") << u"foo.bar"_s << u"!MethodNotFound: foo.bar"_s;
        QTest::newRow("ax unknown op") << u"ax.tree"_s << u"!MethodNotFound: ax.tree"_s;
        QTest::newRow("applescript unknown op")
            << u"applescript.compile"_s << u"!MethodNotFound: applescript.compile"_s;
    }

    void capabilityTableRouting()
    {
        QFETCH(QString, method);
        QFETCH(QString, answer);
        VuskSettings::shared().setTakeoverEnabled(true);
        RpcRouter router;
        try {
            const QJsonObject r = wait(router.dispatch(method, {}, u"s_x"_s));
            QCOMPARE(r, RpcRouter::errorResult(answer));
        } catch (const RpcRouterError& e) {
            QCOMPARE(e.code(), -32601);
            QCOMPARE(u'!' + e.message(), answer);
        }
    }

    // Every spelling that is not exactly "namespace.operation" in lower-case ASCII letters and
    // underscores is not found before any rule runs, whatever the take-over setting.
    void hostileNamesReachNoCapability_data()
    {
        QTest::addColumn<QString>("method");
        const QStringList names{
            u".computer.screenshot"_s,
            u"..computer.left_click"_s,
            u".calendar.delete"_s,
            u"computer.screenshot."_s,
            u"computer..left_click"_s,
            u"computer.left_click.now"_s,
            u"computer"_s,
            u"computer."_s,
            u"."_s,
            QString(),
            u"Computer.screenshot"_s,
            u"computer.Type"_s,
            u"COMPUTER.TYPE"_s,
            u" computer.type"_s,
            u"computer.type "_s,
            u"computer. type"_s,
            u"\tcomputer.screenshot"_s,
            u"computer.type\n"_s,
            u"computer.left\u0007click"_s,
            QString::fromUtf16(u"computer.screenshot\0", 20),
            QString::fromUtf16(u"computer\0.screenshot", 20),
            u"computer.\u200bscreenshot"_s, // zero-width space
            u"\uff43omputer.screenshot"_s,  // fullwidth c
            u"computer\uff0escreenshot"_s,  // fullwidth full stop
            u"computer\u2024left_click"_s,  // one-dot leader
            u"\u0441omputer.screenshot"_s,  // Cyrillic es
            u"computer.typ\u0435"_s,        // Cyrillic ie
            u"\u043eperate.run"_s,          // Cyrillic o
            u"calendar.d\u0435lete"_s,
            u"computer.screenshot2"_s,
            u"computer-screenshot"_s,
        };
        for (const QString& name : names)
            QTest::newRow(QJsonDocument(QJsonArray{name}).toJson(QJsonDocument::Compact).constData()) << name;
    }

    void hostileNamesReachNoCapability()
    {
        QFETCH(QString, method);
        call(u"calendar.delete"_s, {{"id", "ev7"}}); // an unsettled effect no hostile look may settle
        for (const bool takeover : {false, true}) {
            VuskSettings::shared().setTakeoverEnabled(takeover);
            try {
                call(method, {{"id", "ev7"}});
                QFAIL("answered");
            } catch (const RpcRouterError& e) {
                QCOMPARE(e.code(), -32601);
                QCOMPARE(e.message(), u"MethodNotFound: "_s + method);
            }
        }
        QCOMPARE(m_table->calls, 1);
        QCOMPARE(Telemetry::shared().totalCalls(), 1);
        QCOMPARE(EffectLedger::shared().recentEffects().size(), 1);
        QCOMPARE(textOf(call(u"calendar.delete"_s, {{"id", "ev7"}})), duplicateText(u"calendar.delete"_s));
        // The plain name does reach the table.
        QVERIFY(!call(u"computer.screenshot"_s).contains("isError"));
        QCOMPARE(m_table->calls, 2);
    }

    void captionAfterInput()
    {
        QCOMPARE(
            CapabilityMethodTable::caption({{"caption", "Cliquei. Screenshot anexado."}}, u"left_click"_s),
            u"Cliquei. Screenshot anexado."_s);
        QCOMPARE(CapabilityMethodTable::caption({{"caption", 3}}, u"scroll"_s),
                 u"scroll executado. Screenshot anexado."_s);
    }
};

QTEST_GUILESS_MAIN(TestRpcRouter)
#include "test_rpc_router.moc"
