/*
 * Lets QML tests set state that belongs to the whole process: environment variables, the wallpaper
 * sources, the shared clock and the default locale. Construction points the settings at places
 * where no wallpaper is found. A test then names a desktop with setDesktop() and writes that
 * desktop's settings with gnomeSettings() or xfceSettings(). The files it creates live in one
 * temporary folder, which goes away with the object. The destructor resets the clock and the
 * locale, while the environment variables keep their last values.
 */
#include "DesktopFixture.h"

#include "ElapsedTicker.h"
#include "WallpaperImage.h"

#include <QColor>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QLocale>
#include <QPainter>
#include <QProcess>
#include <QQmlEngine>

namespace {

void registerDesktopFixture()
{
    qmlRegisterSingletonType<DesktopFixture>("Vusk.TestSupport", 1, 0, "DesktopFixture",
                                             [](QQmlEngine*, QJSEngine*) -> QObject* { return new DesktopFixture; });
}
// Runs the registration during start-up, before main(), so the QML import resolves without a call
// from the test program.
Q_CONSTRUCTOR_FUNCTION(registerDesktopFixture)

} // namespace

DesktopFixture::DesktopFixture()
{
    // Until a test says otherwise the desktop's own settings are read from an empty home with no
    // gsettings: nothing is found.
    useSources(m_dir.filePath(QStringLiteral("no-gsettings")));
    QDir().mkpath(m_dir.filePath(QStringLiteral("nodata")));
    qputenv("XDG_DATA_DIRS", m_dir.filePath(QStringLiteral("nodata")).toUtf8());
    // With the memory backend gsettings reads no stored user values and falls back to the schema
    // defaults, which is what gnomeSettings() relies on.
    qputenv("GSETTINGS_BACKEND", "memory");
}

// The configuration home is the same on every call and is the folder xfceSettings() writes into;
// only the gsettings program changes.
void DesktopFixture::useSources(const QString& gsettings)
{
    DesktopPicture::Sources sources;
    sources.configHome = m_dir.filePath(QStringLiteral("config"));
    sources.gsettings.program = gsettings;
    WallpaperImage::setSources(sources);
}

void DesktopFixture::setDesktop(const QString& name)
{
    qputenv("XDG_CURRENT_DESKTOP", name.toUtf8());
}

// Writes the two addresses as the defaults of a schema and compiles it with glib-compile-schemas;
// returns false if that tool is absent or fails. The addresses go into the XML unescaped and
// between single quotes, so they must not contain quotes, "&" or "<".
bool DesktopFixture::gnomeSettings(const QString& lightUri, const QString& darkUri)
{
    // A new folder per call, such as schemas-1 and then schemas-2, keeps an earlier compiled
    // schema from mixing with the new one.
    const QString dir = m_dir.filePath(QStringLiteral("schemas-%1").arg(++m_count));
    QDir().mkpath(dir);
    QFile f(dir + QStringLiteral("/org.gnome.desktop.background.gschema.xml"));
    if (!f.open(QIODevice::WriteOnly))
        return false;
    f.write("<schemalist><schema id=\"org.gnome.desktop.background\" path=\"/fixture/\">"
            "<key name=\"picture-uri\" type=\"s\"><default>'" + lightUri.toUtf8() + "'</default></key>"
            "<key name=\"picture-uri-dark\" type=\"s\"><default>'" + darkUri.toUtf8() + "'</default></key>"
            "</schema></schemalist>");
    f.close();
    if (QProcess::execute(QStringLiteral("glib-compile-schemas"), {dir}) != 0)
        return false;
    qputenv("GSETTINGS_SCHEMA_DIR", dir.toUtf8());
    useSources(QStringLiteral("gsettings"));
    return true;
}

bool DesktopFixture::xfceSettings(const QString& image)
{
    const QString dir = m_dir.filePath(QStringLiteral("config/xfce4/xfconf/xfce-perchannel-xml"));
    QDir().mkpath(dir);
    QFile f(dir + QStringLiteral("/xfce4-desktop.xml"));
    if (!f.open(QIODevice::WriteOnly))
        return false;
    // The path is escaped because it sits inside an XML attribute, where a quote or "&" would
    // break the file.
    f.write("<channel name=\"xfce4-desktop\"><property name=\"backdrop\"><property name=\"screen0\">"
            "<property name=\"monitorVirtual-1\"><property name=\"workspace0\">"
            "<property name=\"last-image\" type=\"string\" value=\"" + image.toHtmlEscaped().toUtf8() + "\"/>"
            "</property></property></property></property></channel>");
    return true;
}

DesktopFixture::~DesktopFixture()
{
    ElapsedTicker::instance()->setClock({});
    QLocale::setDefault(QLocale::system());
}

double DesktopFixture::localTime(int year, int month, int day, int hour, int minute) const
{
    return double(QDateTime(QDate(year, month, day), QTime(hour, minute)).toMSecsSinceEpoch());
}

void DesktopFixture::setNow(double msSinceEpoch)
{
    const qint64 now = qint64(msSinceEpoch);
    // The value is captured by copy, so the clock stands still at this moment until the next
    // setNow().
    ElapsedTicker::instance()->setClock([now] { return now; });
}

void DesktopFixture::setLocale(const QString& name)
{
    QLocale::setDefault(QLocale(name));
}

QString DesktopFixture::splitPicture(int width, int height, const QColor& left, const QColor& right)
{
    QImage image(width, height, QImage::Format_RGB32);
    image.fill(right);
    // Paints the left half over a full fill of the right colour. With an odd width the right side
    // gets the extra column: 5 gives 2 and 3. The temporary painter ends with this statement, so
    // painting is over before the image is saved.
    QPainter(&image).fillRect(0, 0, width / 2, height, left);
    const QString path = m_dir.filePath(QStringLiteral("split-%1.png").arg(++m_count));
    return image.save(path) ? path : QString();
}

QString DesktopFixture::notAPicture()
{
    const QString path = m_dir.filePath(QStringLiteral("not-a-picture.png"));
    QFile f(path);
    if (f.open(QIODevice::WriteOnly))
        f.write("plain text, not a picture\n");
    return path;
}

bool DesktopFixture::removeFile(const QString& path)
{
    return QFile::remove(path);
}
