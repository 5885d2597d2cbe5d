#include "ShellReader.h"

#include "UnicodeText.h"

#include <QByteArray>
#include <QVarLengthArray>

#include <algorithm>
#include <climits>
#include <cstdint>
#include <cstring>
#include <memory>
#include <span>
#include <utility>
#include <vector>

namespace ApprovalGate {

namespace {

// How deep $( ` ${ and the like nest before what stands deeper is kept as plain text: bash has no
// bound, but a stack has one.
constexpr int kMaxDepth = 200;
// What one word may become by brace expansion before the rest of it stays as written.
constexpr qsizetype kMaxBraceWords = 10000;
constexpr qsizetype kMaxBraceUnits = qsizetype(1) << 23;
constexpr int kMaxBraceNesting = 64;
// How much of an expansion's text a word inside a substitution keeps.
constexpr qsizetype kMaxNestedKept = 4096;

// What a code unit of a read word is to the expansions after reading.
enum Kind : char {
    kPlain,   // unquoted: brace and tilde expansion see it
    kQuoted,  // inside '…', "…" or $'…'
    kEscaped, // after a backslash
    kMark,    // a quote character or backslash as written: it passes no character on
    kKept,    // an expansion only a run decides ($(…), ${…}, `…`, $((…))), kept as written
};

bool blank(char16_t c)
{
    return c == u' ' || c == u'\t';
}

bool meta(char16_t c)
{
    return blank(c) || c == u'\n' || c == u';' || c == u'&' || c == u'|' || c == u'(' || c == u')' ||
           c == u'<' || c == u'>';
}

bool digit(char16_t c)
{
    return c >= u'0' && c <= u'9';
}

bool nameStart(char16_t c)
{
    return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') || c == u'_';
}

bool nameChar(char16_t c)
{
    return nameStart(c) || digit(c);
}

// A word as the reader took it in: its code units, each with its kind, and where it stands.
struct Lexed
{
    QString text;
    QByteArray kind;
    qsizetype at = 0;
    qsizetype end = 0;
    bool sink = false; // read only for the commands inside it

    void clear()
    {
        text.resize(0);
        kind.resize(0);
    }
    void add(char16_t c, Kind k)
    {
        if (sink)
            return;
        text.append(QChar(c));
        kind.append(char(k));
    }
    void add(QStringView v, Kind k)
    {
        if (sink)
            return;
        text.append(v);
        kind.append(v.size(), char(k));
    }
    bool plain(qsizetype i, char16_t c) const { return kind[i] == kPlain && text[i] == c; }
    bool plainText(const char* word) const
    {
        const qsizetype size = qsizetype(qstrlen(word));
        if (text.size() != size)
            return false;
        for (qsizetype i = 0; i < size; ++i) {
            if (!plain(i, char16_t(word[i])))
                return false;
        }
        return true;
    }
};

// The index of the "=" of an assignment the word is (NAME=, NAME+=, NAME[…]=, NAME[…]+=), or -1.
qsizetype assignmentEquals(const Lexed& w)
{
    const qsizetype size = w.text.size();
    if (size == 0 || w.kind[0] != kPlain || !nameStart(w.text[0].unicode()))
        return -1;
    qsizetype i = 1;
    while (i < size && w.kind[i] == kPlain && nameChar(w.text[i].unicode()))
        ++i;
    if (i < size && w.plain(i, u'[')) {
        int level = 0;
        for (; i < size; ++i) {
            if (w.plain(i, u'['))
                ++level;
            else if (w.plain(i, u']') && --level == 0)
                break;
        }
        if (i >= size)
            return -1;
        ++i;
    }
    if (i < size && w.plain(i, u'+'))
        ++i;
    return i < size && w.plain(i, u'=') ? i : -1;
}

// Whether the word right before a redirection operator is the descriptor it is written on: digits
// that make an int, or bash's {name}.
bool descriptor(const Lexed& w)
{
    const qsizetype size = w.text.size();
    if (size == 0)
        return false;
    if (std::all_of(w.kind.cbegin(), w.kind.cend(), [](char k) { return k == kPlain; }) &&
        std::all_of(w.text.cbegin(), w.text.cend(), [](QChar c) { return digit(c.unicode()); })) {
        qint64 value = 0;
        for (const QChar c : w.text) {
            value = value * 10 + (c.unicode() - u'0');
            if (value > INT_MAX)
                return false;
        }
        return true;
    }
    if (size < 3 || !w.plain(0, u'{') || !w.plain(size - 1, u'}') || !nameStart(w.text[1].unicode()))
        return false;
    for (qsizetype i = 1; i < size - 1; ++i) {
        if (w.kind[i] != kPlain || !nameChar(w.text[i].unicode()))
            return false;
    }
    return true;
}

// One word brace expansion makes.
struct Piece
{
    QString text;
    QByteArray kind;
};

// Brace expansion as bash does it on a word before its quotes are removed: the braces, commas and
// ".." that count are the unquoted ones, a brace with no comma nor valid sequence stays, and a "}"
// before any comma is passed over while the closing one is looked for.
class Braces
{
public:
    Braces(const QString& text, const QByteArray& kind) : t(text), k(kind), steps(16 * text.size() + 4096) {}

    // The words, or nothing when no brace of the word expands (or it is too much to expand).
    QList<Piece> run()
    {
        QList<Piece> out = expand(0, t.size(), 0);
        if (!expanded || failed)
            return {};
        return out;
    }

private:
    const QString& t;
    const QByteArray& k;
    qsizetype steps;       // how much more the search for closing braces may read
    bool expanded = false; // a brace expanded
    bool failed = false;   // the search read too much: the word stays as written
    bool full = false;     // the words reached their bound: the rest stays as written

    bool plain(qsizetype i, char16_t c) const { return k[i] == kPlain && t[i].unicode() == c; }
    bool white(qsizetype i) const
    {
        const char16_t c = t[i].unicode();
        return c == u' ' || c == u'\t' || c == u'\n';
    }
    Piece slice(qsizetype b, qsizetype e) const { return {t.mid(b, e - b), k.mid(b, e - b)}; }

    // The brace that closes the one at `open`: the first "}" at its level once a comma or ".."
    // stood at that level.
    qsizetype closing(qsizetype open, qsizetype e)
    {
        int level = 0;
        bool separated = false;
        for (qsizetype i = open + 1; i < e; ++i) {
            if (--steps < 0) {
                failed = true;
                return -1;
            }
            if (k[i] != kPlain)
                continue;
            const char16_t c = t[i].unicode();
            if (c == u'}') {
                if (level > 0)
                    --level;
                else if (separated)
                    return i;
            } else if (c == u'{') {
                ++level;
            } else if (level == 0 && (c == u',' || (c == u'.' && i + 1 < e && plain(i + 1, u'.') &&
                                                    !(i + 2 < e && t[i + 2] == u'}')))) {
                separated = true;
            }
        }
        return -1;
    }

    // The first brace from `from` that opens an expansion; bash passes over one standing alone at
    // the start of the text or after a blank, before a blank or "}".
    qsizetype opening(qsizetype from, qsizetype start, qsizetype e, qsizetype& close)
    {
        for (qsizetype i = from; i < e && !failed; ++i) {
            if (!plain(i, u'{'))
                continue;
            if ((i == start || white(i - 1)) && i + 1 < e && (white(i + 1) || t[i + 1] == u'}'))
                continue;
            close = closing(i, e);
            if (close >= 0)
                return i;
        }
        return -1;
    }

