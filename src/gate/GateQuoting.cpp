#include "GateQuoting.h"

#include "UnicodeText.h"

#include <algorithm>
#include <string_view>

namespace ApprovalGate {

bool blank(char16_t c)
{
    return c == u' ' || c == u'\t' || c == u'\v' || c == u'\f' || c == u'\r';
}

bool separator(char16_t c)
{
    return c == u';' || c == u'&' || c == u'|' || c == u'(' || c == u')' || c == u'`' || c == u'\n';
}

namespace {

// One reading of a text's quoting, written into buffers with room for as many code units as the
// text has (no escape decodes to more units than it is written with).
struct Unquoting
{
    const char16_t* in;
    qsizetype n;
    bool decode; // the escapes of $'…' decoded, or else read as a backslash before a character
    char16_t* out;
    qsizetype* from;
    char* marks;
    qsizetype size = 0;
    bool escapes = false; // whether a $'…' quote holds a backslash

    void put(char16_t c, qsizetype at, bool quoted)
    {
        // Quote characters and backslashes never reach the text, also where the shell keeps them.
        if (c == u'\'' || c == u'"' || c == u'\\')
            return;
        out[size] = c;
        if (from)
            from[size] = at;
        if (marks)
            marks[size] = quoted ? kQuoted : 0;
        ++size;
    }

    void putDecoded(char32_t v, qsizetype at)
    {
        if (v > 0x10FFFF || (v >= 0xD800 && v < 0xE000))
            v = 0xFFFD;
        if (QChar::requiresSurrogates(v)) {
            put(QChar::highSurrogate(v), at, true);
            put(QChar::lowSurrogate(v), at, true);
        } else {
            put(char16_t(v), at, true);
        }
    }

    // A backslash before a line feed joins the two lines, also one that is itself escaped or
    // quoted: a shell run on the quoted text reads it once more. How many units it takes at `i`.
    qsizetype continuation(qsizetype i, qsizetype end) const
    {
        if (i + 1 < end && in[i + 1] == u'\n')
            return 2;
        if (i + 2 < end && in[i + 1] == u'\\' && in[i + 2] == u'\n')
            return 3;
        return 0;
    }

    // The body of a $'…' quote from `i`, just past its opening quote; where the text goes on.
    qsizetype ansiQuote(qsizetype i)
    {
        qsizetype end = i;
        while (end < n && in[end] != u'\'') {
            if (in[end] == u'\\') {
                escapes = true;
                ++end;
            }
            ++end;
        }
        end = std::min(end, n);
        for (qsizetype k = i; k < end;) {
            if (in[k] != u'\\') {
                put(in[k], k, true);
                ++k;
                continue;
            }
            if (const qsizetype joined = continuation(k, end)) {
                k += joined;
                continue;
            }
            if (k + 1 >= end)
                break;
            const qsizetype at = k;
            const char16_t e = in[k + 1];
            k += 2;
            if (!decode) {
                put(e, at + 1, true);
                continue;
            }
            char32_t v = e;
            bool byte = false;
            // The letters that stand for a control character, and those characters.
            constexpr std::u16string_view kLetters = u"abeEfnrtv";
            constexpr char32_t kControls[] = {0x07, 0x08, 0x1b, 0x1b, 0x0c, 0x0a, 0x0d, 0x09, 0x0b};
            if (const auto letter = kLetters.find(e); letter != std::u16string_view::npos) {
                putDecoded(kControls[letter], at);
                continue;
            }
            switch (e) {
            case u'x':
            case u'u':
            case u'U': {
                const int most = e == u'x' ? 2 : e == u'u' ? 4 : 8;
                int digits = 0;
                char32_t value = 0;
                for (; digits < most && k < end && UnicodeText::hexDigitValue(in[k]) >= 0; ++digits, ++k)
                    value = value * 16 + char32_t(UnicodeText::hexDigitValue(in[k]));
                // Without a digit the letter stays, as the shell keeps it.
                if (digits > 0) {
                    v = value;
                    byte = e == u'x';
                }
                break;
            }
            case u'c':
                if (k < end) {
                    const char16_t x = in[k++];
                    if (x == u'\\' && k < end && in[k] == u'\\')
                        ++k;
                    v = x == u'?' ? 0x7f : ((x >= u'a' && x <= u'z' ? x - 32 : x) & 0x1f);
                } else {
                    v = 0;
                }
                break;
            default:
                if (e >= u'0' && e <= u'7') {
                    v = e - u'0';
                    for (int d = 0; d < 2 && k < end && in[k] >= u'0' && in[k] <= u'7'; ++d, ++k)
                        v = v * 8 + (in[k] - u'0');
                    v &= 0xff;
                    byte = true;
                }
                break;
            }
            // The shell's string ends at a NUL.
            if (v == 0)
                break;
            // A lone byte of a multibyte character is none the shell reads as syntax.
            putDecoded(byte && v >= 0x80 ? 0xFFFD : v, at);
        }
        return end < n ? end + 1 : n;
    }

