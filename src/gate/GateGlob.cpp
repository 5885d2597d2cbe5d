// The settings guard's pattern matcher: a word with "*", "?" or "[…]" matched against a path part by
// part, as bash's filename expansion matches it against the names in each folder. Each part is
// matched by the greedy wildcard walk that keeps only the last "*" to return to, so a match costs
// at most the pattern's length times the name's, whatever the pattern holds, and every step is
// counted against the text's budget.

#include "GateGlob.h"

#include <QChar>

namespace ApprovalGate {

namespace {

// The character classes a bracket may name ("[[:alpha:]]"), as bits.
enum Named : unsigned {
    alpha = 1u << 0,
    digit = 1u << 1,
    alnum = 1u << 2,
    upper = 1u << 3,
    lower = 1u << 4,
    space = 1u << 5,
    blank = 1u << 6,
    punct = 1u << 7,
    print = 1u << 8,
    graph = 1u << 9,
    cntrl = 1u << 10,
    xdigit = 1u << 11,
    word = 1u << 12,
    // Every bit is set, so adding further classes to the same bracket with "|" leaves this value
    // as it is, and inNamed can still recognise it by equality.
    anyNamed = ~0u,
};

unsigned namedClass(QStringView name)
{
    static const std::pair<const char*, unsigned> names[] = {
        {"alpha", alpha}, {"digit", digit},   {"alnum", alnum}, {"upper", upper}, {"lower", lower},
        {"space", space}, {"blank", blank},   {"punct", punct}, {"print", print}, {"graph", graph},
        {"cntrl", cntrl}, {"xdigit", xdigit}, {"word", word},
    };
    for (const auto& [text, bit] : names) {
        if (name == QLatin1String(text))
            return bit;
    }
    // A class bash does not know: taken as one that may match anything, so that no match is missed.
    return anyNamed;
}

bool inNamed(unsigned named, QChar c)
{
    // This has to come before the tests by bit: half of a surrogate pair is no letter, digit,
    // space, mark or control, so even with every bit set it would pass none of them.
    if (named == anyNamed)
        return true;
    const bool letter = c.isLetter(), number = c.isDigit();
    return ((named & alpha) && letter) || ((named & digit) && number) ||
           ((named & alnum) && (letter || number)) || ((named & upper) && c.isUpper()) ||
           ((named & lower) && c.isLower()) || ((named & space) && c.isSpace()) ||
           ((named & blank) && (c == u' ' || c == u'\t')) || ((named & punct) && c.isPunct()) ||
           ((named & print) && c.isPrint()) || ((named & graph) && c.isPrint() && !c.isSpace()) ||
           ((named & cntrl) && c.category() == QChar::Other_Control) ||
           ((named & xdigit) && (number || (c.toLower() >= u'a' && c.toLower() <= u'f'))) ||
           ((named & word) && (letter || number || c == u'_'));
}

} // namespace

bool GlobClass::matches(char16_t c, bool nocase) const
{
    QList<char16_t> forms{c};
    // Without regard to case, a character is in the bracket when it, its lower or its upper form
    // is, so the ranges stay as written: "q" tried against [A-Z] gets in as "Q".
    if (nocase) {
        const QChar q(c);
        forms << q.toLower().unicode() << q.toUpper().unicode();
    }
    bool in = false;
    for (const char16_t f : forms) {
        for (const auto& [lo, hi] : ranges)
            in = in || (f >= lo && f <= hi);
        in = in || (named && inNamed(named, QChar(f)));
    }
    // The negation is applied once, after all forms were tried. Applied to each form, [!a] without
    // regard to case would let "A" in, because "A" itself is not "a".
    return in != negated;
}

// A bracket runs to the next "]" past its first character (past a "!" or "^" that turns it
// around); without one "[" is itself.
qsizetype GlobClass::read(QStringView text, qsizetype at, GlobClass* out)
{
    // Returns the index of the closing "]", or -1 when there is none. *out is written only on
    // success, so a caller can test the result and ignore the class otherwise.
    qsizetype j = at + 1;
    GlobClass k;
    if (j < text.size() && (text.at(j) == u'!' || text.at(j) == u'^')) {
        k.negated = true;
        ++j;
    }
    // A "]" in first place is a member, not the end: "[]a]" holds "]" and "a". The flag drops
    // after the first item of whatever kind, since "continue" runs the loop's step too.
    for (bool first = true; j < text.size(); first = false) {
        const QChar b = text.at(j);
        if (b == u']' && !first) {
            *out = k;
            return j;
        }
        if (b == u'[' && j + 1 < text.size() &&
            (text.at(j + 1) == u':' || text.at(j + 1) == u'=' || text.at(j + 1) == u'.')) {
            const QChar kind = text.at(j + 1);
            // In "[[:alpha:]_]" the inner "[" is at 1 and ":]" is found at 8, so the name is the 5
            // characters from 3 and reading goes on at 10, the "_". When the closing pair is
            // missing, the "[" falls through and is an ordinary member.
            const qsizetype end = text.indexOf(QString(kind) + u']', j + 2);
            if (end >= 0) {
                const QStringView inner = text.mid(j + 2, end - j - 2);
                if (kind == u':')
                    k.named |= namedClass(inner);
                else
                    for (const QChar e : inner)
                        k.ranges << std::pair{e.unicode(), e.unicode()};
                j = end + 2;
                continue;
            }
        }
        char16_t lo = b.unicode();
        qsizetype next = j + 1;
        if (b == u'\\' && next < text.size()) {
            lo = text.at(next).unicode();
            ++next;
        }
        char16_t hi = lo;
        // A "-" makes a range only with something other than "]" after it: "[a-z]" gives one range
        // from a to z, while "[a-]" gives "a" and "-" as two members. A range written backwards
        // holds nothing, as no character passes both of its tests.
        if (next + 1 < text.size() && text.at(next) == u'-' && text.at(next + 1) != u']') {
            hi = text.at(next + 1).unicode();
            next += 2;
            if (hi == u'\\' && next < text.size())
                hi = text.at(next++).unicode();
        }
        k.ranges << std::pair{lo, hi};
        j = next;
    }
    return -1;
}

GlobOptions GlobOptions::of(QStringView text)
{
    GlobOptions o;
    // An option counts as on when its name stands anywhere in the text, whatever surrounds it.
    // GLOBIGNORE counts as dotglob because bash turns dotglob on when that variable is set to
    // something.
    o.dotglob = text.contains(QLatin1String("dotglob")) || text.contains(QLatin1String("GLOBIGNORE"));
    o.globstar = text.contains(QLatin1String("globstar"));
    o.nocase = text.contains(QLatin1String("nocaseglob"));
    o.extglob = text.contains(QLatin1String("extglob"));
    return o;
}

bool isPattern(QStringView word)
{
    // One pass: a wildcard, or "+(", "@(" or "!(" anywhere.
    for (qsizetype i = 0; i < word.size(); ++i) {
        const char16_t c = word[i].unicode();
        if (c == u'*' || c == u'?' || c == u'[')
            return true;
        // "?(" and "*(" need no test here, as their first character has already returned true.
        if (c == u'(' && i > 0 && (word[i - 1] == u'+' || word[i - 1] == u'@' || word[i - 1] == u'!'))
            return true;
    }
    return false;
}

Glob::Glob(QStringView pattern, const GlobOptions& options) : m_options(options)
{
    m_absolute = pattern.startsWith(u'/');
    // Extended patterns are not translated into tokens. The flag makes walk answer unknown before
    // it looks at a single part, so the tokens built below are then not used.
    if (options.extglob) {
        for (const char* opener : {"?(", "*(", "+(", "@(", "!("}) {
            if (pattern.contains(QLatin1String(opener)))
                m_unreadable = true;
        }
    }
    // Splitting comes before brackets are read, so a bracket cannot span a "/": "[a/b]" is the
    // parts "[a" and "b]", each with its bracket as a literal. Empty parts are dropped, so doubled
    // and trailing slashes make no difference.
    for (const QStringView text : pattern.split(u'/', Qt::SkipEmptyParts)) {
        Part part;
        // All parts share one token list, and each owns the half-open range from "from" to "to". A
        // "**" part owns an empty range and is told apart by "anywhere".
        part.from = m_tokens.size();
        if (options.globstar && text == QLatin1String("**")) {
            part.anywhere = part.starred = true;
            part.to = part.from;
            m_parts << part;
            continue;
        }
        for (qsizetype i = 0; i < text.size(); ++i) {
            const QChar c = text.at(i);
            if (c == u'*') {
                // Stars in a row match as one.
                if (m_tokens.size() == part.from || m_tokens.last().kind != star)
                    m_tokens << Token{star};
                part.starred = true;
                continue;
            }
            // Counts the tokens that take exactly one character, which gives partMatches the
            // shortest name the part can match.
            ++part.fixed;
            if (c == u'?') {
                m_tokens << Token{any};
                continue;
            }
            if (c != u'[') {
                m_tokens << Token{literal, c.unicode()};
                continue;
            }
            GlobClass k;
            const qsizetype j = GlobClass::read(text, i, &k);
            if (j < 0) {
                m_tokens << Token{literal, c.unicode()};
                continue;
            }
            // The index is taken before the class is appended, so it points at the entry the next
            // line adds.
            m_tokens << Token{klass, 0, m_classes.size()};
            m_classes << k;
            i = j;
        }
        part.to = m_tokens.size();
        m_parts << part;
    }
}

bool Glob::tokenMatches(const Token& t, char16_t c) const
{
    switch (t.kind) {
    case any:
        return true;
    case klass:
        return m_classes.at(t.klass).matches(c, m_options.nocase);
    case literal:
        return t.c == c || (m_options.nocase && QChar(t.c).toCaseFolded() == QChar(c).toCaseFolded());
    // A star has no single character to match; partMatches deals with it before it asks here.
    case star:
        break;
    }
    return false;
}

bool Glob::partMatches(const Part& part, QStringView name, qint64* steps, bool* ranOut) const
{
    const qsizetype m = name.size();
    // Rejects by length before any step is spent: "*.sh" has 3 fixed tokens, so "sh" cannot match,
    // and a part without a star needs a name of exactly its own length.
    if (part.fixed > m || (!part.starred && part.fixed != m))
        return false;
    // A name that starts with "." is matched only by a pattern that starts with one.
    if (!m_options.dotglob && name.startsWith(u'.') &&
        !(part.to > part.from && m_tokens.at(part.from).kind == literal && m_tokens.at(part.from).c == u'.'))
        return false;
    qsizetype i = part.from, j = 0, starAt = -1, mark = 0;
    while (j < m) {
        // The counter belongs to the caller and is not reset here, so all calls given the same one
        // draw on one budget. ranOut tells the caller that this false is no real mismatch.
        if (++*steps > kMostGlobSteps) {
            *ranOut = true;
            return false;
        }
        if (i < part.to && m_tokens.at(i).kind == star) {
            starAt = i++;
            mark = j;
            continue;
        }
        if (i < part.to && tokenMatches(m_tokens.at(i), name.at(j).unicode())) {
            ++i;
            ++j;
            continue;
        }
        if (starAt < 0)
            return false;
        // The last star takes one more character and the rest is tried again. With "*ab" on "aab",
        // "b" fails at the second "a", so mark goes from 0 to 1 and "ab" then matches from there.
        i = starAt + 1;
        j = ++mark;
    }
    // Stars left over match nothing, so "a*" matches "a".
    while (i < part.to && m_tokens.at(i).kind == star)
        ++i;
    return i == part.to;
}

Glob::Match Glob::walk(QStringView path, bool prefix, qint64* steps) const
{
    if (m_unreadable)
        return Match::unknown;
    // A relative pattern or path gets a plain no: this walk knows no current folder to complete it
    // with.
    if (!m_absolute || !path.startsWith(u'/'))
        return Match::no;
    const QList<QStringView> names = path.split(u'/', Qt::SkipEmptyParts);
    const qsizetype count = m_parts.size();
    qsizetype i = 0, j = 0, starAt = -1, mark = 0;
    bool ranOut = false;
    // The same walk as within a part, one level up: "**" takes folders as "*" takes characters.
    while (j < names.size()) {
        if (i < count && m_parts.at(i).anywhere) {
            starAt = i++;
            mark = j;
            continue;
        }
        if (i < count && partMatches(m_parts.at(i), names.at(j), steps, &ranOut)) {
            ++i;
            ++j;
            continue;
        }
        // Must be tested before falling back to a "**", or a spent budget would pass for a name
        // that does not match.
        if (ranOut)
            return Match::unknown;
        // "**" goes into no hidden folder unless dotglob is on.
        if (starAt < 0 || (!m_options.dotglob && names.at(mark).startsWith(u'.')))
            return Match::no;
        i = starAt + 1;
        j = ++mark;
    }
    if (prefix)
        return Match::yes;
    while (i < count && m_parts.at(i).anywhere)
        ++i;
    return i == count ? Match::yes : Match::no;
}

Glob::Match Glob::matches(QStringView path, qint64* steps) const
{
    return walk(path, false, steps);
}

Glob::Match Glob::reaches(QStringView folder, qint64* steps) const
{
    return walk(folder, true, steps);
}

Wildcard::Wildcard(QStringView pattern, bool nocase) : m_nocase(nocase)
{
    // The text is one piece here: "/" is an ordinary character, which a star or "?" takes like
    // another, and a leading dot has no special rule.
    for (qsizetype i = 0; i < pattern.size(); ++i) {
        const QChar c = pattern.at(i);
        if (c == u'*') {
            if (m_tokens.isEmpty() || m_tokens.last().kind != star)
                m_tokens << Token{star};
            continue;
        }
        if (c == u'?') {
            m_tokens << Token{any};
            continue;
        }
        // A backslash takes the next character as itself, as fnmatch does.
        if (c == u'\\' && i + 1 < pattern.size()) {
            m_tokens << Token{literal, pattern.at(++i).unicode()};
            continue;
        }
        GlobClass k;
        // Ordinary characters, an unclosed "[" and a backslash at the very end all get -1 and
        // become literals.
        const qsizetype j = c == u'[' ? GlobClass::read(pattern, i, &k) : -1;
        if (j < 0) {
            m_tokens << Token{literal, c.unicode()};
            continue;
        }
        m_tokens << Token{klass, 0, m_classes.size()};
        m_classes << k;
        i = j;
    }
}

// A star may match nothing: the place after it is reached with it.
void Wildcard::close(QList<bool>& at) const
{
    // Going upwards matters: a place marked by one star is seen by the next round, so the mark
    // would carry through several stars in one pass.
    for (qsizetype i = 0; i < m_tokens.size(); ++i) {
        if (at.at(i) && m_tokens.at(i).kind == star)
            at[i + 1] = true;
    }
}

QList<bool> Wildcard::walk(QStringView text, qint64* steps, bool* ranOut) const
{
    const qsizetype n = m_tokens.size();
    // at[i] says that the first i tokens can have taken the text read so far. With "a*b" on "ab",
    // places 1 and 2 are live after "a", and 1, 2 and 3 after "b"; place 3 is the end, so it
    // matches.
    QList<bool> at(n + 1, false), next(n + 1, false);
    at[0] = true;
    close(at);
    for (const QChar ch : text) {
        std::fill(next.begin(), next.end(), false);
        bool alive = false;
        for (qsizetype i = 0; i < n; ++i) {
            if (!at.at(i))
                continue;
            if (++*steps > kMostGlobSteps) {
                *ranOut = true;
                return {};
            }
            const Token& t = m_tokens.at(i);
            bool takes = false;
            switch (t.kind) {
            case star:
                // The star takes the character and stays where it is; moving past it is left to
                // close, so "continue" skips the step to the next place.
                next[i] = alive = true;
                continue;
            case any:
                takes = true;
                break;
            case klass:
                takes = m_classes.at(t.klass).matches(ch.unicode(), m_nocase);
                break;
            case literal:
                takes = t.c == ch.unicode() || (m_nocase && QChar(t.c).toCaseFolded() == ch.toCaseFolded());
                break;
            }
            if (takes)
                next[i + 1] = alive = true;
        }
        // No place is live, so no further text can bring a match back. The empty list also stands
        // for a spent budget, which is why callers check ranOut first.
        if (!alive)
            return {};
        close(next);
        std::swap(at, next);
    }
    return at;
}

Glob::Match Wildcard::matches(QStringView text, qint64* steps) const
{
    bool ranOut = false;
    const QList<bool> at = walk(text, steps, &ranOut);
    if (ranOut)
        return Glob::Match::unknown;
    // The last place means that every token is used up. The empty list is tested first because
    // last() needs an element.
    return !at.isEmpty() && at.last() ? Glob::Match::yes : Glob::Match::no;
}

Glob::Match Wildcard::startsMatch(QStringView prefix, qint64* steps) const
{
    bool ranOut = false;
    const QList<bool> at = walk(prefix, steps, &ranOut);
    if (ranOut)
        return Glob::Match::unknown;
    // Any place reached can go on to the end: each token takes some character.
    return at.contains(true) ? Glob::Match::yes : Glob::Match::no;
}

} // namespace ApprovalGate
