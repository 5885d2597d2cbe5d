#pragma once

#include <QColor>
#include <QImage>
#include <QQuickItem>
#include <QtQml/qqmlregistration.h>

// The soft shadow of a rounded rectangle of the item's size, drawn under the item and moved by
// (offsetX, offsetY). `blur` is the standard deviation of the Gaussian in logical pixels; the
// shadow reaches three times that far. It is a nine-patch of one blurred image per (radius, blur,
// colour), made once and shared, so it draws the same on every scene graph backend and costs
// nothing per frame. Under a translucent fill the shadow shows through.
class Shadow : public QQuickItem
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(qreal radius READ radius WRITE setRadius NOTIFY radiusChanged)
    Q_PROPERTY(qreal blur READ blur WRITE setBlur NOTIFY blurChanged)
    Q_PROPERTY(QColor color READ color WRITE setColor NOTIFY colorChanged)
    Q_PROPERTY(qreal offsetX READ offsetX WRITE setOffsetX NOTIFY offsetXChanged)
    Q_PROPERTY(qreal offsetY READ offsetY WRITE setOffsetY NOTIFY offsetYChanged)
public:
    explicit Shadow(QQuickItem *parent = nullptr);

    qreal radius() const { return m_radius; }
    void setRadius(qreal radius);
    qreal blur() const { return m_blur; }
    void setBlur(qreal blur);
    QColor color() const { return m_color; }
    void setColor(const QColor &color);
    qreal offsetX() const { return m_offsetX; }
    void setOffsetX(qreal offset);
    qreal offsetY() const { return m_offsetY; }
    void setOffsetY(qreal offset);

    // The nine-patch, in device pixels: a blurred rounded rectangle whose corner patches are
    // margin(...) * scale wide and whose middle row and column are one pixel.
    static QImage ninePatch(qreal radius, qreal blur, const QColor &color, qreal scale);
    // How far, in logical pixels, the blur reaches beyond the rectangle.
    static qreal spread(qreal blur);
    // The width of a corner patch in logical pixels: the spread outside, and inside the
    // corner's radius plus the reach of the blur.
    static qreal margin(qreal radius, qreal blur);
    // Images made so far (a test reads it to see that the cache is shared).
    static int cachedImages();

Q_SIGNALS:
    void radiusChanged();
    void blurChanged();
    void colorChanged();
    void offsetXChanged();
    void offsetYChanged();

protected:
    QSGNode *updatePaintNode(QSGNode *old, UpdatePaintNodeData *) override;
    void geometryChange(const QRectF &newGeometry, const QRectF &oldGeometry) override;

private:
    qreal m_radius = 0;
    qreal m_blur = 0;
    QColor m_color = QColor(0, 0, 0, 0);
    qreal m_offsetX = 0;
    qreal m_offsetY = 0;
};
