/*
 * Turns one string of inline Markdown into rich text in two steps. Parsing walks the string once
 * from left to right and appends nodes that refer to ranges of it; closing a bracket or reaching
 * the end settles the emphasis gathered so far. Rendering then walks the nodes in order and writes
 * escaped text and tags. Both steps work in per-thread storage that is reused between calls, and
 * the finished string is copied out of it.
 */
#include "MarkdownInline.h"

#include "UnicodeText.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <vector>

// A CommonMark inline parser without raw HTML, entities or reference links, in one pass over the
// text: code spans find their closing run in a table of backtick runs, brackets and emphasis
// delimiters live on stacks with bottoms, and a title that found no end is not searched again.
// The result is a flat list of nodes; matched emphasis becomes tags hung on its delimiter runs.

namespace {

// A bracket node is an opening that may still stay plain text; closeBracket turns it into linkOpen
// or imageOpen once a target follows.
enum class Kind : std::uint8_t { text, bracket, delim, code, linkOpen, linkClose, imageOpen, imageClose, autolink };

// The range from start up to but not including end indexes the source text, so the text must
// outlive the nodes.
struct Node
{
    Kind kind;
    bool mailto = false;
    qsizetype start;
    qsizetype end;
    int aux = -1; // delim: its record (a link or image opening keeps its target in start, end)
};

// The values index the tables of opening and closing tags in render, so their order must match.
enum class Tag : std::uint8_t { em, strong, strike };

// A singly linked list inside one vector, joined by indices because the vector may move as it
// grows; -1 ends a list.
struct TagLink
{
    Tag tag;
    int next;
};

// A run of one delimiter character. Records form a doubly linked list by index, and one taken off
// the list stays in the vector because its node still refers to it.
struct Delim
{
    int node;
    int prev;
    int next;
    char16_t ch;
    bool canOpen;
    bool canClose;
    // Stays at the original length while characters are used up, since the rule of three in
    // processEmphasis needs that length.
    int length;    // of the whole run
    int left = 0;  // characters used by closings, from the left of the run
    int right = 0; // characters used by openings, from the right
    int opens = -1;           // tags opened after the run's text, outermost first
    int closes = -1;          // tags closed before it, innermost first
    int closesTail = -1;
    // A run of 5 with 2 characters used by closings and 1 by openings has 2 left to show as text.
    int remaining() const { return length - left - right; }
};

struct Bracket
{
    int node;
    int delimTop; // the last delimiter when the bracket was read
    // Numbers the openings in text order, so that closeBracket can compare them with m_linkFloor.
    int seq;
    bool image;
};

// Remembers the latest search for one kind of title; a start of -1 means that none was made yet.
struct TitleScan
{
    qsizetype start = -1;
    qsizetype stop = -1;   // where the last scan stopped
    qsizetype result = -1; // after the closing character, or -1
};

constexpr bool isAsciiPunct(char16_t c)
{
    return (c >= 0x21 && c <= 0x2F) || (c >= 0x3A && c <= 0x40) || (c >= 0x5B && c <= 0x60) || (c >= 0x7B && c <= 0x7E);
}

// Characters at which parse stops; it steps over the others without a switch. A new marker needs
// an entry here as well as a case there.
constexpr std::array<bool, 128> specialTable()
{
    std::array<bool, 128> t{};
    for (char c : {'\\', '`', '*', '_', '~', '[', ']', '!', '<'})
        t[std::size_t(c)] = true;
    return t;
}
constexpr std::array<bool, 128> special = specialTable();

bool isWhitespace(char32_t c)
{
    if (c < 0x80)
        return c == ' ' || c == '\t' || c == '\n' || c == '\f' || c == '\r';
    // Separators such as the no-break space U+00A0 count as whitespace here, which affects whether
    // a delimiter run may open or close.
    return QChar::category(c) == QChar::Separator_Space;
}

bool isPunctuation(char32_t c)
{
    if (c < 0x80)
        return isAsciiPunct(char16_t(c));
    // Symbols count as well as punctuation, so a currency sign next to a delimiter run acts as a
    // full stop would.
    switch (QChar::category(c)) {
    case QChar::Punctuation_Connector:
    case QChar::Punctuation_Dash:
    case QChar::Punctuation_Open:
    case QChar::Punctuation_Close:
    case QChar::Punctuation_InitialQuote:
    case QChar::Punctuation_FinalQuote:
    case QChar::Punctuation_Other:
    case QChar::Symbol_Math:
    case QChar::Symbol_Currency:
    case QChar::Symbol_Modifier:
    case QChar::Symbol_Other:
        return true;
    default:
        return false;
    }
}

char32_t codePointAt(QStringView s, qsizetype at)
{
    const char16_t unit = s[at].unicode();
    // A surrogate without its partner is returned as it stands, so broken UTF-16 cannot lead to a
    // read past the end.
    if (QChar::isHighSurrogate(unit) && at + 1 < s.size() && QChar::isLowSurrogate(s[at + 1].unicode()))
        return QChar::surrogateToUcs4(unit, s[at + 1].unicode());
    return unit;
}

char32_t codePointBefore(QStringView s, qsizetype end)
{
    // Needs end to be at least 1; delimiterRun handles the start of the text itself.
    const char16_t unit = s[end - 1].unicode();
    if (QChar::isLowSurrogate(unit) && end >= 2 && QChar::isHighSurrogate(s[end - 2].unicode()))
        return QChar::surrogateToUcs4(s[end - 2].unicode(), unit);
    return unit;
}

bool isAsciiAlpha(char16_t c)
{
    // Setting bit 0x20 folds capitals onto small letters: 'A' is 0x41 and becomes 0x61.
    return (c | 0x20) >= 'a' && (c | 0x20) <= 'z';
}

bool isAsciiAlnum(char16_t c)
{
    return isAsciiAlpha(c) || (c >= '0' && c <= '9');
}

bool isEmailLocal(char16_t c)
{
    if (isAsciiAlnum(c))
        return true;
    switch (c) {
    case '.': case '!': case '#': case '$': case '%': case '&': case '\'': case '*': case '+': case '/':
    case '=': case '?': case '^': case '_': case '`': case '{': case '|': case '}': case '~': case '-':
        return true;
    default:
        return false;
    }
}

constexpr std::array<bool, 128> escapeTable(bool attribute)
{
    std::array<bool, 128> t{};
    for (char c : {'<', '>', '&', '"', '\'', '\0', '\r'})
        t[std::size_t(c)] = true;
    // Tabs and line feeds are escaped in attributes only; in shown text they pass through
    // unchanged.
    for (int c = 1; attribute && c < 0x20; ++c)
        t[std::size_t(c)] = true;
    return t;
}
constexpr std::array<bool, 128> textEscapes = escapeTable(false);
constexpr std::array<bool, 128> attributeEscapes = escapeTable(true);

// Appends `text` with the characters that mean something to the rich-text reader escaped. In an
// attribute the control characters are written as references too; a NUL becomes U+FFFD. In text a
// CR LF becomes one line feed: the reader would break the line at each of them.
void appendEscaped(std::u16string& out, QStringView text, bool attribute = false)
{
    const std::array<bool, 128>& escapes = attribute ? attributeEscapes : textEscapes;
    const char16_t* p = text.utf16();
    const char16_t* const end = p + text.size();
    // Marks the first character not yet written. Unescaped stretches are appended in one piece,
    // when an escape or the end is reached.
    const char16_t* run = p;
    for (; p != end; ++p) {
        const char16_t c = *p;
        if (c >= 128 || !escapes[c])
            continue;
        out.append(run, std::size_t(p - run));
        run = p + 1;
        switch (c) {
        case u'<': out += u"&lt;"; break;
        case u'>': out += u"&gt;"; break;
        case u'&': out += u"&amp;"; break;
        case u'"': out += u"&quot;"; break;
        case u'\'': out += u"&#39;"; break;
        case 0: out += char16_t(0xFFFD); break;
        case u'\r':
            if (attribute)
                out += u"&#13;";
            else if (p + 1 == end || p[1] != u'\n')
                out += u'\r';
            break;
        default:
            out += u"&#";
            // The value is below 32 here, so two digits are enough: a tab becomes &#9; and 0x1F
            // becomes &#31;.
            if (c >= 10)
                out += char16_t(u'0' + c / 10);
            out += char16_t(u'0' + c % 10);
            out += u';';
            break;
        }
    }
    out.append(run, std::size_t(end - run));
}

// Text that is shown: bidirectional and invisible format characters become visible marks, so that
// no run can reorder what follows it. Targets keep their characters; the view shows them encoded.
void appendShown(std::u16string& out, QStringView text, bool marks)
{
    // The caller tests the whole text once, so texts without such characters skip the conversion
    // for each run.
    if (marks)
        appendEscaped(out, UnicodeText::withVisibleControls(text));
    else
        appendEscaped(out, text);
}

// A link target as written, without the backslashes of its escapes, escaped for an attribute.
void appendTarget(std::u16string& out, QStringView target)
{
    qsizetype from = 0;
    // Stops one short of the end, so a trailing backslash has nothing to escape and is kept.
    for (qsizetype k = 0; k + 1 < target.size(); ++k) {
        if (target[k] == u'\\' && isAsciiPunct(target[k + 1].unicode())) {
            appendEscaped(out, target.sliced(from, k - from), true);
            // The escaped character starts the next stretch and is itself stepped over. Two
            // backslashes in a row therefore give one, and the second is not read as a new escape.
            from = ++k;
        }
    }
    appendEscaped(out, target.sliced(from), true);
}

QString cssColor(const QColor& color)
{
    // Gives #rrggbb for an opaque colour and #aarrggbb for one with transparency.
    return color.name(color.alpha() == 255 ? QColor::HexRgb : QColor::HexArgb);
}

// A family name inside single quotes in a style attribute: only characters that cannot end it.
QString cssFamily(const QString& family)
{
    QString out;
    for (const QChar c : family) {
        if (c.isLetterOrNumber() || c == u' ' || c == u'-' || c == u'_' || c == u'.')
            out += c;
    }
    // Covers an empty name as well as one that lost all its characters to the filter.
    return out.isEmpty() ? QStringLiteral("monospace") : out;
}

// The markup around code spans and links for one style, kept while the style stays the same.
struct StyleMarkup
{
    InlineStyle style;
    std::u16string codeOpen;
    std::u16string linkLook;
    bool valid = false;

