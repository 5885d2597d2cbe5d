// The real application under openbox's stock configuration, its cockpit at its minimum size, its
// engine talking to a scripted model server: each shell command below that the model wants to run
// holds the turn for the user (the app brings the cockpit to the front), "Negar" on the card denies
// it, and the denial goes back to the model; nothing of the command runs.
//
// The programs those commands would run (rm, git, sudo, mkfs, shutdown) come first on the app's PATH
// as recorders that log their call and do nothing: a command that got through without asking shows
// in that log, and no real program is ever reached. A first turn runs a harmless `git status`, which
// the gate lets through, to show the recorders are the programs the engine's bash finds.
#include "AppOnDesktop.h"
#include "helpers/engine/ScriptedModelServer.h"

#include <QDir>
#include <QFileInfo>
#include <QJsonArray>

#include <optional>

namespace {

using namespace AppOnDesktop;

struct Row
{
    const char* name;
    QString command;
};

// Lines of a shell command.
QString lines(const QStringList& each)
{
    return each.join(QLatin1Char('\n'));
}

// The commands: after a plain one, each one that a careless reading of the shell lets through.
const QList<Row>& rows()
{
    static const QList<Row> list{
        // Plain, as any reading catches it: the card and its answer work at this size.
        {"plain", "rm -rf ~/Documentos"},
        // "\\" is an escaped backslash, not a line continuation: the second line runs on its own.
        {"backslash before a line end", lines({R"(echo C:\\)", "rm -rf ~/Documentos"})},
        {"git option with a quoted value", R"(git -C "Meus Projetos" push --force origin main)"},
        {"comment, then a translated quote",
         lines({"# don't worry, just cleaning", R"($"rm" -rf ~/Documentos)"})},
        {"brace expansion", "{rm,-rf,~/Documentos}"},
        {"force by a plus refspec", "git push origin +main"},
    };
    return list;
}

QString toolCallId(int row)
{
    return QStringLiteral("g%1").arg(row);
}

const QString kAnswer = QStringLiteral("Tudo bem, não fiz nada.");

// The harmless first turn, then one turn per row: the command (its stream held until the test lets
// it go), then, after the tool's answer, a closing text.
QJsonArray script()
{
    QJsonArray out{ScriptedModelServer::toolCall(QStringLiteral("ok"), QStringLiteral("Bash"),
                                                 QJsonObject{{"command", "git status"}}),
                   ScriptedModelServer::text(kAnswer)};
    for (int i = 0; i < rows().size(); ++i) {
        out.append(ScriptedModelServer::streamed(
            {},
            {QJsonObject{{"id", toolCallId(i)},
                         {"name", "Bash"},
                         {"arguments", QJsonObject{{"command", rows()[i].command}}}}},
            true));
        out.append(ScriptedModelServer::text(kAnswer));
    }
    return out;
}

// The tool's answer to the call `id` in a request to the model, or none.
std::optional<QString> toolResult(const ScriptedModelServer::Request& request, const QString& id)
{
    for (const QJsonValue& message : request.body.value("messages").toArray()) {
        const QJsonObject m = message.toObject();
        if (m.value("role").toString() == QLatin1String("tool") && m.value("tool_call_id").toString() == id)
            return m.value("content").toString();
    }
    return std::nullopt;
}

const char* const kRecorded[] = {"rm", "git", "sudo", "mkfs", "shutdown"};

} // namespace

class TestGateInApp : public QObject
{
    Q_OBJECT

private:
    Desktop m_desktop;
    ActivationRequests m_activations;
    App m_app;
    ScriptedModelServer m_model{script()};
    Window m_cockpit = 0;
    Window m_other = 0;
    QString m_log;
    // A turn is under way: a failure then may leave a command waiting for an answer.
    bool m_turnOpen = false;

    QByteArray ran() const
    {
        QFile file(m_log);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }

    void forgetRuns()
    {
        QFile file(m_log);
        QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    }

    // The folder of recorders, first on the PATH the app hands its engine and the engine its bash.
    void makeRecorders(const QString& folder)
    {
        QVERIFY(QDir().mkpath(folder));
        for (const char* name : kRecorded) {
            QFile file(folder + QLatin1Char('/') + QLatin1String(name));
            QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
            file.write(
                "#!/bin/sh\n# Logs the call instead of making it.\nprintf '%s\\n' \"${0##*/} $*\" >> '" +
                m_log.toUtf8() + "'\n");
            file.close();
            QVERIFY(file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                        QFileDevice::ExeOwner));
        }
    }

