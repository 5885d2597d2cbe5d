// ${ … } as the reader takes it in: the parameter and its operator as bash reads them just past
// "${", the operator's word lexed where bash lexes it in or out of double quotes (a replacement's
// and a substring's split in two), and the end of the braces past quotes and the substitutions in
// them. What the operator then makes of a value is ShellVariables.cpp's and ShellParameters.cpp's.
#include "ShellReaderParts.h"

namespace ApprovalGate::shell {

// Just past "${": the parameter, and its operator, as bash reads them. When they stand there, fills
// `ref` (with its word to be lexed from `pos` on, where the operator takes one) and moves past
// them; otherwise the expansion is left to a run.
bool Reader::parameter(Lexed::Ref& ref)
{
    using Op = Lexed::Ref::Op;
    qsizetype i = joined(pos);
    auto step = [&] { i = joined(i + 1); };
    if (at(i) == u'#' && next(i) != u'}') {
        ref.op = Op::length;
        step();
    } else if (at(i) == u'!' && next(i) != u'}') {
        ref.indirect = true;
        step();
    }
    const char16_t c = at(i);
    if (nameStart(c)) {
        while (i < n && nameChar(s[i])) {
            ref.name += QChar(s[i]);
            step();
        }
    } else if (digit(c) && c != u'0') {
        ref.name = QStringLiteral("@");
        while (i < n && digit(s[i])) {
            ref.index += QChar(s[i]);
            step();
        }
    } else if (c == u'@' || c == u'*' || c == u'#') {
        ref.name = QStringLiteral("@");
        ref.index = QString(QChar(c));
        step();
    } else if (c == u'0' || c == u'?' || c == u'$' || c == u'!' || c == u'-') {
        ref.name = QString(QChar(c));
        step();
    } else {
        return false;
    }
    if (at(i) == u'[' && ref.name != u"@" && ref.name.size() > 0 && nameStart(ref.name[0].unicode())) {
        // An array's subscript: kept as written, and only a plain number, "@" or "*" is read.
        step();
        while (i < n && s[i] != u']' && s[i] != u'}') {
            ref.index += QChar(s[i]);
            step();
        }
        if (at(i) != u']')
            return false;
        step();
        if (ref.index.isEmpty())
            return false;
        // An indexed array's subscript is arithmetic: what it assigns ("${a[k++]}") moves.
        if (ref.index != u"@" && ref.index != u"*")
            arithmeticAssigns(ref.index);
        // ${!a[@]} and ${!a[*]} are the array's subscripts, left to a run.
        if (ref.indirect && (ref.index == u"@" || ref.index == u"*"))
            return false;
    } else if (ref.indirect && (at(i) == u'*' || at(i) == u'@') && next(i) == u'}') {
        return false; // ${!prefix*} and ${!prefix@}: the names of variables, left to a run
    }
    if (ref.indirect && ref.name == u"@" && (ref.index == u"@" || ref.index == u"*"))
        return false; // ${!@} and ${!*}, left to a run
    if (at(i) == u'}') {
        pos = i;
        return true;
    }
    if (ref.op == Op::length)
        return false; // ${#x…} with more is an error
    qsizetype e = i;
    auto is = [&](char16_t x) { return at(e) == x; };
    auto take = [&] { e = joined(e + 1); };
    bool words = true;
    if (is(u':')) {
        take();
        if (is(u'-') || is(u'=') || is(u'+') || is(u'?')) {
            ref.colon = true;
        } else {
            ref.op = Op::substring;
            pos = e;
            ref.word = std::make_shared<Lexed>();
            return true;
        }
    }
    if (is(u'-')) {
        ref.op = Op::defaulted;
    } else if (is(u'=')) {
        ref.op = Op::assign;
    } else if (is(u'+')) {
        ref.op = Op::alternative;
    } else if (is(u'?')) {
        ref.op = Op::error;
    } else if (is(u'#') || is(u'%')) {
        ref.op = is(u'#') ? Op::removePrefix : Op::removeSuffix;
        const char16_t o = at(e);
        if (next(e) == o) {
            ref.longest = true;
            take();
        }
    } else if (is(u'/')) {
        ref.op = Op::replace;
        const char16_t o = next(e);
        if (o == u'/' || o == u'#' || o == u'%') {
            ref.op = o == u'/' ? Op::replaceAll : o == u'#' ? Op::replacePrefix : Op::replaceSuffix;
            take();
        }
    } else if (is(u'^') || is(u',') || is(u'~')) {
        ref.op = is(u'^') ? Op::upper : is(u',') ? Op::lower : Op::toggle;
        const char16_t o = at(e);
        if (next(e) == o) {
            ref.longest = true;
            take();
        }
    } else if (is(u'@')) {
        take();
        if (!nameStart(at(e)) || next(e) != u'}')
            return false;
        ref.op = Op::transform;
        ref.transform = QChar(at(e));
        take();
        pos = e;
        return true;
    } else {
        return false;
    }
    take();
    pos = e;
    if (words)
        ref.word = std::make_shared<Lexed>();
    return true;
}

// Whether the operator's word is a pattern, which bash reads as if outside double quotes.
bool Reader::patterned(Lexed::Ref::Op op)
{
    using Op = Lexed::Ref::Op;
    return op == Op::removePrefix || op == Op::removeSuffix || op == Op::replace || op == Op::replaceAll ||
           op == Op::replacePrefix || op == Op::replaceSuffix || op == Op::upper || op == Op::lower ||
           op == Op::toggle;
}

// A replacement's word is the pattern and the string after its first unquoted "/"; a substring's
// the offset and the length after its first ":".
void Reader::splitWord(Lexed::Ref& ref)
{
    using Op = Lexed::Ref::Op;
    if (!ref.word)
        return;
    const char16_t at = ref.op == Op::substring ? u':'
                        : (ref.op == Op::replace || ref.op == Op::replaceAll || ref.op == Op::replacePrefix ||
                           ref.op == Op::replaceSuffix)
                            ? u'/'
                            : 0;
    if (!at)
        return;
    Lexed& w = *ref.word;
    ref.second = std::make_shared<Lexed>();
    for (qsizetype i = 0; i < w.text.size(); ++i) {
        if (w.kind[i] != kPlain || w.text[i] != at)
            continue;
        Lexed& rest = *ref.second;
        rest.text = w.text.mid(i + 1);
        rest.kind = w.kind.mid(i + 1);
        for (const Lexed::Ref& r : w.refs) {
            if (r.begin > i) {
                Lexed::Ref moved = r;
                moved.begin -= i + 1;
                moved.end -= i + 1;
                rest.refs.push_back(std::move(moved));
            }
        }
        std::erase_if(w.refs, [&](const Lexed::Ref& r) { return r.begin > i; });
        w.text.truncate(i);
        w.kind.truncate(i);
        return;
    }
    if (ref.op == Op::substring)
        ref.second.reset(); // no length: to the end
}

// ${ … } (or $[ … ]) from just past the opening brace: its end, past quotes and nested braces,
// and the substitutions in it. With `word`, what is read is a default's word, lexed there as bash
// reads it in or out of double quotes (`dquoted`): there a single quote and a backslash before
// what it need not escape stay as written.
void Reader::braces(char16_t open, char16_t close, Lexed* word, bool dquoted)
{
    if (depth >= kMaxDepth) {
        tooDeep();
        skipFlat(open, close);
        return;
    }
    ++depth;
    Lexed sink;
    sink.sink = true;
    Lexed& w = word ? *word : sink;
    for (;;) {
        join();
        if (pos >= n)
            break;
        const char16_t c = s[pos];
        if (c == u'\\') {
            const char16_t d = at(pos + 1);
            if (pos + 1 >= n) {
                w.add(c, kEscaped);
            } else if (dquoted &&
                       !(d == u'$' || d == u'`' || d == u'"' || d == u'\\' || d == u'}' || d == u'\n')) {
                w.add(c, kQuoted);
                w.add(d, kQuoted);
            } else if (d != u'\n') {
                w.add(c, kMark);
                w.add(d, kEscaped);
            }
            pos = std::min(n, pos + 2);
        } else if (c == u'\'') {
            const qsizetype from = w.text.size();
            single(w);
            if (dquoted)
                std::fill(w.kind.begin() + from, w.kind.end(), char(kQuoted));
        } else if (c == u'"') {
            dquote(w);
        } else if (c == u'$') {
            dollar(w, false);
        } else if (c == u'`') {
            backquote(w, false);
        } else {
            // Bash counts no braces inside: "${x:-{a}b}" is "${x:-{a}" and "b}".
            ++pos;
            if (c == close)
                break;
            w.add(c, kPlain);
        }
    }
    --depth;
}

} // namespace ApprovalGate::shell