    void update(const InlineStyle& s)
    {
        // A style field that comes to affect the markup must be compared here too, or the markup
        // built for the earlier style stays in use.
        if (valid && s.codeBackground == style.codeBackground && s.linkColor == style.linkColor
            && s.codeFamily == style.codeFamily && s.codePixelSize == style.codePixelSize)
            return;
        style = s;
        valid = true;
        // The size is raised to at least 1, so zero or a negative number does not reach the
        // markup.
        QString open = QStringLiteral("<span style=\"font-family:'") + cssFamily(s.codeFamily)
            + QStringLiteral("';font-size:") + QString::number(std::max(1, s.codePixelSize)) + QStringLiteral("px");
        if (s.codeBackground.isValid())
            open += QStringLiteral(";background-color:") + cssColor(s.codeBackground);
        open += QStringLiteral("\">");
        // Begins by closing the href attribute that openLink has started and leaves a span open,
        // so each link must end with both </span> and </a>.
        QString look = QStringLiteral("\"><span style=\"");
        if (s.linkColor.isValid())
            look += QStringLiteral("color:") + cssColor(s.linkColor) + u';';
        look += QStringLiteral("text-decoration:underline\">");
        codeOpen = open.toStdU16String();
        linkLook = look.toStdU16String();
    }
};

// Working storage reused by every call on a thread, so that a call allocates only its result.
struct Scratch
{
    std::vector<Node> nodes;
    std::vector<Delim> delims;
    std::vector<Bracket> brackets;
    std::vector<TagLink> tags;
    std::vector<std::pair<qsizetype, qsizetype>> runs;
    std::vector<int> runOffsets;
    std::vector<qsizetype> runStarts;
    std::vector<int> runCursor;
    std::vector<int> runFill;
    std::u16string out;
    // Lives on between calls, so that many texts in the same style build the markup once.
    StyleMarkup markup;