    bool fits(const QList<Piece>& acc, qsizetype extra, const QList<Piece>& tack)
    {
        const qsizetype words = acc.size() * tack.size();
        qsizetype accUnits = 0;
        qsizetype tackUnits = 0;
        for (const Piece& p : acc)
            accUnits += p.text.size();
        for (const Piece& p : tack)
            tackUnits += p.text.size();
        if (words > kMaxBraceWords ||
            accUnits * tack.size() + acc.size() * (tackUnits + extra * tack.size()) > kMaxBraceUnits) {
            full = true;
            return false;
        }
        return true;
    }

    QList<Piece> expand(qsizetype b, qsizetype e, int depth)
    {
        QList<Piece> acc{Piece{}};
        qsizetype start = b; // the text from here on is not in `acc` yet
        qsizetype from = b;
        while (!failed && !full && depth < kMaxBraceNesting) {
            qsizetype close = -1;
            const qsizetype open = opening(from, start, e, close);
            if (open < 0)
                break;
            bool comma = false;
            for (qsizetype i = open + 1; i < close && !comma; ++i)
                comma = t[i] == u',' && k[i] != kEscaped && k[i] != kMark;
            QList<Piece> tack = comma ? alternatives(open + 1, close, depth + 1) : sequence(open + 1, close);
            if (failed || full)
                break;
            if (tack.isEmpty()) {
                // No valid sequence: the braces stay, and what follows them may still expand.
                from = close + 1;
                continue;
            }
            if (!fits(acc, e - start, tack))
                break;
            const Piece pre = slice(start, open);
            QList<Piece> next;
            next.reserve(acc.size() * tack.size());
            for (const Piece& a : acc) {
                for (const Piece& x : tack)
                    next.append({a.text + pre.text + x.text, a.kind + pre.kind + x.kind});
            }
            acc = std::move(next);
            expanded = true;
            start = from = close + 1;
        }
        const Piece rest = slice(start, e);
        for (Piece& a : acc) {
            a.text += rest.text;
            a.kind += rest.kind;
        }
        return acc;
    }

    QList<Piece> alternatives(qsizetype b, qsizetype e, int depth)
    {
        QList<Piece> out;
        int level = 0;
        qsizetype start = b;
        for (qsizetype i = b; i <= e; ++i) {
            if (i == e || (level == 0 && plain(i, u','))) {
                out.append(expand(start, i, depth));
                if (out.size() > kMaxBraceWords)
                    full = true;
                if (failed || full)
                    return {};
                start = i + 1;
            } else if (plain(i, u'{')) {
                ++level;
            } else if (plain(i, u'}') && level > 0) {
                --level;
            }
        }
        return out;
    }

    // A whole number as strtoimax reads it from `i`: where it stops, or -1 without digits or when
    // it overflows.
    static qsizetype number(QStringView v, qsizetype i, qint64& value)
    {
        bool negative = false;
        if (i < v.size() && (v[i] == u'+' || v[i] == u'-'))
            negative = v[i++] == u'-';
        const qsizetype first = i;
        quint64 magnitude = 0;
        for (; i < v.size() && digit(v[i].unicode()); ++i) {
            magnitude = magnitude * 10 + (v[i].unicode() - u'0');
            if (magnitude > quint64(INT64_MAX) + 1)
                return -1;
        }
        if (i == first || (!negative && magnitude > quint64(INT64_MAX)))
            return -1;
        value = negative ? qint64(0 - magnitude) : qint64(magnitude);
        return i;
    }

    // {x..y[..incr]} of whole numbers or of single letters, or nothing when the text is none.
    QList<Piece> sequence(qsizetype b, qsizetype e)
    {
        for (qsizetype i = b; i < e; ++i) {
            if (k[i] != kPlain)
                return {};
        }
        const QStringView text = QStringView(t).mid(b, e - b);
        const qsizetype dots = text.indexOf(u"..");
        if (dots <= 0 || dots + 2 >= text.size())
            return {};
        const QStringView lhs = text.left(dots);
        const QStringView rhs = text.mid(dots + 2);
        enum Type { kBad, kInt, kChar };
        auto letter = [](QChar c) { return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z'); };
        qint64 left = 0;
        qint64 right = 0;
        Type lt = number(lhs, 0, left) == lhs.size()  ? kInt
                  : lhs.size() == 1 && letter(lhs[0]) ? kChar
                                                      : kBad;
        Type rt = kBad;
        qsizetype ep = -1;
        if (digit(rhs[0].unicode()) ||
            ((rhs[0] == u'+' || rhs[0] == u'-') && rhs.size() > 1 && digit(rhs[1].unicode()))) {
            ep = number(rhs, 0, right);
            rt = ep >= 0 && (ep == rhs.size() || rhs[ep] == u'.') ? kInt : kBad;
        } else if (letter(rhs[0]) && (rhs.size() == 1 || rhs[1] == u'.')) {
            rt = kChar;
            ep = 1;
        }
        qint64 incr = 1;
        if (rt != kBad && ep < rhs.size()) {
            if (rhs.mid(ep).startsWith(u"..") && ep + 2 < rhs.size() &&
                number(rhs, ep + 2, incr) == rhs.size())
                ep = rhs.size();
            else
                rt = kBad;
        }
        if (lt != rt || lt == kBad)
            return {};
        int width = 0;
        bool padded = false;
        if (lt == kChar) {
            left = lhs[0].unicode();
            right = rhs[0].unicode();
        } else {
            const qsizetype ll = lhs.size();
            const qsizetype rl = rhs.indexOf(u"..") < 0 ? rhs.size() : rhs.indexOf(u"..");
            auto zero = [](QStringView v, qsizetype l) {
                return (l > 1 && v[0] == u'0') || (l > 2 && v[0] == u'-' && v[1] == u'0');
            };
            if (zero(lhs, ll) || zero(rhs, rl)) {
                padded = true;
                width = int(std::max(ll, rl));
            }
        }
        if (incr == 0)
            incr = 1;
        if ((left > right && incr > 0) || (left < right && incr < 0))
            incr = incr == INT64_MIN ? INT64_MAX : -incr;
        const quint64 span = left > right ? quint64(left) - quint64(right) : quint64(right) - quint64(left);
        const quint64 step = incr < 0 ? quint64(0) - quint64(incr) : quint64(incr);
        if (span / step >= quint64(kMaxBraceWords)) {
            full = true;
            return {};
        }
        QList<Piece> out;
        const qsizetype count = qsizetype(span / step) + 1;
        qint64 v = left;
        for (qsizetype i = 0; i < count; ++i, v += incr) {
            Piece p;
            if (lt == kChar) {
                // A backslash made this way is taken for a quote, as bash takes it.
                p.text = QString(QChar(char16_t(v)));
                p.kind = QByteArray(1, v == u'\\' ? kMark : kPlain);
            } else {
                if (padded) {
                    const int shown = int(v);
                    const QString digits = QString::number(shown < 0 ? -qint64(shown) : qint64(shown));
                    const int pad = width - int(digits.size()) - (shown < 0 ? 1 : 0);
                    p.text = (shown < 0 ? QStringLiteral("-") : QString()) + QString(std::max(0, pad), u'0') +
                             digits;
                } else {
                    p.text = QString::number(v);
                }
                p.kind = QByteArray(p.text.size(), kPlain);
            }
            out.append(std::move(p));
        }
        return out;
    }
};

// How tildes of a word expand.
enum class Tilde {
    Word,       // only a leading "~"
    Assignment, // NAME=value before the program: also after the "=" and each ":" of the value
    Argument,   // an argument shaped like one: as an assignment, and after each "=~" of a prefix
};

// The text a word passes on: marks dropped, and the tildes expanded. A tilde-prefix runs to the
// first unquoted "/" (in an assignment also ":") and counts only without quoting in it; its "~"
// becomes the home folder where it stands alone ("~user", "~+" stay). An unquoted word left empty
// is no word.
bool finish(const QString& text, const QByteArray& kind, qsizetype equals, Tilde how, const QString& home,
            QString& out)
{
    const qsizetype size = text.size();
    auto plain = [&](qsizetype j, char16_t c) { return j < size && kind[j] == kPlain && text[j] == c; };
    auto prefixEnd = [&](qsizetype i, bool colon) -> qsizetype {
        for (qsizetype j = i + 1; j < size; ++j) {
            if (plain(j, u'/') || (colon && plain(j, u':')))
                return j;
            const char16_t c = text[j].unicode();
            if (kind[j] == kMark || (kind[j] == kKept && (c == u'\'' || c == u'"' || c == u'\\')))
                return -1;
        }
        return size;
    };
    auto copy = [&](qsizetype b, qsizetype e) {
        for (qsizetype j = b; j < e; ++j) {
            if (kind[j] != kMark)
                out += text[j];
        }
    };
    out = QString();
    out.reserve(size);
    if (how == Tilde::Word || equals < 0) {
        qsizetype from = 0;
        if (plain(0, u'~') && prefixEnd(0, false) >= 0 &&
            (size == 1 || plain(1, u'/') || plain(1, u':') || (plain(1, u'=') && plain(2, u'~')))) {
            out += home;
            from = 1;
        }
        copy(from, size);
        return size > 0;
    }
    copy(0, equals + 1);
    for (qsizetype i = equals + 1; i <= size;) {
        qsizetype colon = i;
        while (colon < size && !plain(colon, u':'))
            ++colon;
        const qsizetype stop = plain(i, u'~') ? prefixEnd(i, true) : -1;
        if (stop >= 0 && how == Tilde::Assignment) {
            if (stop == i + 1) {
                out += home;
                ++i;
            }
        } else if (stop >= 0) {
            // As readline's tilde_expand takes it: a new tilde word after each "=~".
            for (qsizetype p = i; p < stop;) {
                qsizetype q = p + 1;
                while (q < stop && !(plain(q, u'=') && plain(q + 1, u'~')))
                    ++q;
                if (q == p + 1)
                    out += home;
                else
                    copy(p, q);
                if (q < stop)
                    out += u'=';
                p = q < stop ? q + 1 : q;
            }
            i = stop;
        }
        copy(i, colon);
        if (colon < size)
            out += u':';
        i = colon + 1;
    }
    return true;
}

// Things kept for their buffers while readings nest: one taken for each reading under way.
template <typename T> struct Pool
{
    std::vector<std::unique_ptr<T>> items;
    size_t inUse = 0;
};

template <typename T> class Taken
{
public:
    explicit Taken(Pool<T>& pool) : pool(pool)
    {
        if (pool.inUse == pool.items.size())
            pool.items.push_back(std::make_unique<T>());
        item = pool.items[pool.inUse++].get();
    }
    ~Taken() { --pool.inUse; }
    Taken(const Taken&) = delete;
    Taken& operator=(const Taken&) = delete;
    T& operator*() const { return *item; }

private:
    Pool<T>& pool;
    T* item;
};

enum : char { kFreshStart = 1, kFreshEnd = 2 };

// What all readers of one text share.
struct Output
{
    Output(const QString& home, qsizetype size) : home(home), lookahead(8 * size + 65536) {}

