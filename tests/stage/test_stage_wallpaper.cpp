// The desktop picture's readers over fixture settings of each desktop (real `gsettings` over
// fixture schemas, fixture Plasma and XFCE files), its decoder over fixture pictures, and the
// menu bar clock's text. The readers they share with the Dock: test_stage_desktop_settings.
#include "DesktopPicture.h"
#include "MenuBarClock.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QImage>
#include <QImageWriter>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include <sys/stat.h>

using namespace DesktopPicture;
using OptString = std::optional<QString>;
// The std::optional column type has to be a declared meta type before QTest::addColumn and QFETCH
// accept it; an empty optional in a row stands for "no picture found".
Q_DECLARE_METATYPE(OptString)

namespace {

// Creates missing parent folders first, so a fixture can be given by its full nested path. The
// file is flushed and closed when f goes out of scope, so a reader called afterwards sees all the
// data. A failed open fails the running test.
void writeFile(const QString& path, const QByteArray& data)
{
    QDir().mkpath(QFileInfo(path).path());
    QFile f(path);
    QVERIFY2(f.open(QIODevice::WriteOnly | QIODevice::Truncate), qPrintable(path));
    f.write(data);
}

// A schema folder holding one compiled schema with string keys and their defaults (GVariant text).
bool compileSchema(const QString& dir, const QString& id, const QList<std::pair<QString, QString>>& keys)
{
    QByteArray xml = "<schemalist><schema id=\"" + id.toUtf8() + "\" path=\"/fixture/" + id.toUtf8() + "/\">";
    for (const auto& [key, def] : keys) {
        QByteArray d = def.toUtf8();
        // The ampersand goes first: in the other order the & of a fresh &lt; would be escaped
        // again, and the default would read back as the text "&lt;".
        d.replace('&', "&amp;").replace('<', "&lt;");
        xml += "<key name=\"" + key.toUtf8() + "\" type=\"s\"><default>" + d + "</default></key>";
    }
    xml += "</schema></schemalist>";
    QDir().mkpath(dir);
    QFile f(dir + u'/' + id + QStringLiteral(".gschema.xml"));
    if (!f.open(QIODevice::WriteOnly))
        return false;
    f.write(xml);
    // Closed before the compiler starts, because it is another process and sees only what has been
    // flushed to disk.
    f.close();
    // Blocks until the tool ends. A tool that can't be started or crashes gives a negative code,
    // so that is reported as false too. The whole folder is compiled, so a second schema added to
    // the same folder joins the first.
    return QProcess::execute(QStringLiteral("glib-compile-schemas"), {dir}) == 0;
}

} // namespace

