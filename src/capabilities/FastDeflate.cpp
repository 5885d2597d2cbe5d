#include "FastDeflate.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstring>
#include <queue>
#include <vector>

namespace FastDeflate {

namespace {

constexpr int kWindow = 32768;
constexpr int kMinMatch = 4;     // at the previous pixel or the pixel above
constexpr int kMinHashMatch = 6; // elsewhere: shorter ones cost more bits than their literals in photographs
constexpr int kMaxMatch = 258;
constexpr qsizetype kBlockInput = 256 * 1024; // one set of Huffman tables per this much input
constexpr int kHashBits = 15;

constexpr int kEndOfBlock = 256;
constexpr int kLitLenSymbols = 286;
constexpr int kDistSymbols = 30;
constexpr int kCodeLengthSymbols = 19;

inline quint32 load32(const uchar* p)
{
    quint32 v;
    std::memcpy(&v, p, 4);
    return v;
}

inline quint64 load64(const uchar* p)
{
    quint64 v;
    std::memcpy(&v, p, 8);
    return v;
}

// How many bytes from a and b agree, up to `limit`; b lies before a (an overlapping match is fine).
inline int matchLength(const uchar* a, const uchar* b, int limit)
{
    int n = 0;
    while (n + 8 <= limit) {
        const quint64 x = load64(a + n) ^ load64(b + n);
        if (x)
            return n + std::countr_zero(x) / 8;
        n += 8;
    }
    while (n < limit && a[n] == b[n])
        ++n;
    return n;
}

struct LengthCode
{
    int symbol;
    int extraBits;
    int extra;
};

inline LengthCode lengthCode(int length)
{
    const int x = length - 3;
    if (x < 8)
        return {257 + x, 0, 0};
    if (length == kMaxMatch)
        return {285, 0, 0};
    const int l = 31 - std::countl_zero(unsigned(x));
    return {257 + 4 * (l - 1) + ((x >> (l - 2)) & 3), l - 2, x & ((1 << (l - 2)) - 1)};
}

inline LengthCode distanceCode(int distance)
{
    const int x = distance - 1;
    if (x < 4)
        return {x, 0, 0};
    const int l = 31 - std::countl_zero(unsigned(x));
    return {2 * l + ((x >> (l - 1)) & 1), l - 1, x & ((1 << (l - 1)) - 1)};
}

// Code lengths of a complete prefix code over the used symbols, none longer than maxLength; at
// least two symbols get a code, so that no decoder sees an incomplete code.
std::vector<int> codeLengths(std::vector<quint32> freq, int maxLength)
{
    const int n = int(freq.size());
    std::vector<int> used;
    for (int i = 0; i < n; ++i) {
        if (freq[size_t(i)])
            used.push_back(i);
    }
    for (int i = 0; used.size() < 2 && i < n; ++i) {
        if (!freq[size_t(i)]) {
            freq[size_t(i)] = 1;
            used.push_back(i);
        }
    }
    std::sort(used.begin(), used.end(), [&](int a, int b) {
        return freq[size_t(a)] != freq[size_t(b)] ? freq[size_t(a)] < freq[size_t(b)] : a < b;
    });

    // Huffman's tree over the used symbols; leaves are 0..m-1 in `used` order.
    const int m = int(used.size());
    std::vector<int> parent(size_t(2 * m - 1), -1);
    using Node = std::pair<quint64, int>;
    std::priority_queue<Node, std::vector<Node>, std::greater<>> heap;
    for (int i = 0; i < m; ++i)
        heap.push({freq[size_t(used[size_t(i)])], i});
    int next = m;
    while (heap.size() > 1) {
        const Node a = heap.top();
        heap.pop();
        const Node b = heap.top();
        heap.pop();
        parent[size_t(a.second)] = next;
        parent[size_t(b.second)] = next;
        heap.push({a.first + b.first, next++});
    }
    std::vector<int> depth(size_t(2 * m - 1), 0);
    for (int i = 2 * m - 3; i >= 0; --i)
        depth[size_t(i)] = depth[size_t(parent[size_t(i)])] + 1;

    // Count codes per length, fold the too long ones in, and restore Kraft's equality.
    std::vector<int> count(size_t(std::max(maxLength, 2 * m)) + 1, 0);
    for (int i = 0; i < m; ++i)
        ++count[size_t(std::min(depth[size_t(i)], maxLength))];
    quint64 total = 0;
    for (int l = 1; l <= maxLength; ++l)
        total += quint64(count[size_t(l)]) << (maxLength - l);
    while (total > (quint64(1) << maxLength)) {
        --count[size_t(maxLength)];
        for (int l = maxLength - 1; l > 0; --l) {
            if (count[size_t(l)]) {
                --count[size_t(l)];
                count[size_t(l + 1)] += 2;
                break;
            }
        }
        --total;
    }

    // The rarest symbols get the longest codes.
    std::vector<int> lengths(size_t(n), 0);
    int at = 0;
    for (int l = maxLength; l >= 1; --l) {
        for (int k = 0; k < count[size_t(l)]; ++k)
            lengths[size_t(used[size_t(at++)])] = l;
    }
    return lengths;
}

// Canonical codes, bit-reversed since deflate sends codes from their first bit.
std::vector<quint32> codes(const std::vector<int>& lengths)
{
    std::array<int, 16> count{};
    for (int l : lengths)
        ++count[size_t(l)];
    count[0] = 0;
    std::array<quint32, 16> nextCode{};
    quint32 code = 0;
    for (int l = 1; l < 16; ++l) {
        code = (code + quint32(count[size_t(l - 1)])) << 1;
        nextCode[size_t(l)] = code;
    }
    std::vector<quint32> out(lengths.size(), 0);
    for (size_t i = 0; i < lengths.size(); ++i) {
        const int l = lengths[i];
        if (!l)
            continue;
        const quint32 c = nextCode[size_t(l)]++;
        quint32 r = 0;
        for (int b = 0; b < l; ++b)
            r |= ((c >> b) & 1u) << (l - 1 - b);
        out[i] = r;
    }
    return out;
}

class BitWriter
{
public:
    explicit BitWriter(uchar* out) : m_out(out) {}