    QString home;
    QList<ShellCommand> commands;
    qsizetype lookahead = 0; // how much more the search for the end of "((" may read
    Pool<Lexed> words;
    Pool<std::vector<ShellWord>> wordLists;
    QByteArray* fresh = nullptr; // per code unit, kFreshStart and kFreshEnd, when wanted

    QList<ShellCommand> result() { return std::move(commands); }

    // Room for the commands a text may hold, so that the list is not moved as it grows: a command
    // starts at most at each line end or operator, and takes two code units at the least.
    void reserve(QStringView text, int readings)
    {
        qsizetype starts = 1;
        for (const QChar c : text) {
            const char16_t u = c.unicode();
            starts += u == u'\n' || u == u';' || u == u'|' || u == u'&' || u == u'(' || u == u'`';
        }
        commands.reserve(readings * std::min(starts, text.size() / 2 + 1));
    }
};

class Reader
{
public:
    Reader(Output& out, const char16_t* s, qsizetype n, const qsizetype* origin, int depth)
        : out(out), s(s), n(n), origin(origin), depth(depth)
    {
    }

    qsizetype pos = 0;

    // Commands up to the end, or with `nested`, up to the ")" that closes a $( or <( (read too).
    void script(bool nested);
    // The text of a here-document body, or with `quotes` of an arithmetic expression: only the
    // command substitutions in it.
    void expansions(bool quotes);

private:
    struct Frame
    {
        int parens = 0;        // subshells open
        int cases = 0;         // case commands open
        bool patterns = false; // a case's patterns come next
        bool piped = false;    // a "|" came last: "time" there is a program, no reserved word
    };
    struct Heredoc
    {
        QString delimiter;
        bool quoted;
        bool strip;         // <<-
        qsizetype insertAt; // where the commands of its body go: before the command it feeds
    };
    enum class Mode { Word, Assign, Regex };

    Output& out;
    const char16_t* s;
    qsizetype n;
    const qsizetype* origin; // where each code unit stands in the read text, when not there itself
    int depth;
    QList<Heredoc> pending;

    char16_t at(qsizetype i) const { return i < n ? s[i] : 0; }
    // Past the backslash-newline pairs (line continuations) at `i`.
    qsizetype joined(qsizetype i) const
    {
        while (i + 1 < n && s[i] == u'\\' && s[i + 1] == u'\n')
            i += 2;
        return i;
    }
    void join() { pos = joined(pos); }
    char16_t next(qsizetype i) const { return at(joined(i + 1)); }
    qsizetype offset(qsizetype i) const { return origin ? origin[i] : i; }
    qsizetype endOffset(qsizetype i) const { return i == 0 ? offset(0) : offset(i - 1) + 1; }
    bool substitutionAt(qsizetype i) const { return (at(i) == u'<' || at(i) == u'>') && next(i) == u'('; }
    // Whether a word starts at `i` (what else stands there is an operator).
    bool wordAt(qsizetype i) const { return i < n && (!meta(s[i]) || substitutionAt(i)); }
    // Where the reserved word `word` ends when it stands at `i`, or -1.
    qsizetype keyword(qsizetype i, const char* word) const
    {
        for (; *word; ++word) {
            i = joined(i);
            if (at(i) != char16_t(*word))
                return -1;
            ++i;
        }
        i = joined(i);
        return i >= n || meta(s[i]) ? i : -1;
    }
    qsizetype blanksFrom(qsizetype i) const
    {
        for (;;) {
            i = joined(i);
            if (i < n && blank(s[i]))
                ++i;
            else
                return i;
        }
    }
    void skipBlanks() { pos = blanksFrom(pos); }
    void comment() { pos = std::find(s + pos, s + n, u'\n') - s; }
    void newline()
    {
        ++pos;
        if (!pending.isEmpty())
            bodies();
    }
    // Blanks, comments and line ends, as may stand before "in" or "do".
    void skipLines()
    {
        for (;;) {
            skipBlanks();
            if (at(pos) == u'\n')
                newline();
            else if (at(pos) == u'#')
                comment();
            else
                return;
        }
    }
    // The text of an expansion from `start`, kept in the word as written. Inside a substitution
    // only its start is kept: each level of nesting would hold all the text of those inside it,
    // and deep nesting would make words that grow as its square.
    void keep(Lexed& w, qsizetype start)
    {
        const qsizetype size = depth > 0 ? std::min(pos - start, kMaxNestedKept) : pos - start;
        w.add(QStringView(s + start, size), kKept);
    }

