#include "MarkdownBlocks.h"

#include "UnicodeText.h"

#include <unicode/uchar.h>

#include <algorithm>

// Lines are read as user-perceived characters. Every marker the grammar looks for is a single
// code point that starts a cluster, so a cluster test reduces to two local questions answered from
// ICU's Grapheme_Cluster_Break values: does the next code point join the one before it (Extend,
// ZWJ, SpacingMark), and does the previous one pull the next into its cluster (Prepend). Only a
// number made of characters above U+02FF asks ICU for the line's clusters.

namespace {

using UnicodeText::codePointAt;

bool joinsPrevious(char32_t c)
{
    if (c < 0x300)
        return false;
    const int kind = u_getIntPropertyValue(UChar32(c), UCHAR_GRAPHEME_CLUSTER_BREAK);
    return kind == U_GCB_EXTEND || kind == U_GCB_ZWJ || kind == U_GCB_SPACING_MARK;
}

bool isPrepend(char32_t c)
{
    return c >= 0x600 && u_getIntPropertyValue(UChar32(c), UCHAR_GRAPHEME_CLUSTER_BREAK) == U_GCB_PREPEND;
}

// The code point that ends just before `end`.
char32_t codePointBefore(QStringView s, qsizetype end)
{
    const char16_t unit = s[end - 1].unicode();
    if (QChar::isLowSurrogate(unit) && end >= 2 && QChar::isHighSurrogate(s[end - 2].unicode()))
        return QChar::surrogateToUcs4(s[end - 2].unicode(), unit);
    return unit;
}

// The single code unit at `at` is a whole cluster (the caller knows a cluster starts there and that
// the unit is not a control).
bool endsClusterAfter(QStringView s, qsizetype at)
{
    return at + 1 >= s.size() || !joinsPrevious(codePointAt(s, at + 1));
}

bool isTrimSpace(char32_t c)
{
    return c == u' ' || c == u'\t' || (c >= 0x80 && UnicodeText::isSpaceSeparator(c));
}

// Removes the space separators and tabulations that are whole clusters from both ends.
QStringView trimmed(QStringView s)
{
    qsizetype begin = 0;
    qsizetype end = s.size();
    while (begin < end) {
        const char16_t unit = s[begin].unicode();
        if (unit == u'\t') { // a control: always a cluster of its own
            ++begin;
            continue;
        }
        if (unit != u' ' && (unit < 0x80 || !isTrimSpace(unit))) // every separator is in the BMP
            break;
        if (begin + 1 < end && joinsPrevious(codePointAt(s, begin + 1)))
            break;
        ++begin;
    }
    while (end > begin) {
        const char16_t unit = s[end - 1].unicode();
        if (unit == u'\t') {
            --end;
            continue;
        }
        if (unit != u' ' && (unit < 0x80 || !isTrimSpace(unit)))
            break;
        if (end - 1 > begin && isPrepend(codePointBefore(s, end - 1)))
            break;
        --end;
    }
    return s.sliced(begin, end - begin);
}

bool startsWithFence(QStringView t)
{
    return t.size() >= 3 && t[0] == u'`' && t[1] == u'`' && t[2] == u'`' && endsClusterAfter(t, 2);
}

bool startsWithQuote(QStringView t)
{
    return !t.isEmpty() && t[0] == u'>' && endsClusterAfter(t, 0);
}

struct Heading
{
    int level;
    QStringView text;
};

std::optional<Heading> mdHeading(QStringView t)
{
    qsizetype n = 0;
    while (n < t.size() && t[n] == u'#')
        ++n;
    // A mark on the last "#" makes it another character, which is not the space the run needs.
    if (n == 0 || n > 6 || n >= t.size() || t[n] != u' ' || !endsClusterAfter(t, n))
        return std::nullopt;
    return Heading{int(std::min<qsizetype>(n, 3)), trimmed(t.sliced(n + 1))};
}

std::optional<QStringView> mdBullet(QStringView t)
{
    if (t.size() < 2 || (t[0] != u'-' && t[0] != u'*' && t[0] != u'+') || t[1] != u' ' ||
        !endsClusterAfter(t, 1))
        return std::nullopt;
    return t.sliced(2);
}

std::optional<QStringView> mdNumbered(QStringView t)
{
    qsizetype at = 0;
    QList<qsizetype> bounds; // the line's clusters, asked for only when a number goes above U+02FF
    qsizetype boundIndex = 0;
    while (at < t.size()) {
        const char32_t c = codePointAt(t, at);
        if (!UnicodeText::hasNumericType(c))
            break;
        if (c < 0x300) {
            ++at;
            while (at < t.size()) {
                const char32_t next = codePointAt(t, at);
                if (!joinsPrevious(next))
                    break;
                at += next > 0xFFFF ? 2 : 1;
            }
            continue;
        }
        if (bounds.isEmpty())
            bounds = UnicodeText::graphemeBoundaries(t);
        while (boundIndex < bounds.size() && bounds[boundIndex] <= at)
            ++boundIndex;
        at = boundIndex < bounds.size() ? bounds[boundIndex] : t.size();
    }
    if (at == 0 || at + 1 >= t.size() || (t[at] != u'.' && t[at] != u')') || t[at + 1] != u' ' ||
        !endsClusterAfter(t, at + 1))
        return std::nullopt;
    return t.sliced(at + 2);
}

bool isRule(QStringView t)
{
    return t == u"---" || t == u"***" || t == u"___";
}

// Walks the text line by line; lines end at line feeds only.
class Lines
{
public:
    explicit Lines(const QString& text) : m_text(text) { advance(0); }

