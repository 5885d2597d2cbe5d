// bash's pattern matching, as its strmatch reads a pattern (a quoted character stands for a
// backslash before it), compiled and matched without backtracking; and bash's quoting of a value
// to be read back.
#include "ShellPatternParts.h"

#include <wctype.h>

#include <algorithm>

namespace ApprovalGate::shell {

locale_t utf8Locale()
{
    static const locale_t locale = [] {
        locale_t l = newlocale(LC_ALL_MASK, "C.UTF-8", locale_t(nullptr));
        return l ? l : newlocale(LC_ALL_MASK, "C.utf8", locale_t(nullptr));
    }();
    return locale;
}

std::u32string codePoints(QStringView text)
{
    std::u32string out;
    out.reserve(size_t(text.size()));
    for (qsizetype i = 0; i < text.size(); ++i) {
        const char16_t c = text[i].unicode();
        if (QChar::isHighSurrogate(c) && i + 1 < text.size() && QChar::isLowSurrogate(text[i + 1].unicode())) {
            out.push_back(QChar::surrogateToUcs4(c, text[++i].unicode()));
            continue;
        }
        out.push_back(c);
    }
    return out;
}

QString fromCodePoints(std::u32string_view text)
{
    QString out;
    out.reserve(qsizetype(text.size()));
    for (const char32_t c : text) {
        if (QChar::requiresSurrogates(c))
            out.append(QChar(QChar::highSurrogate(c))).append(QChar(QChar::lowSurrogate(c)));
        else
            out.append(QChar(char16_t(c)));
    }
    return out;
}

Pattern::Pattern(const PatternText& pattern)
{
    // The pattern as tokens: each character with whether it is escaped (quoted, or after a plain
    // backslash). A plain backslash at the very end is not modelled: bash's case matches it with a
    // backslash, where ${…} never does after a star nor at the start of a replacement's match.
    std::vector<Token> tokens;
    const QString& text = pattern.text;
    for (qsizetype i = 0; i < text.size();) {
        const qsizetype at = i;
        char32_t c = text[i++].unicode();
        if (QChar::isHighSurrogate(c) && i < text.size() && QChar::isLowSurrogate(text[i].unicode()))
            c = QChar::surrogateToUcs4(char16_t(c), text[i++].unicode());
        const bool literal = pattern.isLiteral(at) || pattern.isLiteral(i - 1);
        if (!literal && c == u'\\') {
            if (i == text.size()) {
                ok = false;
                return;
            }
            char32_t next = text[i++].unicode();
            if (QChar::isHighSurrogate(next) && i < text.size() && QChar::isLowSurrogate(text[i].unicode()))
                next = QChar::surrogateToUcs4(char16_t(next), text[i++].unicode());
            tokens.push_back({next, true});
            continue;
        }
        tokens.push_back({c, literal});
    }
    const qsizetype n = qsizetype(tokens.size());
    for (qsizetype i = 0; i < n && ok;) {
        const Token t = tokens[size_t(i)];
        if (!t.escaped && t.c == U'*') {
            add({Element::Star});
            ++i;
        } else if (!t.escaped && t.c == U'?') {
            add({Element::Any});
            ++i;
        } else if (!t.escaped && t.c == U'[') {
            Set set;
            const qsizetype end = bracket(tokens, i + 1, set);
            if (end == -2) {
                // It matches no character, so nothing after it counts.
                add({Element::None});
                break;
            }
            if (end == -1) {
                add({Element::One, U'['});
                ++i;
                continue;
            }
            sets.push_back(std::move(set));
            add({Element::InSet, 0, qsizetype(sets.size()) - 1});
            i = end;
        } else {
            add({Element::One, t.c});
            ++i;
        }
    }
}

void Pattern::add(Element e)
{
    // Stars in a row match what one does.
    if (e.kind == Element::Star && !elements.empty() && elements.back().kind == Element::Star)
        return;
    elements.push_back(e);
}

qsizetype Pattern::bracket(const std::vector<Token>& t, qsizetype i, Set& set)
{
    const qsizetype n = qsizetype(t.size());
    const auto plainAt = [&](qsizetype k, char32_t c) { return k < n && !t[size_t(k)].escaped && t[size_t(k)].c == c; };
    // The collating symbol [.c.] whose first "." stands at `k`: its one character (a longer name
    // is not modelled).
    const auto symbol = [&](qsizetype k) -> char32_t {
        if (k + 3 < n && plainAt(k + 2, U'.') && plainAt(k + 3, U']'))
            return t[size_t(k + 1)].c;
        ok = false;
        return 0;
    };
    if (plainAt(i, U'!') || plainAt(i, U'^')) {
        set.negated = true;
        ++i;
    }
    for (;;) {
        if (i >= n)
            return -1;
        const bool special = plainAt(i, U'[') && i + 1 < n && !t[size_t(i + 1)].escaped;
        if (special && t[size_t(i + 1)].c == U':') {
            // [:name:], closed by the first ":]" (bash reads quoted names too).
            qsizetype k = i + 2;
            while (k + 1 < n && !(t[size_t(k)].c == U':' && plainAt(k + 1, U']')))
                ++k;
            if (k + 1 >= n) {
                ok = false;
                return -1;
            }
            QByteArray name;
            for (qsizetype j = i + 2; j < k; ++j)
                name += t[size_t(j)].c < 0x80 ? char(t[size_t(j)].c) : '?';
            if (name == "word") {
                set.word = true;
            } else if (name == "ascii") {
                set.ascii = true;
            } else if (!utf8Locale()) {
                ok = false;
                return -1;
            } else if (const wctype_t w = wctype_l(name.constData(), utf8Locale()); w != 0) {
                set.classes.push_back(w);
            }
            // An unknown class matches nothing; a member follows, never a range.
            i = k + 2;
        } else if (special && t[size_t(i + 1)].c == U'=') {
            // [=c=] of one character: in this locale, that character alone.
            if (!(i + 4 < n && plainAt(i + 3, U'=') && plainAt(i + 4, U']'))) {
                ok = false;
                return -1;
            }
            set.ranges.push_back({t[size_t(i + 2)].c, t[size_t(i + 2)].c});
            i += 5;
        } else {
            char32_t first = t[size_t(i)].c;
            if (special && t[size_t(i + 1)].c == U'.') {
                first = symbol(i + 1);
                if (!ok)
                    return -1;
                i += 5;
            } else {
                ++i;
            }
            char32_t last = first;
            if (plainAt(i, U'-') && !plainAt(i + 1, U']')) {
                if (i + 1 >= n)
                    return -2; // a range without its end matches nothing
                if (plainAt(i + 1, U'[') && plainAt(i + 2, U'.')) {
                    last = symbol(i + 2);
                    if (!ok)
                        return -1;
                    i += 6;
                } else {
                    last = t[size_t(i + 1)].c;
                    i += 2;
                }
            }
            // A range whose end comes before its start is none; the rest still counts.
            if (first <= last)
                set.ranges.push_back({first, last});
        }
        if (i >= n)
            return -1;
        if (plainAt(i, U']'))
            return i + 1;
    }
}

bool Pattern::inSet(const Set& set, char32_t c) const
{
    bool in = (set.ascii && c < 0x80);
    for (size_t k = 0; !in && k < set.ranges.size(); ++k)
        in = c >= set.ranges[k].first && c <= set.ranges[k].second;
    if (!in && (set.word || !set.classes.empty())) {
        // Classes were compiled only with the locale at hand.
        const locale_t locale = utf8Locale();
        in = set.word && (c == U'_' || (locale && iswalnum_l(wint_t(c), locale)));
        for (size_t k = 0; !in && k < set.classes.size(); ++k)
            in = iswctype_l(wint_t(c), set.classes[k], locale);
    }
    return in != set.negated;
}

bool Pattern::accepts(const Element& e, char32_t c) const
{
    switch (e.kind) {
    case Element::One: return c == e.c;
    case Element::Any: return true;
    case Element::InSet: return inSet(sets[size_t(e.set)], c);
    case Element::Star:
    case Element::None: break;
    }
    return false;
}

// States hold where the match that reached them started (-1: not reached); where two ways meet,
// the earlier start stays: what follows does not depend on it, and the leftmost match is wanted.
namespace {

void reach(qsizetype& state, qsizetype start)
{
    if (start >= 0 && (state < 0 || start < state))
        state = start;
}

bool anyReached(const std::vector<qsizetype>& states)
{
    return std::any_of(states.cbegin(), states.cend(), [](qsizetype s) { return s >= 0; });
}

} // namespace

void Pattern::close(std::vector<qsizetype>& at) const
{
    // Stars never stand in a row, so one pass forward reaches all.
    for (size_t k = 0; k < elements.size(); ++k) {
        if (elements[k].kind == Element::Star)
            reach(at[k + 1], at[k]);
    }
}

Pattern Pattern::reversed() const
{
    Pattern r;
    r.elements.assign(elements.rbegin(), elements.rend());
    r.sets = sets;
    r.ok = ok;
    return r;
}

void Pattern::step(std::vector<qsizetype>& at, std::vector<qsizetype>& next, char32_t c) const
{
    std::fill(next.begin(), next.end(), qsizetype(-1));
    for (size_t k = 0; k < elements.size(); ++k) {
        if (at[k] < 0)
            continue;
        if (elements[k].kind == Element::Star)
            reach(next[k], at[k]);
        else if (accepts(elements[k], c))
            reach(next[k + 1], at[k]);
    }
    close(next);
    std::swap(at, next);
}

std::optional<bool> Pattern::matches(std::u32string_view text, PatternWork& work) const
{
    const std::optional<qsizetype> end = prefix(text, true, work);
    if (!end)
        return std::nullopt;
    return *end == qsizetype(text.size());
}

std::optional<qsizetype> Pattern::prefix(std::u32string_view text, bool longest, PatternWork& work) const
{
    if (!ok)
        return std::nullopt;
    const size_t m = elements.size();
    std::vector<qsizetype> at(m + 1, -1);
    std::vector<qsizetype> next(m + 1, -1);
    at[0] = 0;
    close(at);
    qsizetype found = at[m] >= 0 ? 0 : -1;
    for (size_t pos = 0; pos < text.size() && !(found >= 0 && !longest); ++pos) {
        if (!work.spend(qsizetype(m) + 1))
            return std::nullopt;
        step(at, next, text[pos]);
        if (!anyReached(at))
            break;
        if (at[m] >= 0)
            found = qsizetype(pos) + 1;
    }
    return found;
}

std::optional<Pattern::Span> Pattern::search(std::u32string_view text, qsizetype from, PatternWork& work) const
{
    if (!ok)
        return std::nullopt;
    const size_t m = elements.size();
    std::vector<qsizetype> at(m + 1, -1);
    std::vector<qsizetype> next(m + 1, -1);
    Span best;
    for (qsizetype pos = from;; ++pos) {
        if (best.begin < 0) {
            // A match may start here too, unless one started earlier.
            reach(at[0], pos);
            close(at);
        }
        if (at[m] >= 0 && (best.begin < 0 || at[m] <= best.begin))
            best = {at[m], pos};
        if (best.begin >= 0) {
            // Only ways from the leftmost start may still make its match longer.
            for (qsizetype& s : at) {
                if (s > best.begin)
                    s = -1;
            }
            if (!anyReached(at))
                break;
        }
        if (pos >= qsizetype(text.size()))
            break;
        if (!work.spend(qsizetype(m) + 1))
            return std::nullopt;
        step(at, next, text[size_t(pos)]);
    }
    return best;
}

std::optional<bool> patternMatches(const PatternText& pattern, QStringView text)
{
    const Pattern compiled(pattern);
    PatternWork work;
    return compiled.matches(codePoints(text), work);
}

namespace {

// Characters bash's printf %q puts a backslash before, wherever they stand.
bool specialToShell(char32_t c)
{
    return c < 0x80 && QByteArrayView(" \t\n!\"$&'()*,;<>?[\\]^`{|}").contains(char(c));
}

bool printable(char32_t c, locale_t locale)
{
    if (c < 0x80)
        return c >= 0x20 && c < 0x7f;
    return iswprint_l(wint_t(c), locale) != 0;
}

} // namespace

std::optional<QString> shellQuoted(QStringView value, Quoting how)
{
    if (value.isEmpty())
        return QStringLiteral("''");
    const std::u32string chars = codePoints(value);
    const locale_t locale = utf8Locale();
    bool plainText = true;
    for (const char32_t c : chars) {
        if (QChar::isSurrogate(c) || (c >= 0x80 && !locale))
            return std::nullopt;
        plainText = plainText && printable(c, locale);
    }
    QString out;
    if (!plainText) {
        // $'…': the usual escapes, each byte of a character not printable in octal.
        out = QStringLiteral("$'");
        for (const char32_t c : chars) {
            static const char16_t kEscapes[][2] = {{0x1b, u'E'}, {u'\a', u'a'}, {u'\v', u'v'}, {u'\b', u'b'},
                                                   {u'\f', u'f'}, {u'\n', u'n'}, {u'\r', u'r'}, {u'\t', u't'},
                                                   {u'\\', u'\\'}, {u'\'', u'\''}};
            const auto escape = std::find_if(std::begin(kEscapes), std::end(kEscapes),
                                             [c](const char16_t* e) { return e[0] == c; });
            if (escape != std::end(kEscapes)) {
                out.append(u'\\').append(QChar((*escape)[1]));
            } else if (printable(c, locale)) {
                out += fromCodePoints(std::u32string_view(&c, 1));
            } else {
                for (const char byte : fromCodePoints(std::u32string_view(&c, 1)).toUtf8()) {
                    const auto b = uchar(byte);
                    out.append(u'\\').append(QChar(u'0' + (b >> 6))).append(QChar(u'0' + ((b >> 3) & 7)));
                    out.append(QChar(u'0' + (b & 7)));
                }
            }
        }
        return out.append(u'\'');
    }
    if (how == Quoting::Single) {
        if (value == u"'")
            return QStringLiteral("\\'");
        out = value.toString();
        return out.replace(u'\'', QStringLiteral("'\\''")).prepend(u'\'').append(u'\'');
    }
    for (size_t i = 0; i < chars.size(); ++i) {
        const char32_t c = chars[i];
        const char32_t before = i > 0 ? chars[i - 1] : 0;
        if (specialToShell(c) || (c == U'#' && i == 0) ||
            (c == U'~' && (i == 0 || before == U':' || before == U'=')))
            out += u'\\';
        out += fromCodePoints(std::u32string_view(&c, 1));
    }
    return out;
}

} // namespace ApprovalGate::shell