    // At most 32 bits at a time.
    inline void put(quint32 bits, int count)
    {
        m_acc |= quint64(bits) << m_count;
        m_count += count;
        if (m_count >= 32) {
            const quint32 low = quint32(m_acc);
            std::memcpy(m_out + m_pos, &low, 4); // little-endian, as deflate orders its bytes
            m_pos += 4;
            m_acc >>= 32;
            m_count -= 32;
        }
    }

    // Pads with zero bits to a byte boundary and writes out what is pending.
    void align()
    {
        while (m_count > 0) {
            m_out[m_pos++] = uchar(m_acc);
            m_acc >>= 8;
            m_count = std::max(0, m_count - 8);
        }
        m_acc = 0;
        m_count = 0;
    }

    void putByte(uchar b) { m_out[m_pos++] = b; } // only when aligned

    qsizetype size() const { return m_pos; }

private:
    uchar* m_out;
    qsizetype m_pos = 0;
    quint64 m_acc = 0;
    int m_count = 0;
};

// A symbol is either a run of literals, its length (the bytes are read from the data when the block
// is written), or kMatch | length << 16 | distance - 1.
constexpr quint32 kMatch = 0x80000000u;

void writeBlock(BitWriter& w, const uchar* literals, const quint32* symbols, const quint32* symbolsEnd,
                const std::vector<quint32>& litFreqIn, const std::vector<quint32>& distFreqIn, bool final)
{
    const std::vector<int> litLengths = codeLengths(litFreqIn, 15);
    const std::vector<int> distLengths = codeLengths(distFreqIn, 15);
    const std::vector<quint32> litCodes = codes(litLengths);
    const std::vector<quint32> distCodes = codes(distLengths);

    int hlit = kLitLenSymbols;
    while (hlit > 257 && !litLengths[size_t(hlit - 1)])
        --hlit;
    int hdist = kDistSymbols;
    while (hdist > 1 && !distLengths[size_t(hdist - 1)])
        --hdist;

    // The code lengths of both tables as one run-length coded sequence.
    std::vector<int> all;
    all.insert(all.end(), litLengths.begin(), litLengths.begin() + hlit);
    all.insert(all.end(), distLengths.begin(), distLengths.begin() + hdist);
    std::vector<std::pair<int, int>> rle; // (symbol 0..18, extra value)
    for (size_t i = 0; i < all.size();) {
        const int v = all[i];
        size_t run = 1;
        while (i + run < all.size() && all[i + run] == v)
            ++run;
        if (v == 0 && run >= 3) {
            const int n = int(std::min<size_t>(run, 138));
            rle.push_back(n >= 11 ? std::pair{18, n - 11} : std::pair{17, n - 3});
            i += size_t(n);
            continue;
        }
        rle.push_back({v, 0});
        ++i;
        if (v != 0) {
            size_t left = run - 1;
            while (left >= 3) {
                const int n = int(std::min<size_t>(left, 6));
                rle.push_back({16, n - 3});
                left -= size_t(n);
                i += size_t(n);
            }
        }
    }
    std::vector<quint32> clFreq(kCodeLengthSymbols, 0);
    for (const auto& [sym, extra] : rle)
        ++clFreq[size_t(sym)];
    const std::vector<int> clLengths = codeLengths(clFreq, 7);
    const std::vector<quint32> clCodes = codes(clLengths);
    static constexpr int kOrder[kCodeLengthSymbols] = {16, 17, 18, 0, 8,  7, 9,  6, 10, 5,
                                                       11, 4,  12, 3, 13, 2, 14, 1, 15};
    int hclen = kCodeLengthSymbols;
    while (hclen > 4 && !clLengths[size_t(kOrder[hclen - 1])])
        --hclen;

    w.put(final ? 1 : 0, 1);
    w.put(2, 2); // dynamic Huffman codes
    w.put(quint32(hlit - 257), 5);
    w.put(quint32(hdist - 1), 5);
    w.put(quint32(hclen - 4), 4);
    for (int i = 0; i < hclen; ++i)
        w.put(quint32(clLengths[size_t(kOrder[i])]), 3);
    for (const auto& [sym, extra] : rle) {
        w.put(clCodes[size_t(sym)], clLengths[size_t(sym)]);
        if (sym == 16)
            w.put(quint32(extra), 2);
        else if (sym == 17)
            w.put(quint32(extra), 3);
        else if (sym == 18)
            w.put(quint32(extra), 7);
    }

    // Each literal and each match length as its bits and bit count, ready to send.
    std::array<quint32, 256> literalBits;
    std::array<quint8, 256> literalCount;
    for (int b = 0; b < 256; ++b) {
        literalBits[size_t(b)] = litCodes[size_t(b)];
        literalCount[size_t(b)] = quint8(litLengths[size_t(b)]);
    }
    std::array<quint32, kMaxMatch + 1> lengthBits{};
    std::array<quint8, kMaxMatch + 1> lengthCount{};
    for (int length = 3; length <= kMaxMatch; ++length) {
        const LengthCode lc = lengthCode(length);
        const int l = litLengths[size_t(lc.symbol)];
        lengthBits[size_t(length)] = litCodes[size_t(lc.symbol)] | quint32(lc.extra) << l;
        lengthCount[size_t(length)] = quint8(l + lc.extraBits);
    }
    const uchar* at = literals;
    for (const quint32* p = symbols; p != symbolsEnd; ++p) {
        const quint32 s = *p;
        if (!(s & kMatch)) {
            // Two literals at a time: each code is at most 15 bits.
            const uchar* runEnd = at + s;
            for (; at + 2 <= runEnd; at += 2) {
                const uchar a = at[0], b = at[1];
                w.put(literalBits[a] | literalBits[b] << literalCount[a], literalCount[a] + literalCount[b]);
            }
            if (at < runEnd) {
                w.put(literalBits[*at], literalCount[*at]);
                ++at;
            }
            continue;
        }
        const int length = int((s >> 16) & 0x1ff);
        at += length;
        w.put(lengthBits[size_t(length)], lengthCount[size_t(length)]);
        const LengthCode dc = distanceCode(int(s & 0xffff) + 1);
        w.put(distCodes[size_t(dc.symbol)] | quint32(dc.extra) << distLengths[size_t(dc.symbol)],
              distLengths[size_t(dc.symbol)] + dc.extraBits);
    }
    w.put(litCodes[kEndOfBlock], litLengths[kEndOfBlock]);
}

} // namespace

void compress(const uchar* data, qsizetype windowStart, qsizetype begin, qsizetype end, int pixelBytes,
              qsizetype rowBytes, bool last, QByteArray& out)
{
    const qsizetype length = end - begin;
    // Every literal costs at most 15 bits and every match at most 48 bits for 4 or more bytes;
    // each block's tables take well under 1 KiB.
    const qsizetype bound = 2 * length + (length / kBlockInput + 2) * 1024 + 16;
    const qsizetype start = out.size();
    out.resize(start + bound);
    BitWriter w(reinterpret_cast<uchar*>(out.data()) + start);

    // Kept per thread: fresh buffers of this size cost more in page faults than the work on them.
    thread_local std::vector<qint32> table;
    thread_local std::vector<quint32> symbols;
    table.assign(size_t(1) << kHashBits, -1);
    if (symbols.size() < size_t(std::min(length, kBlockInput)) + 1)
        symbols.resize(size_t(std::min(length, kBlockInput)) + 1);
    std::vector<quint32> litFreq(kLitLenSymbols, 0);
    std::vector<quint32> distFreq(kDistSymbols, 0);
    const auto hash = [](quint32 v) { return (v * 2654435761u) >> (32 - kHashBits); };
    const bool rowMatches = rowBytes > 0 && rowBytes <= kWindow;

    qsizetype i = begin;
    do {
        const qsizetype blockStart = i;
        const qsizetype blockEnd = std::min(end, i + kBlockInput);
        quint32* sym = symbols.data();
        quint32* run = nullptr; // the literal run that the next literals extend
        std::fill(litFreq.begin(), litFreq.end(), 0);
        std::fill(distFreq.begin(), distFreq.end(), 0);
        int misses = 0;
        while (i < blockEnd) {
            int bestLength = 0;
            qsizetype bestDistance = 0;
            const int limit = int(std::min<qsizetype>(kMaxMatch, end - i));
            if (limit >= kMinMatch) {
                const qsizetype lowest = std::max(windowStart, i - kWindow);
                const quint32 here = load32(data + i);
                if (i - pixelBytes >= lowest && load32(data + i - pixelBytes) == here) {
                    bestLength = matchLength(data + i, data + i - pixelBytes, limit);
                    bestDistance = pixelBytes;
                }
                if (rowMatches && bestLength < limit && i - rowBytes >= lowest &&
                    load32(data + i - rowBytes) == here) {
                    const int n = matchLength(data + i, data + i - rowBytes, limit);
                    if (n > bestLength) {
                        bestLength = n;
                        bestDistance = rowBytes;
                    }
                }
                const quint32 h = hash(here);
                const qsizetype seen = table[h] < 0 ? -1 : windowStart + table[h];
                table[h] = qint32(i - windowStart);
                if (bestLength < limit && seen >= lowest && load32(data + seen) == here) {
                    const int n = matchLength(data + i, data + seen, limit);
                    if (n > bestLength && n >= kMinHashMatch) {
                        bestLength = n;
                        bestDistance = i - seen;
                    }
                }
            }
            if (bestLength >= kMinMatch) {
                *sym++ = kMatch | quint32(bestLength) << 16 | quint32(bestDistance - 1);
                ++litFreq[size_t(lengthCode(bestLength).symbol)];
                ++distFreq[size_t(distanceCode(int(bestDistance)).symbol)];
                // The end of a match is where the next repeat of what follows is most likely.
                const qsizetype tail = i + bestLength - 1;
                if (tail + 4 <= end)
                    table[hash(load32(data + tail))] = qint32(tail - windowStart);
                i += bestLength;
                // A short match amid noise does not end the noise.
                misses = bestLength >= 16 ? 0 : misses / 2;
                run = nullptr;
                continue;
            }
            // In a photograph hardly anything repeats: the longer nothing has matched, the more
            // bytes (up to 32) go out as literals before the next look.
            const qsizetype step = std::min<qsizetype>(1 + (std::min(misses++, 255) >> 3), blockEnd - i);
            for (qsizetype k = 0; k < step; ++k)
                ++litFreq[data[i + k]];
            if (run)
                *run += quint32(step);
            else
                *(run = sym++) = quint32(step);
            i += step;
        }
        litFreq[kEndOfBlock] = 1;
        writeBlock(w, data + blockStart, symbols.data(), sym, litFreq, distFreq, last && i >= end);
    } while (i < end);
    if (!last) {
        // An empty stored block: ends the bit stream on a byte boundary without ending it.
        w.put(0, 3);
        w.align();
        w.putByte(0x00);
        w.putByte(0x00);
        w.putByte(0xff);
        w.putByte(0xff);
    } else {
        w.align();
    }
    out.resize(start + w.size());
}

} // namespace FastDeflate
