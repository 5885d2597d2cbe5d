/*
 * Checks the index of installed applications: how an Exec line becomes an argument list, which
 * entries count, and how changes on disk reach an index that already exists. The scanning tests
 * write .desktop files below temporary or user data folders, set the XDG variables and only then
 * build a DesktopEntries, whose answers they compare as "id=name" strings. The order of those
 * strings matters: the user's folder comes before the system's, and ids are sorted within each.
 * Each test uses folders or file names of its own, as the environment is shared by the whole
 * process.
 */
#include "DesktopEntries.h"

#include <QDir>
#include <QFile>
#include <QStandardPaths>
#include <QtTest>

#include <sys/stat.h>

class TestDesktopEntries : public QObject
{
    Q_OBJECT

    static void write(const QString& root, const QString& relative, const QByteArray& body)
    {
        const QString path = root + QStringLiteral("/applications/") + relative;
        // The relative name may contain a subfolder, as "kde/konsole.desktop" does, so the file's
        // own parent is created, not just the applications folder.
        QDir().mkpath(QFileInfo(path).absolutePath());
        QFile f(path);
        QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(body);
    }

private Q_SLOTS:
    void execArguments_data()
    {
        QTest::addColumn<QString>("exec");
        QTest::addColumn<QStringList>("expected"); // empty: refused
        QTest::newRow("plain") << "gedit --new-window" << QStringList{"gedit", "--new-window"};
        QTest::newRow("file codes removed") << "gedit %U" << QStringList{"gedit"};
        // Only the code disappears, so "--file=" remains, while an argument that was nothing but a
        // code, like %U above, vanishes entirely.
        QTest::newRow("code inside an argument") << "app --file=%f -x" << QStringList{"app", "--file=", "-x"};
        QTest::newRow("percent sign") << "app 100%%" << QStringList{"app", "100%"};
        QTest::newRow("quoted with blanks")
            << "\"/opt/My App/run\" \"a b\"" << QStringList{"/opt/My App/run", "a b"};
        QTest::newRow("escapes inside quotes") << "sh -c \"echo \\\"\\$HOME\\\" \\`x\\` \\\\\""
                                               << QStringList{"sh", "-c", "echo \"$HOME\" `x` \\"};
        // Quotes make an argument even when nothing is between them, unlike a removed code.
        QTest::newRow("empty quoted argument") << "app \"\" b" << QStringList{"app", "", "b"};
        // %i turns into two arguments, --icon and the icon's name, whereas %c and %k are filled in
        // where they stand.
        QTest::newRow("icon, name and location")
            << "app %i --title=%c %k"
            << QStringList{"app", "--icon", "icon-x", "--title=Nome", "/x/app.desktop"};
        // No shell is involved, so ";" and "~" are ordinary arguments of app.
        QTest::newRow("shell characters stay literal")
            << "app ; rm -rf ~" << QStringList{"app", ";", "rm", "-rf", "~"};
        QTest::newRow("unknown code") << "app %z" << QStringList();
        QTest::newRow("open quote") << "app \"abc" << QStringList();
        // Removing the code leaves no program to start, which is refused like an empty line.
        QTest::newRow("only a code") << "%U" << QStringList();
        QTest::newRow("empty") << "" << QStringList();
    }

    void execArguments()
    {
        QFETCH(QString, exec);
        QFETCH(QStringList, expected);
        // These three fields feed %i, %c and %k in the data rows.
        DesktopEntry entry;
        entry.exec = exec;
        entry.icon = "icon-x";
        entry.name = "Nome";
        entry.location = "/x/app.desktop";
        QString why;
        const std::optional<QStringList> args = DesktopEntries::arguments(entry, &why);
        if (expected.isEmpty()) {
            QVERIFY(!args);
            // A refusal must also give its reason.
            QVERIFY(!why.isEmpty());
        } else {
            QVERIFY2(args, qPrintable(why));
            QCOMPARE(*args, expected);
        }
    }

