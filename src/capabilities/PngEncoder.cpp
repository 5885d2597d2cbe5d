#include "PngEncoder.h"

#include "FastDeflate.h"

#include <QThread>
#include <QThreadPool>
#include <QtEndian>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <latch>
#include <new>
#include <vector>

#include <libdeflate.h>
#include <zlib.h>

namespace {

constexpr int kWindow = 32768;
constexpr int kMaxThreads = 8;
constexpr int kStripesPerThread = 3; // parts of a screen differ in cost: idle threads take the next stripe
constexpr int kMinStripeRows = 32;
constexpr size_t kKeptRows = 4 * 1024 * 1024;

// One core is left to the GUI thread, which must keep drawing while a screenshot is encoded.
int encodeThreads()
{
    return std::clamp(QThread::idealThreadCount() - 1, 1, kMaxThreads);
}

// The caller compresses stripes itself too, so the pool needs one thread fewer.
QThreadPool& stripePool()
{
    static QThreadPool* pool = [] {
        auto* p = new QThreadPool;
        p->setMaxThreadCount(std::max(1, encodeThreads() - 1));
        return p;
    }();
    return *pool;
}

// Runs job(0) .. job(count - 1) on the pool and the calling thread; each thread takes the next
// index as soon as it is free, so uneven parts even out.
template <typename Job> void runParallel(int count, const Job& job)
{
    std::atomic<int> next{0};
    const auto work = [&] {
        for (int i = next++; i < count; i = next++)
            job(i);
    };
    const int helpers = std::min(count, encodeThreads()) - 1;
    std::latch done(std::max(helpers, 0));
    for (int k = 0; k < helpers; ++k) {
        stripePool().start([&] {
            work();
            done.count_down();
        });
    }
    work();
    done.wait();
}

void putBigEndian(uchar* p, quint32 v)
{
    p[0] = uchar(v >> 24);
    p[1] = uchar(v >> 16);
    p[2] = uchar(v >> 8);
    p[3] = uchar(v);
}

// Each byte of a minus the same byte of b, modulo 256, in one step for the four.
inline quint32 bytewiseMinus(quint32 a, quint32 b)
{
    return ((a | 0x80808080u) - (b & 0x7f7f7f7fu)) ^ ((a ^ ~b) & 0x80808080u);
}

// Writes R, G, B of a 0xAARRGGBB word and one byte more, which the next pixel overwrites.
inline void putRgb(uchar* dst, quint32 v)
{
    const quint32 rgb = ((v >> 16) & 0xffu) | (v & 0xff00u) | ((v & 0xffu) << 16);
    uchar bytes[4];
    qToLittleEndian(rgb, bytes);
    std::memcpy(dst, bytes, 4);
}

// One PNG row: the filter type byte, then R, G, B per pixel; writes one byte past the row.
void filterRow(const QImage& image, int y, PngEncoder::Filter filter, uchar* dst)
{
    const auto* px = reinterpret_cast<const QRgb*>(image.constScanLine(y));
    const int w = image.width();
    switch (filter) {
    case PngEncoder::Filter::None:
        *dst++ = 0;
        for (int x = 0; x < w; ++x, dst += 3)
            putRgb(dst, px[x]);
        break;
    case PngEncoder::Filter::Sub: {
        *dst++ = 1;
        QRgb left = 0;
        for (int x = 0; x < w; ++x, dst += 3) {
            putRgb(dst, bytewiseMinus(px[x], left));
            left = px[x];
        }
        break;
    }
    case PngEncoder::Filter::Up: {
        *dst++ = 2;
        if (y == 0) {
            for (int x = 0; x < w; ++x, dst += 3)
                putRgb(dst, px[x]);
            break;
        }
        const auto* up = reinterpret_cast<const QRgb*>(image.constScanLine(y - 1));
        for (int x = 0; x < w; ++x, dst += 3)
            putRgb(dst, bytewiseMinus(px[x], up[x]));
        break;
    }
    }
}

struct Stripe
{
    int y0 = 0;
    int y1 = 0;
    bool first = false;
    bool last = false;
    QByteArray chunk; // a whole IDAT chunk but its CRC; the last one keeps 4 bytes for the checksum
    uLong adler = 1;  // of this stripe's rows alone
    uLong crc = 0;    // of the chunk's type and data so far
    bool ok = false;
};

// zlib's deflate of one stripe into s.chunk after `head` bytes, leaving `tail` bytes free at the end.
bool deflateRows(const uchar* input, qsizetype length, qsizetype dictLength, int level, qsizetype head,
                 qsizetype tail, Stripe& s)
{
    z_stream zs{};
    if (deflateInit2(&zs, std::clamp(level, 0, 9), Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY) != Z_OK)
        return false;
    struct End
    {
        z_stream* zs;
        ~End() { deflateEnd(zs); }
    } end{&zs};
    if (dictLength > 0 && deflateSetDictionary(&zs, input - dictLength, uInt(dictLength)) != Z_OK)
        return false;
    qsizetype capacity = head + qsizetype(deflateBound(&zs, uLong(length))) + 16 + tail;
    s.chunk.resize(capacity);
    zs.next_in = const_cast<Bytef*>(input);
    zs.avail_in = uInt(length);
    qsizetype written = head;
    const int flush = s.last ? Z_FINISH : Z_SYNC_FLUSH;
    for (;;) {
        zs.next_out = reinterpret_cast<Bytef*>(s.chunk.data()) + written;
        zs.avail_out = uInt(capacity - tail - written);
        const int ret = deflate(&zs, flush);
        if (ret == Z_STREAM_ERROR)
            return false;
        written = capacity - tail - qsizetype(zs.avail_out);
        const bool done = s.last ? ret == Z_STREAM_END : zs.avail_in == 0 && zs.avail_out > 0;
        if (done)
            break;
        capacity *= 2;
        s.chunk.resize(capacity);
    }
    s.chunk.resize(written + tail);
    return true;
}

void compressStripe(const QImage& image, const PngEncoder::Options& options, Stripe& s)
{
    try {
        const qsizetype bpl = 1 + qsizetype(image.width()) * 3;
        const int dictRows = s.y0 > 0 ? int(std::min<qsizetype>(s.y0, (kWindow + bpl - 1) / bpl)) : 0;
        // Kept per thread while it stays small: fresh memory of this size costs page faults.
        thread_local std::vector<uchar> kept;
        std::vector<uchar> large;
        const size_t rowsSize = size_t(dictRows + s.y1 - s.y0) * size_t(bpl) + 1;
        std::vector<uchar>& rows = rowsSize <= kKeptRows ? kept : large;
        if (rows.size() < rowsSize)
            rows.resize(rowsSize);
        for (int r = 0; r < dictRows + s.y1 - s.y0; ++r)
            filterRow(image, s.y0 - dictRows + r, options.filter, rows.data() + qsizetype(r) * bpl);
        const uchar* input = rows.data() + qsizetype(dictRows) * bpl;
        const qsizetype length = qsizetype(s.y1 - s.y0) * bpl;

        const qsizetype head = 8 + (s.first ? 2 : 0);
        const qsizetype tail = s.last ? 4 : 0;
        if (options.deflate == PngEncoder::Deflate::Fast) {
            s.chunk.resize(head);
            FastDeflate::compress(rows.data(), 0, qsizetype(dictRows) * bpl,
                                  qsizetype(dictRows) * bpl + length, 3, bpl, s.last, s.chunk);
            s.chunk.resize(s.chunk.size() + tail);
        } else if (!deflateRows(input, length,
                                dictRows > 0 ? std::min<qsizetype>(kWindow, qsizetype(dictRows) * bpl) : 0,
                                options.level, head, tail, s)) {
            return;
        }
        const qsizetype written = s.chunk.size() - tail;

        auto* p = reinterpret_cast<uchar*>(s.chunk.data());
        putBigEndian(p, quint32(s.chunk.size() - 8));
        std::copy_n("IDAT", 4, p + 4);
        if (s.first) {
            p[8] = 0x78; // deflate, 32 KiB window
            p[9] = 0x01; // fastest, no dictionary; 0x7801 is a multiple of 31
        }
        s.adler = libdeflate_adler32(1, input, size_t(length));
        s.crc = libdeflate_crc32(0, p + 4, size_t(written - 4));
        s.ok = true;
    } catch (const std::bad_alloc&) {
        s.ok = false;
    }
}

void appendChunk(QByteArray& out, const char* type, const QByteArray& data)
{
    uchar len[4];
    putBigEndian(len, quint32(data.size()));
    out.append(reinterpret_cast<const char*>(len), 4);
    const qsizetype start = out.size();
    out.append(type, 4);
    out.append(data);
    uchar crc[4];
    putBigEndian(crc, quint32(crc32(0, reinterpret_cast<const Bytef*>(out.constData()) + start,
                                    uInt(out.size() - start))));
    out.append(reinterpret_cast<const char*>(crc), 4);
}

} // namespace

