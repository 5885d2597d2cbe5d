#include "Shadow.h"

#include <QHash>
#include <QMutex>
#include <QPainter>
#include <QPainterPath>
#include <QQuickWindow>
#include <QSGImageNode>

#include <cmath>
#include <vector>

namespace {

struct PatchKey
{
    qint64 radius, blur, scale;
    QRgb color;
    bool operator==(const PatchKey &o) const
    {
        return radius == o.radius && blur == o.blur && scale == o.scale && color == o.color;
    }
};

size_t qHash(const PatchKey &k, size_t seed = 0)
{
    return qHashMulti(seed, k.radius, k.blur, k.scale, k.color);
}

// Views use a handful of shadows; the bound only guards against a caller that animates one.
constexpr int kMaxCached = 32;

QMutex cacheMutex;
QHash<PatchKey, QImage> cache;
int madeImages = 0;

qint64 fixed(qreal v)
{
    return qRound64(qMax<qreal>(0, v) * 64);
}

// A separable Gaussian over a single channel.
void gaussianBlur(std::vector<float> &a, int w, int h, double sigma)
{
    if (sigma <= 0)
        return;
    const int r = int(std::ceil(3 * sigma));
    std::vector<float> kernel(2 * r + 1);
    double sum = 0;
    for (int i = -r; i <= r; ++i)
        sum += kernel[i + r] = float(std::exp(-(i * i) / (2 * sigma * sigma)));
    for (float &k : kernel)
        k = float(k / sum);
    std::vector<float> tmp(a.size());
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            float acc = 0;
            for (int i = -r; i <= r; ++i) {
                const int xx = x + i;
                if (xx >= 0 && xx < w)
                    acc += a[size_t(y) * w + xx] * kernel[i + r];
            }
            tmp[size_t(y) * w + x] = acc;
        }
    }
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            float acc = 0;
            for (int i = -r; i <= r; ++i) {
                const int yy = y + i;
                if (yy >= 0 && yy < h)
                    acc += tmp[size_t(yy) * w + x] * kernel[i + r];
            }
            a[size_t(y) * w + x] = acc;
        }
    }
}

QImage makePatch(qreal radius, qreal blur, const QColor &color, qreal scale)
{
    const double sigma = qMax<qreal>(0, blur) * scale;
    const int spread = int(std::ceil(Shadow::spread(blur) * scale));
    const int margin = int(std::ceil(Shadow::margin(radius, blur) * scale));
    const int size = 2 * margin + 1;

    QImage mask(size, size, QImage::Format_ARGB32_Premultiplied);
    mask.fill(Qt::transparent);
    {
        QPainter p(&mask);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(Qt::white);
        const QRectF shape(spread, spread, size - 2 * spread, size - 2 * spread);
        const qreal r = qMin(radius * scale, shape.width() / 2);
        p.drawRoundedRect(shape, r, r);
    }
    std::vector<float> alpha(size_t(size) * size);
    for (int y = 0; y < size; ++y) {
        const QRgb *line = reinterpret_cast<const QRgb *>(mask.constScanLine(y));
        for (int x = 0; x < size; ++x)
            alpha[size_t(y) * size + x] = qAlpha(line[x]) / 255.0f;
    }
    gaussianBlur(alpha, size, size, sigma);

    QImage out(size, size, QImage::Format_ARGB32_Premultiplied);
    const QRgb c = color.rgba();
    for (int y = 0; y < size; ++y) {
        QRgb *line = reinterpret_cast<QRgb *>(out.scanLine(y));
        for (int x = 0; x < size; ++x) {
            const float a = std::clamp(alpha[size_t(y) * size + x], 0.0f, 1.0f) * qAlpha(c) / 255.0f;
            line[x] = qPremultiply(qRgba(qRed(c), qGreen(c), qBlue(c), qRound(a * 255)));
        }
    }
    return out;
}

// Owns the one texture that its nine children show.
class PatchNode : public QSGNode
{
public:
    ~PatchNode() override
    {
        while (QSGNode *child = firstChild()) {
            removeChildNode(child);
            delete child;
        }
        delete texture;
    }
    QSGTexture *texture = nullptr;
    qint64 imageKey = 0;
};

} // namespace

Shadow::Shadow(QQuickItem *parent)
    : QQuickItem(parent)
{
    setFlag(ItemHasContents);
}

void Shadow::setRadius(qreal radius)
{
    if (qFuzzyCompare(radius, m_radius))
        return;
    m_radius = radius;
    update();
    Q_EMIT radiusChanged();
}

