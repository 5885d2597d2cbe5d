/*
 * Decodes a picture on a worker thread and paints it scaled to cover the item. Completion,
 * visibility, scene and size changes, and resets after a new source, all lead to maybeLoad(),
 * which decides whether a load is due and starts at most one at a time. finished() receives the
 * result through the watcher's signal and calls maybeLoad() again, since the item may have changed
 * meanwhile. A non-null m_watcher is what marks a load as under way.
 */
#include "WallpaperImage.h"

#include <QBrush>
#include <QGuiApplication>
#include <QMutex>
#include <QPainter>
#include <QQuickWindow>
#include <QScreen>
#include <QtConcurrent/QtConcurrentRun>

#include <cmath>

namespace {

// Guards sourcesOverride, which is shared by all items in the process.
QMutex sourcesLock;
std::optional<DesktopPicture::Sources> sourcesOverride;

// Gives the override when there is one, else a Sources with the screen names filled in, primary
// first and each name once. It is called before the worker starts because QScreen objects belong
// to the GUI thread.
DesktopPicture::Sources currentSources()
{
    {
        QMutexLocker lock(&sourcesLock);
        if (sourcesOverride)
            return *sourcesOverride;
    }
    DesktopPicture::Sources sources;
    if (QScreen* primary = QGuiApplication::primaryScreen())
        sources.monitorNames.append(primary->name());
    for (QScreen* screen : QGuiApplication::screens()) {
        if (!sources.monitorNames.contains(screen->name()))
            sources.monitorNames.append(screen->name());
    }
    return sources;
}

// A held picture is decoded again only when the place has grown well beyond what it covers.
constexpr double kGrowthBeforeReload = 1.25;

} // namespace

WallpaperImage::WallpaperImage(QQuickItem* parent)
    : QQuickPaintedItem(parent)
{
    setAntialiasing(true);
}

WallpaperImage::~WallpaperImage() = default;

// Items already showing a picture keep it; the new sources apply from the next load.
void WallpaperImage::setSources(const DesktopPicture::Sources& sources)
{
    QMutexLocker lock(&sourcesLock);
    sourcesOverride = sources;
}

void WallpaperImage::setFile(const QString& file)
{
    if (file == m_file)
        return;
    m_file = file;
    Q_EMIT fileChanged();
    reset();
}

void WallpaperImage::setFollowsDesktop(bool follows)
{
    if (follows == m_followsDesktop)
        return;
    m_followsDesktop = follows;
    Q_EMIT followsDesktopChanged();
    reset();
}

void WallpaperImage::setDark(bool dark)
{
    // The picture is read once per showing: a change of appearance applies from the next load.
    if (dark == m_dark)
        return;
    m_dark = dark;
    Q_EMIT darkChanged();
}

// The radius matters only to paint(), so a repaint is enough and the held picture stays.
void WallpaperImage::setRadius(qreal radius)
{
    if (qFuzzyCompare(radius, m_radius))
        return;
    m_radius = radius;
    Q_EMIT radiusChanged();
    update();
}

void WallpaperImage::setStatus(Status status)
{
    if (status == m_status)
        return;
    m_status = status;
    Q_EMIT statusChanged();
}

void WallpaperImage::componentComplete()
{
    // The base call comes first: it marks the item complete, and maybeLoad() returns early until
    // then.
    QQuickPaintedItem::componentComplete();
    maybeLoad();
}

void WallpaperImage::itemChange(ItemChange change, const ItemChangeData& data)
{
    QQuickPaintedItem::itemChange(change, data);
    // Hiding clears the mark of the one attempt per showing, so a load that failed is tried again
    // when the item reappears.
    if (change == ItemVisibleHasChanged) {
        if (!data.boolValue)
            m_triedThisShowing = false;
        maybeLoad();
    } else if (change == ItemSceneChange) {
        maybeLoad();
    }
}

void WallpaperImage::geometryChange(const QRectF& newGeometry, const QRectF& oldGeometry)
{
    QQuickPaintedItem::geometryChange(newGeometry, oldGeometry);
    maybeLoad();
}

void WallpaperImage::reset()
{
    if (m_watcher) {
        // The worker cannot be stopped, so its watcher is cut off instead: a late result for the
        // old source never reaches finished().
        m_watcher->disconnect(this);
        m_watcher->deleteLater();
        m_watcher = nullptr;
        Q_EMIT busyChanged();
    }
    m_image = QImage();
    m_decodedFor = QSize();
    m_triedThisShowing = false;
    setStatus(Empty);
    update();
    if (isComponentComplete())
        maybeLoad();
}

