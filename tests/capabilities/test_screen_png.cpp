// The screenshot PNG: whatever the size, the number of stripes compressed apart and the row filter,
// the file is one well-formed zlib stream that decodes to the very pixels it was given.
#include "PngEncoder.h"

#include <QImage>
#include <QRandomGenerator>
#include <QTest>

#include <zlib.h>

namespace {

// Noise on the left (little to match), flat panels on the right, and bands of rows repeated from
// rows above them, so that matches reach back across stripe boundaries.
QImage sample(int w, int h, quint32 seed = 1)
{
    // The fixed seed makes each run draw the same picture, so a failing pixel can be reproduced.
    QImage img(w, h, QImage::Format_RGB32);
    QRandomGenerator rng(seed);
    for (int y = 0; y < h; ++y) {
        auto* line = reinterpret_cast<QRgb*>(img.scanLine(y));
        for (int x = 0; x < w; ++x) {
            if (x < w / 3)
                line[x] = qRgb(int(rng.bounded(256)), int(rng.bounded(256)), int(rng.bounded(256)));
            else
                line[x] = (x / 40 + y / 25) % 3 ? qRgb(246, 246, 248) : qRgb(20, 110, 170);
        }
        // Overwrites the row just drawn with the one five above it: rows 12 to 14 repeat rows 7 to
        // 9, rows 24 to 26 repeat 19 to 21. The lower bound keeps rows 0 to 2, which also satisfy
        // the modulo, from reading above the image.
        if (y >= 5 && (y / 3) % 4 == 0)
            std::copy_n(reinterpret_cast<const QRgb*>(img.constScanLine(y - 5)), w, line);
    }
    return img;
}

struct Parsed
{
    // Stays false until the last check has passed; on an early return, problem names the check
    // that failed.
    bool ok = false;
    QString problem;
    QByteArray rows; // the inflated scanlines
    int idatChunks = 0;
};

quint32 bigEndian(const uchar* p)
{
    // PNG stores its numbers with the high byte first. Each byte is widened before its shift
    // because a byte such as 0x89 moved by 24 would not fit a signed int. The bytes 00 00 01 02
    // give 258.
    return quint32(p[0]) << 24 | quint32(p[1]) << 16 | quint32(p[2]) << 8 | p[3];
}

// Checks every chunk's CRC and inflates the IDAT data as one zlib stream that must end exactly
// where the data ends.
Parsed parse(const QByteArray& png)
{
    Parsed r;
    if (!png.startsWith("\x89PNG\r\n\x1a\n")) {
        r.problem = QStringLiteral("signature");
        return r;
    }
    QByteArray idat;
    const auto* p = reinterpret_cast<const uchar*>(png.constData());
    qsizetype at = 8;
    bool ended = false;
    // A chunk takes 12 bytes besides its data: length, type and CRC, 4 each. The walk starts at 8,
    // just after the signature.
    while (at + 12 <= png.size()) {
        const quint32 len = bigEndian(p + at);
        // A length that runs past the file must stop the walk before the CRC below reads that far;
        // ended is then still false and the layout check reports it.
        if (at + 12 + qsizetype(len) > png.size())
            break;
        const QByteArray type = png.mid(at + 4, 4);
        // The CRC covers the type and the data but not the length, hence len + 4 bytes from the
        // type onwards.
        if (crc32(0, p + at + 4, len + 4) != bigEndian(p + at + 8 + len)) {
            r.problem = QStringLiteral("CRC of ") + QString::fromLatin1(type);
            return r;
        }
        if (type == "IDAT") {
            idat += png.mid(at + 8, len);
            ++r.idatChunks;
        }
        at += 12 + len;
        if (type == "IEND") {
            ended = true;
            break;
        }
    }
    // Also catches bytes left after IEND, since the loop stops right behind that chunk.
    if (!ended || at != png.size()) {
        r.problem = QStringLiteral("chunk layout");
        return r;
    }
    // Zeroed allocator fields make zlib use its own malloc and free.
    z_stream zs{};
    inflateInit(&zs);
    zs.next_in = reinterpret_cast<Bytef*>(idat.data());
    zs.avail_in = uInt(idat.size());
    int ret = Z_OK;
    char buf[65536];
    // Inflates 64 KiB at a time. A stream cut short does not loop for ever: with no input left
    // inflate returns Z_BUF_ERROR, which ends the loop.
    while (ret == Z_OK) {
        zs.next_out = reinterpret_cast<Bytef*>(buf);
        zs.avail_out = sizeof buf;
        ret = inflate(&zs, Z_NO_FLUSH);
        r.rows.append(buf, qsizetype(sizeof buf - zs.avail_out));
    }
    inflateEnd(&zs);
    // Z_STREAM_END also means that the Adler-32 checksum matched. Input left over would mean that
    // a stripe closed the stream too early.
    if (ret != Z_STREAM_END || zs.avail_in != 0) {
        r.problem = QStringLiteral("zlib stream: %1, %2 bytes left").arg(ret).arg(zs.avail_in);
        return r;
    }
    r.ok = true;
    return r;
}

} // namespace

