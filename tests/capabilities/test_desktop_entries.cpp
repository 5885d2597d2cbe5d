#include "DesktopEntries.h"

#include <QDir>
#include <QFile>
#include <QStandardPaths>
#include <QtTest>

class TestDesktopEntries : public QObject
{
    Q_OBJECT

    static void write(const QString& root, const QString& relative, const QByteArray& body)
    {
        const QString path = root + QStringLiteral("/applications/") + relative;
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
        QTest::newRow("code inside an argument") << "app --file=%f -x" << QStringList{"app", "--file=", "-x"};
        QTest::newRow("percent sign") << "app 100%%" << QStringList{"app", "100%"};
        QTest::newRow("quoted with blanks")
            << "\"/opt/My App/run\" \"a b\"" << QStringList{"/opt/My App/run", "a b"};
        QTest::newRow("escapes inside quotes") << "sh -c \"echo \\\"\\$HOME\\\" \\`x\\` \\\\\""
                                               << QStringList{"sh", "-c", "echo \"$HOME\" `x` \\"};
        QTest::newRow("empty quoted argument") << "app \"\" b" << QStringList{"app", "", "b"};
        QTest::newRow("icon, name and location")
            << "app %i --title=%c %k"
            << QStringList{"app", "--icon", "icon-x", "--title=Nome", "/x/app.desktop"};
        QTest::newRow("shell characters stay literal")
            << "app ; rm -rf ~" << QStringList{"app", ";", "rm", "-rf", "~"};
        QTest::newRow("unknown code") << "app %z" << QStringList();
        QTest::newRow("open quote") << "app \"abc" << QStringList();
        QTest::newRow("only a code") << "%U" << QStringList();
        QTest::newRow("empty") << "" << QStringList();
    }

    void execArguments()
    {
        QFETCH(QString, exec);
        QFETCH(QStringList, expected);
        DesktopEntry entry;
        entry.exec = exec;
        entry.icon = "icon-x";
        entry.name = "Nome";
        entry.location = "/x/app.desktop";
        QString why;
        const std::optional<QStringList> args = DesktopEntries::arguments(entry, &why);
        if (expected.isEmpty()) {
            QVERIFY(!args);
            QVERIFY(!why.isEmpty());
        } else {
            QVERIFY2(args, qPrintable(why));
            QCOMPARE(*args, expected);
        }
    }

    void scanning()
    {
        QLocale::setDefault(QLocale(QLocale::Portuguese, QLocale::Brazil));
        const QString home = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
        const QString system =
            QDir::tempPath() + "/vusk-entries-" + QString::number(QCoreApplication::applicationPid());
        qputenv("XDG_DATA_DIRS", system.toUtf8());
        write(home, "org.vusk.Editor.desktop",
              "[Desktop Entry]\nType=Application\nName=Editor\nName[pt_BR]=Editor de texto\nExec=ed\\s%F\n"
              "StartupWMClass=VuskEd\n[Desktop Action new]\nName=Other\nExec=other\n");
        write(home, "kde/konsole.desktop", "[Desktop Entry]\nType=Application\nName=Konsole\nExec=konsole\n");
        write(home, "hidden.desktop", "[Desktop Entry]\nType=Application\nName=H\nExec=h\nHidden=true\n");
        write(home, "link.desktop", "[Desktop Entry]\nType=Link\nName=L\nURL=https://x\n");
        write(home, "missing.desktop",
              "[Desktop Entry]\nType=Application\nName=M\nExec=m\nTryExec=/nonexistent/m\n");
        write(home, "garbage.desktop", "\x01\x02 not an entry");
        write(system, "org.vusk.Editor.desktop",
              "[Desktop Entry]\nType=Application\nName=Shadowed\nExec=x\n");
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
        QVERIFY(
            changed.setFileTime(QDateTime::currentDateTime().addSecs(5), QFileDevice::FileModificationTime));
        QCOMPARE(entries.all().first().name, QStringLiteral("Terminal"));
        QDir(system).removeRecursively();
    }
};

QTEST_GUILESS_MAIN(TestDesktopEntries)
#include "test_desktop_entries.moc"
