// What a held approval shows the user of the tool call it asks for.

#include "ConversationTestSupport.h"

#include <QJsonDocument>

namespace {

std::optional<QJsonObject> input(const char* json)
{
    if (!json)
        return std::nullopt;
    return QJsonDocument::fromJson(json).object();
}

} // namespace

class TestApprovalDetail : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void derivation_data()
    {
        QTest::addColumn<QString>("tool");
        QTest::addColumn<QString>("json");
        QTest::addColumn<QString>("detail");

        QTest::newRow("shell command, lines kept")
            << "Bash" << "{'command':'cd /tmp &&\\n  rm -rf velho','description':'limpa'}"
            << "Bash\n$ cd /tmp &&\n  rm -rf velho";
        QTest::newRow("command wins over script")
            << "vusk_applescript" << "{'command':'ls','script':'tell app'}" << "vusk_applescript\n$ ls";
        QTest::newRow("script")
            << "vusk_applescript" << "{'script':'tell application \\u0022Mail\\u0022\\n  send\\nend tell'}"
            << "vusk_applescript\ntell application \"Mail\"\n  send\nend tell";
        QTest::newRow("file tool path")
            << "Write" << "{'file_path':'/home/u/a.txt','content':'x'}" << "Write\n/home/u/a.txt";
        QTest::newRow("plain path") << "delete_file" << "{'path':'/tmp/x'}" << "delete_file\n/tmp/x";
        QTest::newRow("computer click with coordinates")
            << "computer" << "{'action':'left_click','coordinate':[120,45]}" << "computer\nleft_click em [120, 45]";
        QTest::newRow("computer typing")
            << "computer" << "{'action':'type','text':'olá <b>'}" << "computer\ntype \"olá <b>\"";
        QTest::newRow("app operation with its arguments in key order")
            << "vusk_schedule" << "{'op':'create','title':'Backup','kind':'dailyAt','screenGated':true,'n':3}"
            << "vusk_schedule\ncreate\nkind: dailyAt\nn: 3\nscreenGated: true\ntitle: Backup";
        QTest::newRow("action stands for a missing op")
            << "vusk_apps" << "{'action':'quit','name':'Safari'}" << "vusk_apps\nquit\nname: Safari";
        QTest::newRow("unknown shape: every field, nested values as JSON")
            << "send_mail" << "{'to':['a@b.c'],'meta':{'x':null}}"
            << "send_mail\nmeta: {\"x\":null}\nto: [\"a@b.c\"]";
        QTest::newRow("non-text command is a field") << "Bash" << "{'command':5}" << "Bash\ncommand: 5";
        QTest::newRow("no input") << "kill_all" << QString() << "kill_all";
        QTest::newRow("empty input") << "kill_all" << "{}" << "kill_all";
    }

    void derivation()
    {
        QFETCH(QString, tool);
        QFETCH(QString, json);
        QFETCH(QString, detail);
        // The table writes JSON with single quotes, which none of its texts contains.
        const QByteArray bytes = json.toUtf8().replace('\'', '"');
        QCOMPARE(ChatViewModel::approvalDetail(tool, input(json.isNull() ? nullptr : bytes.constData())), detail);
    }

    void longInputIsCut()
    {
        QJsonObject in{{"command", QString(20000, u'x')}};
        const QString d = ChatViewModel::approvalDetail(QStringLiteral("Bash"), in);
        QCOMPARE(d.size(), ChatViewModel::kApprovalDetailLimit + 2);
        QVERIFY(d.startsWith(QStringLiteral("Bash\n$ xxx")));
        QVERIFY(d.endsWith(QStringLiteral("x\n…")));
        // An emoji sequence at the cut is not split.
        const QString family = QStringLiteral("👨‍👩‍👧");
        QString many;
        for (int i = 0; i < 3000; ++i)
            many += family;
        const QString e = ChatViewModel::approvalDetail(QStringLiteral("Bash"), QJsonObject{{"command", many}});
        QVERIFY(e.endsWith(family + QStringLiteral("\n…")));
        // Over the limit in code units but not in characters: nothing is cut.
        const QString f = ChatViewModel::approvalDetail(QStringLiteral("Bash"), QJsonObject{{"command", many.left(8 * 600)}});
        QCOMPARE(f, QStringLiteral("Bash\n$ ") + many.left(8 * 600));
    }

    void heldRequestCarriesIt()
    {
        RecordingEngine engine;
        ChatViewModel model(&engine);
        ModelTesters testers(model);
        feed(model, readFixture(QStringLiteral("turn_approval.jsonl")));
        QVERIFY(engine.responses.isEmpty());
        const QString expected = QStringLiteral("Bash\n$ sudo rm -rf /tmp/velho");
        QCOMPARE(model.pending()->detail, expected);

        // As views read it: the gadget's property and the approvals model's role.
        const QVariant pending = model.property("pending");
        const QMetaObject& meta = ChatPendingApproval::staticMetaObject;
        const QMetaProperty prop = meta.property(meta.indexOfProperty("detail"));
        QVERIFY(prop.isReadable() && !prop.isWritable());
        QCOMPARE(prop.readOnGadget(pending.constData()).toString(), expected);
        QAbstractItemModel* approvals = model.approvalsModel();
        QCOMPARE(approvals->data(approvals->index(0, 0), approvals->roleNames().key("detail")).toString(), expected);
    }
};

QTEST_GUILESS_MAIN(TestApprovalDetail)
#include "tst_approval_detail.moc"