void Shadow::setBlur(qreal blur)
{
    if (qFuzzyCompare(blur, m_blur))
        return;
    m_blur = blur;
    update();
    Q_EMIT blurChanged();
}

void Shadow::setColor(const QColor &color)
{
    if (color == m_color)
        return;
    m_color = color;
    update();
    Q_EMIT colorChanged();
}

void Shadow::setOffsetX(qreal offset)
{
    if (qFuzzyCompare(offset, m_offsetX))
        return;
    m_offsetX = offset;
    update();
    Q_EMIT offsetXChanged();
}

void Shadow::setOffsetY(qreal offset)
{
    if (qFuzzyCompare(offset, m_offsetY))
        return;
    m_offsetY = offset;
    update();
    Q_EMIT offsetYChanged();
}

qreal Shadow::spread(qreal blur)
{
    return std::ceil(3 * qMax<qreal>(0, blur));
}

qreal Shadow::margin(qreal radius, qreal blur)
{
    return 2 * spread(blur) + qMax<qreal>(0, radius);
}

QImage Shadow::ninePatch(qreal radius, qreal blur, const QColor &color, qreal scale)
{
    const PatchKey key{fixed(radius), fixed(blur), fixed(scale), color.rgba()};
    QMutexLocker lock(&cacheMutex);
    auto it = cache.constFind(key);
    if (it != cache.constEnd())
        return *it;
    if (cache.size() >= kMaxCached)
        cache.clear();
    QImage image = makePatch(radius, blur, color, scale);
    cache.insert(key, image);
    ++madeImages;
    return image;
}

int Shadow::cachedImages()
{
    QMutexLocker lock(&cacheMutex);
    return madeImages;
}

void Shadow::geometryChange(const QRectF &newGeometry, const QRectF &oldGeometry)
{
    QQuickItem::geometryChange(newGeometry, oldGeometry);
    if (newGeometry.size() != oldGeometry.size())
        update();
}

QSGNode *Shadow::updatePaintNode(QSGNode *old, UpdatePaintNodeData *)
{
    auto *node = static_cast<PatchNode *>(old);
    if (width() <= 0 || height() <= 0 || m_color.alpha() == 0 || !window()) {
        delete node;
        return nullptr;
    }
    const qreal scale = window()->effectiveDevicePixelRatio();
    if (!node) {
        node = new PatchNode;
        for (int i = 0; i < 9; ++i) {
            QSGImageNode *patchNode = window()->createImageNode();
            patchNode->setFiltering(QSGTexture::Linear);
            node->appendChildNode(patchNode);
        }
    }
    const QImage image = ninePatch(m_radius, m_blur, m_color, scale);
    if (!node->texture || node->imageKey != image.cacheKey()) {
        delete node->texture;
        node->texture = window()->createTextureFromImage(image);
        node->imageKey = image.cacheKey();
    }

    // Image pixels: a corner patch of m, one middle pixel, a corner patch of m.
    const int m = (image.width() - 1) / 2;
    const qreal patch = m / scale;
    const qreal spreadLogical = std::ceil(spread(m_blur) * scale) / scale;
    const QRectF outer(-spreadLogical + m_offsetX, -spreadLogical + m_offsetY,
                       width() + 2 * spreadLogical, height() + 2 * spreadLogical);
    // A shape smaller than two corner patches squeezes them rather than overlapping them.
    const qreal cx = qMin(patch, outer.width() / 2);
    const qreal cy = qMin(patch, outer.height() / 2);
    const qreal xs[4] = {outer.left(), outer.left() + cx, outer.right() - cx, outer.right()};
    const qreal ys[4] = {outer.top(), outer.top() + cy, outer.bottom() - cy, outer.bottom()};
    const qreal us[4] = {0, qreal(m), qreal(m + 1), qreal(2 * m + 1)};

    QSGNode *child = node->firstChild();
    for (int row = 0; row < 3; ++row) {
        for (int col = 0; col < 3; ++col) {
            auto *patchNode = static_cast<QSGImageNode *>(child);
            patchNode->setTexture(node->texture);
            patchNode->setRect(QRectF(QPointF(xs[col], ys[row]), QPointF(xs[col + 1], ys[row + 1])));
            patchNode->setSourceRect(QRectF(QPointF(us[col], us[row]), QPointF(us[col + 1], us[row + 1])));
            child = child->nextSibling();
        }
    }
    return node;
}