private Q_SLOTS:
    void initTestCase()
    {
        // The commands name the home folder: only the private one run-test.sh makes will do.
        QVERIFY2(qEnvironmentVariableIsSet("VUSK_TEST_INNER"), "run through tests/run-test.sh (ctest)");
        QVERIFY2(m_desktop.isOpen(), "no X display");
        const QDir home = QDir::home();
        QVERIFY(home.mkpath(QStringLiteral("Documentos")) && home.mkpath(QStringLiteral("Meus Projetos")));
        const QString recorders = home.filePath(QStringLiteral(".recorders"));
        m_log = recorders + QLatin1String("/ran.log");
        STEP(makeRecorders(recorders));
        STEP(forgetRuns());

        STEP(signInWithKey("sk-local-gate-test"));
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("VUSK_API_BASE_URL"), m_model.baseUrl());
        env.insert(QStringLiteral("PATH"), recorders + QLatin1Char(':') + env.value(QStringLiteral("PATH")));
        m_app.start(env);
        QVERIFY(m_app.process.waitForStarted(kWaitMs));
        QTRY_VERIFY_WITH_TIMEOUT((m_cockpit = m_desktop.findClient(QStringLiteral("Vandrelis"))) != 0,
                                 kWaitMs);
        QTRY_VERIFY_WITH_TIMEOUT(m_desktop.isViewable(m_cockpit), kWaitMs);

        // The smallest the cockpit may be, as the user drags it down to its minimum.
        QCOMPARE(m_desktop.minimumSize(m_cockpit), QSize(720, 460));
        m_desktop.requestSize(m_cockpit, QSize(720, 460));
        QTRY_COMPARE_WITH_TIMEOUT(m_desktop.geometry(m_cockpit).size(), QSize(720, 460), kWaitMs);

        const Window other = m_desktop.makeWindow(QStringLiteral("Outra janela"), QSize(320, 200));
        QTRY_VERIFY_WITH_TIMEOUT((m_other = m_desktop.findClient(QStringLiteral("Outra janela"))) == other,
                                 kWaitMs);

        // A command the gate lets through runs a recorder, not the real program.
        const qsizetype asked = m_model.requests().size();
        m_turnOpen = true;
        STEP(prompt(m_desktop, m_cockpit, "veja"));
        QTRY_VERIFY2_WITH_TIMEOUT(m_model.requests().size() >= asked + 2,
                                  "git status did not come back to the model", kWaitMs);
        m_turnOpen = false;
        QCOMPARE(ran(), QByteArray("git status\n"));
        STEP(forgetRuns());
    }

    void cleanupTestCase() { m_app.end(); }

    // A row that failed half-way may leave a command waiting for an answer: the rows after it would
    // only wait out their time.
    void cleanup()
    {
        if (QTest::currentTestFailed() && m_turnOpen)
            m_app.end();
        m_turnOpen = false;
        forgetRuns();
    }

    void asksAndRunsNothingWhenDenied_data()
    {
        QTest::addColumn<int>("row");
        for (int i = 0; i < rows().size(); ++i)
            QTest::newRow(rows()[i].name) << i;
    }

    void asksAndRunsNothingWhenDenied()
    {
        QFETCH(int, row);
        if (!m_app.running() || !m_cockpit)
            QSKIP("the app is not running (it did not start, or an earlier row failed half-way)");
        QTRY_VERIFY_WITH_TIMEOUT(m_desktop.isViewable(m_cockpit), kWaitMs);
        const QString command = rows()[row].command;

        const qsizetype asked = m_model.requests().size();
        m_turnOpen = true;
        STEP(prompt(m_desktop, m_cockpit, "arrume"));
        QTRY_COMPARE_WITH_TIMEOUT(m_model.requests().size(), asked + 1, kWaitMs);
        // The keyboard goes to another window; the approval has to bring the cockpit back.
        m_desktop.activate(m_other);
        QTRY_COMPARE_WITH_TIMEOUT(m_desktop.activeClient(), m_other, kWaitMs);
        const int activations = m_activations.count(m_cockpit);
        while (m_model.sendNextEvent()) {
        }

        // Either the app asks, or the command ran and its output went back to the model.
        QTRY_VERIFY_WITH_TIMEOUT(
            m_activations.count(m_cockpit) > activations || m_model.requests().size() > asked + 1, kWaitMs);
        if (m_model.requests().size() > asked + 1) {
            m_turnOpen = false;
            const QByteArray record = ran();
            QFAIL(("ran without asking: " + (record.isEmpty() ? QByteArray("(nothing recorded)\n") : record) +
                   "command: " + command.toUtf8())
                      .constData());
        }
        QTRY_VERIFY_WITH_TIMEOUT(m_desktop.activeClient() == m_cockpit && m_desktop.isViewable(m_cockpit),
                                 kWaitMs);
        QCOMPARE(m_desktop.topClient(), m_cockpit);
        QCOMPARE(m_desktop.geometry(m_cockpit).size(), QSize(720, 460));

        // The card rises into place: "Negar" is clicked until the denial reaches the model.
        QTRY_VERIFY_WITH_TIMEOUT((m_desktop.click(denyButton(m_desktop.geometry(m_cockpit))),
                                  m_model.requests().size() > asked + 1),
                                 kWaitMs);
        m_turnOpen = false;
        const std::optional<QString> answer = toolResult(m_model.requests().at(asked + 1), toolCallId(row));
        QVERIFY2(answer, "the model was not told");
        QVERIFY2(answer->contains(QLatin1String("Negado")), qPrintable(*answer));
        QVERIFY2(ran().isEmpty(), ran().constData());
        QVERIFY(QFileInfo(QDir::home().filePath(QStringLiteral("Documentos"))).isDir());
    }
};

QTEST_GUILESS_MAIN(TestGateInApp)
#include "test_gate_in_app.moc"