// Qt Test runs initTestCase first and then the slots in order, calling each _data slot before its
// partner to fill the rows. The tests share one temporary folder and the process environment, so
// each uses its own file names there, and the settings test removes the schema folder variable it
// sets.
class TestStageWallpaper : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY(m_tmp.isValid());
        // Only the fixture schemas are seen, and their defaults are the values.
        QDir().mkpath(m_tmp.filePath(QStringLiteral("nodata")));
        // Set in this process and inherited by each gsettings child. An empty data folder hides
        // the installed schemas, and the memory backend keeps the values stored by the user out of
        // the results.
        qputenv("XDG_DATA_DIRS", m_tmp.filePath(QStringLiteral("nodata")).toUtf8());
        qputenv("GSETTINGS_BACKEND", "memory");
    }

    // Only file URLs without a host or with localhost, and absolute paths, give a path. Percent
    // escapes are decoded, while a raw space or apostrophe is accepted as it stands.
    void localFile_data()
    {
        QTest::addColumn<QString>("setting");
        QTest::addColumn<OptString>("path");
        QTest::newRow("file url") << "file:///home/u/a%20b.jpg" << OptString(u"/home/u/a b.jpg"_qs);
        QTest::newRow("unencoded space") << "file:///home/u/it's here.jpg" << OptString(u"/home/u/it's here.jpg"_qs);
        QTest::newRow("localhost") << "file://localhost/x/y.png" << OptString(u"/x/y.png"_qs);
        QTest::newRow("absolute path") << "/usr/share/backgrounds/a.png" << OptString(u"/usr/share/backgrounds/a.png"_qs);
        QTest::newRow("http") << "http://example.com/a.jpg" << OptString();
        QTest::newRow("https") << "https://example.com/a.jpg" << OptString();
        QTest::newRow("smb") << "smb://server/share/a.jpg" << OptString();
        QTest::newRow("remote host") << "file://server/a.jpg" << OptString();
        QTest::newRow("relative") << "pictures/a.jpg" << OptString();
        QTest::newRow("home tilde") << "~/a.jpg" << OptString();
        QTest::newRow("empty") << "" << OptString();
    }
    void localFile()
    {
        QFETCH(QString, setting);
        QFETCH(OptString, path);
        QCOMPARE(localFileFromSetting(setting), path);
    }

    void plasma()
    {
        // Containment 2 is a trap: it is on screen 0 and names the image plugin, but it is a panel
        // without a picture. Containment 7 comes before 12 but sits on screen 1. In the raw string
        // \s stays two characters, which the reader must turn into a space.
        const QString appletsrc = QStringLiteral(R"([ActionPlugins][0]
RightButton;NoModifier=org.kde.contextmenu

[Containments][2]
activityId=
formfactor=2
lastScreen=0
plugin=org.kde.panel
wallpaperplugin=org.kde.image

[Containments][7]
lastScreen=1
plugin=org.kde.plasma.folder
wallpaperplugin=org.kde.image

[Containments][7][Wallpaper][org.kde.image][General]
Image=file:///pics/second.png

[Containments][12]
lastScreen=0
plugin=org.kde.plasma.folder
wallpaperplugin=org.kde.image

[Containments][12][Wallpaper][org.kde.image][General]
Image=file:///pics/first\sscreen.png
SlidePaths=/usr/share/wallpapers/
)");
        // The first screen's containment, whatever its place in the file; escapes undone.
        QCOMPARE(kdeWallpaperImage(appletsrc), OptString(u"file:///pics/first screen.png"_qs));

        QString noFirstScreen = appletsrc;
        // The group header is part of the search text so that only containment 12 moves to screen
        // 3. The panel keeps lastScreen=0 and still must not be chosen, so the answer falls to
        // containment 7.
        noFirstScreen.replace(QStringLiteral("[Containments][12]\nlastScreen=0"), QStringLiteral("[Containments][12]\nlastScreen=3"));
        QCOMPARE(kdeWallpaperImage(noFirstScreen), OptString(u"file:///pics/second.png"_qs));

        // A containment showing another wallpaper plugin (a plain colour) shows no image.
        QString colour = appletsrc;
        // These three lines match containment 12 alone, since 2 is a panel and 7 is on screen 1.
        // Its Image entry stays in the file, so the test fails if the reader takes the entry
        // without checking the active plugin.
        colour.replace(QStringLiteral("lastScreen=0\nplugin=org.kde.plasma.folder\nwallpaperplugin=org.kde.image"),
                       QStringLiteral("lastScreen=0\nplugin=org.kde.plasma.folder\nwallpaperplugin=org.kde.color"));
        QCOMPARE(kdeWallpaperImage(colour), OptString(u"file:///pics/second.png"_qs));

        QCOMPARE(kdeWallpaperImage(QStringLiteral("[Containments][1]\nlastScreen=0\n")), OptString());
        QCOMPARE(kdeWallpaperImage(QString()), OptString());
    }

    void xfce()
    {
        const QByteArray xml = R"(<?xml version="1.0" encoding="UTF-8"?>
<channel name="xfce4-desktop" version="1.0">
  <property name="backdrop" type="empty">
    <property name="screen0" type="empty">
      <property name="monitorVirtual-1" type="empty">
        <property name="workspace0" type="empty">
          <property name="color-style" type="int" value="0"/>
          <property name="last-image" type="string" value="/pics/virtual.jpg"/>
        </property>
        <property name="workspace1" type="empty">
          <property name="last-image" type="string" value="/pics/virtual-ws1.jpg"/>
        </property>
      </property>
      <property name="monitoreDP-1" type="empty">
        <property name="workspace0" type="empty">
          <property name="last-image" type="string" value="/pics/laptop &amp; sea.jpg"/>
        </property>
      </property>
    </property>
  </property>
</channel>
)";
        // The output list is in order of preference: eDP-1 wins although Virtual-1 comes first in
        // the file. Names match the part after "monitor", and the XML entity is decoded.
        QCOMPARE(xfceBackdrop(xml, {u"eDP-1"_qs, u"Virtual-1"_qs}), OptString(u"/pics/laptop & sea.jpg"_qs));
        // This monitor has pictures for two workspaces; the one of workspace0 is taken.
        QCOMPARE(xfceBackdrop(xml, {u"Virtual-1"_qs}), OptString(u"/pics/virtual.jpg"_qs));
        // An unknown primary output: the first monitor that has one.
        QCOMPARE(xfceBackdrop(xml, {u"HDMI-2"_qs}), OptString(u"/pics/virtual.jpg"_qs));
        // The first half already holds the complete virtual.jpg entry, yet the result is empty: a
        // file that breaks off is refused as a whole, not read as far as it goes.
        QCOMPARE(xfceBackdrop(xml.left(xml.size() / 2), {}), OptString());
        QCOMPARE(xfceBackdrop("<channel name=\"xfce4-desktop\"/>", {}), OptString());
    }

    // Real `gsettings` over fixture schemas: the light and the dark key, a schema without the dark
    // key, a network address, a missing schema and a missing program.
    void gsettingsDesktops()
    {
        const QString schemas = m_tmp.filePath(QStringLiteral("schemas"));
        // The dark default holds an escaped apostrophe. gsettings prints such a string in double
        // quotes instead of single ones, so this key also covers the other quoting style of its
        // output.
        QVERIFY(compileSchema(schemas, QStringLiteral("org.gnome.desktop.background"),
                              {{u"picture-uri"_qs, u"'file:///pics/light.png'"_qs},
                               {u"picture-uri-dark"_qs, u"'file:///pics/it\\'s dark.png'"_qs}}));
        QVERIFY(compileSchema(schemas, QStringLiteral("org.cinnamon.desktop.background"),
                              {{u"picture-uri"_qs, u"'file:///pics/cinnamon.jpg'"_qs}}));
        qputenv("GSETTINGS_SCHEMA_DIR", schemas.toUtf8());

        Sources sources;
        QCOMPARE(locate(Desktop::Gnome, false, sources), OptString(u"/pics/light.png"_qs));
        QCOMPARE(locate(Desktop::Gnome, true, sources), OptString(u"/pics/it's dark.png"_qs));
        // The Cinnamon schema has no dark key, so asking for the dark picture still gives the one
        // of picture-uri. The direct read below shows that the missing key itself yields nothing.
        QCOMPARE(locate(Desktop::Cinnamon, true, sources), OptString(u"/pics/cinnamon.jpg"_qs));
        QCOMPARE(DesktopSettings::gsettingsGet(u"org.cinnamon.desktop.background"_qs, u"picture-uri-dark"_qs,
                                               sources.gsettings),
                 OptString());

        // A separate folder, because the same schema id needs another default here. Changing the
        // variable is enough to switch, as each gsettings process reads it when it starts.
        const QString remote = m_tmp.filePath(QStringLiteral("remote"));
        QVERIFY(compileSchema(remote, QStringLiteral("org.gnome.desktop.background"),
                              {{u"picture-uri"_qs, u"'https://example.com/a.jpg'"_qs}}));
        qputenv("GSETTINGS_SCHEMA_DIR", remote.toUtf8());
        QCOMPARE(locate(Desktop::Gnome, false, sources), OptString());
        // No Cinnamon schema here: nothing, and this process goes on.
        QCOMPARE(locate(Desktop::Cinnamon, false, sources), OptString());

        sources.gsettings.program = m_tmp.filePath(QStringLiteral("no-such-gsettings"));
        // Back to the folder that gave light.png above, so the empty result can only come from the
        // missing program.
        qputenv("GSETTINGS_SCHEMA_DIR", schemas.toUtf8());
        QCOMPARE(locate(Desktop::Gnome, false, sources), OptString());
        QCOMPARE(locate(Desktop::Other, false, Sources()), OptString());
        qunsetenv("GSETTINGS_SCHEMA_DIR");
    }

    void plasmaAndXfceFiles()
    {
        const QString config = m_tmp.filePath(QStringLiteral("config"));
        Sources sources;
        sources.configHome = config;
        // Neither settings file has been written yet, so both desktops must answer with nothing.
        QCOMPARE(locate(Desktop::Kde, false, sources), OptString());
        QCOMPARE(locate(Desktop::Xfce, false, sources), OptString());

        // A wallpaper package: the largest image up to 4K, the dark set in the dark.
        const QString package = m_tmp.filePath(QStringLiteral("wallpapers/Next"));
        // The files hold just "x", so the choice rests on the sizes in their names: 5120x2880 is
        // beyond 4K, and 1920x1080 beats 800x600.
        for (const char* name : {"contents/images/800x600.png", "contents/images/1920x1080.png",
                                 "contents/images/5120x2880.png", "contents/images_dark/1920x1080.png"})
            writeFile(package + u'/' + QLatin1String(name), "x");
        // The Image entry names the package folder with a trailing slash, and the expected paths
        // have no doubled slash. This containment has no wallpaperplugin line and its picture is
        // still used.
        writeFile(config + QStringLiteral("/plasma-org.kde.plasma.desktop-appletsrc"),
                  "[Containments][1]\nlastScreen=0\n[Containments][1][Wallpaper][org.kde.image][General]\nImage=" +
                      QUrl::fromLocalFile(package + u'/').toEncoded() + "\n");
        QCOMPARE(locate(Desktop::Kde, false, sources), OptString(package + QStringLiteral("/contents/images/1920x1080.png")));
        QCOMPARE(locate(Desktop::Kde, true, sources), OptString(package + QStringLiteral("/contents/images_dark/1920x1080.png")));

        writeFile(config + QStringLiteral("/xfce4/xfconf/xfce-perchannel-xml/xfce4-desktop.xml"),
                  "<channel name=\"xfce4-desktop\"><property name=\"backdrop\"><property name=\"screen0\">"
                  "<property name=\"monitor0\"><property name=\"workspace0\">"
                  "<property name=\"last-image\" type=\"string\" value=\"http://example.com/a.jpg\"/>"
                  "</property></property></property></property></channel>");
        // The file is read and the entry found, but its value is a network address, so there is no
        // local picture.
        QCOMPARE(locate(Desktop::Xfce, false, sources), OptString());
    }

    // The larger of the two side ratios decides, and the other side is rounded up so that no gap
    // is left. For 7680x4320 on 1280x800 the ratios are 0.167 and 0.185; 7680 * 800 / 4320 is
    // 1422.2, hence 1423x800. For 2000x500 on 1000x800 the ratio is 1.6, which would enlarge, so
    // the source size stays. An invalid place also keeps the source size.
    void coverSizes_data()
    {
        QTest::addColumn<QSize>("source");
        QTest::addColumn<QSize>("cover");
        QTest::addColumn<QSize>("decoded");
        QTest::newRow("8K on a wide place") << QSize(7680, 4320) << QSize(1280, 800) << QSize(1423, 800);
        QTest::newRow("8K on a tall place") << QSize(7680, 4320) << QSize(600, 900) << QSize(1600, 900);
        QTest::newRow("portrait") << QSize(4320, 7680) << QSize(1280, 800) << QSize(1280, 2276);
        QTest::newRow("smaller than the place") << QSize(800, 450) << QSize(1280, 800) << QSize(800, 450);
        QTest::newRow("one side smaller") << QSize(2000, 500) << QSize(1000, 800) << QSize(2000, 500);
        QTest::newRow("no place yet") << QSize(800, 450) << QSize() << QSize(800, 450);
    }
    void coverSizes()
    {
        QFETCH(QSize, source);
        QFETCH(QSize, cover);
        QFETCH(QSize, decoded);
        QCOMPARE(coverSize(source, cover), decoded);
    }

    // 8K pictures come out no larger than the size that covers the place.
    void decodesAtPlaceSize_data()
    {
        QTest::addColumn<QByteArray>("format");
        QTest::newRow("png") << QByteArray("png");
        QTest::newRow("jpeg") << QByteArray("jpeg");
    }
    void decodesAtPlaceSize()
    {
        QFETCH(QByteArray, format);
        // One byte per pixel keeps this at about 33 MB; a 32-bit format would need four times as
        // much.
        QImage big(7680, 4320, QImage::Format_Grayscale8);
        // A new QImage has undefined contents, and the loop below writes only the left half.
        big.fill(0);
        for (int y = 0; y < big.height(); ++y)
            std::fill_n(big.scanLine(y), big.width() / 2, uchar(255)); // white left half
        const QString path = m_tmp.filePath(QStringLiteral("8k.") + QString::fromLatin1(format));
        QImageWriter writer(path, format);
        QVERIFY2(writer.write(big), qPrintable(writer.errorString()));
        // Frees the large source before the decoder needs memory for its own.
        big = QImage();

        const Decoded d = decode(path, QSize(1280, 800));
        QVERIFY2(!d.image.isNull(), qPrintable(d.error));
        QCOMPARE(d.image.size(), QSize(1423, 800));
        // The edge between white and black lies near x = 711 of 1423, so both samples are far from
        // it. The loose limits leave room for JPEG loss and for smoothing while scaling.
        QVERIFY(qGray(d.image.pixel(300, 400)) > 240);
        QVERIFY(qGray(d.image.pixel(1100, 400)) < 15);
    }

    void refusesWhatIsNotAPicture()
    {
        const QString text = m_tmp.filePath(QStringLiteral("not-a-picture.png"));
        // The name claims PNG but the content is plain text, so a decoder that went by the suffix
        // alone would not get through this test.
        writeFile(text, "this is not a picture\n");
        Decoded d = decode(text, QSize(100, 100));
        QVERIFY(d.image.isNull());
        QVERIFY(!d.error.isEmpty());

        QImage small(40, 30, QImage::Format_RGB32);
        small.fill(Qt::red);
        const QString whole = m_tmp.filePath(QStringLiteral("whole.png"));
        QVERIFY(small.save(whole));
        QFile f(whole);
        QVERIFY(f.open(QIODevice::ReadOnly));
        const QString cut = m_tmp.filePath(QStringLiteral("cut.png"));
        // The signature takes 8 bytes and the IHDR chunk 25, so a whole header ends at byte 33; 30
        // bytes stop inside its checksum.
        writeFile(cut, f.read(30)); // the header and a part of IHDR
        QVERIFY(decode(cut, QSize(100, 100)).image.isNull());

        // A FIFO with no writer is refused at once instead of blocking the worker.
        const QString fifo = m_tmp.filePath(QStringLiteral("fifo.png"));
        // Opening a FIFO for reading normally waits until a writer appears, and none ever does
        // here, so a decoder that simply opened the path would hang the test.
        QCOMPARE(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
        d = decode(fifo, QSize(100, 100));
        QVERIFY(d.image.isNull());
        QVERIFY(!d.error.isEmpty());

        QVERIFY(decode(m_tmp.path(), QSize(100, 100)).image.isNull());
        QVERIFY(decode(m_tmp.filePath(QStringLiteral("missing.png")), QSize(100, 100)).image.isNull());
        // The third argument replaces the default bound. The same file passes without it on the
        // next line, so the bound alone causes this refusal.
        QVERIFY(decode(whole, QSize(100, 100), 10).image.isNull()); // beyond the size bound
        QCOMPARE(decode(whole, QSize(100, 100)).image.size(), QSize(40, 30)); // never enlarged
    }

    // 5 January 2026 is a Monday. The rows expect the weekday in the locale's short form, the day
    // without a leading zero, and 12 or 24 hours as the locale has it.
    void clockText_data()
    {
        QTest::addColumn<QString>("locale");
        QTest::addColumn<QString>("text");
        QTest::newRow("pt_BR") << "pt_BR" << "seg. 5 09:07";
        QTest::newRow("en_US 12-hour") << "en_US" << "Mon 5 9:07 AM";
        QTest::newRow("en_US afternoon") << "en_US" << "Mon 5 9:07 PM";
        QTest::newRow("de_DE") << "de_DE" << "Mo. 5 09:07";
    }
    void clockText()
    {
        QFETCH(QString, locale);
        QFETCH(QString, text);
        // The time is chosen by the row's name, not by a column: a row with "afternoon" in its
        // name gets 21:07, the others 09:07. Renaming a row can therefore change its input. The 42
        // seconds must not show in the text.
        const QTime time = QString::fromLatin1(QTest::currentDataTag()).contains(QLatin1String("afternoon"))
                               ? QTime(21, 7, 42)
                               : QTime(9, 7, 42);
        QString shown = MenuBarClock::format(QDateTime(QDate(2026, 1, 5), time), QLocale(locale));
        shown.replace(QChar(0x202F), u' '); // newer locale data puts a narrow space before AM
        QCOMPARE(shown, text);
    }

private:
    // Removed with all its contents when the test object is destroyed.
    QTemporaryDir m_tmp;
};

// Starts a QCoreApplication only, so the tests run without a display; QImage and its readers and
// writers don't need a GUI application. The moc file is included below because the Q_OBJECT class
// is defined in this source file.
QTEST_GUILESS_MAIN(TestStageWallpaper)
#include "test_stage_wallpaper.moc"
