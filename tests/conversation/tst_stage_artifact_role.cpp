// The stage model hands a finished step's artifact to the views by role, in the shapes the file
// manager's and the spreadsheet's models load; a step without one has none.

#include "ConversationTestSupport.h"
#include "KeychainStore.h"
#include "MemorySecretStore.h"

#include <QDir>
#include <QJsonArray>
#include <QSignalSpy>
#include <QTemporaryDir>

namespace {

// Builds an assistant message whose content holds a single tool call. Neither this nor toolResult
// carries an id, so the tests send each result straight after its call.
QJsonObject toolUse(const QString& name, const QJsonObject& in)
{
    return QJsonObject{
        {"type", "assistant"},
        {"message", QJsonObject{{"content", QJsonArray{QJsonObject{
                                                {"type", "tool_use"}, {"name", name}, {"input", in}}}}}}};
}

// The user message that ends the step opened by toolUse. isError marks the step as failed, which
// must leave it without an artifact.
QJsonObject toolResult(const QString& text, bool isError = false)
{
    return QJsonObject{{"type", "user"},
                       {"message", QJsonObject{{"content", QJsonArray{QJsonObject{{"type", "tool_result"},
                                                                                  {"content", text},
                                                                                  {"is_error", isError}}}}}}};
}

} // namespace

// Each test builds its own ChatViewModel over a RecordingEngine, feeds it tool events through
// handleEvent and reads the outcome back from stageModel. Every tool call takes the next stage
// row, so row numbers in the checks follow the order of the toolUse calls.
class TestStageArtifactRole : public QObject
{
    Q_OBJECT

    static QVariant artifactOf(ChatViewModel& model, int row)
    {
        QAbstractItemModel* stage = model.stageModel();
        // The role is looked up by name, as a view would do it, so these reads don't depend on its
        // number.
        const int role = stage->roleNames().key("artifact", -1);
        // A valid string comes back here because an invalid QVariant already means a step without
        // an artifact; a lost role would otherwise pass the checks for none.
        if (role < 0)
            return QStringLiteral("no artifact role");
        return stage->index(row, 0).data(role);
    }

private Q_SLOTS:
    // Qt Test runs this once before the other slots, so the backend is replaced before any test
    // builds a ChatViewModel.
    void initTestCase() { KeychainStore::shared().setBackend(std::make_unique<MemorySecretStore>()); }

    void existingRolesKeepTheirNumbers()
    {
        RecordingEngine engine;
        ChatViewModel model(&engine);
        const QHash<int, QByteArray> names = model.stageModel()->roleNames();
        // The offsets are written out on purpose: a role inserted ahead of these would shift them,
        // for example moving skinIconPath from 15 to 16, and fail here.
        QCOMPARE(names.value(Qt::UserRole + 1), QByteArray("stepId"));
        QCOMPARE(names.value(Qt::UserRole + 15), QByteArray("skinIconPath"));
        QCOMPARE(names.value(Qt::UserRole + 16), QByteArray("artifact"));
    }

