#pragma once

#include <QByteArray>
#include <QImage>

// Writes an opaque image as an 8-bit RGB PNG. The rows are cut into horizontal stripes that are
// compressed at the same time on several threads (all but one core) and joined into the single
// zlib stream a PNG holds: every stripe but the last ends on a byte boundary without closing the
// stream, and may refer back to the last 32 KiB of the rows before it, so the joined stream is
// about as small as a serial one.
class PngEncoder
{
public:
    enum class Filter { None, Sub, Up };
    enum class Deflate { Fast, Zlib };

    // The defaults were chosen by measurement on screens (bench/screen).
    struct Options
    {
        Deflate deflate = Deflate::Fast;
        int level = 1;   // Zlib only
        int stripes = 0; // 0: a few for each core but one
        Filter filter = Filter::Up;
    };

    // Nothing for a null or empty image, or when memory runs out.
    static QByteArray encode(const QImage& image);
    static QByteArray encode(const QImage& image, const Options& options);

    // Standard base64 with padding, the same as QByteArray::toBase64(), made on the same threads.
    static QByteArray base64(const QByteArray& bytes);
};
