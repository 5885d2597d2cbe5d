/*
 * Reads the main display through a grabber and turns it into PNG results, zoomed crops, metadata
 * or a grid of grey levels. Each coroutine takes a Turn, waits for the one before it, then hands a
 * job to a worker thread. The job fills a Shot; the coroutine resumes, checks that the instance
 * still exists, rethrows an error and, except for the grid, stores the metadata. Jobs share the
 * grabber but never touch the instance, so m_lastMetadata and m_lastActive stay out of the workers
 * and need no lock.
 */
#include "ScreenCapture.h"

#include "CapabilityError.h"
#include "Coordinates.h"
#include "OwnerOnlyFiles.h"
#include "PngEncoder.h"
#include "ToolResult.h"
#include "X11ScreenGrabber.h"

#include <QCoro/QCoroFuture>
#include <QDir>
#include <QFileInfo>
#include <QJsonArray>
#include <QMutex>
#include <QPointer>
#include <QPromise>
#include <QThreadPool>

#include <algorithm>
#include <cmath>
#include <type_traits>

namespace {

QThreadPool& screenWorkers()
{
    // Each instance runs one job at a time; the router's and that of screen-change detection may
    // overlap.
    static QThreadPool* pool = [] {
        // The pool is never destroyed, so the end of the process does not wait in its destructor
        // for a capture still running.
        auto* p = new QThreadPool;
        p->setMaxThreadCount(2);
        return p;
    }();
    return *pool;
}

// Build the future in a statement of its own, not inside a co_await expression: g++ 12 destroys
// the captures of a lambda temporary there twice.
template <typename Job> QFuture<std::invoke_result_t<Job&>> onWorker(Job job)
{
    using Result = std::invoke_result_t<Job&>;
    auto promise = std::make_shared<QPromise<Result>>();
    QFuture<Result> future = promise->future();
    promise->start();
    screenWorkers().start([promise, job = std::move(job)]() mutable {
        // Anything else a job throws (out of memory) reaches the awaiting caller, as it did when
        // the work ran on its thread.
        try {
            promise->addResult(job());
        } catch (...) {
            promise->setException(std::current_exception());
        }
        promise->finish();
    });
    return future;
}

// A capture job on a worker: the capability's own errors travel back in the result.
template <typename Shot, typename Work> QFuture<Shot> shotOnWorker(Work work)
{
    // The error is caught inside the job, so what the job had filled in before the throw comes
    // back with it; zoom() uses this to keep the metadata of a capture whose region missed. Other
    // exceptions pass on to onWorker().
    return onWorker([work = std::move(work)]() mutable {
        Shot s;
        try {
            work(s);
        } catch (const CapabilityError& e) {
            s.error = e;
        }
        return s;
    });
}

// An operation that resumes after its instance was destroyed (the app shutting down) touches nothing.
CapabilityError ended()
{
    return CapabilityError::failed(QStringLiteral("captura de tela encerrada"));
}

} // namespace

// Holds an operation until every operation called before it on the same instance has ended, and
// lets the next one go when it ends itself (also by an exception).
class ScreenCapture::Turn
{
public:
    // Calls A, B and C form a chain: A gets the empty future, which counts as finished, B gets A's
    // and C gets B's. The reference is used only here, so a Turn may outlive the instance it came
    // from.
    explicit Turn(QFuture<void>& lastTurn)
    {
        m_done.start();
        m_before = std::exchange(lastTurn, m_done.future());
    }
    // As a local of the coroutine, the Turn ends with it on every way out, after any metadata has
    // been stored.
    ~Turn() { m_done.finish(); }
    Turn(const Turn&) = delete;
    Turn& operator=(const Turn&) = delete;

    QFuture<void> before() const { return m_before; }

private:
    QPromise<void> m_done;
    QFuture<void> m_before;
};

// What a worker job hands back to the GUI thread.
struct ScreenCapture::Shot
{
    bool captured = false; // the screen was read and `meta` describes it
    CaptureMetadata meta;
    std::optional<CapabilityError> error;
    QJsonObject result;
    QString base64;
    QSizeF sentSize;
    QByteArray fingerprint;
};

ScreenCapture::ScreenCapture() : ScreenCapture(std::make_unique<X11ScreenGrabber>()) {}

