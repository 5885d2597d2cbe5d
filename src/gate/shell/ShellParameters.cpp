// What bash's parameter operators make of a value: defaults, lengths, removals and replacements by
// pattern, case changes, substrings and the @ transformations, as bash 5.2 computes them.
#include "ShellPatternParts.h"
#include "ShellReaderParts.h"

#include <wctype.h>

#include <algorithm>

namespace ApprovalGate::shell {

namespace {

// Computes what an operator of ${…} makes of one value. applyParameter settles lengths, defaults
// and unset variables itself and hands the other operators to removed, replaced, caseChanged,
// substring or transformed. Each result is a value (made), an error bash stops with (failed), or
// undecided (unknown); a helper returns unknown as soon as one of its steps cannot decide, rather
// than a partial value. Values are matched, counted and cut as code points, so a position cannot
// split a surrogate pair. parameterOperator reads an operator from text, and replacementFor builds
// what a match is replaced with.
ParameterResult unknown()
{
    return {QString(), false, false, false};
}

ParameterResult made(QString value)
{
    return {std::move(value), true, false, false};
}

// Known and an error at once: that bash stops here is itself certain. The value is empty and means
// nothing, so callers look at the error flag first.
ParameterResult failed()
{
    return {QString(), true, true, false};
}

// The text and its literal marks run in step, unit for unit, so both lose their first entry
// together.
PatternText withoutFirst(const PatternText& p)
{
    return {p.text.mid(1), p.literal.mid(1)};
}


// Reversed by code point, so that a match at the end of a text can be looked for as a prefix.
std::u32string reversedText(std::u32string_view text)
{
    return std::u32string(text.rbegin(), text.rend());
}

// Removes the shortest or longest match at one end. The matcher's answer has three cases: none
// means it could not decide and gives unknown, a negative length means no match and leaves the
// value whole, and any other length is cut off.
ParameterResult removed(const ParameterOperator& op, const QString& value, const PatternText& word)
{
    const Pattern pattern(word);
    if (!pattern.valid())
        return unknown();
    PatternWork work;
    const std::u32string text = codePoints(value);
    const bool longest = op.op == ParameterOp::RemoveLongestPrefix || op.op == ParameterOp::RemoveLongestSuffix;
    if (op.op == ParameterOp::RemoveShortestPrefix || op.op == ParameterOp::RemoveLongestPrefix) {
        const std::optional<qsizetype> end = pattern.prefix(text, longest, work);
        if (!end)
            return unknown();
        return made(fromCodePoints(std::u32string_view(text).substr(size_t(std::max<qsizetype>(*end, 0)))));
    }
    // A suffix is found as a prefix of the reversed text under the reversed pattern. For
    // "a.tar.gz" and ".*", the shortest match in "zg.rat.a" is "zg.", 3 long, which leaves the
    // first 5 characters, "a.tar"; the longest is 7 long and leaves "a".
    const std::optional<qsizetype> end = pattern.reversed().prefix(reversedText(text), longest, work);
    if (!end)
        return unknown();
    return made(fromCodePoints(std::u32string_view(text).substr(0, text.size() - size_t(std::max<qsizetype>(*end, 0)))));
}

// Replaces one match or every match. The place a match may stand is settled first, then the empty
// pattern and the empty value are answered apart, and the loop handles what remains.
ParameterResult replaced(const ParameterOperator& op, const QString& value, const ParameterWords& words)
{
    enum { Anywhere, Start, End } where = op.op == ParameterOp::ReplacePrefix ? Start
                                          : op.op == ParameterOp::ReplaceSuffix ? End
                                                                               : Anywhere;
    // A copy, because an anchor found in the expanded pattern is taken off it below.
    PatternText word = words.word;
    // As bash reads "${x/pat/…}": a plain "#" or "%" that the expanded pattern starts with anchors it.
    if (op.op == ParameterOp::ReplaceFirst && !word.text.isEmpty() && !word.isLiteral(0) &&
        (word.text[0] == u'#' || word.text[0] == u'%')) {
        where = word.text[0] == u'#' ? Start : End;
        word = withoutFirst(word);
    }
    // Without a replacement the match is simply deleted, as with "${x/pat}".
    const PatternText none;
    const PatternText& replacement = words.replacement ? *words.replacement : none;
    const auto put = [&](QString& out, QStringView match) {
        if (!replacement.text.isEmpty())
            out += replacementFor(replacement, match);
    };
    QString out;
    if (word.text.isEmpty()) {
        // An empty pattern matches nothing anywhere, and the empty string at either end.
        if (where == Anywhere)
            return made(value);
        // The value has to be in the output before the replacement is put after it: "abc" with "X"
        // gives "abcX" at the end and "Xabc" at the start.
        if (where == End)
            out = value;
        put(out, u"");
        return made(where == Start ? out + value : out);
    }
    const Pattern pattern(word);
    if (!pattern.valid())
        return unknown();
    const Pattern backwards = pattern.reversed();
    PatternWork work;
    const std::u32string text = codePoints(value);
    const std::u32string_view all(text);
    const qsizetype n = qsizetype(text.size());
    // The loop below does not run on an empty value, yet a pattern such as "*" matches the empty
    // string and must still yield the replacement.
    if (n == 0) {
        const std::optional<bool> empty = pattern.matches(all, work);
        if (!empty)
            return unknown();
        if (*empty)
            put(out, u"");
        return made(out);
    }
    qsizetype pos = 0;
    // On each round the output holds the result for everything before pos. Replacing every "-" in
    // "a-b-c" by "_" gives "a_" with pos 2, then "a_b_" with pos 4; the next search finds nothing
    // and the tail "c" is added after the loop.
    while (pos < n) {
        Pattern::Span match;
        if (where == Anywhere) {
            const std::optional<Pattern::Span> found = pattern.search(all, pos, work);
            if (!found)
                return unknown();
            match = *found;
        } else if (where == Start) {
            // Anchored matches take the longest prefix. A negative end means no match, passed on
            // as a begin of -1, which ends the loop.
            const std::optional<qsizetype> end = pattern.prefix(all, true, work);
            if (!end)
                return unknown();
            match = {*end >= 0 ? 0 : -1, *end};
        } else {
            const std::optional<qsizetype> size = backwards.prefix(reversedText(all), true, work);
            if (!size)
                return unknown();
            // The length found in the reversed text is counted back from the end: 2 in a text of 5
            // makes the match run from 3 to 5.
            match = {*size >= 0 ? n - *size : -1, n};
        }
        if (match.begin < 0)
            break;
        out += fromCodePoints(all.substr(size_t(pos), size_t(match.begin - pos)));
        // The matched text goes along because an "&" in the replacement stands for it, so it can
        // differ from match to match.
        put(out, fromCodePoints(all.substr(size_t(match.begin), size_t(match.end - match.begin))));
        pos = match.end;
        if (op.op != ParameterOp::ReplaceAll)
            break;
        if (match.begin == match.end && pos < n) {
            // An empty match: the character after it is passed over, so that the search moves on.
            out += fromCodePoints(all.substr(size_t(pos), 1));
            ++pos;
        }
    }
    // Copies what follows the last match, or the whole value where nothing matched. pos is at most
    // n here, and a substr at n is just empty.
    out += fromCodePoints(all.substr(size_t(pos)));
    return made(out);
}

enum class Case { Upper, Lower, Toggle };

// ASCII is changed without a locale, so it is decided even where no UTF-8 locale can be had.
// Beyond ASCII the result is none without that locale, or for a surrogate, which is no character
// by itself. The mapping is one character to one, so the length of the text stays the same.
std::optional<char32_t> changedCase(char32_t c, Case how)
{
    if (c < 0x80) {
        const bool upper = c >= U'A' && c <= U'Z';
        const bool lower = c >= U'a' && c <= U'z';
        if ((how == Case::Upper || how == Case::Toggle) && lower)
            return c - 32;
        if ((how == Case::Lower || how == Case::Toggle) && upper)
            return c + 32;
        return c;
    }
    const locale_t locale = utf8Locale();
    if (!locale || QChar::isSurrogate(c))
        return std::nullopt;
    const auto w = wint_t(c);
    // Toggling asks which case the character has first; one that is neither lower nor upper passes
    // both tests and is returned unchanged.
    if (how == Case::Upper || (how == Case::Toggle && iswlower_l(w, locale)))
        return char32_t(towupper_l(w, locale));
    if (how == Case::Lower || (how == Case::Toggle && iswupper_l(w, locale)))
        return char32_t(towlower_l(w, locale));
    return c;
}

// ^ ^^ , ,, ~ ~~ and @U @u @L: the characters the pattern matches (every one when it is empty),
// or of the first only, changed.
ParameterResult caseChanged(const QString& value, const PatternText& word, Case how, bool firstOnly)
{
    const Pattern pattern(word);
    if (!pattern.valid())
        return unknown();
    PatternWork work;
    std::u32string text = codePoints(value);
    // With firstOnly on an empty value this is 0, so there is no first character to read. If the
    // first character does not match the pattern, the later ones are not tried.
    const size_t count = firstOnly ? std::min<size_t>(text.size(), 1) : text.size();
    for (size_t i = 0; i < count; ++i) {
        if (!pattern.empty()) {
            // The pattern is held against one character at a time, so "[ab]" can match while a
            // pattern that needs two characters changes nothing.
            const std::optional<bool> match = pattern.matches(std::u32string_view(text).substr(i, 1), work);
            if (!match)
                return unknown();
            if (!*match)
                continue;
        }
        const std::optional<char32_t> changed = changedCase(text[i], how);
        if (!changed)
            return unknown();
        text[i] = *changed;
    }
    return made(fromCodePoints(text));
}

// Arithmetic of whole numbers as bash evaluates a substring's offset and length: numbers as its
// strlong reads them, unary and binary + and -, *, parentheses and blanks, wrapping at 64 bits.
class Arithmetic
{
public:
    // Keeps a view, so the text must outlive the evaluation. The position and the outcome are not
    // reset, so each object serves for one evaluate.
    explicit Arithmetic(QStringView text) : s(text) {}