    // Whether a "#" out of quotes at `i` starts a comment: it starts a word, after a blank, a line
    // end or an operator that ends a command, none of them escaped (a backslash before a line end
    // joins the lines). Elsewhere ("a#b", "$#", "${#x}", "$(x)#y", "a\ #b") it is a character of
    // a word.
    bool commentAt(qsizetype i) const
    {
        if (i == 0)
            return true;
        const char16_t before = in[i - 1];
        if (before != u' ' && before != u'\t' && before != u'\n' && before != u';' && before != u'&' &&
            before != u'|')
            return false;
        qsizetype slashes = 0;
        while (i - 2 - slashes >= 0 && in[i - 2 - slashes] == u'\\')
            ++slashes;
        return slashes % 2 == 0;
    }

    void run()
    {
        enum class Quote { none, single, dbl } quote = Quote::none;
        for (qsizetype i = 0; i < n;) {
            const char16_t c = in[i];
            if (c == u'\\') {
                if (const qsizetype joined = continuation(i, n)) {
                    i += joined;
                } else if (quote == Quote::single || i + 1 == n) {
                    ++i; // in single quotes it holds nothing back
                } else {
                    put(in[i + 1], i + 1, true);
                    i += 2;
                }
                continue;
            }
            if (quote != Quote::none) {
                if (c == (quote == Quote::single ? u'\'' : u'"'))
                    quote = Quote::none;
                else
                    put(c, i, true);
                ++i;
                continue;
            }
            const char16_t next = i + 1 < n ? in[i + 1] : 0;
            if (c == u'#' && commentAt(i)) {
                // A comment's words are kept as written: a quote in it ("don't") opens none, as
                // the shell reads it, which would otherwise hold the line ends after it together.
                for (; i < n && in[i] != u'\n'; ++i)
                    put(in[i], i, false);
                continue;
            }
            if (c == u'\'') {
                quote = Quote::single;
            } else if (c == u'"') {
                quote = Quote::dbl;
            } else if (c == u'$' && next == u'\'') {
                i = ansiQuote(i + 2);
                continue;
            } else if (c == u'$' && next == u'"') {
                quote = Quote::dbl;
                ++i;
            } else {
                put(c, i, false);
            }
            ++i;
        }
    }
};

} // namespace

// A text as the shell reads its quoting. Where $'…' quotes hold escapes it is read twice: with the
// escapes as written (as a shell that reads the quoted text once more sees them, and as the text
// is where a quote was taken for another) and decoded; `joint` between the two readings, and
// `second` where the second starts.
QString unquoted(QStringView text, char16_t joint, QList<qsizetype>* origin, QByteArray* marks,
                 qsizetype* second)
{
    const qsizetype n = text.size();
    const char16_t* in = text.utf16();
    QString out(n, Qt::Uninitialized);
    if (origin)
        origin->resize(n);
    if (marks)
        marks->resize(n);
    Unquoting plain{in,
                    n,
                    false,
                    reinterpret_cast<char16_t*>(out.data()),
                    origin ? origin->data() : nullptr,
                    marks ? marks->data() : nullptr};
    plain.run();
    qsizetype size = plain.size;
    if (plain.escapes) {
        const qsizetype total = size + 1 + n;
        out.resize(total);
        out[size] = QChar(joint);
        if (origin) {
            origin->resize(total);
            (*origin)[size] = 0;
        }
        if (marks) {
            marks->resize(total);
            (*marks)[size] = 0;
        }
        if (second)
            *second = size + 1;
        Unquoting decoded{in,
                          n,
                          true,
                          reinterpret_cast<char16_t*>(out.data()) + size + 1,
                          origin ? origin->data() + size + 1 : nullptr,
                          marks ? marks->data() + size + 1 : nullptr};
        decoded.run();
        size += 1 + decoded.size;
    }
    out.truncate(size);
    if (origin)
        origin->resize(size);
    if (marks)
        marks->resize(size);
    return out;
}

// Lower-cased in place, each character by its simple mapping, so that every code unit keeps its
// place.
void lowerInPlace(QString& text)
{
    char16_t* t = reinterpret_cast<char16_t*>(text.data());
    const qsizetype n = text.size();
    for (qsizetype i = 0; i < n; ++i) {
        const char16_t c = t[i];
        if (c < 0x80) {
            if (c >= u'A' && c <= u'Z')
                t[i] = c + 32;
            continue;
        }
        if (QChar::isHighSurrogate(c) && i + 1 < n && QChar::isLowSurrogate(t[i + 1])) {
            const char32_t low = QChar::toLower(QChar::surrogateToUcs4(c, t[i + 1]));
            if (QChar::requiresSurrogates(low)) {
                t[i] = QChar::highSurrogate(low);
                t[i + 1] = QChar::lowSurrogate(low);
            }
            ++i;
            continue;
        }
        const char32_t low = QChar::toLower(char32_t(c));
        if (!QChar::requiresSurrogates(low))
            t[i] = char16_t(low);
    }
}
QString withoutQuoting(const QString& text, QList<qsizetype>* origin)
{
    return unquoted(text, u'\n', origin, nullptr, nullptr);
}

} // namespace ApprovalGate
