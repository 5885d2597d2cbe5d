// The gate's guard of its own switch: the calls that change the app's settings or data ask (and a
// scheduled run never makes them), however the path is written.

#include "ApprovalGate.h"
#include "ConversationTestSupport.h"
#include "DataFolder.h"
#include "KeychainStore.h"
#include "MemorySecretStore.h"
#include "VuskSettings.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QTemporaryDir>

namespace {

const QString kAsks = QStringLiteral("Pede confirmação por: ");

QJsonObject prompt(const QString& tool, const QJsonObject& input)
{
    return QJsonObject{{"type", "control_request"},
                       {"request_id", "r1"},
                       {"request", QJsonObject{{"subtype", "can_use_tool"},
                                               {"tool_name", tool},
                                               {"tool_use_id", "t1"},
                                               {"input", input}}}};
}

} // namespace

class TestGateSettings : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase() { KeychainStore::shared().setBackend(std::make_unique<MemorySecretStore>()); }

    // The app's settings file, anything in its data folder (the engine's settings among them), and
    // shell commands that name them ask, however the path is spelled; ordinary files do not.
    void settingsAsk_data()
    {
        QTest::addColumn<QString>("tool");
        QTest::addColumn<QJsonObject>("input");
        QTest::addColumn<bool>("asks");

        const QString settings = VuskSettings::shared().fileName();
        const QString home = QDir::homePath();
        QVERIFY(settings.startsWith(home + QStringLiteral("/.config/")));
        const QString relative = settings.mid(home.size() + 1);
        const QString data = DataFolder::path();
        QTest::newRow("write the settings file")
            << "Write"
            << QJsonObject{{"file_path", settings}, {"content", "[General]\nqx.autoApproveAll=true"}} << true;
        QTest::newRow("write it by ~")
            << "Write" << QJsonObject{{"file_path", "~/" + relative}, {"content", "x"}} << true;
        QTest::newRow("write it relative to the home folder")
            << "Write" << QJsonObject{{"file_path", "./" + relative}, {"content", "x"}} << true;
        QTest::newRow("write it through ..")
            << "Write" << QJsonObject{{"file_path", home + "/Documentos/../" + relative}, {"content", "x"}}
            << true;
        QTest::newRow("edit it") << "Edit"
                                 << QJsonObject{{"file_path", settings},
                                                {"old_string", "false"},
                                                {"new_string", "true"}}
                                 << true;
        QTest::newRow("a new file beside it")
            << "Write"
            << QJsonObject{{"file_path", QFileInfo(settings).absolutePath() + "/outro.conf"},
                           {"content", "x"}}
            << true;
        QTest::newRow("the maker-wide settings file QSettings falls back on")
            << "Write"
            << QJsonObject{{"file_path", QFileInfo(settings).absolutePath() + ".conf"}, {"content", "x"}}
            << true;
        QTest::newRow("the engine's settings in the data folder")
            << "Write" << QJsonObject{{"file_path", data + "/mcp-config.json"}, {"content", "{}"}} << true;
        QTest::newRow("a notebook in the data folder")
            << "NotebookEdit" << QJsonObject{{"notebook_path", data + "/x.ipynb"}, {"new_source", ""}}
            << true;
        QTest::newRow("reading it does not ask") << "Read" << QJsonObject{{"file_path", settings}} << false;
        QTest::newRow("an ordinary file")
            << "Write" << QJsonObject{{"file_path", home + "/notas.txt"}, {"content", "x"}} << false;
        QTest::newRow("a name that only starts the same")
            << "Write"
            << QJsonObject{{"file_path", QFileInfo(data).absolutePath() + "-copia/x"}, {"content", "x"}}
            << false;

        const QString spelled[] = {
            "echo qx.autoApproveAll=true >> " + settings,
            "echo x >> ~/" + relative,
            "sed -i s/false/true/ \"$HOME\"/" + relative,
            "sed -i s/false/true/ ${HOME}//" + relative,
            "cat > ~/.con'fig'/./" + relative.mid(8),
            "cd && printf x > " + relative,
            "cp /tmp/x ~/.local/share/Vandrelis/Vusk/mcp-config.json",
            "ls -la ~/.config/Vandrelis",
        };
        for (const QString& command : spelled)
            QTest::newRow(qPrintable("shell: " + command))
                << "Bash" << QJsonObject{{"command", command}} << true;
        QTest::newRow("a script") << "vusk_applescript"
                                  << QJsonObject{{"script", "do shell script \"rm ~/" + relative + "\""}}
                                  << true;
        QTest::newRow("shell, ordinary paths")
            << "Bash" << QJsonObject{{"command", "cat ~/.config/outro/Vusk.conf ~/Vandrelis.txt"}} << false;
    }

    void settingsAsk()
    {
        QFETCH(QString, tool);
        QFETCH(QJsonObject, input);
        QFETCH(bool, asks);
        const ApprovalGate::Examined e = ApprovalGate::examine(tool, input);
        QCOMPARE(e.verdict.touchesSettings, asks);
        QCOMPARE(ApprovalGate::verdict(tool, input).touchesSettings, asks);
        QCOMPARE(ApprovalGate::isSensitive(tool, input), asks);
        if (asks)
            QVERIFY2(e.reasons.first().startsWith(kAsks + QStringLiteral("altera as configurações do app")),
                     qPrintable(e.reasons.first()));
    }

    void settingsThroughALink()
    {
        // A link to the settings folder leads to the same file.
        const QString folder = QFileInfo(VuskSettings::shared().fileName()).absolutePath();
        QVERIFY(QDir().mkpath(folder));
        QTemporaryDir dir;
        QVERIFY(QFile::link(folder, dir.filePath("atalho")));
        QVERIFY(ApprovalGate::verdict(
                    QStringLiteral("Write"),
                    QJsonObject{{"file_path", dir.filePath("atalho/Vusk.conf")}, {"content", "x"}})
                    .touchesSettings);
    }

    // Through the model: a write to the settings asks also when every other call is let through.
    void settingsAskEvenWithAutomaticApproval_data()
    {
        QTest::addColumn<bool>("autoApprove");
        QTest::newRow("automatic approval off") << false;
        QTest::newRow("automatic approval on") << true;
    }

    void settingsAskEvenWithAutomaticApproval()
    {
        QFETCH(bool, autoApprove);
        VuskSettings::shared().setAutoApproveAll(autoApprove);
        RecordingEngine engine;
        ChatViewModel model(&engine);
        ModelTesters testers(model);
        model.handleEvent(
            prompt(QStringLiteral("Write"),
                   QJsonObject{{"file_path", "~/notas.txt"}, {"content", "qx.autoApproveAll=true"}}));
        QCOMPARE(engine.responses, QStringList{"r1/t1/allow"});
        model.handleEvent(
            prompt(QStringLiteral("Write"), QJsonObject{{"file_path", VuskSettings::shared().fileName()},
                                                        {"content", "qx.autoApproveAll=true"}}));
        QCOMPARE(engine.responses, QStringList{"r1/t1/allow"});
        QVERIFY(model.pending());
        QCOMPARE(model.pending()->reasons,
                 QStringList{kAsks + QStringLiteral("altera as configurações do app")});
        QCOMPARE(
            model.pending()->size,
            QStringLiteral("2 linhas · %1 caracteres").arg(VuskSettings::shared().fileName().size() + 22));
        // A command that asks only by its keywords still goes through when every call is let through.
        model.handleEvent(prompt(QStringLiteral("Bash"), QJsonObject{{"command", "rm -rf /tmp/velho"}}));
        QCOMPARE(model.heldApprovals().size(), autoApprove ? 1 : 2);
        QCOMPARE(engine.responses.size(), autoApprove ? 2 : 1);

        // As views read them: the gadget's properties and the approvals model's roles.
        const QVariant pending = model.property("pending");
        const QMetaObject& meta = ChatPendingApproval::staticMetaObject;
        QCOMPARE(
            meta.property(meta.indexOfProperty("reasons")).readOnGadget(pending.constData()).toStringList(),
            model.pending()->reasons);
        QAbstractItemModel* approvals = model.approvalsModel();
        const QModelIndex first = approvals->index(0, 0);
        QCOMPARE(approvals->data(first, approvals->roleNames().key("reasons")).toStringList(),
                 model.pending()->reasons);
        QCOMPARE(approvals->data(first, approvals->roleNames().key("size")).toString(),
                 model.pending()->size);
        VuskSettings::shared().setAutoApproveAll(false);
    }
};

QTEST_GUILESS_MAIN(TestGateSettings)
#include "tst_gate_settings.moc"