    // Unknown is an expression not modelled here, such as a variable's name; Error is one bash
    // itself refuses. The first of them to occur is kept, since the loops stop once the outcome is
    // no longer Value.
    enum Outcome { Value, Unknown, Error };
    Outcome evaluate(qint64& value)
    {
        // Nothing but blanks is 0.
        blanks();
        if (i == s.size()) {
            value = 0;
            return Value;
        }
        const quint64 v = sum(0);
        blanks();
        // Anything left over, such as a comparison or a second number, means the expression goes
        // on in a way not modelled.
        if (outcome == Value && i < s.size())
            outcome = Unknown;
        value = qint64(v);
        return outcome;
    }

private:
    QStringView s;
    qsizetype i = 0;
    Outcome outcome = Value;

    // Each sign and each parenthesis recurses one level deeper, so a long run of them is cut off
    // here before it can exhaust the stack.
    static constexpr int kMaxNesting = 256;

    void blanks()
    {
        while (i < s.size() && (s[i] == u' ' || s[i] == u'\t' || s[i] == u'\n'))
            ++i;
    }
    bool take(char16_t c)
    {
        blanks();
        if (i < s.size() && s[i] == c) {
            ++i;
            return true;
        }
        return false;
    }
    // Sums and products are kept unsigned, where overflow wraps as defined; signed overflow would
    // be undefined. "2-5" wraps around and becomes -3 when evaluate converts it back to signed.
    quint64 sum(int depth)
    {
        quint64 v = product(depth);
        while (outcome == Value) {
            if (take(u'+'))
                v += product(depth);
            else if (take(u'-'))
                v -= product(depth);
            else
                break;
        }
        return v;
    }
    quint64 product(int depth)
    {
        quint64 v = unary(depth);
        while (outcome == Value) {
            blanks();
            // Looked for before the single "*", which would otherwise take the first star and
            // leave the second to be read as an operand.
            if (i + 1 < s.size() && s[i] == u'*' && s[i + 1] == u'*') {
                outcome = Unknown; // a power
                break;
            }
            if (!take(u'*'))
                break;
            v *= unary(depth);
        }
        return v;
    }
    quint64 unary(int depth)
    {
        if (depth > kMaxNesting) {
            outcome = Unknown;
            return 0;
        }
        if (take(u'+'))
            return unary(depth + 1);
        if (take(u'-'))
            return 0 - unary(depth + 1);
        if (take(u'(')) {
            const quint64 v = sum(depth + 1);
            if (outcome == Value && !take(u')'))
                outcome = Unknown;
            return v;
        }
        return number();
    }
    // A number: a run of letters, digits, "#", "@" and "_" that starts with a digit, read as bash's
    // strlong reads it (0x…, 0…, base#…), its errors bash's.
    quint64 number()
    {
        blanks();
        if (i >= s.size() || !digit(s[i].unicode())) {
            outcome = Unknown; // a name, an operator not modelled, or nothing
            return 0;
        }
        // The whole run is taken before its digits are checked, so "12a" is one faulty number and
        // not 12 followed by a name.
        qsizetype e = i;
        while (e < s.size() && (nameChar(s[e].unicode()) || s[e] == u'#' || s[e] == u'@'))
            ++e;
        const QStringView t = s.mid(i, e - i);
        i = e;
        qsizetype k = 0;
        quint64 base = 10;
        bool based = false;
        // A leading 0 fixes the base: "010" is 8, "0x1F" is 31, and "08" is an error because 8 is
        // no octal digit. It also rules out a later "#".
        if (t[0] == u'0') {
            if (t.size() == 1)
                return 0;
            k = 1;
            base = 8;
            if (t[1] == u'x' || t[1] == u'X') {
                base = 16;
                k = 2;
            }
            based = true;
        }
        quint64 v = 0;
        for (; k < t.size(); ++k) {
            const char16_t c = t[k].unicode();
            if (c == u'#') {
                // What was read so far is the base, from 2 to 64, given once and followed by at
                // least one digit: "16#ff" reads 16, starts again from 0 and gives 255.
                if (based || v < 2 || v > 64 || k + 1 == t.size()) {
                    outcome = Error;
                    return 0;
                }
                base = v;
                v = 0;
                based = true;
                continue;
            }
            // Up to base 36 both cases of a letter have the same value; above it capitals go on
            // after the small letters, so "Z" is 35 in base 36 and 61 in base 64, followed by "@"
            // and "_".
            const quint64 d = digit(c)                 ? quint64(c - u'0')
                              : c >= u'a' && c <= u'z' ? quint64(c - u'a' + 10)
                              : c >= u'A' && c <= u'Z' ? quint64(c - u'A' + (base <= 36 ? 10 : 36))
                              : c == u'@'              ? 62
                                                       : 63;
            if (d >= base) {
                outcome = Error;
                return 0;
            }
            v = v * base + d;
        }
        return v;
    }
};

// Both expressions are evaluated before any range is looked at, so a faulty length is reported
// even where the offset lies outside the value.
ParameterResult substring(const QString& value, const ParameterWords& words)
{
    qint64 offset = 0;
    const Arithmetic::Outcome o = Arithmetic(words.offset).evaluate(offset);
    if (o != Arithmetic::Value)
        return o == Arithmetic::Error ? failed() : unknown();
    qint64 length = 0;
    if (words.length) {
        const Arithmetic::Outcome l = Arithmetic(*words.length).evaluate(length);
        if (l != Arithmetic::Value)
            return l == Arithmetic::Error ? failed() : unknown();
    }
    const std::u32string text = codePoints(value);
    const auto size = qint64(text.size());
    // A negative offset counts from the end: -3 in "hello" becomes 2 and gives "llo", while -7
    // lies before the start and gives an empty string.
    if (offset < 0) {
        offset += size;
        if (offset < 0)
            return made(QString());
    }
    if (offset > size)
        return made(QString());
    qint64 end = size;
    if (words.length) {
        // A negative length is an end counted from the end of the value: offset 1 and length -1 in
        // "hello" end at 4 and give "ell".
        if (length < 0) {
            end = length + size;
            if (end < offset)
                return failed(); // "substring expression < 0"
        } else {
            // Compared by subtraction because offset + length could overflow with a huge length;
            // here offset is already between 0 and size.
            end = length > size - offset ? size : offset + length;
        }
    }
    return made(fromCodePoints(std::u32string_view(text).substr(size_t(offset), size_t(end - offset))));
}

ParameterResult transformed(QChar how, const QString& value)
{
    switch (how.unicode()) {
    case u'Q':
    case u'K':
    case u'k': {
        const std::optional<QString> quoted = shellQuoted(value, Quoting::Single);
        return quoted ? made(*quoted) : unknown();
    }
    case u'E': {
        // As $'…' reads it; "\x{…}" and what does not make whole characters are not modelled.
        if (value.contains(QLatin1String("\\x{")))
            return unknown();
        const QString decoded = decodedAnsiQuote(value);
        return decoded.contains(QChar::ReplacementCharacter) ? unknown() : made(decoded);
    }
    case u'P':
        // A prompt's escapes and expansions are not modelled; without them it is the value.
        if (value.contains(u'\\') || value.contains(u'$') || value.contains(u'`'))
            return unknown();
        return made(value);
    // The empty pattern takes every character, so these share the code of ^^, ^ and ,, without a
    // word.
    case u'U': return caseChanged(value, {}, Case::Upper, false);
    case u'u': return caseChanged(value, {}, Case::Upper, true);
    case u'L': return caseChanged(value, {}, Case::Lower, false);
    default: return unknown(); // @A and @a tell the variable's attributes
    }
}

} // namespace

// The replacement for a match of / // /# /%, as bash builds it: the replacement's quoted "&" and
// "\" are escaped with a backslash, and where an unquoted "&" or an escaped "&" or "\" stands,
// each "&" becomes the match, "\&" an "&" and "\\" a "\"; a backslash before anything else stays.
QString replacementFor(const PatternText& replacement, QStringView match)
{
    QString text;
    text.reserve(replacement.text.size());
    for (qsizetype i = 0; i < replacement.text.size(); ++i) {
        const QChar c = replacement.text[i];
        // Putting the backslash in front lets the passes below work without the literal marks: a
        // quoted "&" becomes "\&" here and comes out as a plain "&" again.
        if (replacement.isLiteral(i) && (c == u'&' || c == u'\\'))
            text += u'\\';
        text += c;
    }
    // A backslash is looked at together with the unit after it, so the "&" of "\&" does not count
    // as a bare one; the pair still asks for the second pass, which has to take its backslash off.
    bool expands = false;
    for (qsizetype i = 0; i < text.size() && !expands; ++i) {
        if (text[i] == u'\\') {
            ++i;
            expands = i < text.size() && (text[i] == u'&' || text[i] == u'\\');
        } else {
            expands = text[i] == u'&';
        }
    }
    if (!expands)
        return text;
    QString out;
    out.reserve(text.size() + match.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (text[i] == u'&') {
            out += match;
            continue;
        }
        // Skips the backslash of an escaped pair so that only the second unit is written. With the
        // match "ab", "[&]" gives "[ab]" and "[\&]" gives "[&]".
        if (text[i] == u'\\' && i + 1 < text.size() && (text[i + 1] == u'&' || text[i + 1] == u'\\'))
            ++i;
        out += text[i];
    }
    return out;
}

// Reads the operator at the start of what follows the parameter. The last field is how many code
// units the operator takes up, so its word starts there; none means no operator was recognised.
std::optional<ParameterOperator> parameterOperator(QStringView rest)
{
    if (rest.isEmpty())
        return std::nullopt;
    const char16_t c = rest[0].unicode();
    const char16_t d = rest.size() > 1 ? rest[1].unicode() : 0;
    const auto one = [](ParameterOp op) { return ParameterOperator{op, false, QChar(), 1}; };
    const auto two = [](ParameterOp op) { return ParameterOperator{op, false, QChar(), 2}; };
    switch (c) {
    case u':':
        switch (d) {
        case u'-': return ParameterOperator{ParameterOp::Default, true, QChar(), 2};
        case u'=': return ParameterOperator{ParameterOp::Assign, true, QChar(), 2};
        case u'+': return ParameterOperator{ParameterOp::Alternative, true, QChar(), 2};
        case u'?': return ParameterOperator{ParameterOp::Error, true, QChar(), 2};
        // A colon before anything else starts an offset. The blank in "${x: -3}" thus makes it a
        // substring, where "${x:-3}" is a default.
        default: return one(ParameterOp::Substring);
        }
    case u'-': return one(ParameterOp::Default);
    case u'=': return one(ParameterOp::Assign);
    case u'+': return one(ParameterOp::Alternative);
    case u'?': return one(ParameterOp::Error);
    case u'#': return d == u'#' ? two(ParameterOp::RemoveLongestPrefix) : one(ParameterOp::RemoveShortestPrefix);
    case u'%': return d == u'%' ? two(ParameterOp::RemoveLongestSuffix) : one(ParameterOp::RemoveShortestSuffix);
    case u'/':
        return d == u'/'   ? two(ParameterOp::ReplaceAll)
               : d == u'#' ? two(ParameterOp::ReplacePrefix)
               : d == u'%' ? two(ParameterOp::ReplaceSuffix)
                           : one(ParameterOp::ReplaceFirst);
    case u'^': return d == u'^' ? two(ParameterOp::UpperAll) : one(ParameterOp::UpperFirst);
    case u',': return d == u',' ? two(ParameterOp::LowerAll) : one(ParameterOp::LowerFirst);
    case u'~': return d == u'~' ? two(ParameterOp::ToggleAll) : one(ParameterOp::ToggleFirst);
    case u'@':
        // The letter must be the last thing before the closing brace or the end of the text, so
        // "@Qx" is no operator.
        if (d != 0 && QStringView(u"QEPAKaUuLk").contains(QChar(d)) && (rest.size() == 2 || rest[2] == u'}'))
            return ParameterOperator{ParameterOp::Transform, false, QChar(d), 2};
        return std::nullopt;
    default: return std::nullopt;
    }
}

// The order of the checks matters: operators that have a meaning for an unset variable, and those
// that fail or stay undecided whether it is set or not, come before the return for an unset one.
ParameterResult applyParameter(const ParameterOperator& op, const std::optional<QString>& value,
                               const ParameterWords& words)
{
    // Whether - = + ? take their word: the variable is unset, or with a colon empty.
    const bool absent = !value || (op.colon && value->isEmpty());
    switch (op.op) {
    case ParameterOp::Length: return made(QString::number(value ? codePoints(*value).size() : 0));
    case ParameterOp::Default: return made(absent ? words.word.text : *value);
    case ParameterOp::Assign:
        // The last flag is set in this case alone, where the word was taken and so has to be
        // stored in the variable as well.
        if (absent)
            return {words.word.text, true, false, true};
        return made(*value);
    case ParameterOp::Alternative: return made(absent ? QString() : words.word.text);
    case ParameterOp::Error: return absent ? failed() : made(*value);
    default: break;
    }
    // These ask about the variable and not its value, so they stay undecided even when it is
    // unset.
    if (op.op == ParameterOp::Transform && (op.transform == u'A' || op.transform == u'a'))
        return unknown();
    if (op.op == ParameterOp::Substring && words.offset.isEmpty() && !words.length)
        return failed(); // "${x:}" is a bad substitution, set or not
    // Every other operator makes nothing of an unset variable.
    if (!value)
        return made(QString());
    // The value is present from here on. For an unset variable the words were not evaluated, so a
    // faulty offset goes unreported there.
    switch (op.op) {
    case ParameterOp::RemoveShortestPrefix:
    case ParameterOp::RemoveLongestPrefix:
    case ParameterOp::RemoveShortestSuffix:
    case ParameterOp::RemoveLongestSuffix: return removed(op, *value, words.word);
    case ParameterOp::ReplaceFirst:
    case ParameterOp::ReplaceAll:
    case ParameterOp::ReplacePrefix:
    case ParameterOp::ReplaceSuffix: return replaced(op, *value, words);
    case ParameterOp::UpperFirst: return caseChanged(*value, words.word, Case::Upper, true);
    case ParameterOp::UpperAll: return caseChanged(*value, words.word, Case::Upper, false);
    case ParameterOp::LowerFirst: return caseChanged(*value, words.word, Case::Lower, true);
    case ParameterOp::LowerAll: return caseChanged(*value, words.word, Case::Lower, false);
    case ParameterOp::ToggleFirst: return caseChanged(*value, words.word, Case::Toggle, true);
    case ParameterOp::ToggleAll: return caseChanged(*value, words.word, Case::Toggle, false);
    case ParameterOp::Substring: return substring(*value, words);
    case ParameterOp::Transform: return transformed(op.transform, *value);
    default: return unknown();
    }
}

} // namespace ApprovalGate::shell
