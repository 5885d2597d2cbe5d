// The desktop settings readers shared by the desktop picture and the Dock: the desktop's name,
// GVariant text, the `gsettings` runner over fixture programs, KConfig and xfconf files.
#include "DesktopSettings.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

using namespace DesktopSettings;
using OptString = std::optional<QString>;
Q_DECLARE_METATYPE(OptString)

class TestStageDesktopSettings : public QObject
{
    Q_OBJECT

    QTemporaryDir m_tmp;

    // An executable shell script in the temporary folder.
    QString script(const QString& name, const QByteArray& body)
    {
        const QString path = m_tmp.filePath(name);
        QFile f(path);
        if (!f.open(QIODevice::WriteOnly))
            return QString();
        f.write("#!/bin/sh\n" + body);
        f.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        return path;
    }

private Q_SLOTS:
    void desktopNames_data()
    {
        QTest::addColumn<QString>("env");
        QTest::addColumn<int>("desktop");
        QTest::newRow("gnome") << "GNOME" << int(Desktop::Gnome);
        QTest::newRow("ubuntu") << "ubuntu:GNOME" << int(Desktop::Gnome);
        QTest::newRow("flashback") << "GNOME-Flashback:GNOME" << int(Desktop::Gnome);
        QTest::newRow("classic") << "GNOME-Classic" << int(Desktop::Gnome);
        QTest::newRow("cinnamon") << "X-Cinnamon" << int(Desktop::Cinnamon);
        QTest::newRow("cinnamon, plain") << "cinnamon" << int(Desktop::Cinnamon);
        QTest::newRow("plasma") << "KDE" << int(Desktop::Kde);
        QTest::newRow("xfce") << "XFCE" << int(Desktop::Xfce);
        QTest::newRow("first known wins") << "Budgie:KDE:GNOME" << int(Desktop::Kde);
        QTest::newRow("spaces") << " kde " << int(Desktop::Kde);
        QTest::newRow("lxqt") << "LXQt" << int(Desktop::Other);
        QTest::newRow("other") << "i3" << int(Desktop::Other);
        QTest::newRow("empty") << "" << int(Desktop::Other);
    }
    void desktopNames()
    {
        QFETCH(QString, env);
        QFETCH(int, desktop);
        QCOMPARE(int(desktopNamed(env)), desktop);
    }