    // A very long text leaves no lasting weight behind.
    void shrink()
    {
        // Counted in elements, 65536 of them; the output buffer may keep 16 times as many code
        // units. Swapping with an empty container gives the memory back, which clear() would not.
        constexpr std::size_t keep = 1 << 16;
        if (out.capacity() > keep * 16)
            std::u16string().swap(out);
        if (nodes.capacity() > keep) {
            std::vector<Node>().swap(nodes);
            std::vector<Delim>().swap(delims);
            std::vector<TagLink>().swap(tags);
        }
        if (brackets.capacity() > keep)
            std::vector<Bracket>().swap(brackets);
        if (runs.capacity() > keep || runOffsets.capacity() > keep) {
            decltype(runs)().swap(runs);
            std::vector<int>().swap(runOffsets);
            std::vector<qsizetype>().swap(runStarts);
            std::vector<int>().swap(runCursor);
            std::vector<int>().swap(runFill);
        }
    }
};

// Borrows its vectors from the scratch, so two parsers must not use one scratch at the same time.
// Call parse() once, then render().
class InlineParser
{
public:
    InlineParser(QStringView s, Scratch& scratch)
        : m_s(s)
        , m_nodes(scratch.nodes)
        , m_delims(scratch.delims)
        , m_brackets(scratch.brackets)
        , m_tags(scratch.tags)
        , m_scratch(scratch)
    {
        // Clearing keeps the capacity, which is what makes the reuse worthwhile.
        m_nodes.clear();
        m_delims.clear();
        m_brackets.clear();
        m_tags.clear();
    }

    void parse();
    void render(std::u16string& out, const StyleMarkup& markup, bool marks) const;

private:
    int addNode(Kind kind, qsizetype start, qsizetype end)
    {
        m_nodes.push_back(Node{kind, false, start, end, -1});
        return int(m_nodes.size()) - 1;
    }
    void addText(qsizetype start, qsizetype end)
    {
        // Joins ranges that touch. In a\*b the dropped backslash keeps "a" apart from "*", while
        // "b" joins the star's node.
        if (!m_nodes.empty() && m_nodes.back().kind == Kind::text && m_nodes.back().end == start)
            m_nodes.back().end = end;
        else
            addNode(Kind::text, start, end);
    }

    qsizetype codeSpan(qsizetype at);
    bool delimiterRun(qsizetype at, qsizetype length);
    qsizetype closeBracket(qsizetype at);
    bool inlineLink(qsizetype at, qsizetype* end, qsizetype* targetStart, qsizetype* targetEnd);
    qsizetype skipSpaceAndOneLineEnd(qsizetype at) const;
    qsizetype titleEnd(qsizetype open);
    qsizetype autolink(qsizetype at, Node* link) const;

    void unlink(int d);
    void processEmphasis(int bottom);
    int pushTag(Tag tag, int next)
    {
        m_tags.push_back(TagLink{tag, next});
        return int(m_tags.size()) - 1;
    }

