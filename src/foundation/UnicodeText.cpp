#include "UnicodeText.h"

#include <unicode/ubrk.h>
#include <unicode/uchar.h>

#include <memory>

namespace UnicodeText {

bool hasNumericType(char32_t codePoint)
{
    if (codePoint < 0x80)
        return codePoint >= '0' && codePoint <= '9';
    return u_getIntPropertyValue(UChar32(codePoint), UCHAR_NUMERIC_TYPE) != U_NT_NONE;
}

bool isAlphabetic(char32_t codePoint)
{
    if (codePoint < 0x80)
        return (codePoint | 0x20) >= 'a' && (codePoint | 0x20) <= 'z';
    return u_hasBinaryProperty(UChar32(codePoint), UCHAR_ALPHABETIC);
}

bool isSpaceSeparator(char32_t codePoint)
{
    if (codePoint < 0x80)
        return codePoint == ' ';
    return u_charType(UChar32(codePoint)) == U_SPACE_SEPARATOR;
}

char32_t codePointAt(QStringView text, qsizetype at)
{
    const char16_t unit = text[at].unicode();
    if (QChar::isHighSurrogate(unit) && at + 1 < text.size() && QChar::isLowSurrogate(text[at + 1].unicode()))
        return QChar::surrogateToUcs4(unit, text[at + 1].unicode());
    return unit;
}

namespace {

struct BreakIteratorClose
{
    void operator()(UBreakIterator* it) const { ubrk_close(it); }
};

// Opening an iterator loads its rules; each thread keeps one and points it at new text.
UBreakIterator* characterIterator()
{
    thread_local std::unique_ptr<UBreakIterator, BreakIteratorClose> iterator = [] {
        UErrorCode status = U_ZERO_ERROR;
        UBreakIterator* it = ubrk_open(UBRK_CHARACTER, "", nullptr, 0, &status);
        return std::unique_ptr<UBreakIterator, BreakIteratorClose>(U_SUCCESS(status) ? it : nullptr);
    }();
    return iterator.get();
}

} // namespace

QList<qsizetype> graphemeBoundaries(QStringView text)
{
    QList<qsizetype> bounds;
    bounds.reserve(text.size() + 1);
    // Below U+0300 no code point extends a cluster: only CR LF joins two of them.
    bool simple = true;
    for (const QChar c : text) {
        if (c.unicode() >= 0x300) {
            simple = false;
            break;
        }
    }
    UBreakIterator* it = simple ? nullptr : characterIterator();
    if (it) {
        UErrorCode status = U_ZERO_ERROR;
        ubrk_setText(it, reinterpret_cast<const UChar*>(text.utf16()), int32_t(text.size()), &status);
        if (U_SUCCESS(status)) {
            for (int32_t at = ubrk_first(it); at != UBRK_DONE; at = ubrk_next(it))
                bounds.append(at);
            // Leave the iterator pointing at nothing: the text it saw may go away.
            ubrk_setText(it, nullptr, 0, &status);
            if (bounds.isEmpty() || bounds.last() != text.size())
                bounds.append(text.size());
            return bounds;
        }
        bounds.clear();
    }
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (i > 0 && text[i] == u'\n' && text[i - 1] == u'\r')
            continue;
        // Without ICU (it failed to open) surrogate pairs at least stay whole.
        if (i > 0 && text[i].isLowSurrogate() && text[i - 1].isHighSurrogate())
            continue;
        bounds.append(i);
    }
    bounds.append(text.size());
    return bounds;
}

namespace {

bool isInvisibleFormat(char32_t c)
{
    if (c < 0xAD)
        return false;
    // Listed by hand as well: ICU's category of a few of them changed between versions.
    if ((c >= 0x202A && c <= 0x202E) || (c >= 0x2066 && c <= 0x2069) || c == 0x200E || c == 0x200F ||
        c == 0x061C || (c >= 0x200B && c <= 0x200D) || c == 0x2060 || c == 0xFEFF)
        return true;
    return u_charType(UChar32(c)) == U_FORMAT_CHAR;
}

bool isPictograph(char32_t c)
{
    return u_hasBinaryProperty(UChar32(c), UCHAR_EXTENDED_PICTOGRAPHIC);
}

// What may stand just before the joiner of an emoji sequence: the pictograph itself, a skin tone
// or the emoji presentation selector.
bool endsEmoji(char32_t c)
{
    return isPictograph(c) || c == 0xFE0F || u_hasBinaryProperty(UChar32(c), UCHAR_EMOJI_MODIFIER);
}

// What breaks a line or moves the pen without a glyph: the C0 and C1 controls, DEL, and the
// line and paragraph separators.
bool isLineControl(char32_t c)
{
    return c < 0x20 || (c >= 0x7F && c <= 0x9F) || c == 0x2028 || c == 0x2029;
}

} // namespace

QString withVisibleControls(QStringView text, LineBreaks lineBreaks)
{
    const bool lineFeeds = lineBreaks == LineBreaks::OnlyLineFeeds;
    const bool markLines = lineBreaks == LineBreaks::Mark || lineFeeds;
    auto breaksLine = [lineFeeds](char32_t c) {
        return isLineControl(c) && !(lineFeeds && (c == u'\n' || c == u'\t'));
    };
    qsizetype first = 0;
    for (; first < text.size(); ++first) {
        const char16_t u = text[first].unicode();
        if (u >= 0xAD && (QChar::isSurrogate(u) || isInvisibleFormat(u)))
            break;
        if (markLines && breaksLine(u))
            break;
    }
    if (first == text.size())
        return text.toString();

    QString out;
    out.reserve(text.size() + 16);
    out.append(text.left(first));
    char32_t previous = first > 0 ? codePointAt(text, first - 1) : 0;
    if (first > 1 && QChar::isLowSurrogate(text[first - 1].unicode()))
        previous = codePointAt(text, first - 2);
    for (qsizetype i = first; i < text.size();) {
        const char32_t c = codePointAt(text, i);
        const qsizetype width = c > 0xFFFF ? 2 : 1;
        bool mark = isInvisibleFormat(c) || (markLines && breaksLine(c));
        if (mark && c == 0x200D && endsEmoji(previous) && i + width < text.size() &&
            isPictograph(codePointAt(text, i + width)))
            mark = false;
        if (mark)
            out += QStringLiteral("⟨U+") + QString::number(uint(c), 16).toUpper().rightJustified(4, u'0') +
                   QStringLiteral("⟩");
        else
            out.append(text.mid(i, width));
        previous = c;
        i += width;
    }
    return out;
}

} // namespace UnicodeText