    void gvariantString_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<OptString>("value");
        QTest::newRow("single quotes") << "'file:///home/u/a.jpg'\n" << OptString(u"file:///home/u/a.jpg"_qs);
        QTest::newRow("double quotes") << "\"file:///it's.png\"" << OptString(u"file:///it's.png"_qs);
        QTest::newRow("escaped quote") << R"('it\'s')" << OptString(u"it's"_qs);
        QTest::newRow("escaped backslash") << R"('a\\b')" << OptString(u"a\\b"_qs);
        QTest::newRow("unicode escape") << R"('caf\u00e9')" << OptString(u"café"_qs);
        QTest::newRow("empty string") << "''" << OptString(u""_qs);
        QTest::newRow("unterminated") << "'abc" << OptString();
        QTest::newRow("quote inside") << "'a'b'" << OptString();
        QTest::newRow("trailing text") << "'a' 'b'" << OptString();
        QTest::newRow("dangling backslash") << R"('a\')" << OptString();
        // As GLib reads it: an escaped character without a meaning of its own is that character.
        QTest::newRow("unknown escape") << R"('a\q')" << OptString(u"aq"_qs);
        QTest::newRow("surrogate escape") << R"('\ud800')" << OptString();
        QTest::newRow("NUL escape") << R"('\u0000')" << OptString();
        QTest::newRow("not a string") << "42" << OptString();
        QTest::newRow("array") << "['a']" << OptString();
        QTest::newRow("nothing") << "" << OptString();
    }
    void gvariantString()
    {
        QFETCH(QString, text);
        QFETCH(OptString, value);
        QCOMPARE(parseString(text), value);
    }

    void gvariantStringArrays_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("valid");
        QTest::addColumn<QStringList>("expected");
        const QStringList none;
        QTest::newRow("two") << "['a.desktop', 'b.desktop']" << true << QStringList{"a.desktop", "b.desktop"};
        QTest::newRow("typed empty") << "@as []" << true << none;
        QTest::newRow("empty, spaces") << "  [ ]\n" << true << none;
        QTest::newRow("quotes and escapes")
            << "['it\\'s.desktop', \"say \\\"hi\\\".desktop\", 'back\\\\slash', 'tab\\tx']" << true
            << QStringList{"it's.desktop", "say \"hi\".desktop", "back\\slash", "tab\tx"};
        QTest::newRow("unicode escapes") << R"(['\u00e9t\U0001F600', 'ação'])" << true
                                         << QStringList{QString::fromUtf8("ét😀"), QString::fromUtf8("ação")};
        QTest::newRow("other escape is the character") << R"(['\q'])" << true << QStringList{"q"};
        QTest::newRow("a number element") << "['a.desktop', 42]" << false << none;
        QTest::newRow("unterminated string") << "['a.desktop]" << false << none;
        QTest::newRow("no closing bracket") << "['a.desktop'" << false << none;
        QTest::newRow("trailing comma") << "['a.desktop',]" << false << none;
        QTest::newRow("a bare string") << "'a.desktop'" << false << none;
        QTest::newRow("text after the array") << "['a'] x" << false << none;
        QTest::newRow("short unicode escape") << R"(['\u12'])" << false << none;
        QTest::newRow("surrogate escape") << R"(['\ud800'])" << false << none;
        QTest::newRow("empty text") << "" << false << none;
        QTest::newRow("missing-key error text") << "No such key “favorite-apps”" << false << none;
    }
    void gvariantStringArrays()
    {
        QFETCH(QString, text);
        QFETCH(bool, valid);
        QFETCH(QStringList, expected);
        const std::optional<QStringList> parsed = parseStringArray(text);
        QCOMPARE(parsed.has_value(), valid);
        if (valid)
            QCOMPARE(*parsed, expected);
    }

    // Fixture programs in place of `gsettings`: the arguments arrive as a list (no shell), and a
    // failing, silent-for-ever or endlessly printing tool answers nothing.
    void gsettingsRunner()
    {
        const QString echo = script(QStringLiteral("echo-args"), "printf \"'%s|%s|%s'\\n\" \"$@\"\n");
        QCOMPARE(gsettingsGet(u"org.x; rm -rf ~"_qs, u"$(key)"_qs, {echo, 10000}),
                 OptString(u"'get|org.x; rm -rf ~|$(key)'"_qs));

        const QString fails = script(QStringLiteral("fails"), "echo \"'value'\"\nexit 1\n");
        QCOMPARE(gsettingsGet(u"s"_qs, u"k"_qs, {fails, 10000}), OptString());
        QCOMPARE(gsettingsGet(u"s"_qs, u"k"_qs, {m_tmp.filePath(QStringLiteral("missing")), 10000}), OptString());
        QCOMPARE(gsettingsGet(u"s"_qs, u"k"_qs, {u"no-such-program-of-the-fixture"_qs, 10000}), OptString());

        // Stopped at the timeout; `exec` so that the kill reaches the sleeping process itself.
        const QString hangs = script(QStringLiteral("hangs"), "exec sleep 600\n");
        QCOMPARE(gsettingsGet(u"s"_qs, u"k"_qs, {hangs, 300}), OptString());

        const QString floods = script(QStringLiteral("floods"), "exec yes\n");
        QCOMPARE(gsettingsGet(u"s"_qs, u"k"_qs, {floods, 60000}), OptString());
    }

    void kconfigGroupsAndKeys()
    {
        const QString text = QStringLiteral("# comment\n"
                                            "top=level\n"
                                            "[Containments][2][$i]\n"
                                            "plugin[$i]=org.kde.panel\n"
                                            "  spaced key  =  spaced value  \n"
                                            "not a key\n"
                                            "[Containments][2][Applets][5]\r\n"
                                            "launchers=a\\,b,c\\sd,,e\\x41\\\\,f\\q\r\n");
        QStringList seen;
        readKConfig(text, [&](const QStringList& group, QStringView key, QStringView raw) {
            seen << group.join(u'/') + u'|' + key.toString() + u'|' + raw.toString();
        });
        QCOMPARE(seen, (QStringList{u"|top|level"_qs, u"Containments/2|plugin|org.kde.panel"_qs,
                                    u"Containments/2|spaced key|spaced value"_qs,
                                    u"Containments/2/Applets/5|launchers|a\\,b,c\\sd,,e\\x41\\\\,f\\q"_qs}));

        QCOMPARE(kconfigValue(u"a\\sb\\tc\\x41\\\\d\\,e\\q\\x4"_qs), u"a b\tcA\\d\\,e\\q\\x4"_qs);
        QCOMPARE(kconfigList(u"a\\,b,c\\sd,,e\\x41\\\\,f\\q"_qs), (QStringList{"a,b", "c d", "eA\\", "f\\q"}));
        QVERIFY(kconfigList(u""_qs).isEmpty());
    }

    void xfconfWalk()
    {
        const QByteArray xml = R"(<channel name="c" version="1.0">
  <property name="a" type="empty">
    <property name="b" type="string" value="x &amp; y"/>
    <property name="list" type="array">
      <value type="int" value="1"/>
      <value type="int" value="2"/>
    </property>
  </property>
  <property name="c" type="int" value="3"/>
</channel>)";
        QStringList seen;
        QVERIFY(walkXfconf(xml, [&](const QStringList& path, const QString& value, bool element) {
            seen << path.join(u'/') + (element ? u'[' : u'=') + value;
        }));
        QCOMPARE(seen, (QStringList{"a=", "a/b=x & y", "a/list=", "a/list[1", "a/list[2", "c=3"}));
        QVERIFY(!walkXfconf(xml.left(xml.size() / 2), [](const QStringList&, const QString&, bool) {}));
    }

    // The user's folder first, then the system's; a folder given alone; a file that is not a
    // regular one is passed over.
    void configFiles()
    {
        const QString user = m_tmp.filePath(QStringLiteral("user"));
        const QString system = m_tmp.filePath(QStringLiteral("system"));
        QDir().mkpath(user + QStringLiteral("/app"));
        QDir().mkpath(system + QStringLiteral("/app"));
        for (const auto& [path, data] : {std::pair{system + u"/app/a.conf"_qs, QByteArray("system a")},
                                         std::pair{system + u"/app/b.conf"_qs, QByteArray("system b")},
                                         std::pair{user + u"/app/b.conf"_qs, QByteArray("user b")}}) {
            QFile f(path);
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write(data);
        }
        QDir().mkpath(user + QStringLiteral("/app/a.conf")); // a folder in the way
        qputenv("XDG_CONFIG_HOME", QFile::encodeName(user));
        qputenv("XDG_CONFIG_DIRS", QFile::encodeName(system));
        QCOMPARE(readConfig(u"app/b.conf"_qs), std::optional<QByteArray>("user b"));
        QCOMPARE(readConfig(u"app/a.conf"_qs), std::optional<QByteArray>("system a"));
        QCOMPARE(readConfig(u"app/b.conf"_qs, system), std::optional<QByteArray>("system b"));
        QCOMPARE(readConfig(u"app/a.conf"_qs, user), std::optional<QByteArray>());
        QCOMPARE(readConfig(u"app/none.conf"_qs), std::optional<QByteArray>());
    }
};

QTEST_GUILESS_MAIN(TestStageDesktopSettings)
#include "test_stage_desktop_settings.moc"
