#include "ScreenCapture.h"

#include "CapabilityError.h"
#include "Coordinates.h"
#include "OwnerOnlyFiles.h"
#include "SocketServer.h"
#include "ToolResult.h"
#include "X11ScreenGrabber.h"

#include <QJsonArray>

#include <algorithm>
#include <cmath>
#include <csetjmp>

#include <png.h>

ScreenCapture::ScreenCapture() : ScreenCapture(std::make_unique<X11ScreenGrabber>()) {}

ScreenCapture::ScreenCapture(std::unique_ptr<ScreenGrabber> grabber) : m_grabber(std::move(grabber)) {}

ScreenCapture::~ScreenCapture() = default;

QString ScreenCapture::diagnosticsPath()
{
    return SocketServer::supportDirectory() + QLatin1String("/cap-diag.txt");
}

ScreenCapture::Capture ScreenCapture::captureFull()
{
    using Failure = ScreenGrabber::Result::Failure;
    ScreenGrabber::Result grab = m_grabber->grabMainDisplay();

    // One line on the last capture, for diagnosing a screen that cannot be read.
    const QString diag = QStringLiteral("grab status=%1 method=%2 size=%3x%4 stderr=%5\n")
                             .arg(grab.ok() ? 0 : (grab.status ? grab.status : -1))
                             .arg(grab.method.isEmpty() ? QStringLiteral("-") : grab.method)
                             .arg(grab.image.width())
                             .arg(grab.image.height())
                             .arg(grab.error);
    OwnerOnlyFiles::writeAtomically(diagnosticsPath(), diag.toUtf8());

    switch (grab.failure) {
    case Failure::None:
        break;
    case Failure::NoDisplay:
        throw CapabilityError::permissionMissing(QStringLiteral("screencapture não iniciou: ") + grab.error);
    case Failure::ReadFailed:
        throw CapabilityError::permissionMissing(
            QStringLiteral("screencapture falhou (status %1): %2").arg(grab.status).arg(grab.error));
    case Failure::BadImage:
        throw CapabilityError::targetNotFound(QStringLiteral("PNG do screencapture inválido"));
    }
    if (grab.image.isNull())
        throw CapabilityError::targetNotFound(QStringLiteral("PNG do screencapture inválido"));

    const double wPx = grab.image.width();
    const double hPx = grab.image.height();
    CaptureMetadata meta;
    meta.displayID = grab.displayId;
    meta.originGlobalPt = grab.bounds.topLeft();
    meta.sizePt = grab.bounds.size();
    meta.pointPixelScale = grab.bounds.width() > 0 ? wPx / grab.bounds.width() : 2.0;
    meta.scale = Coordinates::sendScale(wPx, hPx);
    meta.sentSize = Coordinates::sentSize(wPx, hPx).toSize();
    meta.capturedAt = QDateTime::currentDateTime();
    return {std::move(grab.image), meta};
}