// The item's size in device pixels, rounded up: 300.5 wide at a ratio of 1.5 is 450.75, so 451.
QSize WallpaperImage::neededSize() const
{
    const qreal dpr = window() ? window()->effectiveDevicePixelRatio() : 1.0;
    return QSize(int(std::ceil(width() * dpr)), int(std::ceil(height() * dpr)));
}

void WallpaperImage::maybeLoad()
{
    if (!isComponentComplete() || !isVisible() || m_watcher)
        return;
    const QSize needed = neededSize();
    if (needed.isEmpty())
        return;
    // A picture decoded for 800x600 serves up to 1000x750; at 1001 wide, or 751 high, it is
    // decoded again.
    if (!m_image.isNull()) {
        if (needed.width() <= m_decodedFor.width() * kGrowthBeforeReload &&
            needed.height() <= m_decodedFor.height() * kGrowthBeforeReload)
            return;
    } else if (m_triedThisShowing) {
        return;
    }
    if (m_file.isEmpty() && !m_followsDesktop)
        return;

    m_triedThisShowing = true;
    // While a larger version of a held picture is decoded, the status stays as it is and the held
    // one is still drawn.
    if (m_image.isNull())
        setStatus(Loading);
    // The worker works on copies, so setters called during the load cannot change what it reads.
    const QString file = m_file;
    const bool dark = m_dark;
    const DesktopPicture::Sources sources = currentSources();
    const QByteArray desktop = qgetenv("XDG_CURRENT_DESKTOP");
    m_watcher = new QFutureWatcher<DesktopPicture::Decoded>(this);
    m_loadingFor = needed;
    // Connected before setFuture(), so that even a load that ends at once is reported.
    connect(m_watcher, &QFutureWatcherBase::finished, this, &WallpaperImage::finished);
    Q_EMIT busyChanged();
    m_watcher->setFuture(QtConcurrent::run([file, dark, sources, desktop, needed] {
        std::optional<QString> path;
        // Resource paths are opened in their ":/" form, so "qrc:/a.png" loses its first three
        // characters and becomes ":/a.png".
        if (file.startsWith(QLatin1String(":/")))
            path = file;
        else if (file.startsWith(QLatin1String("qrc:/")))
            path = file.mid(3);
        else if (!file.isEmpty())
            path = DesktopPicture::localFileFromSetting(file);
        else
            path = DesktopPicture::locate(DesktopSettings::desktopNamed(QString::fromUtf8(desktop)), dark,
                                          sources);
        if (!path)
            return DesktopPicture::Decoded{QImage(), QStringLiteral("sem imagem de fundo")};
        return DesktopPicture::decode(*path, needed);
    }));
}

void WallpaperImage::finished()
{
    auto* watcher = m_watcher;
    // Cleared before busyChanged, so that busy() already reads false in its handlers and the
    // maybeLoad() below is not held back.
    m_watcher = nullptr;
    const DesktopPicture::Decoded result = watcher->result();
    watcher->deleteLater();
    Q_EMIT busyChanged();
    if (!result.image.isNull()) {
        m_image = result.image;
        m_decodedFor = m_loadingFor;
        setStatus(Ready);
        update();
    } else if (m_image.isNull()) {
        // Silent, as the desktop's other failures: the gradient stays.
        setStatus(Failed);
    } else {
        // A larger decode failed: the held picture stays, and is not asked for again until the
        // place grows further (else every failure would start the next load at once).
        m_decodedFor = m_loadingFor;
    }
    // Growth during the decode was ignored because a load was under way; it is checked now.
    maybeLoad();
}

void WallpaperImage::paint(QPainter* painter)
{
    if (m_image.isNull())
        return;
    const QRectF r = boundingRect();
    const qreal iw = m_image.width();
    const qreal ih = m_image.height();
    // The larger ratio covers both directions. A 1000x1000 picture in a 400x200 item gets max(0.4,
    // 0.2) = 0.4, is drawn 400x400 and starts at y = 100 - 200 = -100, which cuts 100 off the top
    // and the bottom.
    const qreal scale = std::max(r.width() / iw, r.height() / ih);
    QTransform t;
    t.translate(r.center().x() - iw * scale / 2, r.center().y() - ih * scale / 2);
    t.scale(scale, scale);
    // Painting with the picture as a brush lets the rounded rectangle shape it, with smoothed
    // corners and no clip path.
    QBrush brush(m_image);
    brush.setTransform(t);
    painter->setRenderHints(QPainter::Antialiasing | QPainter::SmoothPixmapTransform);
    painter->setPen(Qt::NoPen);
    painter->setBrush(brush);
    painter->drawRoundedRect(r, m_radius, m_radius);
}
