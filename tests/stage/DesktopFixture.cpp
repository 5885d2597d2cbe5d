#include "DesktopFixture.h"

#include "ElapsedTicker.h"
#include "WallpaperImage.h"

#include <QColor>
#include <QDateTime>
#include <QFile>
#include <QImage>
#include <QLocale>
#include <QPainter>
#include <QQmlEngine>

namespace {

void registerDesktopFixture()
{
    qmlRegisterSingletonType<DesktopFixture>("Vusk.TestSupport", 1, 0, "DesktopFixture",
                                             [](QQmlEngine*, QJSEngine*) -> QObject* { return new DesktopFixture; });
}
Q_CONSTRUCTOR_FUNCTION(registerDesktopFixture)

} // namespace

DesktopFixture::DesktopFixture()
{
    // The desktop's own settings are read from an empty home with no gsettings: nothing found.
    DesktopPicture::Sources sources;
    sources.configHome = m_dir.path();
    sources.gsettingsProgram = m_dir.filePath(QStringLiteral("no-gsettings"));
    WallpaperImage::setSources(sources);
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