QImage ScreenCapture::resize(const QImage& image, QSizeF size)
{
    const int w = int(size.width());
    const int h = int(size.height());
    if (w <= 0 || h <= 0)
        return {};
    return image.scaled(w, h, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
}

QImage ScreenCapture::imageToSend(const QImage& full, const CaptureMetadata& meta)
{
    if (meta.scale >= 0.999)
        return full;
    QImage scaled = resize(full, meta.sentSize);
    return scaled.isNull() ? full : scaled;
}

namespace {

void pngWrite(png_structp png, png_bytep data, size_t length)
{
    static_cast<QByteArray*>(png_get_io_ptr(png))
        ->append(reinterpret_cast<const char*>(data), qsizetype(length));
}

void pngFlush(png_structp) {}

[[noreturn]] void pngError(png_structp png, png_const_charp)
{
    png_longjmp(png, 1);
}

void pngWarning(png_structp, png_const_charp) {}

} // namespace

QByteArray ScreenCapture::encodePNG(const QImage& image, int level, int filters)
{
    if (image.isNull())
        return {};
    const QImage src =
        image.format() == QImage::Format_RGB32 ? image : image.convertToFormat(QImage::Format_RGB32);
    if (src.isNull())
        return {};
    // Neither pointer changes after setjmp, so both are still valid after a longjmp back to it.
    const auto out = std::make_unique<QByteArray>();
    out->reserve(qsizetype(src.width()) * src.height() / 2);
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, pngError, pngWarning);
    if (!png)
        return {};
    png_infop info = png_create_info_struct(png);
    if (!info || setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        return {};
    }
    png_set_write_fn(png, out.get(), pngWrite, pngFlush);
    png_set_IHDR(png, info, png_uint_32(src.width()), png_uint_32(src.height()), 8, PNG_COLOR_TYPE_RGB,
                 PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_set_compression_level(png, std::clamp(level, 0, 9));
    png_set_filter(png, PNG_FILTER_TYPE_BASE, filters);
    png_write_info(png, info);
    // RGB32 pixels are 0xffRRGGBB words: drop the padding byte, wherever the byte order puts it.
#if Q_BYTE_ORDER == Q_LITTLE_ENDIAN
    png_set_bgr(png);
    png_set_filler(png, 0, PNG_FILLER_AFTER);
#else
    png_set_filler(png, 0, PNG_FILLER_BEFORE);
#endif
    for (int y = 0; y < src.height(); ++y)
        png_write_row(png, src.constScanLine(y));
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    return std::move(*out);
}

QByteArray ScreenCapture::downscaleGray(const QImage& image, int cols, int rows)
{
    const int w = std::max(1, cols);
    const int h = std::max(1, rows);
    QByteArray grid(qsizetype(w) * h, '\0');
    if (image.isNull())
        return grid;
    const QImage src = image.format() == QImage::Format_RGB32 || image.format() == QImage::Format_ARGB32
                           ? image
                           : image.convertToFormat(QImage::Format_RGB32);
    const int iw = src.width();
    const int ih = src.height();
    // Each cell is the mean grey of the pixels it covers (a cell smaller than a pixel takes the
    // pixel under it).
    for (int cy = 0; cy < h; ++cy) {
        const int y0 = int(qint64(cy) * ih / h);
        const int y1 = std::max(y0 + 1, int(qint64(cy + 1) * ih / h));
        for (int cx = 0; cx < w; ++cx) {
            const int x0 = int(qint64(cx) * iw / w);
            const int x1 = std::max(x0 + 1, int(qint64(cx + 1) * iw / w));
            quint64 sum = 0;
            for (int y = y0; y < std::min(y1, ih); ++y) {
                const auto* line = reinterpret_cast<const QRgb*>(src.constScanLine(y));
                for (int x = x0; x < std::min(x1, iw); ++x)
                    sum += quint64(qGray(line[x]));
            }
            const quint64 n = quint64(std::min(y1, ih) - y0) * quint64(std::min(x1, iw) - x0);
            grid[qsizetype(cy) * w + cx] = char(n ? sum / n : 0);
        }
    }
    return grid;
}

std::optional<QList<double>> ScreenCapture::numberArray(const QJsonValue& value)
{
    if (!value.isArray())
        return std::nullopt;
    QList<double> out;
    for (const QJsonValue& v : value.toArray()) {
        if (!v.isDouble())
            return std::nullopt;
        out.append(v.toDouble());
    }
    return out;
}

void ScreenCapture::store(const CaptureMetadata& meta)
{
    m_lastMetadata.insert(meta.displayID, meta);
    m_lastActive = meta;
}

std::optional<CaptureMetadata> ScreenCapture::metadata(quint32 displayId) const
{
    const auto it = m_lastMetadata.constFind(displayId);
    if (it == m_lastMetadata.constEnd())
        return std::nullopt;
    return *it;
}

QJsonObject ScreenCapture::metaDict(const CaptureMetadata& meta, const QString& action)
{
    return QJsonObject{
        {QStringLiteral("action"), action},
        {QStringLiteral("displayID"), qint64(meta.displayID)},
        {QStringLiteral("pointPixelScale"), meta.pointPixelScale},
        {QStringLiteral("scale"), meta.scale},
        {QStringLiteral("sentSize"), QJsonArray{meta.sentSize.width(), meta.sentSize.height()}},
    };
}

QJsonObject ScreenCapture::imageContent(const QString& caption, const QByteArray& png,
                                        const CaptureMetadata& meta, const QString& action)
{
    return QJsonObject{
        {QStringLiteral("content"), QJsonArray{ToolResult::textItem(caption), ToolResult::imageItem(png)}},
        {QStringLiteral("meta"), metaDict(meta, action)},
    };
}

QCoro::Task<QJsonObject> ScreenCapture::captureActiveDisplay(QString caption)
{
    const Capture cap = captureFull();
    const QByteArray png = encodePNG(imageToSend(cap.image, cap.meta));
    if (png.isEmpty())
        throw CapabilityError::failed(QStringLiteral("falha ao codificar o screenshot em PNG"));
    store(cap.meta);
    co_return imageContent(caption, png, cap.meta, QStringLiteral("screenshot"));
}

QCoro::Task<QJsonObject> ScreenCapture::zoom(QJsonObject params)
{
    const auto region = numberArray(params.value(QStringLiteral("region")));
    if (!region || region->size() != 4)
        throw CapabilityError::failed(QStringLiteral("zoom requer region:[x1,y1,x2,y2]"));
    const Capture cap = captureFull();
    store(cap.meta);

    const double s = cap.meta.scale > 0 ? cap.meta.scale : 1.0;
    const double x1 = region->at(0) / s, y1 = region->at(1) / s;
    const double x2 = region->at(2) / s, y2 = region->at(3) / s;
    const double left = std::floor(std::min(x1, x2));
    const double top = std::floor(std::min(y1, y2));
    const double right = std::ceil(std::max(x1, x2));
    const double bottom = std::ceil(std::max(y1, y2));
    // Clip in doubles first: a region far outside the screen must not overflow int.
    const double cl = std::max(left, 0.0), ct = std::max(top, 0.0);
    const double cr = std::min(right, double(cap.image.width()));
    const double cb = std::min(bottom, double(cap.image.height()));
    if (!(cr - cl >= 1) || !(cb - ct >= 1))
        throw CapabilityError::outOfBounds(QStringLiteral("região de zoom fora dos limites da tela"));
    const QRect crop(int(cl), int(ct), int(cr - cl), int(cb - ct));
    const QImage part = cap.image.copy(crop);
    if (part.isNull())
        throw CapabilityError::outOfBounds(QStringLiteral("região de zoom fora dos limites da tela"));
    const QByteArray png = encodePNG(part);
    if (png.isEmpty())
        throw CapabilityError::failed(QStringLiteral("falha ao codificar o zoom em PNG"));

    QStringList numbers;
    for (double v : *region)
        numbers.append(Coordinates::integerText(v));
    const QString caption = QStringLiteral("Zoom da região [") + numbers.join(QStringLiteral(", ")) +
                            QStringLiteral("] em resolução nativa.");
    co_return imageContent(caption, png, cap.meta, QStringLiteral("zoom"));
}

QCoro::Task<CaptureMetadata> ScreenCapture::metadataEnsuringCapture()
{
    if (m_lastActive)
        co_return *m_lastActive;
    const Capture cap = captureFull();
    store(cap.meta);
    co_return cap.meta;
}

QCoro::Task<ScreenCapture::AgentCapture> ScreenCapture::captureForAgent()
{
    const Capture cap = captureFull();
    const QImage sent = imageToSend(cap.image, cap.meta);
    const QByteArray png = encodePNG(sent);
    if (png.isEmpty())
        throw CapabilityError::failed(QStringLiteral("falha ao codificar o screenshot (agente) em PNG"));
    store(cap.meta);
    co_return AgentCapture{QString::fromLatin1(png.toBase64()), QSizeF(sent.size()), cap.meta};
}

QCoro::Task<QByteArray> ScreenCapture::fingerprint(int cols, int rows)
{
    const Capture cap = captureFull();
    co_return downscaleGray(cap.image, cols, rows);
}