    QStringView m_s;
    std::vector<Node>& m_nodes;
    std::vector<Delim>& m_delims;
    int m_delimTail = -1;
    std::vector<Bracket>& m_brackets;
    int m_bracketSeq = 0;
    int m_linkFloor = 0; // link brackets read before this sequence number can no longer open a link
    std::vector<TagLink>& m_tags;
    std::array<TitleScan, 3> m_titleScans;
    Scratch& m_scratch;

    // Backtick runs of the whole text by length, each list in text order, read when first needed:
    // runOffsets per length into runStarts, runCursor per length the first run not yet passed.
    bool m_runsRead = false;
};

// Text from textStart up to i is pending. Each branch that adds a node flushes the pending text
// first, because render relies on the nodes being in text order.
void InlineParser::parse()
{
    const qsizetype n = m_s.size();
    qsizetype textStart = 0;
    qsizetype i = 0;
    auto flushText = [&](qsizetype upto) {
        if (upto > textStart)
            addText(textStart, upto);
    };
    while (i < n) {
        const char16_t c = m_s[i].unicode();
        if (c >= 128 || !special[c]) {
            ++i;
            continue;
        }
        switch (c) {
        case u'\\':
            if (i + 1 < n && isAsciiPunct(m_s[i + 1].unicode())) {
                flushText(i);
                // The escaped character goes in as plain text and is skipped, so it cannot act as
                // a marker.
                addText(i + 1, i + 2);
                i += 2;
                textStart = i;
            } else if (i + 1 < n && (m_s[i + 1] == u'\n' || m_s[i + 1] == u'\r')) {
                // A hard line break: the line feed stays, the backslash goes.
                flushText(i);
                textStart = ++i;
            } else {
                ++i;
            }
            break;
        case u'`': {
            flushText(i);
            // Jumps over the whole span, so stars and brackets inside code are not seen as
            // markers.
            i = codeSpan(i);
            textStart = i;
            break;
        }
        case u'*':
        case u'_':
        case u'~': {
            qsizetype run = i + 1;
            while (run < n && m_s[run] == c)
                ++run;
            // Strikethrough takes exactly two tildes. A run of another length stays in the pending
            // text, since textStart does not move.
            if (c == u'~' && run - i != 2) {
                i = run;
                break;
            }
            flushText(i);
            // A run that can neither open nor close becomes plain text and gets no delimiter
            // record.
            if (!delimiterRun(i, run - i))
                addText(i, run);
            i = textStart = run;
            break;
        }
        case u'[':
            flushText(i);
            // The current last delimiter is stored so that closing this bracket settles only the
            // emphasis that began after it.
            m_brackets.push_back(Bracket{addNode(Kind::bracket, i, i + 1), m_delimTail, m_bracketSeq++, false});
            textStart = ++i;
            break;
        case u'!':
            if (i + 1 < n && m_s[i + 1] == u'[') {
                flushText(i);
                m_brackets.push_back(Bracket{addNode(Kind::bracket, i, i + 2), m_delimTail, m_bracketSeq++, true});
                i += 2;
                textStart = i;
            } else {
                ++i;
            }
            break;
        case u']':
            flushText(i);
            i = closeBracket(i);
            textStart = i;
            break;
        case u'<': {
            Node link{Kind::autolink, false, 0, 0, -1};
            const qsizetype end = autolink(i, &link);
            // When no autolink starts here the end equals i, and the "<" stays in the pending
            // text.
            if (end > i) {
                flushText(i);
                m_nodes.push_back(link);
                i = textStart = end;
            } else {
                ++i;
            }
            break;
        }
        default:
            ++i;
            break;
        }
    }
    flushText(n);
    // Settles the delimiters still on the list. It runs last because a link closed later in the
    // text must have first claim on the delimiters inside it.
    processEmphasis(-1);
}

// Returns the position after the closing run, or after the opening run when no later run has the
// same length. In the second case the backticks are plain text.
qsizetype InlineParser::codeSpan(qsizetype at)
{
    const qsizetype n = m_s.size();
    qsizetype runEnd = at + 1;
    while (runEnd < n && m_s[runEnd] == u'`')
        ++runEnd;
    const qsizetype length = runEnd - at;

    std::vector<int>& offsets = m_scratch.runOffsets;
    std::vector<qsizetype>& starts = m_scratch.runStarts;
    std::vector<int>& cursors = m_scratch.runCursor;
    // The table is built at the first backtick that needs it. Starting from here is enough,
    // because parse moves forward only.
    if (!m_runsRead) {
        m_runsRead = true;
        std::vector<std::pair<qsizetype, qsizetype>>& runs = m_scratch.runs; // start, length
        runs.clear();
        qsizetype longest = 0;
        for (qsizetype p = at; p < n;) {
            if (m_s[p] != u'`') {
                ++p;
                continue;
            }
            qsizetype q = p + 1;
            while (q < n && m_s[q] == u'`')
                ++q;
            runs.emplace_back(p, q - p);
            longest = std::max(longest, q - p);
            p = q;
        }
        // A counting sort by length. Runs of length 1, 2 and 1 at positions 0, 3 and 8 give the
        // offsets 0, 0, 2, 3 and the starts 0, 8, 3: length 1 owns the first two starts and length
        // 2 the third.
        offsets.assign(std::size_t(longest) + 2, 0);
        for (const auto& r : runs)
            ++offsets[std::size_t(r.second) + 1];
        for (std::size_t k = 1; k < offsets.size(); ++k)
            offsets[k] += offsets[k - 1];
        starts.resize(runs.size());
        cursors.assign(offsets.begin(), offsets.end() - 1);
        std::vector<int>& fill = m_scratch.runFill;
        // Filling moves these positions on, so it works on a copy and the cursors still point at
        // the first run of each length.
        fill.assign(cursors.begin(), cursors.end());
        for (const auto& r : runs)
            starts[std::size_t(fill[std::size_t(r.second)]++)] = r.first;
    }

    qsizetype closer = -1;
    if (std::size_t(length) + 1 < offsets.size()) {
        int& cursor = cursors[std::size_t(length)];
        const int last = offsets[std::size_t(length) + 1];
        // Cursors do not move back: calls come in text order, so a run passed once is behind all
        // later spans. This keeps the total work in proportion to the number of runs.
        while (cursor < last && starts[std::size_t(cursor)] < runEnd)
            ++cursor;
        if (cursor < last)
            closer = starts[std::size_t(cursor)];
    }
    if (closer < 0) {
        addText(at, runEnd);
        return runEnd;
    }
    qsizetype start = runEnd;
    qsizetype end = closer;
    // One space on each side goes when both are there and the span is not only spaces.
    if (end - start >= 2 && m_s[start] == u' ' && m_s[end - 1] == u' ') {
        // A span holding " a " becomes "a", while a span of two spaces finds no other character
        // and keeps both.
        for (qsizetype k = start; k < end; ++k) {
            if (m_s[k] != u' ') {
                ++start;
                --end;
                break;
            }
        }
    }
    addNode(Kind::code, start, end);
    return closer + length;
}

// Decides from the characters on both sides whether a run may open or close emphasis, and records
// it if it may do either.
bool InlineParser::delimiterRun(qsizetype at, qsizetype length)
{
    const qsizetype n = m_s.size();
    const char16_t c = m_s[at].unicode();
    // The edges of the text count as line feeds, so a run at the very start can open but not
    // close.
    const char32_t before = at == 0 ? U'\n' : codePointBefore(m_s, at);
    const char32_t after = at + length >= n ? U'\n' : codePointAt(m_s, at + length);
    const bool beforeSpace = isWhitespace(before);
    const bool afterSpace = isWhitespace(after);
    const bool beforePunct = isPunctuation(before);
    const bool afterPunct = isPunctuation(after);
    // In "**a" at the start of a text, a letter follows and whitespace comes before, so the run is
    // left-flanking only.
    const bool leftFlanking = !afterSpace && (!afterPunct || beforeSpace || beforePunct);
    const bool rightFlanking = !beforeSpace && (!beforePunct || afterSpace || afterPunct);
    bool canOpen = leftFlanking;
    bool canClose = rightFlanking;
    // Underscores are stricter inside words: in snake_case the run flanks both ways with no
    // punctuation beside it, so it can neither open nor close and stays text.
    if (c == u'_') {
        canOpen = leftFlanking && (!rightFlanking || beforePunct);
        canClose = rightFlanking && (!leftFlanking || afterPunct);
    }
    if (!canOpen && !canClose)
        return false;
    const int node = addNode(Kind::delim, at, at + length);
    const int index = int(m_delims.size());
    m_nodes[std::size_t(node)].aux = index;
    m_delims.push_back(Delim{node, m_delimTail, -1, c, canOpen, canClose, int(length)});
    if (m_delimTail >= 0)
        m_delims[std::size_t(m_delimTail)].next = index;
    m_delimTail = index;
    return true;
}

// Takes a record off the list but leaves its counts and tags for render. Its own links are reset,
// so callers must read next or prev beforehand.
void InlineParser::unlink(int d)
{
    Delim& x = m_delims[std::size_t(d)];
    if (x.prev >= 0)
        m_delims[std::size_t(x.prev)].next = x.next;
    if (x.next >= 0)
        m_delims[std::size_t(x.next)].prev = x.prev;
    else
        m_delimTail = x.prev;
    x.prev = x.next = -1;
}

// Delimiters are numbered in text order, so "above the bottom" is a comparison of numbers.
void InlineParser::processEmphasis(int bottom)
{
    int current = m_delimTail;
    if (current <= bottom)
        return;
    // Goes back to the first delimiter above the bottom, since closers are handled from left to
    // right.
    while (m_delims[std::size_t(current)].prev > bottom)
        current = m_delims[std::size_t(current)].prev;

    // Three characters, three remainders of the length and two values of canOpen make 18 separate
    // limits.
    std::array<int, 18> openersBottom;
    openersBottom.fill(bottom);
    while (current >= 0) {
        Delim& closer = m_delims[std::size_t(current)];
        if (!closer.canClose) {
            current = closer.next;
            continue;
        }
        const int kind = closer.ch == u'*' ? 0 : closer.ch == u'_' ? 1 : 2;
        // A "**" that can also open gives 0 * 6 + 2 * 2 + 1 = 5; a "~~" that cannot gives 2 * 6 +
        // 2 * 2 + 0 = 16.
        const int key = kind * 6 + (closer.length % 3) * 2 + (closer.canOpen ? 1 : 0);
        const int floor = std::max(bottom, openersBottom[std::size_t(key)]);
        int found = -1;
        // Searches backwards, so the nearest fitting opener wins.
        for (int o = closer.prev; o > floor; o = m_delims[std::size_t(o)].prev) {
            const Delim& opener = m_delims[std::size_t(o)];
            if (opener.ch != closer.ch || !opener.canOpen)
                continue;
            // In *a**b* the middle run can both open and close, and 1 + 2 is a multiple of three,
            // so it matches neither star. The outer stars pair up and the middle run is shown as
            // text.
            const bool multipleOfThree = kind != 2 && (closer.canOpen || opener.canClose)
                && closer.length % 3 != 0 && (opener.length + closer.length) % 3 == 0;
            if (!multipleOfThree) {
                found = o;
                break;
            }
        }
        if (found < 0) {
            // A later closer with the same key would fail on the same openers, so its search ends
            // here. Without this limit, long rows of unmatched delimiters would be searched again
            // and again.
            openersBottom[std::size_t(key)] = closer.prev;
            const int next = closer.next;
            // A run that can also open stays on the list, as a closer further on may still match
            // it.
            if (!closer.canOpen)
                unlink(current);
            current = next;
            continue;
        }
        // Delimiters between the pair would cross it if matched later. In **a *b** the single star
        // is dropped from the list and stays text.
        for (int between = m_delims[std::size_t(found)].next; between != current;) {
            const int next = m_delims[std::size_t(between)].next;
            unlink(between);
            between = next;
        }
        Delim& opener = m_delims[std::size_t(found)];
        // For ***a*** the first round uses two characters for bold and the second uses one for
        // italics.
        const int use = kind == 2 ? 2 : (opener.remaining() >= 2 && closer.remaining() >= 2 ? 2 : 1);
        const Tag tag = kind == 2 ? Tag::strike : use == 2 ? Tag::strong : Tag::em;
        opener.right += use;
        // New openings go to the front of the list and closings to the back. In ***a*** bold is
        // matched first, yet italics end up outside: <i><b>a</b></i>.
        opener.opens = pushTag(tag, opener.opens);
        closer.left += use;
        const int link = pushTag(tag, -1);
        if (closer.closesTail >= 0)
            m_tags[std::size_t(closer.closesTail)].next = link;
        else
            closer.closes = link;
        closer.closesTail = link;
        if (opener.remaining() == 0)
            unlink(found);
        // With characters left over, current stays put and the same run looks for another opener.
        if (closer.remaining() == 0) {
            const int next = closer.next;
            unlink(current);
            current = next;
        }
    }
    // Openers left without a partner inside a link must go, or a closer after the link could match
    // them across its edge.
    while (m_delimTail > bottom)
        unlink(m_delimTail);
}

// Returns where parsing goes on: after the whole link or image when a valid target follows,
// otherwise just after the bracket. The matching opening is used up in both cases.
qsizetype InlineParser::closeBracket(qsizetype at)
{
    if (m_brackets.empty()) {
        addText(at, at + 1);
        return at + 1;
    }
    const Bracket bracket = m_brackets.back();
    m_brackets.pop_back();
    // In [a [b](u) c](v) the inner link sets the floor to 2. The outer opening has number 0, so
    // its closing bracket stays text. Images are exempt and may contain links.
    if (!bracket.image && bracket.seq < m_linkFloor) {
        addText(at, at + 1);
        return at + 1;
    }
    qsizetype end = 0;
    qsizetype targetStart = 0;
    qsizetype targetEnd = 0;
    if (!inlineLink(at + 1, &end, &targetStart, &targetEnd)) {
        addText(at, at + 1);
        return at + 1;
    }
    Node& open = m_nodes[std::size_t(bracket.node)];
    open.kind = bracket.image ? Kind::imageOpen : Kind::linkOpen;
    open.start = targetStart; // from here on the node stands for its target
    open.end = targetEnd;
    // Runs before the closing node is added: addNode can move the vector, after which the
    // reference to the opening node must not be used.
    processEmphasis(bracket.delimTop);
    addNode(bracket.image ? Kind::imageClose : Kind::linkClose, at, end);
    if (!bracket.image)
        m_linkFloor = m_bracketSeq; // no link inside a link
    return end;
}

qsizetype InlineParser::skipSpaceAndOneLineEnd(qsizetype at) const
{
    const qsizetype n = m_s.size();
    while (at < n && (m_s[at] == u' ' || m_s[at] == u'\t'))
        ++at;
    // CR, LF and CR LF each count as one line end. A second line end is left in place, so a blank
    // line inside the parentheses makes the link fail.
    if (at < n && m_s[at] == u'\r')
        ++at;
    if (at < n && m_s[at] == u'\n')
        ++at;
    while (at < n && (m_s[at] == u' ' || m_s[at] == u'\t'))
        ++at;
    return at;
}

// The end of a link title opening at `open`, or -1. A scan that ran past a later opening of the
// same kind answers for it too: the text between them cannot change the answer.
qsizetype InlineParser::titleEnd(qsizetype open)
{
    const qsizetype n = m_s.size();
    const char16_t opening = m_s[open].unicode();
    const char16_t closing = opening == u'(' ? u')' : opening;
    TitleScan& memo = m_titleScans[opening == u'"' ? 0 : opening == u'\'' ? 1 : 2];
    const qsizetype start = open + 1;
    // The last search covered this position. An unclosed quote stops at the end of the text, so
    // later titles with the same quote get -1 without another scan.
    if (memo.start >= 0 && memo.start <= start && memo.stop >= start)
        return memo.result;
    qsizetype result = -1;
    qsizetype p = start;
    while (p < n) {
        const char16_t c = m_s[p].unicode();
        if (c == u'\\' && p + 1 < n && isAsciiPunct(m_s[p + 1].unicode())) {
            p += 2;
            continue;
        }
        if (c == closing) {
            result = p + 1;
            break;
        }
        // An opening parenthesis inside a title in parentheses must be escaped; otherwise the
        // title is refused.
        if (opening == u'(' && c == u'(')
            break;
        ++p;
    }
    memo = TitleScan{start, std::min(p, n), result};
    return result;
}

// Reads the parenthesised part from just after the closing bracket. The outputs are written on
// success alone, so a failed try leaves the caller's values as they were.
bool InlineParser::inlineLink(qsizetype at, qsizetype* end, qsizetype* targetStart, qsizetype* targetEnd)
{
    const qsizetype n = m_s.size();
    if (at >= n || m_s[at] != u'(')
        return false;
    qsizetype p = skipSpaceAndOneLineEnd(at + 1);
    qsizetype destStart = p;
    qsizetype destEnd = p;
    // A target in angle brackets may hold spaces but no line end and no unescaped "<". The
    // brackets are left out of the stored range.
    if (p < n && m_s[p] == u'<') {
        qsizetype q = p + 1;
        for (; q < n; ++q) {
            const char16_t c = m_s[q].unicode();
            if (c == u'\\' && q + 1 < n && isAsciiPunct(m_s[q + 1].unicode())) {
                ++q;
                continue;
            }
            if (c == u'>')
                break;
            if (c == u'<' || c == u'\n' || c == u'\r')
                return false;
        }
        if (q >= n)
            return false;
        destStart = p + 1;
        destEnd = q;
        p = q + 1;
    } else {
        int depth = 0;
        qsizetype q = p;
        for (; q < n; ++q) {
            const char16_t c = m_s[q].unicode();
            if (c == u'\\' && q + 1 < n && isAsciiPunct(m_s[q + 1].unicode())) {
                ++q;
                continue;
            }
            // Balanced parentheses belong to the target: in (a(b)c) the inner pair takes the depth
            // to 1 and back, and the last one ends the target a(b)c. More than 32 open levels are
            // refused.
            if (c == u'(') {
                if (++depth > 32)
                    return false;
            } else if (c == u')') {
                if (depth == 0)
                    break;
                --depth;
            } else if (c <= 0x20 || c == 0x7F) {
                break;
            }
        }
        if (depth != 0)
            return false;
        // An empty range is accepted, so [x]() is a link with an empty target.
        destEnd = q;
        p = q;
    }
    const qsizetype afterDest = p;
    p = skipSpaceAndOneLineEnd(p);
    // A title needs whitespace between it and the target. It is checked and then dropped, as no
    // node keeps it.
    if (p > afterDest && p < n && (m_s[p] == u'"' || m_s[p] == u'\'' || m_s[p] == u'(')) {
        const qsizetype title = titleEnd(p);
        if (title < 0)
            return false;
        p = skipSpaceAndOneLineEnd(title);
    }
    if (p >= n || m_s[p] != u')')
        return false;
    *end = p + 1;
    *targetStart = destStart;
    *targetEnd = destEnd;
    return true;
}

// The end of an autolink at `at` (its address goes into `link`), or `at` when there is none.
qsizetype InlineParser::autolink(qsizetype at, Node* link) const
{
    const qsizetype n = m_s.size();
    qsizetype p = at + 1;
    if (p < n && isAsciiAlpha(m_s[p].unicode())) {
        qsizetype q = p + 1;
        // The count may reach 33 so that a scheme longer than 32 characters is noticed and refused
        // below.
        while (q < n && q - p < 33) {
            const char16_t c = m_s[q].unicode();
            if (!isAsciiAlnum(c) && c != u'+' && c != u'.' && c != u'-')
                break;
            ++q;
        }
        // A scheme needs at least two characters, so <a:b> fails here; it fails as a mail address
        // too and stays text.
        if (q - p >= 2 && q - p <= 32 && q < n && m_s[q] == u':') {
            for (qsizetype r = q + 1; r < n; ++r) {
                const char16_t c = m_s[r].unicode();
                if (c == u'>') {
                    link->start = p;
                    link->end = r;
                    return r + 1;
                }
                if (c == u'<' || c <= 0x20 || c == 0x7F)
                    break;
            }
        }
    }
    qsizetype q = p;
    while (q < n && isEmailLocal(m_s[q].unicode()))
        ++q;
    if (q == p || q >= n || m_s[q] != u'@')
        return at;
    ++q;
    // Labels: a letter or digit at each end, hyphens inside, at most 63 characters.
    for (;;) {
        const qsizetype label = q;
        while (q < n && (isAsciiAlnum(m_s[q].unicode()) || m_s[q] == u'-'))
            ++q;
        // An empty label fails, which rules out a dot just before the closing bracket. A domain of
        // one label, as in <a@b>, passes.
        if (q == label || q - label > 63 || m_s[label] == u'-' || m_s[q - 1] == u'-')
            return at;
        if (q < n && m_s[q] == u'.') {
            ++q;
            continue;
        }
        break;
    }
    if (q >= n || m_s[q] != u'>')
        return at;
    link->start = p;
    link->end = q;
    // The stored range holds the bare address; render puts the prefix into the target but not into
    // the shown text.
    link->mailto = true;
    return q + 1;
}

// Writes the nodes in order. Brackets that were never matched still have the kind bracket and come
// out as the characters they were.
void InlineParser::render(std::u16string& out, const StyleMarkup& markup, bool marks) const
{
    static constexpr std::u16string_view opening[] = {u"<i>", u"<b>", u"<s>"};
    static constexpr std::u16string_view closing[] = {u"</i>", u"</b>", u"</s>"};

    out.clear();
    out.reserve(std::size_t(m_s.size() + m_s.size() / 8 + 64));
    // With pre-wrap the view keeps line feeds and repeated spaces as they are in the source.
    out += u"<span style=\"white-space:pre-wrap\">";
    // Links and images open and close in nesting order. Only the outermost, when it is a link,
    // becomes an anchor: an image shows its description as plain text, links in it included.
    int linkDepth = 0;
    bool anchorOpen = false;
    // Escapes count in a link's target, not in an autolink's.
    auto openLink = [&](QStringView target, bool autolink, bool mailto) {
        out += u"<a href=\"";
        if (mailto)
            out += u"mailto:";
        if (autolink)
            appendEscaped(out, target, true);
        else
            appendTarget(out, target);
        out += markup.linkLook;
    };
    for (const Node& node : m_nodes) {
        const QStringView range = m_s.sliced(node.start, node.end - node.start);
        switch (node.kind) {
        case Kind::text:
        case Kind::bracket:
            appendShown(out, range, marks);
            break;
        case Kind::delim: {
            const Delim& d = m_delims[std::size_t(node.aux)];
            // Closing tags come before the run's unused characters and opening tags after them,
            // matching the sides from which the characters were used.
            for (int t = d.closes; t >= 0; t = m_tags[std::size_t(t)].next)
                out += closing[int(m_tags[std::size_t(t)].tag)];
            // For a run of 4 with 2 used on the left and 1 on the right, this shows one character
            // at offset 2.
            appendShown(out, range.sliced(d.left, d.remaining()), marks);
            for (int t = d.opens; t >= 0; t = m_tags[std::size_t(t)].next)
                out += opening[int(m_tags[std::size_t(t)].tag)];
            break;
        }
        case Kind::code:
            out += markup.codeOpen;
            appendShown(out, range, marks);
            out += u"</span>";
            break;
        case Kind::linkOpen:
            // The depth also counts links that get no anchor, so that each closing node finds its
            // own level.
            if (linkDepth++ == 0) {
                openLink(range, false, false);
                anchorOpen = true;
            }
            break;
        case Kind::imageOpen:
            ++linkDepth; // never fetched
            break;
        case Kind::linkClose:
        case Kind::imageClose:
            // An outermost image brings the depth back to 0 with no anchor open, and then there is
            // nothing to close.
            if (--linkDepth == 0 && anchorOpen) {
                out += u"</span></a>";
                anchorOpen = false;
            }
            break;
        case Kind::autolink:
            // Inside a link or an image the address is shown as text alone, so anchors do not
            // nest.
            if (linkDepth == 0)
                openLink(range, true, node.mailto);
            appendShown(out, range, marks);
            if (linkDepth == 0)
                out += u"</span></a>";
            break;
        }
    }
    out += u"</span>";
}

} // namespace

QString mdInline(QStringView text, const InlineStyle& style)
{
    // Each thread has its own storage, so concurrent calls need no lock.
    thread_local Scratch scratch;
    InlineParser parser(text, scratch);
    parser.parse();
    scratch.markup.update(style);
    // Marks only lengthen a text: one pass over the whole tells whether any run needs them.
    const bool marks = UnicodeText::withVisibleControls(text).size() != text.size();
    parser.render(scratch.out, scratch.markup, marks);
    // Copies the text out, because the next call on this thread overwrites the buffer and shrink()
    // may free it.
    QString result(reinterpret_cast<const QChar*>(scratch.out.data()), qsizetype(scratch.out.size()));
    scratch.shrink();
    return result;
}
