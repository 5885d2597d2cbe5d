#include "GalleryDock.h"

#include <QDir>
#include <QFile>
#include <QIcon>
#include <QImage>
#include <QPainter>
#include <QPainterPath>
#include <QQmlEngine>

namespace {

void registerGalleryDock()
{
    qmlRegisterSingletonType<GalleryDock>("Vusk.Gallery", 1, 0, "GalleryDock",
                                          [](QQmlEngine*, QJSEngine*) -> QObject* { return new GalleryDock; });
}
Q_CONSTRUCTOR_FUNCTION(registerGalleryDock)

struct FixtureApp
{
    const char* id;
    const char* name;
    QRgb top, bottom; // 0: no icon in any theme
};

// A rounded tile in two tones with a lighter disc: distinct, and clearly not a vendor's icon.
QImage tile(QRgb top, QRgb bottom)
{
    QImage image(96, 96, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    QLinearGradient fill(0, 4, 0, 92);
    fill.setColorAt(0, QColor::fromRgb(top));
    fill.setColorAt(1, QColor::fromRgb(bottom));
    QPainterPath shape;
    shape.addRoundedRect(QRectF(4, 4, 88, 88), 20, 20);
    p.fillPath(shape, fill);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(255, 255, 255, 170));
    p.drawEllipse(QRectF(30, 30, 36, 36));
    return image;
}

} // namespace

QStringList GalleryDock::entries()
{
    if (!m_entries.isEmpty() || !m_dir.isValid())
        return m_entries;
    static const FixtureApp apps[] = {
        {"files", "Arquivos", 0xff5aa9f5, 0xff1f6fd1},  {"browser", "Navegador", 0xffffb347, 0xffe8590c},
        {"mail", "Correio", 0xff7ad0ff, 0xff2a8de0},    {"editor", "Editor de texto", 0xff8fe08a, 0xff2f9e44},
        {"music", "Música", 0xffff8fa3, 0xffd6336c},    {"settings", "Configurações", 0xffc9ced6, 0xff7c8591},
        {"terminal", "Terminal", 0xff5c6370, 0xff2b2f36}, {"notes", "Sem ícone", 0, 0},
    };
    const QString icons = m_dir.filePath(QStringLiteral("icons/hicolor"));
    QDir().mkpath(icons + QStringLiteral("/96x96/apps"));
    QDir().mkpath(m_dir.filePath(QStringLiteral("applications")));
    QFile index(icons + QStringLiteral("/index.theme"));
    if (index.open(QIODevice::WriteOnly))
        index.write("[Icon Theme]\nName=Hicolor\nDirectories=96x96/apps\n\n[96x96/apps]\nSize=96\nType=Scalable\n"
                    "MinSize=16\nMaxSize=256\n");
    for (const FixtureApp& app : apps) {
        const QString id = QStringLiteral("gallery-") + QLatin1String(app.id);
        if (app.top)
            tile(app.top, app.bottom).save(icons + QStringLiteral("/96x96/apps/") + id + QStringLiteral(".png"));
        const QString location = m_dir.filePath(QStringLiteral("applications/") + id + QStringLiteral(".desktop"));
        QFile entry(location);
        if (!entry.open(QIODevice::WriteOnly))
            continue;
        entry.write(QStringLiteral("[Desktop Entry]\nType=Application\nName=%1\nExec=true\nIcon=%2\n")
                        .arg(QString::fromUtf8(app.name), id)
                        .toUtf8());
        m_entries << location;
    }
    // The offscreen platform has no icon theme of its own.
    if (QIcon::themeName().isEmpty())
        QIcon::setThemeName(QStringLiteral("hicolor"));
    QIcon::setThemeSearchPaths(QStringList{m_dir.filePath(QStringLiteral("icons"))} + QIcon::themeSearchPaths());
    return m_entries;
}
