#pragma once

#include <QByteArray>

// A deflate compressor made for screen pictures: it looks for repeats only at the previous pixel,
// the pixel above and the last place the same four bytes were seen, and codes each block with
// its own Huffman tables. Several times faster than zlib's fastest level, and about as small on
// screens.
namespace FastDeflate {

// Appends to `out` the deflate blocks of data[begin, end). Matches may reach back to `windowStart`
// (bytes the decoder has already produced before `begin`). `pixelBytes` and `rowBytes` give the
// distances of the previous pixel and of the pixel above. The output ends on a byte boundary:
// with the final block when `last`, else with an empty stored block, so that the blocks of the
// next stretch can follow directly.
void compress(const uchar* data, qsizetype windowStart, qsizetype begin, qsizetype end, int pixelBytes,
              qsizetype rowBytes, bool last, QByteArray& out);

} // namespace FastDeflate