    void eachArtifactCaseReachesTheView()
    {
        QTemporaryDir dir;
        // The tool's result text lists bare names, without a type or a time, so both entries exist
        // on disk for the rows to show a folder flag and a modified date.
        QVERIFY(QDir(dir.path()).mkdir(QStringLiteral("Pasta")));
        QFile file(dir.path() + QStringLiteral("/nota.txt"));
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.close();

        RecordingEngine engine;
        ChatViewModel model(&engine);
        ModelTesters testers(model);

        // A running step and a failed one carry no artifact.
        model.handleEvent(toolUse(QStringLiteral("Bash"), {{"command", "ls " + dir.path()}}));
        QVERIFY2(!artifactOf(model, 0).isValid(), qPrintable(artifactOf(model, 0).toString()));
        model.handleEvent(toolResult(QStringLiteral("Pasta\nnota.txt")));

        model.handleEvent(toolUse(QStringLiteral("Write"),
                                  {{"file_path", dir.path() + "/contas.csv"}, {"content", "x"}}));
        // The table the sheet is checked against is in this result, not in the "x" given as
        // content. The header has three columns, the first data line only two cells, and the
        // second ends in "vencido".
        model.handleEvent(toolResult(QStringLiteral("nome;valor;situação\nluz;10\nagua;5;vencido")));

        model.handleEvent(toolUse(QStringLiteral("Write"),
                                  {{"file_path", "~/relatorio.xlsx"}, {"content", "x"}}));
        // Plain prose holds no table, so this step is expected to yield fileCreated instead of a
        // sheet.
        model.handleEvent(toolResult(QStringLiteral("Arquivo salvo.")));

        model.handleEvent(toolUse(QStringLiteral("Bash"), {{"command", "cat nada.txt"}}));
        model.handleEvent(toolResult(QStringLiteral("cat: nada.txt: No such file"), true));

        // An artifact may arrive after handleEvent has returned, so these checks run the event
        // loop and retry until the type matches or the wait times out.
        QTRY_COMPARE(artifactOf(model, 0).toMap().value("type").toString(), QStringLiteral("directory"));
        QTRY_COMPARE(artifactOf(model, 1).toMap().value("type").toString(), QStringLiteral("sheet"));
        QTRY_COMPARE(artifactOf(model, 2).toMap().value("type").toString(), QStringLiteral("fileCreated"));
        // No retry here, since absence can't be waited for; the three earlier artifacts have
        // already arrived by this point.
        QVERIFY(!artifactOf(model, 3).isValid());

        const QVariantMap listing = artifactOf(model, 0).toMap();
        QCOMPARE(listing.value("path").toString(), dir.path());
        const QVariantList rows = listing.value("rows").toList();
        QCOMPARE(rows.size(), 2);
        const QVariantMap folder = rows.at(0).toMap();
        QCOMPARE(folder.value("name").toString(), QStringLiteral("Pasta"));
        QCOMPARE(folder.value("kind").toString(), QStringLiteral("folder"));
        QCOMPARE(folder.value("isDir").toBool(), true);
        QCOMPARE(folder.value("size").toString(), QStringLiteral("--"));
        const QVariantMap note = rows.at(1).toMap();
        QCOMPARE(note.value("name").toString(), QStringLiteral("nota.txt"));
        QCOMPARE(note.value("kind").toString(), QStringLiteral("doc"));
        QCOMPARE(note.value("isDir").toBool(), false);
        QVERIFY(!note.value("modified").toString().isEmpty());
        QVERIFY(!listing.contains("sheet"));

        const QVariantMap sheet = artifactOf(model, 1).toMap().value("sheet").toMap();
        QCOMPARE(sheet.value("title").toString(), QStringLiteral("contas.csv"));
        QCOMPARE(sheet.value("columns").toStringList(), (QStringList{"nome", "valor", "situação"}));
        const QVariantList sheetRows = sheet.value("rows").toList();
        QCOMPARE(sheetRows.size(), 2);
        QCOMPARE(sheetRows.at(0).toStringList(), (QStringList{"luz", "10", ""})); // padded to the width
        // Indexes start at 0 below the header: "luz" is row 0, and "agua", the one with "vencido",
        // is row 1.
        QCOMPARE(sheet.value("vencRows").toList(), QVariantList{1});
        QVERIFY(!sheet.contains("formula")); // absent, not an empty text

        const QVariantMap created = artifactOf(model, 2).toMap();
        // The path keeps its "~" just as the tool call gave it, and xlsx is reported as the kind
        // "xls".
        QCOMPARE(created.value("path").toString(), QStringLiteral("~/relatorio.xlsx"));
        QCOMPARE(created.value("fileKind").toString(), QStringLiteral("xls"));
    }

    // The finished step changes its own row: a view bound to the row sees the artifact arrive
    // through dataChanged, never through a reset.
    void artifactArrivesAsARowChange()
    {
        QTemporaryDir dir;
        RecordingEngine engine;
        ChatViewModel model(&engine);
        ModelTesters testers(model);
        QAbstractItemModel* stage = model.stageModel();
        // Both spies attach before the first event, so no signal of the step goes uncounted.
        QSignalSpy resets(stage, &QAbstractItemModel::modelReset);
        QSignalSpy changes(stage, &QAbstractItemModel::dataChanged);
        model.handleEvent(toolUse(QStringLiteral("Bash"), {{"command", "ls " + dir.path()}}));
        model.handleEvent(toolResult(QString()));
        QTRY_COMPARE(changes.size(), 2); // the result, then the listing
        QCOMPARE(resets.size(), 0);
        // The folder is empty and so is the result text, yet the step still gets its second
        // change, with a listing of zero rows.
        QCOMPARE(artifactOf(model, 0).toMap().value("rows").toList().size(), 0);
    }
};

// The tests need an event loop for the retried checks but no windows, so a QCoreApplication is
// enough.
QTEST_GUILESS_MAIN(TestStageArtifactRole)
#include "tst_stage_artifact_role.moc"