ScreenCapture::ScreenCapture(std::unique_ptr<ScreenGrabber> grabber) : m_grabber(std::move(grabber)) {}

ScreenCapture::~ScreenCapture() = default;

QString ScreenCapture::diagnosticsPath()
{
    // The folder of the development pairing token; a capture never creates it.
    return QDir::homePath() + QLatin1String("/.vandrelis-vusk/cap-diag.txt");
}

// The line is rewritten only when it changes (or the file went away): a synced rewrite of the same
// line on every screenshot costs about a millisecond of each.
void ScreenCapture::writeDiagnostics(const QString& line)
{
    static QMutex mutex;
    static QString written;
    const QMutexLocker lock(&mutex);
    const QString path = diagnosticsPath();
    if (line == written && QFileInfo::exists(path))
        return;
    // After a failed write the remembered line is empty, which no diagnostics line equals, so the
    // next capture tries again.
    written = OwnerOnlyFiles::writeAtomically(path, line.toUtf8()) ? line : QString();
}

ScreenCapture::Capture ScreenCapture::captureFull()
{
    return captureWith(*m_grabber);
}

ScreenCapture::Capture ScreenCapture::captureWith(ScreenGrabber& grabber)
{
    using Failure = ScreenGrabber::Result::Failure;
    ScreenGrabber::Result grab = grabber.grabMainDisplay();

    // One line on the last capture, for diagnosing a screen that cannot be read; "fileExists" tells
    // whether the display handed back pixels.
    const QString diag =
        grab.failure == Failure::NoDisplay
            ? QStringLiteral("screencapture não iniciou: %1\n").arg(grab.error)
            : QStringLiteral("screencapture status=%1 fileExists=%2 stderr=%3\n")
                  .arg(grab.failure == Failure::ReadFailed ? grab.status : 0)
                  .arg(grab.failure == Failure::ReadFailed ? QStringLiteral("false") : QStringLiteral("true"))
                  .arg(grab.error);
    writeDiagnostics(diag);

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
    // A grab that reports no failure but has no image ends like a bad one, so the pixel sizes
    // below are above zero.
    if (grab.image.isNull())
        throw CapabilityError::targetNotFound(QStringLiteral("PNG do screencapture inválido"));

    const double wPx = grab.image.width();
    const double hPx = grab.image.height();
    CaptureMetadata meta;
    meta.displayID = grab.displayId;
    meta.originGlobalPt = grab.bounds.topLeft();
    meta.sizePt = grab.bounds.size();
    // Pixels per point: 2880 pixels across 1440 points give 2.0, which is also assumed when the
    // display reports no width.
    meta.pointPixelScale = grab.bounds.width() > 0 ? wPx / grab.bounds.width() : 2.0;
    meta.scale = Coordinates::sendScale(wPx, hPx);
    meta.sentSize = Coordinates::sentSize(wPx, hPx).toSize();
    meta.capturedAt = QDateTime::currentDateTime();
    return {std::move(grab.image), meta};
}

