// Folder listings, tables and created spreadsheets found in a tool call's input and output.

#include "Artifact.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QTemporaryDir>
#include <QTest>

namespace {

// QVERIFY needs a function returning void, and a failure here leaves only this helper: the caller
// carries on, though the test is marked failed. WriteOnly truncates, so calling it again on the
// same path replaces the content.
void touch(const QString& path, const QByteArray& content = QByteArray())
{
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write(content);
}

// Flattens a result into one line of text so that a data row can state the whole expected outcome
// as a string. An empty optional gives "none", while an artifact whose own kind is None gives
// "none!", so the two cannot be mistaken for each other.
QString describe(const std::optional<Artifact>& a)
{
    if (!a)
        return QStringLiteral("none");
    switch (a->kind()) {
    // A folder becomes "dir:path:name=kind,name=kind" in the order of rows(), so the comparison
    // checks sorting too. An empty folder ends right after the second colon.
    case Artifact::Case::Directory: {
        QStringList rows;
        for (const FileRow& r : a->rows())
            rows << r.name + u'=' + r.kind;
        return QStringLiteral("dir:") + a->path() + u':' + rows.join(u',');
    }
    case Artifact::Case::Sheet: {
        const SheetData& s = a->sheetData();
        QStringList rows;
        for (const QStringList& r : s.rows)
            rows << r.join(u'/');
        // The row numbers are sorted first so that the text does not depend on the order in which
        // the container yields them.
        QList<int> venc = s.vencRows.values();
        std::sort(venc.begin(), venc.end());
        QStringList vencText;
        for (int v : venc)
            vencText << QString::number(v);
        return QStringLiteral("sheet:") + s.title + u':' + s.columns.join(u'/') + u':' + rows.join(u',') +
               u':' + vencText.join(u',');
    }
    case Artifact::Case::FileCreated:
        return QStringLiteral("file:") + a->path() + u':' + a->fileKind();
    case Artifact::Case::None:
        break;
    }
    return QStringLiteral("none!");
}

} // namespace