    void command(Frame& f);
    void simple();
    void patterns(Frame& f);
    void forHeader();
    void caseHeader(Frame& f);
    void functionHeader();
    void coproc();
    void condition();
    bool compoundAt(qsizetype i) const;
    void redirect(ShellCommand& command);
    void bodies();
    void lexWord(Lexed& w, Mode mode);
    void single(Lexed& w);
    void dquote(Lexed& w);
    void dollar(Lexed& w, bool dquoted);
    void backquote(Lexed& w, bool dquoted);
    void subscript(Lexed& w);
    void compound(Lexed& w);
    void substitution();
    void braces(char16_t open, char16_t close);
    bool arithmetic(qsizetype inner);
    void skipFlat(char16_t open, char16_t close);
    void expand(const Lexed& w, std::vector<ShellWord>& into, bool argument);
};

void Reader::script(bool nested)
{
    Frame f;
    for (;;) {
        skipBlanks();
        if (pos >= n) {
            if (out.fresh && !nested && depth == 0 && !origin && f.parens == 0 && f.cases == 0 &&
                pending.isEmpty())
                (*out.fresh)[n] |= kFreshEnd;
            return;
        }
        const char16_t c = s[pos];
        if (c == u'#') {
            comment();
            continue;
        }
        if (c == u'\n') {
            // Where the whole text's reading stands fresh at a line end and the next line's
            // start, a line is read as it would be alone.
            const bool fresh = out.fresh && !nested && depth == 0 && !origin && f.parens == 0 &&
                               f.cases == 0 && pending.isEmpty();
            if (fresh)
                (*out.fresh)[pos] |= kFreshEnd;
            newline();
            if (fresh)
                (*out.fresh)[pos] |= kFreshStart;
            continue;
        }
        if (f.patterns) {
            f.patterns = false;
            patterns(f);
            continue;
        }
        const qsizetype q = joined(pos + 1);
        const char16_t d = at(q);
        const bool piped = std::exchange(f.piped, false);
        switch (c) {
        case u';':
            if (d == u';' || d == u'&') {
                const qsizetype r = joined(q + 1);
                pos = d == u';' && at(r) == u'&' ? r + 1 : q + 1;
                f.patterns = f.cases > 0;
            } else {
                ++pos;
            }
            continue;
        case u'&':
            if (d == u'>')
                break;
            pos = d == u'&' ? q + 1 : pos + 1;
            continue;
        case u'|':
            f.piped = d != u'|';
            pos = d == u'|' || d == u'&' ? q + 1 : pos + 1;
            continue;
        case u')':
            ++pos;
            if (f.parens > 0)
                --f.parens;
            else if (nested)
                return;
            continue;
        case u'(':
            if (d == u'(' && arithmetic(q + 1))
                continue;
            ++f.parens;
            ++pos;
            continue;
        default:
            break;
        }
        const qsizetype before = pos;
        f.piped = piped;
        command(f);
        f.piped = false;
        if (pos == before)
            ++pos;
    }
}

void Reader::command(Frame& f)
{
    // Reserved words that only join or end what holds commands.
    static const char* const kPassed[] = {"if",    "then", "elif", "else", "fi", "while",
                                          "until", "do",   "done", "{",    "}",  "!"};
    qsizetype e = -1;
    for (const char* word : kPassed) {
        if ((e = keyword(pos, word)) >= 0) {
            pos = e;
            return;
        }
    }
    if ((e = keyword(pos, "esac")) >= 0 && f.cases > 0) {
        pos = e;
        --f.cases;
    } else if (!f.piped && (e = keyword(pos, "time")) >= 0) {
        pos = blanksFrom(e);
        if ((e = keyword(pos, "-p")) >= 0)
            pos = blanksFrom(e);
        if ((e = keyword(pos, "--")) >= 0)
            pos = e;
    } else if ((e = keyword(pos, "for")) >= 0 || (e = keyword(pos, "select")) >= 0) {
        pos = e;
        forHeader();
    } else if ((e = keyword(pos, "case")) >= 0) {
        pos = e;
        caseHeader(f);
    } else if ((e = keyword(pos, "function")) >= 0) {
        pos = e;
        functionHeader();
    } else if ((e = keyword(pos, "coproc")) >= 0) {
        pos = e;
        coproc();
    } else if ((e = keyword(pos, "[[")) >= 0) {
        pos = e;
        condition();
    } else {
        simple();
    }
}

void Reader::simple()
{
    ShellCommand command;
    Taken<Lexed> scratch(out.words);
    Lexed& w = *scratch;
    Taken<std::vector<ShellWord>> list(out.wordLists);
    std::vector<ShellWord>& words = *list;
    words.clear();
    bool assigning = true;  // NAME=value is still an assignment
    bool declaring = false; // the program takes NAME=(…) arguments
    qsizetype read = 0;     // words read
    for (;;) {
        skipBlanks();
        if (pos >= n)
            break;
        const char16_t c = s[pos];
        if (c == u'#') {
            comment();
            break;
        }
        if (((c == u'<' || c == u'>') && !substitutionAt(pos)) || (c == u'&' && next(pos) == u'>')) {
            redirect(command);
            continue;
        }
        if (c == u'(' && read == 1 && command.assignments.isEmpty() && command.redirections.isEmpty() &&
            !words.empty()) {
            // NAME ( ): a function's name, no command; its body follows.
            const qsizetype close = blanksFrom(pos + 1);
            if (at(close) == u')') {
                pos = close + 1;
                return;
            }
        }
        if (!wordAt(pos))
            break;
        lexWord(w, assigning || declaring ? Mode::Assign : Mode::Word);
        ++read;
        if ((at(pos) == u'<' || at(pos) == u'>') && descriptor(w)) {
            redirect(command);
            continue;
        }
        if (assigning) {
            if (const qsizetype eq = assignmentEquals(w); eq >= 0) {
                QString text;
                finish(w.text, w.kind, eq, Tilde::Assignment, out.home, text);
                command.assignments.append({text, w.at, w.end});
                continue;
            }
            assigning = false;
            declaring = w.plainText("declare") || w.plainText("typeset") || w.plainText("local") ||
                        w.plainText("export") || w.plainText("readonly");
        }
        expand(w, words, true);
    }
    if (words.empty() && command.assignments.isEmpty() && command.redirections.isEmpty())
        return;
    command.words =
        QList<ShellWord>(std::make_move_iterator(words.begin()), std::make_move_iterator(words.end()));
    words.clear();
    out.commands.append(std::move(command));
}

void Reader::patterns(Frame& f)
{
    if (const qsizetype e = keyword(pos, "esac"); e >= 0) {
        pos = e;
        --f.cases;
        return;
    }
    if (s[pos] == u'(')
        ++pos;
    Lexed w;
    w.sink = true;
    for (;;) {
        skipBlanks();
        if (pos >= n)
            return;
        if (s[pos] == u')') {
            ++pos;
            return;
        }
        if (s[pos] == u'|') {
            ++pos;
            continue;
        }
        if (!wordAt(pos))
            return;
        lexWord(w, Mode::Word);
    }
}

void Reader::forHeader()
{
    skipBlanks();
    if (at(pos) == u'(' && next(pos) == u'(') {
        arithmetic(joined(pos + 1) + 1);
        return;
    }
    Lexed w;
    w.sink = true;
    if (wordAt(pos))
        lexWord(w, Mode::Word); // the variable's name
    skipLines();
    const qsizetype e = keyword(pos, "in");
    if (e < 0)
        return;
    pos = e;
    // The words it runs over, no command: only what they substitute runs.
    for (;;) {
        skipBlanks();
        if (!wordAt(pos))
            return;
        lexWord(w, Mode::Word);
    }
}

void Reader::caseHeader(Frame& f)
{
    skipBlanks();
    Lexed w;
    w.sink = true;
    if (wordAt(pos))
        lexWord(w, Mode::Word);
    skipLines();
    if (const qsizetype e = keyword(pos, "in"); e >= 0) {
        pos = e;
        ++f.cases;
        f.patterns = true;
    }
}

void Reader::functionHeader()
{
    skipBlanks();
    Lexed w;
    w.sink = true;
    if (wordAt(pos))
        lexWord(w, Mode::Word);
    skipBlanks();
    if (at(pos) == u'(') {
        const qsizetype close = blanksFrom(pos + 1);
        if (at(close) == u')')
            pos = close + 1;
    }
}

bool Reader::compoundAt(qsizetype i) const
{
    static const char* const kCompound[] = {"{", "[[", "if", "while", "until", "for", "select", "case"};
    return at(i) == u'(' || std::any_of(std::begin(kCompound), std::end(kCompound),
                                        [&](const char* w) { return keyword(i, w) >= 0; });
}

void Reader::coproc()
{
    skipBlanks();
    if (compoundAt(pos))
        return;
    // "coproc NAME compound": the name runs nothing. Otherwise a simple command follows.
    qsizetype e = pos;
    while (e < n && !meta(s[e]) && s[e] != u'\'' && s[e] != u'"' && s[e] != u'\\' && s[e] != u'$' &&
           s[e] != u'`')
        ++e;
    if (e > pos && compoundAt(blanksFrom(e))) {
        pos = blanksFrom(e);
        return;
    }
    simple();
}

void Reader::condition()
{
    Taken<Lexed> scratch(out.words);
    Lexed& w = *scratch;
    for (;;) {
        skipBlanks();
        if (pos >= n)
            return;
        const char16_t c = s[pos];
        if (c == u'\n') {
            newline();
            continue;
        }
        if (c == u'#') {
            comment();
            continue;
        }
        if (const qsizetype e = keyword(pos, "]]"); e >= 0) {
            pos = e;
            return;
        }
        const char16_t d = next(pos);
        if ((c == u'&' && d == u'&') || (c == u'|' && d == u'|')) {
            pos = joined(pos + 1) + 1;
            continue;
        }
        if (c == u'(' || c == u')' || ((c == u'<' || c == u'>') && d != u'(')) {
            ++pos;
            continue;
        }
        if (!wordAt(pos))
            return; // ; & | end no condition: what follows is read as commands
        lexWord(w, Mode::Word);
        if (w.plainText("=~")) {
            skipBlanks();
            if (wordAt(pos) || at(pos) == u'(' || at(pos) == u'|')
                lexWord(w, Mode::Regex);
        }
    }
}

void Reader::redirect(ShellCommand& command)
{
    const char16_t c = s[pos];
    const qsizetype q = joined(pos + 1);
    const char16_t d = at(q);
    int here = 0; // 1: <<, 2: <<-
    if (c == u'&') {
        pos = joined(q + 1);
        if (at(pos) == u'>')
            ++pos;
    } else if (c == u'<') {
        if (d == u'<') {
            const qsizetype r = joined(q + 1);
            if (at(r) == u'<') {
                pos = r + 1;
            } else {
                here = at(r) == u'-' ? 2 : 1;
                pos = here == 2 ? r + 1 : q + 1;
            }
        } else {
            pos = d == u'&' || d == u'>' ? q + 1 : pos + 1;
        }
    } else {
        pos = d == u'>' || d == u'&' || d == u'|' ? q + 1 : pos + 1;
    }
    skipBlanks();
    if (!wordAt(pos) || s[pos] == u'#')
        return;
    Taken<Lexed> scratch(out.words);
    Lexed& w = *scratch;
    lexWord(w, Mode::Word);
    if (here) {
        QString delimiter;
        bool quoted = false;
        for (qsizetype i = 0; i < w.text.size(); ++i) {
            quoted = quoted || w.kind[i] == kQuoted || w.kind[i] == kEscaped || w.kind[i] == kMark;
            if (w.kind[i] != kMark)
                delimiter += w.text[i];
        }
        pending.append({delimiter, quoted, here == 2, out.commands.size()});
        return;
    }
    std::vector<ShellWord> targets;
    expand(w, targets, false);
    for (ShellWord& target : targets)
        command.redirections.append(std::move(target));
}

// The bodies of the here-documents begun on the line just ended, in order. The commands their
// substitutions run go before the command each one feeds.
void Reader::bodies()
{
    const QList<Heredoc> docs = std::exchange(pending, {});
    const qsizetype tail = out.commands.size();
    QVarLengthArray<std::pair<qsizetype, qsizetype>, 4> parts; // where to put them, where they are
    QString line;
    for (const Heredoc& doc : docs) {
        const qsizetype begin = pos;
        qsizetype end = n;
        while (pos < n) {
            const qsizetype start = pos;
            qsizetype i = pos;
            QStringView view;
            if (doc.quoted) {
                i = std::find(s + i, s + n, u'\n') - s;
                view = QStringView(s + start, i - start);
            } else {
                // A backslash-newline joins lines, also the delimiter's; an escaped backslash
                // does not.
                line.resize(0);
                while (i < n && s[i] != u'\n') {
                    qsizetype e = i;
                    while (e < n && s[e] != u'\n' && s[e] != u'\\')
                        ++e;
                    line.append(QStringView(s + i, e - i));
                    i = e;
                    if (i < n && s[i] == u'\\') {
                        if (i + 1 < n && s[i + 1] == u'\n') {
                            i += 2;
                        } else {
                            line.append(QStringView(s + i, std::min<qsizetype>(2, n - i)));
                            i = std::min(n, i + 2);
                        }
                    }
                }
                view = line;
            }
            if (doc.strip) {
                while (!view.isEmpty() && view.front() == u'\t')
                    view = view.mid(1);
            }
            pos = i < n ? i + 1 : n;
            if (view == doc.delimiter) {
                end = start;
                break;
            }
        }
        const qsizetype from = out.commands.size();
        if (!doc.quoted && depth < kMaxDepth) {
            Reader body(out, s, end, origin, depth + 1);
            body.pos = begin;
            body.expansions(false);
        }
        if (out.commands.size() > from)
            parts.append({doc.insertAt, from});
    }
    if (parts.isEmpty())
        return;
    const qsizetype first = parts.front().first;
    QList<ShellCommand> merged;
    merged.reserve(out.commands.size() - first);
    qsizetype k = 0;
    for (qsizetype i = first; i <= tail; ++i) {
        for (; k < parts.size() && parts[k].first <= i; ++k) {
            const qsizetype to = k + 1 < parts.size() ? parts[k + 1].second : out.commands.size();
            for (qsizetype j = parts[k].second; j < to; ++j)
                merged.append(std::move(out.commands[j]));
        }
        if (i < tail)
            merged.append(std::move(out.commands[i]));
    }
    out.commands.resize(first);
    out.commands.append(std::move(merged));
}

void Reader::expansions(bool quotes)
{
    Lexed sink;
    sink.sink = true;
    while (pos < n) {
        join();
        if (pos >= n)
            return;
        switch (s[pos]) {
        case u'\\':
            pos = std::min(n, pos + 2);
            break;
        case u'$':
            dollar(sink, !quotes);
            break;
        case u'`':
            backquote(sink, false);
            break;
        case u'\'':
            if (quotes)
                single(sink);
            else
                ++pos;
            break;
        case u'"':
            if (quotes)
                dquote(sink);
            else
                ++pos;
            break;
        default:
            ++pos;
        }
    }
}

void Reader::lexWord(Lexed& w, Mode mode)
{
    w.clear();
    join();
    w.at = offset(pos);
    const qsizetype start = pos;
    qsizetype last = pos;
    // Whether what was read so far is NAME (0), NAME+ (3), NAME= or NAME+= (1), or else (-1).
    int name = 0;
    bool any = false;
    int parens = 0;
    for (;;) {
        join();
        if (pos >= n)
            break;
        const char16_t c = s[pos];
        if (mode == Mode::Regex) {
            // A regular expression keeps its parentheses and bars, and blanks inside them.
            const bool inside =
                c == u'(' || c == u'|' || (c == u')' && parens > 0) ||
                (parens > 0 && (blank(c) || c == u'<' || c == u'>' || c == u'&' || c == u';'));
            if (inside) {
                parens += c == u'(' ? 1 : c == u')' ? -1 : 0;
                w.add(c, kPlain);
                last = ++pos;
                any = true;
                continue;
            }
        }
        bool stop = false;
        switch (c) {
        case u' ':
        case u'\t':
        case u'\n':
        case u';':
        case u'&':
        case u'|':
        case u')':
            stop = true;
            break;
        case u'(':
            if (mode == Mode::Assign && name == 1)
                compound(w);
            else
                stop = true;
            break;
        case u'<':
        case u'>':
            if (substitutionAt(pos)) {
                const qsizetype from = pos;
                pos = joined(pos + 1) + 1;
                substitution();
                keep(w, from);
            } else {
                stop = true;
            }
            break;
        case u'\\':
            if (pos + 1 < n) {
                w.add(u'\\', kMark);
                w.add(s[pos + 1], kEscaped);
                pos += 2;
            } else {
                w.add(u'\\', kEscaped);
                ++pos;
            }
            break;
        case u'\'':
            single(w);
            break;
        case u'"':
            dquote(w);
            break;
        case u'`':
            backquote(w, false);
            break;
        case u'$':
            dollar(w, false);
            break;
        case u'[':
            if (mode == Mode::Assign && name == 0 && any) {
                subscript(w);
                name = -1;
                any = true;
                last = pos;
                continue;
            }
            [[fallthrough]];
        default:
            if (name == 0 && nameChar(c) && (any || !digit(c)))
                name = 0;
            else if (name == 0 && any && (c == u'=' || c == u'+'))
                name = c == u'=' ? 1 : 3;
            else if (name == 3 && c == u'=')
                name = 1;
            else
                name = -1;
            w.add(c, kPlain);
            ++pos;
            any = true;
            last = pos;
            continue;
        }
        if (stop)
            break;
        name = -1;
        any = true;
        last = pos;
    }
    w.end = endOffset(last);
    if (pos == start)
        ++pos; // never stand still
}

void Reader::single(Lexed& w)
{
    w.add(u'\'', kMark);
    ++pos;
    const qsizetype e = std::find(s + pos, s + n, u'\'') - s;
    w.add(QStringView(s + pos, e - pos), kQuoted);
    pos = e;
    if (pos < n) {
        w.add(u'\'', kMark);
        ++pos;
    }
}

void Reader::dquote(Lexed& w)
{
    w.add(u'"', kMark);
    ++pos;
    for (;;) {
        join();
        if (pos >= n)
            return;
        const char16_t c = s[pos];
        if (c == u'"') {
            w.add(u'"', kMark);
            ++pos;
            return;
        }
        if (c == u'\\') {
            const char16_t d = at(pos + 1);
            if (d == u'$' || d == u'`' || d == u'"' || d == u'\\') {
                w.add(u'\\', kMark);
                w.add(d, kEscaped);
                pos += 2;
            } else {
                w.add(u'\\', kQuoted);
                ++pos;
            }
            continue;
        }
        if (c == u'$') {
            dollar(w, true);
            continue;
        }
        if (c == u'`') {
            backquote(w, true);
            continue;
        }
        qsizetype e = pos + 1;
        while (e < n && s[e] != u'"' && s[e] != u'\\' && s[e] != u'$' && s[e] != u'`')
            ++e;
        w.add(QStringView(s + pos, e - pos), kQuoted);
        pos = e;
    }
}

void Reader::dollar(Lexed& w, bool dquoted)
{
    const qsizetype start = pos;
    const qsizetype q = joined(pos + 1);
    const char16_t d = at(q);
    if (d == u'\'' && !dquoted) {
        qsizetype e = q + 1;
        while (e < n && s[e] != u'\'')
            e += s[e] == u'\\' ? 2 : 1;
        e = std::min(e, n);
        w.add(u'\'', kMark);
        if (!w.sink)
            w.add(decodedAnsiQuote(QStringView(s + q + 1, e - q - 1)), kQuoted);
        w.add(u'\'', kMark);
        pos = e < n ? e + 1 : n;
        return;
    }
    if (d == u'"' && !dquoted) {
        pos = q;
        dquote(w);
        return;
    }
    if (d == u'(') {
        const qsizetype r = joined(q + 1);
        if (at(r) != u'(' || !arithmetic(r + 1)) {
            pos = q + 1;
            substitution();
        }
        keep(w, start);
        return;
    }
    if (d == u'{' || d == u'[') {
        pos = q + 1;
        braces(d, d == u'{' ? u'}' : u']');
        keep(w, start);
        return;
    }
    w.add(u'$', dquoted ? kQuoted : kPlain);
    ++pos;
}

void Reader::backquote(Lexed& w, bool dquoted)
{
    const qsizetype start = pos;
    ++pos;
    // The backquoted text with its \$ \` \\ (and in double quotes \") unescaped, read as a script.
    QString inner;
    QList<qsizetype> from;
    bool closed = false;
    for (;;) {
        join();
        if (pos >= n)
            break;
        const char16_t c = s[pos];
        if (c == u'`') {
            ++pos;
            closed = true;
            break;
        }
        if (c == u'\\' && pos + 1 < n) {
            const char16_t d = s[pos + 1];
            if (!(d == u'$' || d == u'`' || d == u'\\' || (dquoted && d == u'"'))) {
                inner += QChar(c);
                from.append(offset(pos));
            }
            inner += QChar(d);
            from.append(offset(pos + 1));
            pos += 2;
            continue;
        }
        inner += QChar(c);
        from.append(offset(pos));
        ++pos;
    }
    from.append(closed ? offset(pos - 1) : endOffset(pos));
    if (depth < kMaxDepth && !inner.isEmpty()) {
        Reader sub(out, reinterpret_cast<const char16_t*>(inner.utf16()), inner.size(), from.constData(),
                   depth + 1);
        sub.script(false);
    }
    keep(w, start);
}

void Reader::subscript(Lexed& w)
{
    int level = 0;
    for (;;) {
        join();
        if (pos >= n)
            return;
        const char16_t c = s[pos];
        switch (c) {
        case u'\\':
            w.add(u'\\', kMark);
            if (pos + 1 < n)
                w.add(s[pos + 1], kEscaped);
            pos = std::min(n, pos + 2);
            break;
        case u'\'':
            single(w);
            break;
        case u'"':
            dquote(w);
            break;
        case u'`':
            backquote(w, false);
            break;
        case u'$':
            dollar(w, false);
            break;
        default:
            w.add(c, kPlain);
            ++pos;
            if (c == u'[')
                ++level;
            else if (c == u']' && --level == 0)
                return;
        }
    }
}

// NAME=( … ): the words of an array, whose substitutions run; the whole is kept as written.
void Reader::compound(Lexed& w)
{
    const qsizetype start = pos;
    ++pos;
    Lexed element;
    element.sink = true;
    for (;;) {
        skipBlanks();
        if (pos >= n)
            break;
        const char16_t c = s[pos];
        if (c == u')') {
            ++pos;
            break;
        }
        if (c == u'\n')
            newline();
        else if (c == u'#')
            comment();
        else if (!wordAt(pos))
            ++pos;
        else
            lexWord(element, Mode::Word);
    }
    keep(w, start);
}

// $( … ), <( … ), >( … ) from just past the "(": a script to its ")".
void Reader::substitution()
{
    if (depth >= kMaxDepth) {
        skipFlat(u'(', u')');
        return;
    }
    ++depth;
    script(true);
    --depth;
}

// ${ … } (or $[ … ]) from just past the opening brace: its end, past quotes and nested braces,
// and the substitutions in it.
void Reader::braces(char16_t open, char16_t close)
{
    if (depth >= kMaxDepth) {
        skipFlat(open, close);
        return;
    }
    ++depth;
    Lexed sink;
    sink.sink = true;
    for (;;) {
        join();
        if (pos >= n)
            break;
        const char16_t c = s[pos];
        if (c == u'\\') {
            pos = std::min(n, pos + 2);
        } else if (c == u'\'') {
            single(sink);
        } else if (c == u'"') {
            dquote(sink);
        } else if (c == u'$') {
            dollar(sink, false);
        } else if (c == u'`') {
            backquote(sink, false);
        } else {
            // Bash counts no braces inside: "${x:-{a}b}" is "${x:-{a}" and "b}".
            ++pos;
            if (c == close)
                break;
        }
    }
    --depth;
}

// Whether "((" (or "$((") with `inner` just past it opens an arithmetic expression: its inner
// parenthesis closes right before another ")". If so, reads it to its end, running the
// substitutions in it; if not, nothing is read (it opens subshells or a command substitution).
bool Reader::arithmetic(qsizetype inner)
{
    int level = 1;
    for (qsizetype i = inner; i < n;) {
        if (--out.lookahead < 0)
            return false;
        const char16_t c = s[i];
        if (c == u'\\') {
            i += 2;
        } else if (c == u'\'' || c == u'`') {
            const qsizetype e = std::find(s + i + 1, s + n, c) - s;
            out.lookahead -= e - i;
            i = e + 1;
        } else if (c == u'"') {
            for (++i; i < n && s[i] != u'"'; ++i) {
                --out.lookahead;
                if (s[i] == u'\\')
                    ++i;
            }
            ++i;
        } else if (c == u'(') {
            ++level;
            ++i;
        } else if (c == u')' && --level > 0) {
            ++i;
        } else if (c == u')') {
            const qsizetype e = joined(i + 1);
            if (at(e) != u')')
                return false;
            if (depth < kMaxDepth) {
                const qsizetype limit = n;
                n = i;
                pos = inner;
                ++depth;
                expansions(true);
                --depth;
                n = limit;
            }
            pos = e + 1;
            return true;
        } else {
            ++i;
        }
    }
    return false;
}

// Past the `close` that matches an `open` just passed, quotes heeded, nothing else read: how
// text nested too deep is taken.
void Reader::skipFlat(char16_t open, char16_t close)
{
    int level = 1;
    while (pos < n) {
        const char16_t c = s[pos];
        if (c == u'\\') {
            pos += 2;
        } else if (c == u'\'') {
            pos = (std::find(s + pos + 1, s + n, u'\'') - s) + 1;
        } else if (c == u'"') {
            for (++pos; pos < n && s[pos] != u'"'; ++pos) {
                if (s[pos] == u'\\')
                    ++pos;
            }
            ++pos;
        } else {
            ++pos;
            if (c == open && open != u'{')
                ++level;
            else if (c == close && --level == 0)
                break;
        }
    }
    pos = std::min(pos, n);
}

void Reader::expand(const Lexed& w, std::vector<ShellWord>& into, bool argument)
{
    QString text;
    if (std::any_of(w.text.cbegin(), w.text.cend(), [](QChar c) { return c == u'{'; })) {
        Braces braces(w.text, w.kind);
        const QList<Piece> pieces = braces.run();
        if (!pieces.isEmpty()) {
            for (const Piece& p : pieces) {
                if (finish(p.text, p.kind, -1, Tilde::Word, out.home, text))
                    into.push_back({text, w.at, w.end});
            }
            return;
        }
    }
    // A word shaped like an assignment gets its tildes expanded as one, also as an argument.
    if (finish(w.text, w.kind, argument ? assignmentEquals(w) : -1, Tilde::Argument, out.home, text))
        into.push_back({text, w.at, w.end});
}

// Options of the programs that run the word after them.
struct LongOption
{
    const char* name;
    int value; // 0: none, 1: its own or the next word, 2: only after "="
};

struct Options
{
    const char* flags;    // letters alone
    const char* required; // letters taking the rest of the word, or else the next word
    const char* optional; // letters taking the rest of the word only
    std::span<const LongOption> longs;
    bool assignments; // NAME=value words stand among them (env)
};

qsizetype pastOptions(const QList<ShellWord>& words, qsizetype i, const Options& o)
{
    const qsizetype size = words.size();
    bool ended = false; // "--" was given
    while (i < size) {
        const QString& a = words[i].text;
        if (o.assignments && a.contains(u'=') && !a.startsWith(u'-')) {
            ++i;
            continue;
        }
        if (ended || !a.startsWith(u'-'))
            return i;
        if (a == u"--") {
            ended = true;
            ++i;
            continue;
        }
        if (a == u"-") {
            if (!o.assignments)
                return i;
            ++i; // env's "-" is -i
            continue;
        }
        ++i;
        if (a.startsWith(u"--")) {
            QStringView name = QStringView(a).mid(2);
            const qsizetype eq = name.indexOf(u'=');
            if (eq >= 0)
                name = name.left(eq);
            // The option it names in full or by a prefix only it has.
            int found = -1;
            int matches = 0;
            for (const LongOption& option : o.longs) {
                const QLatin1StringView full(option.name);
                if (full == name) {
                    found = option.value;
                    matches = 1;
                    break;
                }
                if (full.startsWith(name)) {
                    found = option.value;
                    ++matches;
                }
            }
            if (matches == 1 && found == 1 && eq < 0)
                ++i;
            continue;
        }
        for (qsizetype j = 1; j < a.size(); ++j) {
            const char c = a[j].toLatin1();
            if (c && std::strchr(o.required, c)) {
                if (j + 1 == a.size())
                    ++i;
                break;
            }
            if (c && std::strchr(o.optional, c))
                break;
        }
    }
    return i;
}

const LongOption kEnvLong[] = {
    {"ignore-environment", 0},   {"null", 0},         {"unset", 1},          {"chdir", 1},
    {"split-string", 1},         {"block-signal", 2}, {"default-signal", 2}, {"ignore-signal", 2},
    {"list-signal-handling", 0}, {"debug", 0}};
const LongOption kTimeLong[] = {{"portability", 0}, {"verbose", 0}, {"append", 0},
                                {"quiet", 0},       {"format", 1},  {"output", 1}};
const LongOption kXargsLong[] = {{"null", 0},
                                 {"open-tty", 0},
                                 {"interactive", 0},
                                 {"no-run-if-empty", 0},
                                 {"verbose", 0},
                                 {"exit", 0},
                                 {"show-limits", 0},
                                 {"arg-file", 1},
                                 {"delimiter", 1},
                                 {"max-args", 1},
                                 {"max-procs", 1},
                                 {"max-chars", 1},
                                 {"process-slot-var", 1},
                                 {"eof", 2},
                                 {"replace", 2},
                                 {"max-lines", 2}};

const Options kEnv{"i0v", "uCS", "", kEnvLong, true};
const Options kCommand{"pvV", "", "", {}, false};
const Options kExec{"cl", "a", "", {}, false};
const Options kNoOptions{"", "", "", {}, false};
const Options kTime{"pvaq", "fo", "", kTimeLong, false};
const Options kXargs{"0oprtx", "adEILnPs", "eil", kXargsLong, false};

} // namespace

QList<ShellCommand> readShell(QStringView text, const QString& home, ReadLimits* limits)
{
    Output out(home, text.size());
    out.reserve(text, 1);
    Reader(out, text.utf16(), text.size(), nullptr, 0).script(false);
    return out.result();
}

QList<ShellCommand> readShellEveryWay(QStringView text, const QString& home, ReadLimits* limits)
{
    const char16_t* s = text.utf16();
    const qsizetype n = text.size();
    Output out(home, n);
    out.reserve(text, 2);
    // Each line once more from a fresh start. A line the whole text's reading began and ended
    // fresh reads the same alone (as does a text of one line): it is not read again.
    const bool lines = std::find(s, s + n, u'\n') != s + n;
    QByteArray fresh;
    if (lines) {
        fresh = QByteArray(n + 1, 0);
        fresh[0] = kFreshStart;
        out.fresh = &fresh;
    }
    Reader(out, s, n, nullptr, 0).script(false);
    out.fresh = nullptr;
    if (!lines)
        return out.result();
    for (qsizetype start = 0; start < n;) {
        const qsizetype e = std::find(s + start, s + n, u'\n') - s;
        const bool same = (fresh[start] & kFreshStart) && (fresh[e] & kFreshEnd);
        if (e > start && !same) {
            Reader line(out, s, e, nullptr, 0);
            line.pos = start;
            line.script(false);
        }
        start = e + 1;
    }
    return out.result();
}

qsizetype programIndex(const ShellCommand& command, bool* appends)
{
    const QList<ShellWord>& words = command.words;
    bool xargs = false;
    qsizetype i = 0;
    while (i < words.size()) {
        const QString& word = words[i].text;
        const QStringView name = QStringView(word).mid(word.lastIndexOf(u'/') + 1);
        if (name == u"env") {
            i = pastOptions(words, i + 1, kEnv);
        } else if (name == u"command") {
            i = pastOptions(words, i + 1, kCommand);
        } else if (name == u"builtin" || name == u"nohup") {
            i = pastOptions(words, i + 1, kNoOptions);
        } else if (name == u"exec") {
            i = pastOptions(words, i + 1, kExec);
        } else if (name == u"time") {
            i = pastOptions(words, i + 1, kTime);
        } else if (name == u"xargs") {
            i = pastOptions(words, i + 1, kXargs);
            xargs = true;
        } else {
            break;
        }
    }
    if (appends)
        *appends = xargs;
    return i;
}

QString decodedAnsiQuote(QStringView body)
{
    // Bytes, as bash makes them: \x and octal escapes give single bytes, which may together make
    // a UTF-8 character.
    QByteArray bytes;
    bytes.reserve(body.size());
    auto put = [&](quint32 v) {
        if (v < 0x80) {
            bytes += char(v);
            return;
        }
        const int count = v < 0x800 ? 2 : v < 0x10000 ? 3 : v < 0x200000 ? 4 : v < 0x4000000 ? 5 : 6;
        static const unsigned char kLead[] = {0, 0, 0xc0, 0xe0, 0xf0, 0xf8, 0xfc};
        char out[6];
        for (int k = count - 1; k > 0; --k) {
            out[k] = char(0x80 | (v & 0x3f));
            v >>= 6;
        }
        out[0] = char(kLead[count] | v);
        bytes.append(out, count);
    };
    const qsizetype n = body.size();
    qsizetype i = 0;
    while (i < n) {
        qsizetype e = i;
        while (e < n && body[e] != u'\\')
            ++e;
        if (e > i) {
            bytes += body.mid(i, e - i).toUtf8();
            i = e;
        }
        if (i >= n)
            break;
        if (i + 1 >= n) {
            bytes += '\\';
            break;
        }
        const char16_t c = body[i + 1].unicode();
        i += 2;
        quint32 value = 0;
        switch (c) {
        case u'a':
            value = 7;
            break;
        case u'b':
            value = 8;
            break;
        case u'e':
        case u'E':
            value = 0x1b;
            break;
        case u'f':
            value = 0x0c;
            break;
        case u'n':
            value = 0x0a;
            break;
        case u'r':
            value = 0x0d;
            break;
        case u't':
            value = 0x09;
            break;
        case u'v':
            value = 0x0b;
            break;
        case u'\\':
        case u'\'':
        case u'"':
        case u'?':
            value = c;
            break;
        case u'x':
        case u'u':
        case u'U': {
            const int most = c == u'x' ? 2 : c == u'u' ? 4 : 8;
            int digits = 0;
            for (; digits < most && i < n && UnicodeText::hexDigitValue(body[i].unicode()) >= 0;
                 ++digits, ++i)
                value = value * 16 + quint32(UnicodeText::hexDigitValue(body[i].unicode()));
            if (digits == 0) {
                // Without a digit the escape stays as written.
                bytes += '\\';
                bytes += char(c);
                continue;
            }
            if (value == 0)
                return QString::fromUtf8(bytes);
            if (c == u'x')
                bytes += char(value);
            else
                put(value);
            continue;
        }
        case u'c':
            if (i >= n) {
                bytes += "\\c";
                continue;
            } else {
                const char16_t x = body[i++].unicode();
                if (x == u'\\' && i < n && body[i] == u'\\')
                    ++i;
                value = x == u'?' ? 0x7f : ((x >= u'a' && x <= u'z' ? x - 32 : x) & 0x1f);
            }
            break;
        default:
            if (c >= u'0' && c <= u'7') {
                value = c - u'0';
                for (int d = 0; d < 2 && i < n && body[i] >= u'0' && body[i] <= u'7'; ++d, ++i)
                    value = value * 8 + (body[i].unicode() - u'0');
                value &= 0xff;
                break;
            }
            // An escape bash does not know keeps its backslash.
            bytes += '\\';
            i -= 1;
            continue;
        }
        // The string ends at a NUL.
        if (value == 0)
            break;
        bytes += char(value);
    }
    return QString::fromUtf8(bytes);
}

} // namespace ApprovalGate
