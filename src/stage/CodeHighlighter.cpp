/*
 * Turns one line of code into coloured rich text in two steps. The file's extension picks a
 * comment prefix and a keyword set, and the scan uses them to cut the line into spans that become
 * owned runs. The runs are then escaped and wrapped in coloured spans, optionally cut short.
 * Offsets count UTF-16 code units of the raw line throughout, while the scan itself steps by whole
 * characters. Control characters are swapped one for one on output only, so the runs keep the
 * original text.
 */
#include "CodeHighlighter.h"

#include "PathText.h"
#include "UnicodeText.h"

namespace CodeHighlighter {

namespace {

// The set holds views, not copies, so the words must outlive it; string literals do. Lookups
// compare the characters, so a view into any line can be tested without building a QString.
QSet<QStringView> wordSet(std::initializer_list<const char16_t*> words)
{
    QSet<QStringView> set;
    set.reserve(qsizetype(words.size()));
    for (const char16_t* w : words)
        set.insert(QStringView(w));
    return set;
}

// The characters of a line. Below U+0300 every code unit is a character of its own, CR LF
// aside, so most lines need no segmentation at all.
class Clusters
{
public:
    // Looks for a reason to segment and stops at the first one. In the simple case m_bounds stays
    // empty, which tells start() and end() that a character's index is its offset.
    explicit Clusters(QStringView text) : m_text(text)
    {
        bool simple = true;
        for (qsizetype i = 0; i < text.size(); ++i) {
            const char16_t u = text[i].unicode();
            if (u >= 0x300 || (u == u'\n' && i > 0 && text[i - 1] == u'\r')) {
                simple = false;
                break;
            }
        }
        if (simple) {
            m_count = text.size();
        } else {
            m_bounds = UnicodeText::graphemeBoundaries(text);
            // The boundaries include both ends of the text, so there is one more of them than
            // there are characters: "e" plus U+0301 has the bounds 0 and 2 and counts as one
            // character.
            m_count = m_bounds.size() - 1;
        }
    }