    void scanning()
    {
        // The default locale decides that Name[pt_BR] wins over the plain Name.
        QLocale::setDefault(QLocale(QLocale::Portuguese, QLocale::Brazil));
        const QString home = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
        const QString system =
            QDir::tempPath() + "/vusk-entries-" + QString::number(QCoreApplication::applicationPid());
        qputenv("XDG_DATA_DIRS", system.toUtf8());
        // The file contains "\s", the entry format's escape for a blank, so Exec is read as "ed
        // %F". The Name and Exec of the action group below must not replace those of the main
        // group.
        write(home, "org.vusk.Editor.desktop",
              "[Desktop Entry]\nType=Application\nName=Editor\nName[pt_BR]=Editor de texto\nExec=ed\\s%F\n"
              "StartupWMClass=VuskEd\n[Desktop Action new]\nName=Other\nExec=other\n");
        // The subfolder becomes part of the id: kde/konsole.desktop is known as "kde-konsole".
        write(home, "kde/konsole.desktop", "[Desktop Entry]\nType=Application\nName=Konsole\nExec=konsole\n");
        write(home, "hidden.desktop", "[Desktop Entry]\nType=Application\nName=H\nExec=h\nHidden=true\n");
        write(home, "link.desktop", "[Desktop Entry]\nType=Link\nName=L\nURL=https://x\n");
        // TryExec names a program that does not exist, so the entry counts as not installed.
        write(home, "missing.desktop",
              "[Desktop Entry]\nType=Application\nName=M\nExec=m\nTryExec=/nonexistent/m\n");
        write(home, "garbage.desktop", "\x01\x02 not an entry");
        // Has the same id as the user's entry above, which takes precedence and hides this one.
        write(system, "org.vusk.Editor.desktop",
              "[Desktop Entry]\nType=Application\nName=Shadowed\nExec=x\n");
        // NoDisplay, unlike Hidden, keeps the entry in the index.
        write(system, "sys.desktop",
              "[Desktop Entry]\nType=Application\nName=Sys\nExec=sys\nNoDisplay=true\n");

        DesktopEntries entries;
        QStringList seen;
        for (const DesktopEntry& e : entries.all())
            seen << e.id + '=' + e.name + '|' + e.exec;
        QCOMPARE(seen, (QStringList{"kde-konsole=Konsole|konsole", "org.vusk.Editor=Editor de texto|ed %F",
                                    "sys=Sys|sys"}));

        // A changed file is read again.
        write(home, "kde/konsole.desktop",
              "[Desktop Entry]\nType=Application\nName=Terminal\nExec=konsole\n");
        QFile changed(home + "/applications/kde/konsole.desktop");
        QVERIFY(changed.open(QIODevice::ReadWrite));
        // Moves the modification time five seconds ahead, so that it surely differs from the first
        // version even if both writes fall within one timestamp step.
        QVERIFY(
            changed.setFileTime(QDateTime::currentDateTime().addSecs(5), QFileDevice::FileModificationTime));
        QCOMPARE(entries.all().first().name, QStringLiteral("Terminal"));
        QDir(system).removeRecursively();
    }