QImage ScreenCapture::resize(const QImage& image, QSizeF size)
{
    // Fractions are cut off, so a side below 1 gives a null image; imageToSend() then falls back
    // to the full one.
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

QByteArray ScreenCapture::encodePNG(const QImage& image)
{
    return PngEncoder::encode(image);
}

// Returns cols x rows bytes, row by row. Arguments below 1 count as 1, and a null image gives
// zeros, so the length depends on the arguments alone.
QByteArray ScreenCapture::downscaleGray(const QImage& image, int cols, int rows)
{
    const int w = std::max(1, cols);
    const int h = std::max(1, rows);
    QByteArray grid(qsizetype(w) * h, '\0');
    if (image.isNull())
        return grid;
    // The loop reads scan lines as QRgb, which needs 32-bit pixels in this layout; other formats
    // are converted first.
    const QImage src = image.format() == QImage::Format_RGB32 || image.format() == QImage::Format_ARGB32
                           ? image
                           : image.convertToFormat(QImage::Format_RGB32);
    const int iw = src.width();
    const int ih = src.height();
    // Each cell is the mean grey of the pixels it covers (a cell smaller than a pixel takes the
    // pixel under it).
    for (int cy = 0; cy < h; ++cy) {
        // Neighbouring cells share their border: 1080 rows in 32 cells give 0 to 33, then 33 to
        // 67, end excluded, so no row is lost or counted twice unless there are fewer rows than
        // cells. The 64-bit product keeps large sizes from overflowing int.
        const int y0 = int(qint64(cy) * ih / h);
        const int y1 = std::max(y0 + 1, int(qint64(cy + 1) * ih / h));
        for (int cx = 0; cx < w; ++cx) {
            const int x0 = int(qint64(cx) * iw / w);
            // With 10 columns in 48 cells, cell 5 starts at 50 / 48 = 1 and would also end at 60 /
            // 48 = 1; the + 1 gives it pixel 1.
            const int x1 = std::max(x0 + 1, int(qint64(cx + 1) * iw / w));
            quint64 sum = 0;
            for (int y = y0; y < std::min(y1, ih); ++y) {
                const auto* line = reinterpret_cast<const QRgb*>(src.constScanLine(y));
                for (int x = x0; x < std::min(x1, iw); ++x)
                    sum += quint64(qGray(line[x]));
            }
            // The mean is cut to a whole number from 0 to 255. char may be signed, so a reader
            // must take the byte as unsigned: 200 can read as -56.
            const quint64 n = quint64(std::min(y1, ih) - y0) * quint64(std::min(x1, iw) - x0);
            grid[qsizetype(cy) * w + cx] = char(n ? sum / n : 0);
        }
    }
    return grid;
}

// One element that is not a number rejects the whole array, while an empty array gives an empty
// list, so callers check the length themselves.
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

// Called before the Turn ends, so the next operation in line finds this metadata.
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
        {QStringLiteral("content"),
         QJsonArray{ToolResult::textItem(caption), ToolResult::imageItemFromBase64(PngEncoder::base64(png))}},
        {QStringLiteral("meta"), metaDict(meta, action)},
    };
}

QCoro::Task<QJsonObject> ScreenCapture::captureActiveDisplay(QString caption)
{
    // The instance can be destroyed while the coroutine is suspended, and afterwards only this
    // pointer can tell. The Turn is also taken before any wait, so the captures follow the order
    // of the calls.
    const QPointer<ScreenCapture> alive(this);
    const Turn turn(m_lastTurn);
    co_await turn.before();
    if (!alive)
        throw ended();
    const QFuture<Shot> job =
        shotOnWorker<Shot>([grabber = m_grabber, caption = std::move(caption)](Shot& s) {
            const Capture cap = captureWith(*grabber);
            s.meta = cap.meta;
            s.captured = true;
            const QByteArray png = encodePNG(imageToSend(cap.image, cap.meta));
            if (png.isEmpty())
                throw CapabilityError::failed(QStringLiteral("falha ao codificar o screenshot em PNG"));
            s.result = imageContent(caption, png, cap.meta, QStringLiteral("screenshot"));
        });
    const Shot shot = co_await job;
    if (!alive)
        throw ended();
    // On an error nothing is stored, even when only the encoding failed, so the earlier metadata
    // stays in force.
    if (shot.error)
        throw *shot.error;
    store(shot.meta);
    co_return shot.result;
}

