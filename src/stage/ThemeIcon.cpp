/*
 * Paints one icon, found from a desktop entry, an icon name or a file name. Each setter stores its
 * value and runs lookUp, which goes through the sources again, signals the change and asks for a
 * repaint. Painting uses the icon kept by the last lookup.
 */
#include "ThemeIcon.h"

#include "SkinWorkspace.h"

#include <QMimeDatabase>
#include <QPainter>
#include <QQuickWindow>

ThemeIcon::ThemeIcon(QQuickItem* parent) : QQuickPaintedItem(parent)
{
    setImplicitSize(16, 16);
}

void ThemeIcon::setDesktopEntry(const QString& path)
{
    if (path == m_desktopEntry)
        return;
    m_desktopEntry = path;
    lookUp();
}

void ThemeIcon::setIconName(const QString& name)
{
    if (name == m_iconName)
        return;
    m_iconName = name;
    lookUp();
}

void ThemeIcon::setFileName(const QString& name)
{
    if (name == m_fileName)
        return;
    m_fileName = name;
    lookUp();
}

QIcon ThemeIcon::iconForFileName(const QString& fileName)
{
    static QMimeDatabase mimes;
    // Matches by extension alone, so the file need not exist.
    const QMimeType type = mimes.mimeTypeForFile(fileName, QMimeDatabase::MatchExtension);
    QIcon icon = QIcon::fromTheme(type.iconName());
    if (icon.isNull())
        icon = QIcon::fromTheme(type.genericIconName());
    return icon;
}

void ThemeIcon::lookUp()
{
    // Read before m_icon is replaced, to compare with the answer afterwards.
    const bool wasFound = found();
    QIcon icon;
    // Only an entry file is read: any other path would be read for nothing, whatever it holds.
    if (m_desktopEntry.endsWith(QLatin1String(".desktop")))
        icon = SkinWorkspace::shared().iconOfApplication(m_desktopEntry);
    // Each source is tried only while the icon is still null, so the entry wins over the name and
    // the name over the file.
    if (icon.isNull() && !m_iconName.isEmpty())
        icon = QIcon::fromTheme(m_iconName);
    if (icon.isNull() && !m_fileName.isEmpty())
        icon = iconForFileName(m_fileName);
    m_icon = icon;
    Q_EMIT sourceChanged();
    if (wasFound != found())
        Q_EMIT foundChanged();
    update();
}

void ThemeIcon::paint(QPainter* painter)
{
    if (m_icon.isNull())
        return;
    const QSizeF box = size();
    const qreal dpr = window() ? window()->effectiveDevicePixelRatio() : 1.0;
    // Asks in device pixels: a 16 by 16 item at ratio 2 wants 32 by 32.
    const QSize want(qMax(1, qRound(box.width() * dpr)), qMax(1, qRound(box.height() * dpr)));
    QPixmap pixmap = m_icon.pixmap(want);
    if (pixmap.isNull())
        return;
    // The pixmap can differ from the size asked for. A 32 by 16 one in a 16 by 16 box is drawn 16
    // by 8, moved down by 4.
    const QSizeF drawn = QSizeF(pixmap.size()).scaled(box, Qt::KeepAspectRatio);
    painter->setRenderHint(QPainter::SmoothPixmapTransform);
    painter->drawPixmap(QRectF(QPointF((box.width() - drawn.width()) / 2, (box.height() - drawn.height()) / 2),
                               drawn),
                        pixmap, QRectF(pixmap.rect()));
}