    // Changes to the folders are seen at the next question, without a new index: inotify queues
    // the event before the writing call returns.
    void changesAreSeenWithoutRestart()
    {
        const QString root =
            QDir::tempPath() + "/vusk-watch-" + QString::number(QCoreApplication::applicationPid());
        const QString home = root + "/home/data"; // does not exist yet, nor does its parent
        const QString system = root + "/system";
        qputenv("XDG_DATA_HOME", home.toUtf8());
        qputenv("XDG_DATA_DIRS", system.toUtf8());
        write(system, "sys.desktop", "[Desktop Entry]\nType=Application\nName=Sys\nExec=sys\n");
        // Questions the same index each time, so new results can only come from noticed changes.
        auto ids = [](DesktopEntries& entries) {
            QStringList out;
            for (const DesktopEntry& e : entries.all())
                out << e.id + '=' + e.name;
            return out;
        };
        const QByteArray entry = "[Desktop Entry]\nType=Application\nName=Novo\nExec=novo\n";

        DesktopEntries entries;
        QCOMPARE(ids(entries), QStringList{"sys=Sys"});
        // Asking again with nothing changed must neither lose nor repeat entries.
        QCOMPARE(ids(entries), QStringList{"sys=Sys"});

        // The user's folder and its parents are created after the first reading.
        write(home, "novo.desktop", entry);
        // inotify cannot watch a path that does not exist, so the first reading had no watch on
        // this folder itself. The entry must be found all the same.
        QCOMPARE(ids(entries), (QStringList{"novo=Novo", "sys=Sys"}));

        // A new file, a new subfolder, a rewritten file, a removed file.
        write(system, "outro.desktop", "[Desktop Entry]\nType=Application\nName=Outro\nExec=o\n");
        write(home, "vendor/app.desktop", "[Desktop Entry]\nType=Application\nName=App\nExec=app\n");
        QCOMPARE(ids(entries), (QStringList{"novo=Novo", "vendor-app=App", "outro=Outro", "sys=Sys"}));
        write(home, "novo.desktop", "[Desktop Entry]\nType=Application\nName=Renomeado\nExec=novo\n");
        QVERIFY(QFile::remove(system + "/applications/sys.desktop"));
        QCOMPARE(ids(entries), (QStringList{"novo=Renomeado", "vendor-app=App", "outro=Outro"}));

        // The whole folder replaced by another one moved into place.
        QVERIFY(QDir(home + "/applications").removeRecursively());
        // Builds the replacement in staged/applications, outside the searched folder, so only
        // "outro" is listed until the rename.
        write(home + "/staged", "movido.desktop", entry);
        QCOMPARE(ids(entries), QStringList{"outro=Outro"});
        // The folder arrives with its file already inside, so no event is raised for the file
        // itself, only for the folder's move.
        QVERIFY(QDir().rename(home + "/staged/applications", home + "/applications"));
        QCOMPARE(ids(entries), (QStringList{"movido=Novo", "outro=Outro"}));

        // Looking up a window's entry answers from the same index.
        QCOMPARE(entries.forWindow("Movido", "x").value_or(DesktopEntry()).id, QStringLiteral("movido"));
        QDir(root).removeRecursively();
    }

    // Only regular files of a bounded size are read; the others are skipped and the rest is kept.
    void hostileFilesAreSkipped()
    {
        const QString root =
            QDir::tempPath() + "/vusk-hostile-" + QString::number(QCoreApplication::applicationPid());
        qputenv("XDG_DATA_HOME", root.toUtf8());
        // Points the system folders at a path that does not exist, leaving this root as the only
        // source.
        qputenv("XDG_DATA_DIRS", (root + "/none").toUtf8());
        write(root, "good.desktop", "[Desktop Entry]\nType=Application\nName=Bom\nExec=bom\n");
        const QString folder = root + "/applications/";
        QCOMPARE(::mkfifo(QFile::encodeName(folder + "fifo.desktop").constData(), 0600), 0);
        QVERIFY(QFile::link("/dev/zero", folder + "zero.desktop"));
        // The header alone would be a valid entry and the filling is a comment line. The header's
        // length comes on top of kMaxEntryBytes, so size is the sole ground for skipping it.
        write(root, "huge.desktop",
              "[Desktop Entry]\nType=Application\nName=Enorme\nExec=x\n" +
                  QByteArray(DesktopEntries::kMaxEntryBytes, '#'));
        DesktopEntries entries;
        const QList<DesktopEntry> all = entries.all();
        QCOMPARE(all.size(), 1);
        QCOMPARE(all.first().name, QStringLiteral("Bom"));
        QDir(root).removeRecursively();
    }
};

QTEST_GUILESS_MAIN(TestDesktopEntries)
#include "test_desktop_entries.moc"