QCoro::Task<QJsonObject> ScreenCapture::zoom(QJsonObject params)
{
    // Checked before taking a turn, so a malformed call fails without waiting or reading the
    // screen.
    const auto region = numberArray(params.value(QStringLiteral("region")));
    if (!region || region->size() != 4)
        throw CapabilityError::failed(QStringLiteral("zoom requer region:[x1,y1,x2,y2]"));
    const QPointer<ScreenCapture> alive(this);
    const Turn turn(m_lastTurn);
    co_await turn.before();
    if (!alive)
        throw ended();
    const QFuture<Shot> job = shotOnWorker<Shot>([grabber = m_grabber, region = *region](Shot& s) {
        const Capture cap = captureWith(*grabber);
        s.meta = cap.meta;
        s.captured = true;

        // The region is in pixels of the scaled screenshot. With scale 0.5, [300, 200, 100, 51]
        // divides to 600, 400, 200, 102; sorting the corners gives 200, 102 to 600, 400, and
        // rounding outward keeps pixels the region only partly covers.
        const double scale = cap.meta.scale > 0 ? cap.meta.scale : 1.0;
        const double x1 = region.at(0) / scale, y1 = region.at(1) / scale;
        const double x2 = region.at(2) / scale, y2 = region.at(3) / scale;
        const double left = std::floor(std::min(x1, x2));
        const double top = std::floor(std::min(y1, y2));
        const double right = std::ceil(std::max(x1, x2));
        const double bottom = std::ceil(std::max(y1, y2));
        // Clip in doubles first: a region far outside the screen must not overflow int.
        const double cl = std::max(left, 0.0), ct = std::max(top, 0.0);
        // On a screen 1920 pixels wide, 1900 to 2100 is cut to 20 columns, while 2000 to 2100
        // leaves 1920 - 2000 = -80 and is rejected. Without the cut, copy() would fill the part
        // outside the image with blank pixels.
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
        for (double v : region)
            numbers.append(Coordinates::integerText(v));
        const QString caption = QStringLiteral("Zoom da região [") + numbers.join(QStringLiteral(", ")) +
                                QStringLiteral("] em resolução nativa.");
        // The metadata is that of the whole display: sentSize is the size of the scaled
        // screenshot, not of this crop.
        s.result = imageContent(caption, png, cap.meta, QStringLiteral("zoom"));
    });
    const Shot shot = co_await job;
    if (!alive)
        throw ended();
    // The fresh capture is kept even when the region misses it.
    if (shot.captured)
        store(shot.meta);
    if (shot.error)
        throw *shot.error;
    co_return shot.result;
}

QCoro::Task<CaptureMetadata> ScreenCapture::metadataEnsuringCapture()
{
    const QPointer<ScreenCapture> alive(this);
    const Turn turn(m_lastTurn);
    co_await turn.before();
    if (!alive)
        throw ended();
    // Looked up only after the wait, so a call made during the first screenshot uses its metadata
    // instead of reading the screen again. The age of the metadata is not checked.
    if (m_lastActive)
        co_return *m_lastActive;
    const QFuture<Shot> job = shotOnWorker<Shot>([grabber = m_grabber](Shot& s) {
        s.meta = captureWith(*grabber).meta;
        s.captured = true;
    });
    const Shot shot = co_await job;
    if (!alive)
        throw ended();
    if (shot.error)
        throw *shot.error;
    store(shot.meta);
    co_return shot.meta;
}

QCoro::Task<ScreenCapture::AgentCapture> ScreenCapture::captureForAgent()
{
    const QPointer<ScreenCapture> alive(this);
    const Turn turn(m_lastTurn);
    co_await turn.before();
    if (!alive)
        throw ended();
    const QFuture<Shot> job = shotOnWorker<Shot>([grabber = m_grabber](Shot& s) {
        const Capture cap = captureWith(*grabber);
        s.meta = cap.meta;
        s.captured = true;
        const QImage sent = imageToSend(cap.image, cap.meta);
        const QByteArray png = encodePNG(sent);
        if (png.isEmpty())
            throw CapabilityError::failed(QStringLiteral("falha ao codificar o screenshot (agente) em PNG"));
        s.base64 = QString::fromLatin1(PngEncoder::base64(png));
        // Measured on the image itself, since imageToSend() may have returned the full one, which
        // meta.sentSize would not describe.
        s.sentSize = QSizeF(sent.size());
    });
    const Shot shot = co_await job;
    if (!alive)
        throw ended();
    if (shot.error)
        throw *shot.error;
    store(shot.meta);
    co_return AgentCapture{shot.base64, shot.sentSize, shot.meta};
}

QCoro::Task<QByteArray> ScreenCapture::fingerprint(int cols, int rows)
{
    const QPointer<ScreenCapture> alive(this);
    const Turn turn(m_lastTurn);
    co_await turn.before();
    if (!alive)
        throw ended();
    const QFuture<Shot> job = shotOnWorker<Shot>([grabber = m_grabber, cols, rows](Shot& s) {
        // The full-resolution image is averaged directly; the default 48 x 32 grid gives 1536
        // bytes. meta stays unset, so storing this Shot would replace good metadata with an empty
        // one.
        s.fingerprint = downscaleGray(captureWith(*grabber).image, cols, rows);
        s.captured = true;
    });
    const Shot shot = co_await job;
    if (!alive)
        throw ended();
    if (shot.error)
        throw *shot.error;
    co_return shot.fingerprint;
}
