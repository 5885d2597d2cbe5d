#include "GateFolds.h"

#include "UnicodeText.h"

#include <algorithm>

namespace ApprovalGate {

namespace {

// After a line feed, and between two code units below U+0300 other than CR LF, a character always
// ends: no rule joins across such a point.
bool certainBoundary(QStringView text, qsizetype at)
{
    if (at <= 0 || at >= text.size())
        return true;
    const char16_t before = text[at - 1].unicode(), after = text[at].unicode();
    if (before == u'\n')
        return true;
    return before < 0x300 && after < 0x300 && !(before == u'\r' && after == u'\n');
}

// Whether each code unit of text[from, to) is a character of its own: none is U+0300 or above
// (where marks that join the one before begin) and no CR LF pair is among them.
bool plainRange(QStringView text, qsizetype from, qsizetype to)
{
    for (qsizetype i = from; i < to; ++i) {
        const char16_t c = text[i].unicode();
        if (c >= 0x300 || (c == u'\r' && i + 1 < text.size() && text[i + 1] == u'\n'))
            return false;
    }
    return true;
}

bool isHangulFiller(char32_t c)
{
    return c == 0x3164 || c == 0x115F || c == 0x1160 || c == 0xFFA0;
}

} // namespace

const QLocale& ptBr()
{
    static const QLocale locale(QLocale::Portuguese, QLocale::Brazil);
    return locale;
}

// Where the first `count` characters end (text.size() when it has no more). Only a window just past
// them is segmented; a single character longer than 16 code units per character counted (a tower of
// combining marks) is cut where the window ends, so that the box stays bounded.
qsizetype headEnd(QStringView text, int count)
{
    // Plain text needs no segmenting (the unit after the last counted one is looked at too: a mark
    // there would belong to it).
    if (plainRange(text, 0, std::min<qsizetype>(qsizetype(count) + 1, text.size())))
        return std::min<qsizetype>(count, text.size());
    const qsizetype cap = qsizetype(count) * 16 + 64;
    for (qsizetype window = qsizetype(count) * 4 + 64;; window *= 2) {
        window = std::min(window, text.size());
        if (window < text.size() && text[window - 1].isHighSurrogate())
            ++window;
        const QList<qsizetype> bounds = UnicodeText::graphemeBoundaries(text.left(window));
        // The window's last boundary is its own end, true only when the window is the whole text.
        if (bounds.size() - 1 > count || (window == text.size() && bounds.size() - 1 >= count))
            return bounds[count];
        if (window == text.size())
            return text.size();
        if (window >= cap) {
            const qsizetype last = bounds.size() >= 2 ? bounds[bounds.size() - 2] : 0;
            return last > 0 ? last : window;
        }
    }
}

// Where the last `count` characters begin (0 when the text has no more).
qsizetype tailStart(QStringView text, int count)
{
    if (plainRange(text, std::max<qsizetype>(0, text.size() - count - 1), text.size()))
        return std::max<qsizetype>(0, text.size() - count);
    const qsizetype cap = qsizetype(count) * 16 + 64;
    for (qsizetype window = qsizetype(count) * 4 + 64;; window *= 2) {
        window = std::min(window, text.size());
        qsizetype from = text.size() - window;
        // Start the window where a character certainly begins, so the segmentation inside it is true.
        for (qsizetype back = from; back > 0 && back > from - 1024; --back) {
            if (certainBoundary(text, back)) {
                from = back;
                break;
            }
        }
        if (from > 0 && text[from].isLowSurrogate())
            --from;
        const QList<qsizetype> bounds = UnicodeText::graphemeBoundaries(text.mid(from));
        const qsizetype clusters = bounds.size() - 1;
        if (clusters > count || (from == 0 && clusters >= count))
            return from + bounds[clusters - count];
        if (from == 0)
            return 0;
        if (window >= cap)
            return from + (clusters >= 2 ? bounds[1] : 0);
    }
}

// Characters in a text of any length, segmented in pieces so that no table of megabytes is built.
qint64 graphemesIn(QStringView text)
{
    constexpr qsizetype kPiece = 1 << 16;
    qint64 count = 0;
    qsizetype at = 0;
    while (text.size() - at > kPiece + 512) {
        const QList<qsizetype> bounds = UnicodeText::graphemeBoundaries(text.mid(at, kPiece + 512));
        // Boundaries well before the piece's end are true ones; the next piece starts at one of them.
        qsizetype i = bounds.size() - 1;
        while (i > 1 && bounds[i] > kPiece)
            --i;
        count += i;
        at += bounds[i];
    }
    return count + UnicodeText::graphemeBoundaries(text.mid(at)).size() - 1;
}

QString omittedMark(qint64 n)
{
    return n == 1 ? QStringLiteral("… 1 caractere omitido …")
                  : QStringLiteral("… %1 caracteres omitidos …").arg(ptBr().toString(n));
}

// A text longer than head + tail characters keeps its first `head` and last `tail` characters with
// a line saying how many were left out between them.
QString keepEnds(const QString& text, int head, int tail)
{
    if (text.size() <= qsizetype(head) + tail)
        return text;
    const qsizetype h = headEnd(text, head);
    const qsizetype t = tailStart(text, tail);
    if (t <= h)
        return text;
    const qint64 omitted = graphemesIn(QStringView(text).mid(h, t - h));
    return text.left(h) + u'\n' + omittedMark(omitted) + u'\n' + text.mid(t);
}

// White space of any kind and the characters that draw nothing like it (Hangul fillers, the blank
// Braille pattern), as a run inside a line may be made of.
bool isSpacing(char32_t c)
{
    return c == u' ' || c == u'\t' || UnicodeText::isSpaceSeparator(c) || isHangulFiller(c) || c == 0x2800;
}

// A character that draws nothing: spacing, other white space, format characters, variation
// selectors and the other invisible joiners.
bool drawsNothing(char32_t c)
{
    if (isSpacing(c) || QChar::isSpace(c))
        return true;
    return drawsNothingAtAll(c);
}

bool blankLine(QStringView line)
{
    for (qsizetype i = 0; i < line.size();) {
        const char32_t c = UnicodeText::codePointAt(line, i);
        if (!drawsNothing(c))
            return false;
        i += c > 0xFFFF ? 2 : 1;
    }
    return true;
}

// Runs of more than 8 spacing characters become one mark with their count; an indentation of
// plain blanks and tabs at the start of a line, up to 64 of them, stays as written.
QString spacingFolded(QStringView line, bool atLineStart)
{
    constexpr qsizetype kLongestRun = 8;
    constexpr qsizetype kIndentation = 64;
    QString out;
    qsizetype copied = 0;
    for (qsizetype i = 0; i < line.size();) {
        char32_t c = UnicodeText::codePointAt(line, i);
        if (!isSpacing(c)) {
            i += c > 0xFFFF ? 2 : 1;
            continue;
        }
        const qsizetype from = i;
        qsizetype count = 0;
        bool plain = true;
        while (i < line.size() && isSpacing(c = UnicodeText::codePointAt(line, i))) {
            plain = plain && (c == u' ' || c == u'\t');
            i += c > 0xFFFF ? 2 : 1;
            ++count;
        }
        if (count <= kLongestRun || (from == 0 && atLineStart && plain && count <= kIndentation))
            continue;
        out += line.mid(copied, from - copied);
        out += QStringLiteral("⟨%1 espaços⟩").arg(ptBr().toString(qint64(count)));
        copied = i;
    }
    if (copied == 0)
        return line.toString();
    out += line.mid(copied);
    return out;
}

QString linePiece(QStringView line, qsizetype at, int lead, int width)
{
    at = std::clamp<qsizetype>(at, 0, line.size());
    // The piece starts just before the match, wherever it stands in its line, so that a card too
    // narrow for the whole piece still shows the match within its first lines. Both lengths count
    // what is drawn, so that a tower of combining marks cannot push the match out of the piece.
    qsizetype from = lead > 0 ? tailStart(line.left(at), lead) : at;
    const qsizetype to = from + headEnd(line.mid(from), width);
    // One that would start inside a run of spacing takes the whole run, which folds into one mark
    // saying how long it is.
    while (from > 0 && from < line.size() && isSpacing(line[from].unicode()) &&
           isSpacing(line[from - 1].unicode()))
        --from;
    if (from > 0 && line[from].isLowSurrogate())
        --from;
    QString piece = spacingFolded(line.mid(from, to - from));
    if (from > 0)
        piece.prepend(QChar(0x2026));
    if (to < line.size())
        piece.append(QChar(0x2026));
    return UnicodeText::withVisibleControls(piece, UnicodeText::LineBreaks::Mark);
}

bool drawsNothingAtAll(char32_t c)
{
    if (c >= 0xFE00 && c <= 0xFE0F)
        return true;
    if (c >= 0xE0100 && c <= 0xE01EF)
        return true;
    if (c == 0x034F || c == 0x17B4 || c == 0x17B5 || (c >= 0x180B && c <= 0x180F) || c == 0x115F ||
        c == 0x1160)
        return true;
    return QChar::category(c) == QChar::Other_Format;
}

namespace {

// Where a word of a line ends: at white space, or at what the shell reads between words.
bool endsWord(QChar c)
{
    static const QString marks = QStringLiteral(";&|()<>`'\"");
    return c.isSpace() || isSpacing(c.unicode()) || marks.contains(c);
}

bool isDigit(QChar c)
{
    return c >= u'0' && c <= u'9';
}

// The user's home as a prefix of paths ("/home/ana/"), or none when it would hold everything or is
// not a plain absolute path.
QString homePrefix(QStringView home)
{
    while (home.size() > 1 && home.endsWith(u'/'))
        home.chop(1);
    if (!home.startsWith(u'/') || home.size() < 2)
        return {};
    return home.toString() + u'/';
}

// How much of a word names the user's home or the temporary folder ("/tmp/", "~/", "$HOME/", the
// real home), when the rest stays inside it: only there is a number part of a file name the user
// made, that a script numbers line by line. Anything else folds nothing: a device or system path,
// an address or a mask (relative, like "203.0.113.1/32"), a URL, a port, an option or its value, a
// word or a bare name of its own. 0 when the word is no such path.
qsizetype foldablePrefix(QStringView word, QStringView home)
{
    static const QString fixed[] = {QStringLiteral("/tmp/"), QStringLiteral("/var/tmp/"),
                                    QStringLiteral("~/"), QStringLiteral("$HOME/"),
                                    QStringLiteral("${HOME}/")};
    qsizetype prefix = 0;
    for (const QString& p : fixed) {
        if (word.startsWith(p))
            prefix = p.size();
    }
    if (prefix == 0 && !home.isEmpty() && word.startsWith(home))
        prefix = home.size();
    if (prefix == 0)
        return 0;
    // The rest must be names: letters, numbers and what file names are made of. Anything else may
    // start a second thing in the word ("/tmp/x1:/dev/sda1", "/tmp/a1,b") or lead out of the folder
    // again (a variable, an escape, braces that spell ".."), and so does "..", or a dot glob that
    // matches it (".*", ".?", ".[").
    static const QString nameMarks = QStringLiteral("._-+/@%#~^*?[]");
    const QStringView rest = word.mid(prefix);
    for (const QChar c : rest) {
        if (!c.isLetterOrNumber() && !c.isMark() && !nameMarks.contains(c) && !drawsNothingAtAll(c.unicode()))
            return 0;
    }
    if (rest.contains(u"..") || rest.contains(u".*") || rest.contains(u".?") || rest.contains(u".["))
        return 0;
    return prefix;
}

} // namespace

QString shapeOf(QStringView line, QStringView home)
{
    // Only what cannot change what a line does is folded: the numbers in the names of a path under
    // the home or the temporary folder, so that "rm -rf /tmp/cache/0" and "/tmp/cache/1" are one
    // shape while "kill -9 -1" and "kill -9 -4000", "chmod 000 /" and "chmod 755 /", two devices or
    // two addresses are two. A character that takes no room is part of its word as the shell reads
    // it (":" and ":" with a zero-width space after it are two commands), so it is part of the shape
    // too.
    const QString ownHome = homePrefix(home);
    QString out;
    out.reserve(line.size());
    const qsizetype n = line.size();
    for (qsizetype i = 0; i < n;) {
        if (endsWord(line[i])) {
            out += line[i++];
            continue;
        }
        qsizetype end = i;
        while (end < n && !endsWord(line[end]))
            ++end;
        const QStringView word = line.mid(i, end - i);
        const qsizetype prefix = foldablePrefix(word, ownHome);
        if (prefix == 0) {
            out += word;
            i = end;
            continue;
        }
        out += word.left(prefix);
        bool inDigits = false;
        for (qsizetype k = prefix; k < word.size(); ++k) {
            const bool digit = isDigit(word[k]);
            if (!digit)
                out += word[k];
            else if (!inDigits)
                out += u'#';
            inDigits = digit;
        }
        i = end;
    }
    return out;
}

QString counted(qint64 n, const char* one, const char* many)
{
    return n == 1 ? QStringLiteral("1 ") + QLatin1String(one)
                  : ptBr().toString(n) + u' ' + QLatin1String(many);
}

QStringList valueLines(const QString& value)
{
    QStringList lines = value.split(u'\n');
    for (QString& line : lines) {
        if (line.endsWith(u'\r'))
            line.chop(1);
    }
    return lines;
}

} // namespace ApprovalGate