    bool atEnd() const { return m_start > m_text.size(); }
    qsizetype start() const { return m_start; }
    qsizetype end() const { return m_end; }
    QStringView line() const { return QStringView(m_text).sliced(m_start, m_end - m_start); }
    void next() { advance(m_end + 1); }

private:
    void advance(qsizetype from)
    {
        m_start = from;
        if (from > m_text.size())
            return;
        const qsizetype feed = m_text.indexOf(u'\n', from);
        m_end = feed < 0 ? m_text.size() : feed;
    }

    const QString& m_text;
    qsizetype m_start = 0;
    qsizetype m_end = 0;
};

MDBlock listBlock(MDBlock::Kind kind)
{
    MDBlock block;
    block.kind = kind;
    return block;
}

} // namespace

QList<MDBlock> parseMarkdownBlocks(const QString& text)
{
    QList<MDBlock> blocks;
    QString paragraph;
    bool hasParagraph = false;
    auto flushPara = [&] {
        if (!hasParagraph)
            return;
        MDBlock block;
        block.kind = MDBlock::Kind::paragraph;
        block.text = paragraph;
        blocks.append(std::move(block));
        paragraph.clear();
        hasParagraph = false;
    };

    Lines lines(text);
    while (!lines.atEnd()) {
        const QStringView t = trimmed(lines.line());

        if (startsWithFence(t)) {
            flushPara();
            MDBlock block = listBlock(MDBlock::Kind::code);
            const QStringView lang = trimmed(t.sliced(3));
            if (!lang.isEmpty())
                block.lang = lang.toString();
            lines.next();
            const qsizetype bodyStart = lines.start();
            qsizetype bodyEnd = bodyStart;
            bool any = false;
            while (!lines.atEnd()) {
                if (startsWithFence(trimmed(lines.line()))) {
                    block.closed = true;
                    break;
                }
                bodyEnd = lines.end();
                any = true;
                lines.next();
            }
            if (any)
                block.body = text.sliced(bodyStart, bodyEnd - bodyStart);
            const bool closed = block.closed;
            blocks.append(std::move(block));
            if (!closed)
                break;
            lines.next();
            continue;
        }
        if (t.isEmpty()) {
            flushPara();
            lines.next();
            continue;
        }
        if (const std::optional<Heading> heading = mdHeading(t)) {
            flushPara();
            MDBlock block = listBlock(MDBlock::Kind::heading);
            block.level = heading->level;
            block.text = heading->text.toString();
            blocks.append(std::move(block));
            lines.next();
            continue;
        }
        if (isRule(t)) {
            flushPara();
            blocks.append(listBlock(MDBlock::Kind::rule));
            lines.next();
            continue;
        }
        if (startsWithQuote(t)) {
            flushPara();
            MDBlock block = listBlock(MDBlock::Kind::quote);
            QStringView line = t;
            do {
                QStringView item = line.sliced(1);
                if (!item.isEmpty() && item[0] == u' ' && endsClusterAfter(item, 0))
                    item = item.sliced(1);
                block.items.append(item.toString());
                lines.next();
                if (lines.atEnd())
                    break;
                line = trimmed(lines.line());
            } while (startsWithQuote(line));
            blocks.append(std::move(block));
            continue;
        }
        const bool bullet = mdBullet(t).has_value();
        if (bullet || mdNumbered(t)) {
            flushPara();
            auto recognise = bullet ? mdBullet : mdNumbered;
            MDBlock block = listBlock(bullet ? MDBlock::Kind::bullets : MDBlock::Kind::numbered);
            std::optional<QStringView> item = recognise(t);
            do {
                block.items.append(item->toString());
                lines.next();
                if (lines.atEnd())
                    break;
                item = recognise(trimmed(lines.line()));
            } while (item);
            blocks.append(std::move(block));
            continue;
        }
        if (hasParagraph)
            paragraph += u' ';
        paragraph += t;
        hasParagraph = true;
        lines.next();
    }
    flushPara();
    return blocks;
}