    qsizetype count() const { return m_count; }
    qsizetype start(qsizetype k) const { return m_bounds.isEmpty() ? k : m_bounds[k]; }
    qsizetype end(qsizetype k) const { return m_bounds.isEmpty() ? k + 1 : m_bounds[k + 1]; }
    // Whether character k is exactly the one code unit `c` (a mark on it makes another character).
    bool is(qsizetype k, char16_t c) const
    {
        return end(k) - start(k) == 1 && m_text[start(k)].unicode() == c;
    }
    // A character is classed by its first code point alone, so a letter followed by a combining
    // mark still counts as a letter and does not split a word.
    char32_t firstCodePoint(qsizetype k) const { return UnicodeText::codePointAt(m_text, start(k)); }
    bool isLetter(qsizetype k) const { return UnicodeText::isAlphabetic(firstCodePoint(k)); }
    bool isNumber(qsizetype k) const { return UnicodeText::hasNumericType(firstCodePoint(k)); }
    // Whether `prefix` (one code unit per character) starts at character k.
    bool starts(qsizetype k, QStringView prefix) const
    {
        // Without this check a prefix tested near the end of the line would read past the last
        // character.
        if (k + prefix.size() > m_count)
            return false;
        for (qsizetype p = 0; p < prefix.size(); ++p) {
            if (!is(k + p, prefix[p].unicode()))
                return false;
        }
        return true;
    }

private:
    QStringView m_text;
    QList<qsizetype> m_bounds;
    qsizetype m_count = 0;
};

struct Span
{
    qsizetype start;
    qsizetype length;
    Token token;
};

// Emits spans that follow each other without gaps, since each branch resumes where its span ended.
// `let a1 = 3.5` gives the keyword "let", plain "a1" and "=", the number "3.5", and each blank as
// a plain span of its own.
template<typename Emit>
void scan(QStringView line, const LangConfig& config, Emit&& emit)
{
    const Clusters chars(line);
    const qsizetype n = chars.count();
    // An index of n means the end of the line, which has no character to ask for its start.
    auto endOffset = [&](qsizetype k) { return k < n ? chars.start(k) : line.size(); };
    auto outTo = [&](qsizetype from, qsizetype to, Token token) {
        emit(Span{chars.start(from), endOffset(to) - chars.start(from), token});
    };

    qsizetype i = 0;
    while (i < n) {
        bool comment = false;
        for (const QString& prefix : config.comment) {
            // The prefixes are ASCII: one code unit is one character.
            if (chars.starts(i, prefix)) {
                comment = true;
                break;
            }
        }
        if (comment) {
            outTo(i, n, Token::Comment);
            return;
        }
        if (chars.is(i, u'"') || chars.is(i, u'\'')) {
            const char16_t quote = line[chars.start(i)].unicode();
            qsizetype j = i + 1;
            while (j < n) {
                if (chars.is(j, u'\\')) {
                    // Steps over the escaped character too, so \" does not close the string. A
                    // backslash at the very end takes j to n + 1, which is why j is clamped after
                    // the loop. An unclosed string runs to the end of the line.
                    j += 2;
                } else if (chars.is(j, quote)) {
                    j += 1;
                    break;
                } else {
                    j += 1;
                }
            }
            const qsizetype end = qMin(j, n);
            outTo(i, end, Token::String);
            i = end;
            continue;
        }
        if (chars.isNumber(i)) {
            qsizetype j = i + 1;
            // Digits and dots are taken greedily: "1.2.3" is one number, while "0x1F" is the
            // number "0" followed by the plain word "x1F".
            while (j < n && (chars.isNumber(j) || chars.is(j, u'.')))
                ++j;
            outTo(i, j, Token::Number);
            i = j;
            continue;
        }
        if (chars.isLetter(i) || chars.is(i, u'_')) {
            qsizetype j = i + 1;
            while (j < n && (chars.isLetter(j) || chars.isNumber(j) || chars.is(j, u'_')))
                ++j;
            const qsizetype from = chars.start(i);
            const QStringView word = line.sliced(from, endOffset(j) - from);
            // Only the whole word is looked up, case included, so "format" is not coloured for its
            // "for". A config without a keyword set leaves words plain.
            outTo(i, j, config.keywords && config.keywords->contains(word) ? Token::Keyword : Token::Plain);
            i = j;
            continue;
        }
        outTo(i, i + 1, Token::Plain);
        ++i;
    }
}

// Maps one code unit to exactly one other, which keeps offsets into the shown text equal to
// offsets into the line. ESC (0x1b) becomes U+241B, for example; a tab is left as it is.
QChar shownChar(QChar c)
{
    const char16_t u = c.unicode();
    if (u < 0x20 && u != u'\t')
        return QChar(char16_t(0x2400 + u));
    if (u == 0x7f)
        return QChar(char16_t(0x2421));
    if (u == 0x85 || u == 0x2028 || u == 0x2029)
        return QChar(char16_t(0xfffd));
    return c;
}

void appendEscaped(QString& out, QStringView text)
{
    for (const QChar c : text) {
        switch (c.unicode()) {
        case u'&':
            out += QLatin1String("&amp;");
            break;
        case u'<':
            out += QLatin1String("&lt;");
            break;
        case u'>':
            out += QLatin1String("&gt;");
            break;
        case u'"':
            out += QLatin1String("&quot;");
            break;
        case u'\'':
            out += QLatin1String("&#39;");
            break;
        default:
            out += shownChar(c);
        }
    }
}

// Writes the low 24 bits as six hex digits, highest first, and drops the alpha byte: 0xffd9dee6
// comes out as #d9dee6.
void openSpan(QString& out, QRgb rgb)
{
    out += QLatin1String("<span style=\"color:#");
    static const char digits[] = "0123456789abcdef";
    for (int shift : {20, 16, 12, 8, 4, 0})
        out += QLatin1Char(digits[(rgb >> shift) & 0xf]);
    out += QLatin1String(";white-space:pre\">");
}

} // namespace

const QSet<QStringView>& cKeywords()
{
    static const QSet<QStringView> set = wordSet({
        u"func",     u"function",  u"fn",       u"fun",       u"class",      u"struct",   u"enum",
        u"protocol", u"interface", u"extension", u"type",     u"typealias",  u"var",      u"let",
        u"const",    u"val",       u"if",       u"else",      u"for",        u"while",    u"switch",
        u"case",     u"default",   u"return",   u"import",    u"export",     u"from",     u"package",
        u"public",   u"private",   u"protected", u"internal", u"static",     u"final",    u"override",
        u"guard",    u"in",        u"do",       u"try",       u"catch",      u"throw",    u"throws",
        u"rethrows", u"async",     u"await",    u"new",       u"delete",     u"void",     u"self",
        u"this",     u"super",     u"where",    u"defer",     u"impl",       u"use",      u"mut",
        u"pub",      u"match",     u"true",     u"false",     u"nil",        u"null",     u"undefined",
        u"typeof",   u"instanceof", u"yield",
    });
    return set;
}

const QSet<QStringView>& pyKeywords()
{
    static const QSet<QStringView> set = wordSet({
        u"def",    u"class",    u"if",     u"elif",   u"else",   u"for",    u"while",  u"return",
        u"import", u"from",     u"as",     u"with",   u"try",    u"except", u"finally", u"raise",
        u"pass",   u"break",    u"continue", u"in",   u"is",     u"not",    u"and",    u"or",
        u"lambda", u"yield",    u"global", u"nonlocal", u"async", u"await", u"del",    u"assert",
        u"True",   u"False",    u"None",   u"self",   u"print",
    });
    return set;
}

const QSet<QStringView>& shKeywords()
{
    static const QSet<QStringView> set = wordSet({
        u"if",     u"then",   u"else",   u"elif",   u"fi",     u"for",   u"in",     u"do",
        u"done",   u"while",  u"until",  u"case",   u"esac",   u"function", u"return", u"export",
        u"local",  u"echo",   u"set",    u"unset",  u"read",   u"cd",    u"source", u"true",
        u"false",
    });
    return set;
}

LangConfig langConfig(const std::optional<QString>& url)
{
    // Lower-casing makes "Main.PY" count as Python. YAML and TOML share the shell words below, so
    // `true` is coloured in them as well.
    const QString ext = url ? PathText::pathExtension(*url).toLower() : QStringLiteral("swift");
    static const QStringList hash{QStringLiteral("#")};
    static const QStringList slashes{QStringLiteral("//")};
    if (ext == u"py" || ext == u"rb")
        return {hash, &pyKeywords()};
    if (ext == u"sh" || ext == u"bash" || ext == u"zsh" || ext == u"yml" || ext == u"yaml" || ext == u"toml")
        return {hash, &shKeywords()};
    // Any extension not listed above ends up here, not just those of C-like languages.
    return {slashes, &cKeywords()};
}

QList<Run> highlighted(QStringView line, const LangConfig& config)
{
    QList<Run> runs;
    // toString() copies each piece, so the runs stay valid after the line's buffer is gone.
    scan(line, config, [&](const Span& s) { runs.append(Run{line.sliced(s.start, s.length).toString(), s.token}); });
    if (runs.isEmpty())
        runs.append(Run{QStringLiteral(" "), Token::None});
    return runs;
}

// Builds the config anew on each call; a caller with many lines of one file can fetch it once and
// use the other overload.
QList<Run> highlighted(QStringView line, const std::optional<QString>& url)
{
    return highlighted(line, langConfig(url));
}

QRgb colour(Token token)
{
    switch (token) {
    case Token::Comment:
        return qRgb(115, 158, 92);
    case Token::String:
        return qRgb(212, 148, 117);
    case Token::Number:
        return qRgb(181, 207, 168);
    case Token::Keyword:
        return qRgb(87, 156, 214);
    case Token::None:
    case Token::Plain:
        break;
    }
    // The same value as CodeEditorText::ink, written out separately: a change to one has to be
    // made in the other.
    return qRgb(217, 222, 230);
}

// `cutAt` counts code units of the run texts, before escaping, so an "&" counts as one. For the
// runs "let", " ", "x" and a cut at 4, the third run is cut to nothing and "let …" results; a cut
// at 5 equals the full length and adds no ellipsis.
QString richText(const QList<Run>& runs, qsizetype cutAt)
{
    QString out;
    qsizetype total = 0;
    for (const Run& r : runs)
        total += r.text.size();
    out.reserve(total * 2 + 48);
    qsizetype offset = 0;
    // The colour of the span now open, or nothing before the first run. Comparing colours instead
    // of tokens lets None and Plain share a span.
    std::optional<QRgb> open;
    for (const Run& r : runs) {
        const QRgb rgb = colour(r.token);
        const bool cut = cutAt >= 0 && offset + r.text.size() > cutAt;
        if (open != rgb) {
            if (open)
                out += QLatin1String("</span>");
            openSpan(out, rgb);
            open = rgb;
        }
        if (cut) {
            appendEscaped(out, QStringView(r.text).first(cutAt - offset));
            out += QChar(0x2026);
            break;
        }
        appendEscaped(out, r.text);
        offset += r.text.size();
    }
    // Also reached after a cut, so the last span is closed either way; no runs give an empty
    // string.
    if (open)
        out += QLatin1String("</span>");
    return out;
}

QString shownText(QStringView line)
{
    QString out(line.size(), Qt::Uninitialized);
    for (qsizetype i = 0; i < line.size(); ++i)
        out[i] = shownChar(line[i]);
    return out;
}

} // namespace CodeHighlighter