QByteArray PngEncoder::encode(const QImage& image)
{
    return encode(image, Options{});
}

QByteArray PngEncoder::encode(const QImage& image, const Options& options)
{
    if (image.isNull() || image.width() <= 0 || image.height() <= 0)
        return {};
    const QImage src =
        image.format() == QImage::Format_RGB32 ? image : image.convertToFormat(QImage::Format_RGB32);
    if (src.isNull())
        return {};
    const int h = src.height();
    const int n = options.stripes > 0
                      ? std::min(options.stripes, h)
                      : std::clamp(std::min(encodeThreads() * kStripesPerThread, h / kMinStripeRows), 1,
                                   kMaxThreads * kStripesPerThread);

    std::vector<Stripe> stripes(static_cast<size_t>(n));
    for (int i = 0; i < n; ++i) {
        Stripe& s = stripes[size_t(i)];
        s.y0 = int(qint64(h) * i / n);
        s.y1 = int(qint64(h) * (i + 1) / n);
        s.first = i == 0;
        s.last = i == n - 1;
    }
    runParallel(n, [&](int i) { compressStripe(src, options, stripes[size_t(i)]); });

    uLong adler = 1;
    qsizetype total = 8 + 25 + 12;
    const qsizetype bpl = 1 + qsizetype(src.width()) * 3;
    for (Stripe& s : stripes) {
        if (!s.ok)
            return {};
        adler = adler32_combine(adler, s.adler, z_off_t(qsizetype(s.y1 - s.y0) * bpl));
        total += s.chunk.size() + 4;
    }
    Stripe& lastStripe = stripes.back();
    auto* tail = reinterpret_cast<uchar*>(lastStripe.chunk.data()) + lastStripe.chunk.size() - 4;
    putBigEndian(tail, quint32(adler));
    lastStripe.crc = libdeflate_crc32(quint32(lastStripe.crc), tail, 4);

    QByteArray out;
    out.reserve(total);
    out.append("\x89PNG\r\n\x1a\n", 8);
    QByteArray ihdr(13, '\0');
    auto* hp = reinterpret_cast<uchar*>(ihdr.data());
    putBigEndian(hp, quint32(src.width()));
    putBigEndian(hp + 4, quint32(h));
    hp[8] = 8; // bits per sample
    hp[9] = 2; // RGB
    appendChunk(out, "IHDR", ihdr);
    for (const Stripe& s : stripes) {
        out.append(s.chunk);
        uchar crc[4];
        putBigEndian(crc, quint32(s.crc));
        out.append(reinterpret_cast<const char*>(crc), 4);
    }
    appendChunk(out, "IEND", {});
    return out;
}

