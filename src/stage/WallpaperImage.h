#pragma once

#include "DesktopPicture.h"

#include <QFutureWatcher>
#include <QImage>
#include <QQuickPaintedItem>
#include <QtQml/qqmlregistration.h>

// The desktop picture of the simulated desktop, drawn to cover the item (aspect ratio kept, the
// overflow cut equally on both sides) inside a rounded rectangle of `radius`. The picture is
// located and decoded on a worker thread, no larger than the item, each time the item comes on
// screen without one; until then, and whenever there is none, the item draws nothing.
class WallpaperImage : public QQuickPaintedItem
{
    Q_OBJECT
    QML_ELEMENT
    // A picture to show instead of the desktop's own: a local path, a file: URL or an embedded ":/" one.
    Q_PROPERTY(QString file READ file WRITE setFile NOTIFY fileChanged)
    // Whether the desktop's own picture is read when `file` is empty.
    Q_PROPERTY(bool followsDesktop READ followsDesktop WRITE setFollowsDesktop NOTIFY followsDesktopChanged)
    // Picks the desktop's dark picture where it has one.
    Q_PROPERTY(bool dark READ dark WRITE setDark NOTIFY darkChanged)
    Q_PROPERTY(qreal radius READ radius WRITE setRadius NOTIFY radiusChanged)
    Q_PROPERTY(Status status READ status NOTIFY statusChanged)
    // The size the held picture was decoded at, in pixels.
    Q_PROPERTY(QSize pictureSize READ pictureSize NOTIFY statusChanged)
    // A picture is being located or decoded (also while a held one is decoded again, larger).
    Q_PROPERTY(bool busy READ busy NOTIFY busyChanged)
public:
    enum Status { Empty, Loading, Ready, Failed };
    Q_ENUM(Status)

    explicit WallpaperImage(QQuickItem* parent = nullptr);
    ~WallpaperImage() override;

    QString file() const { return m_file; }
    void setFile(const QString& file);
    bool followsDesktop() const { return m_followsDesktop; }
    void setFollowsDesktop(bool follows);
    bool dark() const { return m_dark; }
    void setDark(bool dark);
    qreal radius() const { return m_radius; }
    void setRadius(qreal radius);
    Status status() const { return m_status; }
    QSize pictureSize() const { return m_image.size(); }
    bool busy() const { return m_watcher != nullptr; }

    void paint(QPainter* painter) override;

    // Where the settings are read from (tests point it at fixtures).
    static void setSources(const DesktopPicture::Sources& sources);

Q_SIGNALS:
    void fileChanged();
    void followsDesktopChanged();
    void darkChanged();
    void radiusChanged();
    void statusChanged();
    void busyChanged();

protected:
    void componentComplete() override;
    void itemChange(ItemChange change, const ItemChangeData& data) override;
    void geometryChange(const QRectF& newGeometry, const QRectF& oldGeometry) override;

private:
    void reset();
    void maybeLoad();
    void finished();
    void setStatus(Status status);
    QSize neededSize() const;

    QString m_file;
    bool m_followsDesktop = true;
    bool m_dark = false;
    qreal m_radius = 0;
    Status m_status = Empty;
    QImage m_image;
    QSize m_decodedFor; // the place the held picture was decoded to cover
    QSize m_loadingFor; // the place the load under way decodes for
    bool m_triedThisShowing = false;
    QFutureWatcher<DesktopPicture::Decoded>* m_watcher = nullptr;
};