class TestScreenPng : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void roundTrip_data();
    void roundTrip();
    void otherFormats();
    void nothingToEncode();
    void base64();
};

void TestScreenPng::roundTrip_data()
{
    using F = PngEncoder::Filter;
    // Enum values travel through the table as int and are cast back in roundTrip.
    const int fast = int(PngEncoder::Deflate::Fast);
    const int zlib = int(PngEncoder::Deflate::Zlib);
    QTest::addColumn<QSize>("size");
    QTest::addColumn<int>("pattern"); // 0: the sample screen, 1: one flat colour, 2: noise only
    QTest::addColumn<int>("deflate");
    QTest::addColumn<int>("stripes");
    QTest::addColumn<int>("filter");
    QTest::addColumn<int>("level");
    QTest::newRow("one pixel") << QSize(1, 1) << 0 << fast << 0 << int(F::Up) << 1;
    QTest::newRow("one column") << QSize(1, 40) << 0 << fast << 0 << int(F::Up) << 1;
    // Five rows cannot fill eight stripes, so five IDAT chunks are expected.
    QTest::newRow("fewer rows than stripes asked") << QSize(7, 5) << 0 << fast << 8 << int(F::Up) << 1;
    QTest::newRow("screen, stripes by core count") << QSize(1280, 800) << 0 << fast << 0 << int(F::Up) << 1;
    QTest::newRow("sent size, 8 stripes") << QSize(1356, 847) << 0 << fast << 8 << int(F::Up) << 1;
    QTest::newRow("one row per stripe") << QSize(2000, 40) << 0 << fast << 40 << int(F::Up) << 1;
    // A row longer than the 32 KiB window: a stripe starts from part of the row before it.
    QTest::newRow("rows longer than the window") << QSize(12000, 20) << 0 << fast << 4 << int(F::Up) << 1;
    // More input than one set of Huffman tables covers, in one stripe.
    QTest::newRow("several blocks per stripe") << QSize(1000, 300) << 0 << fast << 1 << int(F::Up) << 1;
    QTest::newRow("flat: longest matches") << QSize(1000, 300) << 1 << fast << 3 << int(F::Up) << 1;
    QTest::newRow("noise: literals only") << QSize(600, 300) << 2 << fast << 3 << int(F::Up) << 1;
    QTest::newRow("no filter") << QSize(300, 200) << 0 << fast << 3 << int(F::None) << 1;
    QTest::newRow("sub filter") << QSize(300, 200) << 0 << fast << 3 << int(F::Sub) << 1;
    QTest::newRow("zlib, 8 stripes") << QSize(1356, 847) << 0 << zlib << 8 << int(F::None) << 1;
    QTest::newRow("zlib, rows longer than the window")
        << QSize(12000, 20) << 0 << zlib << 4 << int(F::Up) << 1;
    // Level 0 stores the bytes uncompressed, so this row tests the joining of stripes without any
    // matches.
    QTest::newRow("zlib stored, level 0") << QSize(300, 200) << 0 << zlib << 3 << int(F::None) << 0;
    QTest::newRow("zlib level 9") << QSize(300, 200) << 0 << zlib << 3 << int(F::Sub) << 9;
}