// QTest runs initTestCase once before the other slots, then calls detect once for each row added
// by detect_data. All of them work on the same folder tree, so a file added by one test is seen by
// those after it.
class TestArtifact : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY(m_root.isValid());
        const QString r = m_root.path();
        QDir dir(r);
        // "kinds/x.pdf" is a folder despite its name, to show that being a folder outweighs the
        // extension. The mixed case in "sorting" makes a case-sensitive sort give a different
        // order.
        for (const char* d : {"sorting/b", "sorting/A", "kinds/x.pdf", "empty", "out", "big"})
            QVERIFY(dir.mkpath(QString::fromLatin1(d)));
        for (const char* f :
             {"sorting/a.txt", "sorting/B.pdf", "sorting/.hidden", "kinds/REPORT.PDF", "kinds/n.markdown",
              "kinds/z.gz", "kinds/noext", "kinds/t.xlsx", "kinds/m.md", "file.txt"})
            touch(r + u'/' + QString::fromLatin1(f));
        // The link lives in "kinds" and points to a path that is never created, which gives a
        // dangling entry for the listing tests.
        QVERIFY(QFile::link(r + QStringLiteral("/nowhere"), r + QStringLiteral("/kinds/dead.pdf")));
        // Zero padding to four digits makes name order equal to number order, so boundedReading
        // can tell which entries were kept.
        for (int i = 0; i < 600; ++i)
            touch(r + QStringLiteral("/big/f%1.txt").arg(i, 4, 10, QLatin1Char('0')));
        // The tilde row expects this folder to exist and to list no rows, so the home directory in
        // use must have an empty Documents.
        QVERIFY(QDir::home().mkpath(QStringLiteral("Documents")));
    }

    void detect_data()
    {
        const QString r = m_root.path();
        const QString home = QDir::homePath();
        QTest::addColumn<QString>("input"); // JSON, "@" stands for the test folder; "-" for none
        QTest::addColumn<QString>("output");
        QTest::addColumn<QString>("expected"); // "@" stands for the test folder

        QTest::newRow("no input") << "-"
                                  << "a;b\n1;2"
                                  << "none";
        // "path" names a file, not a folder, and the search does not move on to "cwd", although
        // that folder exists.
        QTest::newRow("only the first path field counts") << "{\"path\":\"@/file.txt\",\"cwd\":\"@/empty\"}"
                                                          << ""
                                                          << "none";
        // The option and the missing folder are skipped. The listing puts folders before files,
        // ignores case within each group and leaves out ".hidden".
        QTest::newRow("first existing listed folder")
            << "{\"command\":\"ls -la ~/nao-existe @/sorting\"}"
            << ""
            << "dir:@/sorting:A=folder,b=folder,a.txt=doc,B.pdf=pdf";
        QTest::newRow("LS in capitals, empty folder") << "{\"command\":\"  LS @/empty  \"}"
                                                      << ""
                                                      << "dir:@/empty:";
        QTest::newRow("bare ls") << "{\"command\":\"ls\"}"
                                 << ""
                                 << "none";
        QTest::newRow("cd then ls") << "{\"command\":\"cd @/empty && ls\"}"
                                    << ""
                                    << "none";
        QTest::newRow("piped into ls") << "{\"command\":\"find . | ls @/empty\"}"
                                       << ""
                                       << "dir:@/empty:";
        QTest::newRow("wildcard") << "{\"command\":\"ls @/sorting/*.txt\"}"
                                  << ""
                                  << "none";
        // Quotes are not removed from a command's arguments, whereas the next row shows them
        // stripped, with the blanks, from a path field.
        QTest::newRow("quoted folder") << "{\"command\":\"ls '@/empty'\"}"
                                       << ""
                                       << "none";
        QTest::newRow("tilde with quotes and blanks") << "{\"path\":\"  '~/Documents' \"}"
                                                      << ""
                                                      << "dir:" + home + "/Documents:";
        // The extension is matched without regard to case, and the dangling link is still listed
        // with the kind its name suggests. Only "md" counts as doc here; "markdown" does not.
        QTest::newRow("kinds")
            << "{\"dir\":\"@/kinds\"}"
            << ""
            << "dir:@/kinds:x.pdf=folder,dead.pdf=pdf,m.md=doc,n.markdown=generic,noext=generic,"
               "REPORT.PDF=pdf,t.xlsx=xls,z.gz=generic";
        QTest::newRow("created xlsx in capitals") << "{\"file_path\":\"@/out/Conta.XLSX\"}"
                                                  << "uma linha"
                                                  << "file:@/out/Conta.XLSX:xls";
        // The tilde stays as written in a created file's path, unlike in a folder's path, where it
        // is expanded.
        QTest::newRow("created CSV") << "{\"dest\":\"~/x.CSV\"}"
                                     << ""
                                     << "file:~/x.CSV:csv";
        QTest::newRow("semicolon table") << "{\"path\":\"@/out/t.csv\"}"
                                         << "a;b\n1;2"
                                         << "sheet:t.csv:a/b:1/2:";
        // The widest line sets the column count: the third has 3 cells, so the header "x,y" and
        // the row "1" are filled up with empty cells to 3.
        QTest::newRow("padded rows") << "{\"output\":\"r.csv\"}"
                                     << "x,y\n1\n2,3,4"
                                     << "sheet:r.csv:x/y/:1//,2/3/4:";
        // Overdue rows are numbered from 0 without the header, so the first and third data rows
        // give "0,2". Either word marks a row, whichever column holds it.
        QTest::newRow("overdue rows") << "{\"out\":\"v.xls\"}"
                                      << "h1;h2\nVencido;1\nok;2\nx;em atraso"
                                      << "sheet:v.xls:h1/h2:Vencido/1,ok/2,x/em atraso:0,2";
        QTest::newRow("header never overdue") << "{\"out\":\"v.xls\"}"
                                              << "Vencido;x\n1;2"
                                              << "sheet:v.xls:Vencido/x:1/2:";
        // Both separators occur in both lines; the tab wins and the comma stays inside the cell.
        QTest::newRow("tabs before commas") << "{\"out\":\"t.csv\"}"
                                            << "a\tb,c\n1\t2,3"
                                            << "sheet:t.csv:a/b,c:1/2,3:";
        // Only one of the four lines holds a semicolon, so the output is not taken as a table and
        // the result falls back to the created file.
        QTest::newRow("too few semicolon lines") << "{\"out\":\"t.csv\"}"
                                                 << "a;b\n1\n2\n3"
                                                 << "file:t.csv:csv";
        // The comma inside quotes does not split the cell, and the quotes themselves are dropped.
        QTest::newRow("quoted separator") << "{\"out\":\"q.csv\"}"
                                          << "\"1,5\";10\nx;y"
                                          << "sheet:q.csv:1,5/10:x/y:";
        QTest::newRow("doubled quotes vanish") << "{\"out\":\"q.csv\"}"
                                               << "\"a\"\"b\";c\n1;2"
                                               << "sheet:q.csv:ab/c:1/2:";
        QTest::newRow("blank lines ignored") << "{\"out\":\"q.csv\"}"
                                             << "a;b\n\n1;2\n"
                                             << "sheet:q.csv:a/b:1/2:";
        QTest::newRow("CRLF is no line break") << "{\"out\":\"q.csv\"}"
                                               << "a;b\r\n1;2\r\n"
                                               << "file:q.csv:csv";
        // Each semicolon is inside quotes, leaving a single column, which is not enough for a
        // sheet.
        QTest::newRow("one cell wide") << "{\"out\":\"q.csv\"}"
                                       << "\"a;b\"\n\"c;d\""
                                       << "file:q.csv:csv";
        QTest::newRow("folder before sheet") << "{\"cwd\":\"@/empty\",\"output\":\"s.csv\"}"
                                             << "a;b\n1;2"
                                             << "dir:@/empty:";
        // A readable table alone is not enough: without a folder or a spreadsheet file name in the
        // input there is no artifact.
        QTest::newRow("no folder, no sheet path") << "{\"path\":\"@/nada\"}"
                                                  << "a;b\n1;2"
                                                  << "none";
        Q_UNUSED(r);
    }

    void detect()
    {
        QFETCH(QString, input);
        QFETCH(QString, output);
        QFETCH(QString, expected);
        const QString r = m_root.path();
        std::optional<QJsonObject> in;
        // "-" leaves the optional unset, which is a different case from an input object with no
        // fields.
        if (input != QLatin1String("-"))
            in = QJsonDocument::fromJson(input.replace(u'@', r).toUtf8()).object();
        QCOMPARE(describe(detectArtifact(QString(), in, output)),
                 expected.replace(QStringLiteral("@/"), r + u'/'));
    }

    void rowFields()
    {
        const QString r = m_root.path();
        const QDateTime when(QDate(2026, 1, 5), QTime(10, 7));
        touch(r + QStringLiteral("/out/data.txt"), QByteArray(1500, 'x'));
        QFile f(r + QStringLiteral("/out/data.txt"));
        // setFileTime needs an open file, and ReadWrite opens it without truncating the 1500
        // bytes. The time is set after the content is written, since a later write would change it
        // again.
        QVERIFY(f.open(QIODevice::ReadWrite));
        QVERIFY(f.setFileTime(when, QFileDevice::FileModificationTime));
        f.close();
        const auto a =
            detectArtifact(QString(), QJsonObject{{"path", r + QStringLiteral("/out")}}, QString());
        // This holds only while data.txt is the sole entry in "out"; the detect rows merely name
        // files there and must not create them.
        QCOMPARE(a->rows().size(), 1);
        const FileRow& row = a->rows().at(0);
        QCOMPARE(row.modified, QStringLiteral("05/01/26 10:07"));
        // Only the presence of a real size is checked, not its exact text; "--" is the placeholder
        // used for folders and dead links.
        QVERIFY(row.size != QLatin1String("--") && !row.size.isEmpty());
        QVERIFY(!row.isDir);

        const auto kinds =
            detectArtifact(QString(), QJsonObject{{"path", r + QStringLiteral("/kinds")}}, QString());
        // Positions 0 and 1 rely on the order fixed by the "kinds" row above: the folder x.pdf
        // first, then dead.pdf.
        const FileRow& folder = kinds->rows().at(0);
        QCOMPARE(folder.size, QStringLiteral("--"));
        QVERIFY(folder.isDir);
        const FileRow& dead = kinds->rows().at(1);
        QCOMPARE(dead.modified, QStringLiteral("—"));
        QCOMPARE(dead.size, QStringLiteral("--"));
        // Two listings of one folder are different rows.
        QVERIFY(detectArtifact(QString(), QJsonObject{{"path", r + QStringLiteral("/kinds")}}, QString()) !=
                kinds);
    }

    void tildeOfAnotherUser()
    {
        const auto root = detectArtifact(QString(), QJsonObject{{"path", "~root"}}, QString());
        // The expectation follows the machine: where /root is not a directory, no artifact is
        // expected and both sides are empty strings.
        QCOMPARE(root ? root->path() : QString(),
                 QFileInfo(QStringLiteral("/root")).isDir() ? QStringLiteral("/root") : QString());
        QVERIFY(!detectArtifact(QString(), QJsonObject{{"path", "~ninguem-aqui/x"}}, QString()));
    }

    void boundedReading()
    {
        const QString r = m_root.path();
        const auto big =
            detectArtifact(QString(), QJsonObject{{"path", r + QStringLiteral("/big")}}, QString());
        // The folder holds 600 files, and the names checked below show that the cut keeps the
        // first 500 by name, f0000 to f0499.
        QCOMPARE(big->rows().size(), ArtifactLimits::kMaxListedEntries);
        QCOMPARE(big->rows().first().name, QStringLiteral("f0000.txt"));
        QCOMPARE(big->rows().last().name, QStringLiteral("f0499.txt"));

        QString table = QStringLiteral("a;b\n");
        for (int i = 0; i < 5000; ++i)
            table += QStringLiteral("%1;x\n").arg(i);
        const auto sheet = detectArtifact(QString(), QJsonObject{{"out", "big.csv"}}, table);
        // The limit counts lines including the header, hence one data row fewer. The 5001 lines
        // built above must stay more than the limit for this to test anything.
        QCOMPARE(sheet->sheetData().rows.size(), ArtifactLimits::kMaxTableLines - 1);
    }

private:
    // Created with the test object and deleted with its content when that object is destroyed.
    QTemporaryDir m_root;
};

// Runs the tests with a QCoreApplication, so no display is needed. The moc include that follows is
// required because the Q_OBJECT class is declared in a source file.
QTEST_GUILESS_MAIN(TestArtifact)
#include "tst_artifact.moc"