QByteArray PngEncoder::base64(const QByteArray& bytes)
{
    static constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    constexpr qsizetype kPart = 96 * 1024; // a multiple of 3
    const qsizetype n = bytes.size();
    QByteArray out((n + 2) / 3 * 4, Qt::Uninitialized);
    const auto* in = reinterpret_cast<const uchar*>(bytes.constData());
    char* text = out.data();
    const int parts = int((n + kPart - 1) / kPart);
    const auto encodePart = [&](int part) {
        const qsizetype begin = qsizetype(part) * kPart;
        const qsizetype end = std::min(n, begin + kPart);
        char* o = text + begin / 3 * 4;
        qsizetype i = begin;
        for (; i + 3 <= end; i += 3) {
            const quint32 v = quint32(in[i]) << 16 | quint32(in[i + 1]) << 8 | in[i + 2];
            o[0] = kAlphabet[v >> 18];
            o[1] = kAlphabet[(v >> 12) & 63];
            o[2] = kAlphabet[(v >> 6) & 63];
            o[3] = kAlphabet[v & 63];
            o += 4;
        }
        if (i < end) { // only the last part has 1 or 2 bytes left over
            const quint32 v = quint32(in[i]) << 16 | (i + 1 < end ? quint32(in[i + 1]) << 8 : 0);
            o[0] = kAlphabet[v >> 18];
            o[1] = kAlphabet[(v >> 12) & 63];
            o[2] = i + 1 < end ? kAlphabet[(v >> 6) & 63] : '=';
            o[3] = '=';
        }
    };
    if (parts <= 1)
        encodePart(0);
    else
        runParallel(parts, encodePart);
    return out;
}