void TestScreenPng::roundTrip()
{
    QFETCH(QSize, size);
    QFETCH(int, pattern);
    QFETCH(int, deflate);
    QFETCH(int, stripes);
    QFETCH(int, filter);
    QFETCH(int, level);
    QImage img = sample(size.width(), size.height());
    if (pattern == 1) {
        img.fill(QColor(246, 246, 248));
    } else if (pattern == 2) {
        QRandomGenerator rng(3);
        for (int y = 0; y < img.height(); ++y)
            rng.fillRange(reinterpret_cast<quint32*>(img.scanLine(y)), img.width());
        img = img.convertToFormat(QImage::Format_RGB32); // opaque
    }
    PngEncoder::Options options;
    options.deflate = PngEncoder::Deflate(deflate);
    options.stripes = stripes;
    options.filter = PngEncoder::Filter(filter);
    options.level = level;
    const QByteArray png = PngEncoder::encode(img, options);

    const Parsed parsed = parse(png);
    QVERIFY2(parsed.ok, qPrintable(parsed.problem));
    // Each row is one filter byte and three bytes per pixel: 4 bytes for the single pixel, 4069
    // for a row 1356 wide.
    QCOMPARE(parsed.rows.size(), qsizetype(size.height()) * (1 + 3 * size.width()));
    // With 0 the encoder picks the number of stripes itself, so there is nothing fixed to compare.
    if (stripes > 0)
        QCOMPARE(parsed.idatChunks, std::min(stripes, size.height()));
    // At 1000 x 300 the flat picture must fit in under 3000 bytes, from 900300 bytes of rows.
    if (pattern == 1)
        QVERIFY(png.size() < size.width() * size.height() / 100);

    // parse leaves the row filters in place; Qt's decoder undoes them, so a wrong filter byte
    // shows up here.
    QImage decoded = QImage::fromData(png, "PNG");
    QCOMPARE(decoded.size(), size);
    decoded = decoded.convertToFormat(QImage::Format_RGB32);
    for (int y = 0; y < size.height(); ++y) {
        const auto* want = reinterpret_cast<const QRgb*>(img.constScanLine(y));
        const auto* got = reinterpret_cast<const QRgb*>(decoded.constScanLine(y));
        for (int x = 0; x < size.width(); ++x) {
            // The top byte of an RGB32 pixel carries no colour and may hold noise, so it is set to
            // ff first: 12abcdef is compared as ffabcdef.
            if ((want[x] | 0xff000000u) != got[x])
                QFAIL(qPrintable(QStringLiteral("pixel (%1, %2): %3 instead of %4")
                                     .arg(x)
                                     .arg(y)
                                     .arg(got[x], 8, 16)
                                     .arg(want[x], 8, 16)));
        }
    }
}

void TestScreenPng::otherFormats()
{
    // An odd width leaves padding at the end of RGB888 and RGB16 rows (291 bytes padded to 292),
    // which must not leak into the pixels.
    const QImage img = sample(97, 61, 7);
    for (QImage::Format f :
         {QImage::Format_RGB888, QImage::Format_ARGB32_Premultiplied, QImage::Format_RGB16}) {
        const QImage input = img.convertToFormat(f);
        const QImage decoded = QImage::fromData(PngEncoder::encode(input), "PNG");
        // Compared with the converted input, not with img, because RGB16 has already dropped low
        // colour bits.
        QCOMPARE(decoded.convertToFormat(QImage::Format_RGB32), input.convertToFormat(QImage::Format_RGB32));
    }
}

void TestScreenPng::nothingToEncode()
{
    // Qt makes a null image for a zero width too, so both calls expect empty output instead of a
    // PNG without pixels.
    QVERIFY(PngEncoder::encode(QImage()).isEmpty());
    QVERIFY(PngEncoder::encode(QImage(0, 10, QImage::Format_RGB32)).isEmpty());
}

// Made in parts on several threads, the text must equal Qt's own across part boundaries and tails.
void TestScreenPng::base64()
{
    // Divisible by 3, so this many bytes become exactly 131072 characters without padding. The
    // sizes around it end with zero, one or two spare bytes.
    constexpr int kPart = 96 * 1024;
    QRandomGenerator rng(5);
    for (int size : {0, 1, 2, 3, 4, 5, kPart - 1, kPart, kPart + 1, kPart + 2, 3 * kPart + 2, 1000003}) {
        QByteArray bytes(size, '\0');
        for (char& c : bytes)
            c = char(rng.bounded(256));
        QCOMPARE(PngEncoder::base64(bytes), bytes.toBase64());
    }
}

QTEST_GUILESS_MAIN(TestScreenPng)
#include "test_screen_png.moc"
