// Opening a created file: the names a path shows, the path it stands for, and what is handed to
// the desktop (a recording opener stands in for it).

#include "FileOpener.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>

// Runs the shared FileOpener against real files in a temporary home folder and records what it
// would open. The name and path tests use only its static functions and need none of that setup.
class TestFeedFileOpener : public QObject
{
    Q_OBJECT

    QTemporaryDir m_home;
    // What open() handed over, in order. The recording opener set in initTestCase() fills it, and
    // the tests compare the whole list, so one URL too many fails as well.
    QList<QUrl> m_opened;

private Q_SLOTS:
    // Runs once before all tests. The home folder and the opener are set on the shared instance
    // and stay in force for each later test.
    void initTestCase()
    {
        QVERIFY(m_home.isValid());
        // Creates Documentos on the way, which the file below needs. The inner folder is named
        // like a spreadsheet, so a check by extension alone would take it for a file.
        QVERIFY(QDir(m_home.path()).mkpath(QStringLiteral("Documentos/pasta.xlsx")));
        for (const char* name : {"contas.csv", "Documentos/relatório final.xlsx"}) {
            QFile f(m_home.path() + u'/' + QString::fromUtf8(name));
            QVERIFY(f.open(QIODevice::WriteOnly));
        }
        // The target comes first and the link's name second. One link leads to a regular file, the
        // next to a device, so that open() is tried on both kinds of target.
        QVERIFY(QFile::link(m_home.path() + QStringLiteral("/contas.csv"), m_home.path() + QStringLiteral("/atalho.csv")));
        QVERIFY(QFile::link(QStringLiteral("/dev/null"), m_home.path() + QStringLiteral("/nulo.csv")));
        FileOpener::instance()->setHome(m_home.path());
        FileOpener::instance()->setOpener([this](const QUrl& url) { m_opened << url; });
    }
    // QTest calls this before each test function and each data row, so no row sees the URLs of the
    // one before.
    void init() { m_opened.clear(); }

    void fileName_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("name");
        QTest::newRow("absolute") << "/home/ana/contas.csv" << "contas.csv";
        QTest::newRow("tilde") << "~/Planilhas/relatório.xlsx" << "relatório.xlsx";
        // The slash at the end is skipped and the last real part is the name. The root has no such
        // part and keeps its slash.
        QTest::newRow("trailing slash") << "/home/ana/pasta/" << "pasta";
        QTest::newRow("no slash") << "contas.csv" << "contas.csv";
        QTest::newRow("root") << "/" << "/";
        QTest::newRow("empty") << "" << "";
    }
    void fileName()
    {
        QFETCH(QString, path);
        QFETCH(QString, name);
        QCOMPARE(FileOpener::fileName(path), name);
    }

    // The home folder is passed as an argument here, so the expected paths are fixed and do not
    // depend on the temporary folder.
    void resolve_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("resolved");
        QTest::newRow("tilde alone") << "~" << "/home/ana";
        QTest::newRow("tilde slash") << "~/contas.csv" << "/home/ana/contas.csv";
        QTest::newRow("relative") << "Documentos/x.xlsx" << "/home/ana/Documentos/x.xlsx";
        QTest::newRow("dot relative") << "./x.csv" << "/home/ana/x.csv";
        // Relative paths start at the home folder and ".." may climb out of it:
        // /home/ana/../bia/x.csv becomes /home/bia/x.csv.
        QTest::newRow("parent relative") << "../bia/x.csv" << "/home/bia/x.csv";
        QTest::newRow("absolute") << "/tmp//x.csv" << "/tmp/x.csv";
        // Another user's home is not looked up: the name is a folder under ours.
        QTest::newRow("tilde user") << "~bia/x.csv" << "/home/ana/~bia/x.csv";
        // A tilde stands for the home folder only at the start of the path; elsewhere it is an
        // ordinary folder name.
        QTest::newRow("tilde inside") << "/a/~/x.csv" << "/a/~/x.csv";
        // An empty path stays empty. It does not become the home folder, as "~" does.
        QTest::newRow("empty") << "" << "";
    }
    void resolve()
    {
        QFETCH(QString, path);
        QFETCH(QString, resolved);
        QCOMPARE(FileOpener::resolve(path, QStringLiteral("/home/ana")), resolved);
    }

    void opensOnlyRegularFiles_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("opened"); // relative to the home folder; empty: nothing opens
        QTest::newRow("tilde") << "~/contas.csv" << "contas.csv";
        QTest::newRow("relative") << "Documentos/relatório final.xlsx" << "Documentos/relatório final.xlsx";
        // The URL keeps the link's own name; it is not replaced by contas.csv, the file it leads
        // to.
        QTest::newRow("link to a file") << "~/atalho.csv" << "atalho.csv";
        QTest::newRow("missing") << "~/apagado.csv" << "";
        QTest::newRow("folder") << "~/Documentos/pasta.xlsx" << "";
        QTest::newRow("home itself") << "~" << "";
        QTest::newRow("device") << "/dev/null" << "";
        // The link is followed before the kind of file is judged, so a link to a device is refused
        // like the device itself.
        QTest::newRow("link to a device") << "~/nulo.csv" << "";
        QTest::newRow("empty") << "" << "";
    }
    void opensOnlyRegularFiles()
    {
        QFETCH(QString, path);
        QFETCH(QString, opened);
        const bool ok = FileOpener::instance()->open(path);
        if (opened.isEmpty()) {
            QVERIFY(!ok);
            // A refusal must show twice: open() returns false, and the opener was not called at
            // all.
            QVERIFY(m_opened.isEmpty());
            return;
        }
        QVERIFY(ok);
        QCOMPARE(m_opened, QList<QUrl>{QUrl::fromLocalFile(m_home.path() + u'/' + opened)});
    }

    void absolutePathOpensAsGiven()
    {
        const QString path = m_home.path() + QStringLiteral("/contas.csv");
        QVERIFY(FileOpener::instance()->open(path));
        QVERIFY(FileOpener::instance()->open(path)); // as often as asked
        // Repeated requests are not merged: two calls give two equal URLs.
        QCOMPARE(m_opened, (QList<QUrl>{QUrl::fromLocalFile(path), QUrl::fromLocalFile(path)}));
    }

    // Markup with a slash, a line break and an override in the path the agent wrote: the name
    // the card shows is the name of the file that really opens, the part after the last slash.
    void shownNameIsTheOpenedFilesName()
    {
        // The slash inside "</b>" splits this into the folder "Relatório <b>Final<" and a file
        // whose name starts with "b>". U+202E is the right-to-left override, which changes how the
        // following letters are displayed but not the name itself.
        const QString path = QStringLiteral("Relatório <b>Final</b>\n\u202Evsc.exe.csv");
        // The folder has to exist first, as opening a file for writing does not create it.
        QVERIFY(QDir(m_home.path()).mkpath(QStringLiteral("Relatório <b>Final<")));
        QFile file(m_home.path() + u'/' + path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        QVERIFY(FileOpener::instance()->open(path));
        QCOMPARE(m_opened.size(), 1);
        // The first check ties the shown name to the URL really handed over; the second pins the
        // exact characters, so the line break and the override must survive in both.
        QCOMPARE(FileOpener::fileName(path), QFileInfo(m_opened.first().toLocalFile()).fileName());
        QCOMPARE(FileOpener::fileName(path), QStringLiteral("b>\n\u202Evsc.exe.csv"));
    }
};

QTEST_GUILESS_MAIN(TestFeedFileOpener)
#include "test_feed_file_opener.moc"
