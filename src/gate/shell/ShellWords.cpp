// Words and quoting: a word read to its end through its quotes, escapes and line continuations,
// each code unit marked with how it was quoted; the scripts of $( … ), ` … `, <( … ) and ${ … }
// read where they stand (what stands inside ${ … }: ShellParameterLexer.cpp); arithmetic told from
// nested subshells; and $'…' decoded as bash does.
#include "ShellReaderParts.h"

#include "UnicodeText.h"

namespace ApprovalGate::shell {

void Reader::expansions(bool quotes)
{
    // A here-document's body is a pass of its own; an arithmetic expression goes on with the pass
    // it stands in.
    if (!quotes && !out.budget.scan(n - pos))
        return;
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

void Reader::bodyWord(Lexed& w, bool strip)
{
    // As inside double quotes, but a '"' is a character like any other; "<<-" drops the tabs that
    // start its lines.
    if (!out.budget.scan(n - pos))
        return;
    bool lineStart = true;
    while (pos < n) {
        const char16_t c = s[pos];
        if (strip && lineStart && c == u'\t') {
            ++pos;
            continue;
        }
        lineStart = false;
        if (c == u'\\') {
            const char16_t d = at(pos + 1);
            if (d == u'\n') {
                pos += 2;
            } else if (d == u'$' || d == u'`' || d == u'\\') {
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
            backquote(w, false);
            continue;
        }
        qsizetype e = pos + 1;
        while (e < n && s[e - 1] != u'\n' && s[e] != u'\\' && s[e] != u'$' && s[e] != u'`')
            ++e;
        w.add(QStringView(s + pos, e - pos), kQuoted);
        lineStart = s[e - 1] == u'\n';
        pos = e;
    }
}

namespace {

// A character a word's lexing adds as it is, in every mode, whatever stands around it.
bool plainRun(char16_t c)
{
    return !meta(c) && c != u'\\' && c != u'\'' && c != u'"' && c != u'`' && c != u'$' && c != u'[' && c != u'~';
}

} // namespace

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
                const qsizetype before = out.commands.size();
                pos = joined(pos + 1) + 1;
                substitution();
                keep(w, from);
                // "<(…)" stands for a file that holds what its commands write.
                if (c == u'<' && !w.sink)
                    processSubstitution(before, out.commands.size(), from);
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
        case u'~':
            // "~-" at a word's start is the folder the last cd came from: after a cd of the
            // text's, OLDPWD's value, which the readings put in as they do "${OLDPWD}"'s.
            if (c == u'~' && pos == start && mode != Mode::Regex && !w.sink && at(pos + 1) == u'-' &&
                (pos + 2 >= n || s[pos + 2] == u'/' || meta(s[pos + 2])) &&
                out.env.variables.contains(QStringLiteral("OLDPWD"))) {
                Lexed::Ref ref;
                ref.begin = w.text.size();
                ref.name = QStringLiteral("OLDPWD");
                ref.end = ref.begin + 1 + ref.name.size();
                ref.quoted = true;
                w.refs.push_back(std::move(ref));
                w.add(QStringLiteral("$OLDPWD"), kQuoted);
                pos += 2;
                name = -1;
                any = true;
                last = pos;
                continue;
            }
            [[fallthrough]];
        default: {
            // This character and the plain ones after it, up to one any reading stops at or
            // takes apart (a blank, an operator, a quote, an escape, "$", "[", "~"), added at once.
            qsizetype e = pos;
            do {
                const char16_t d = s[e];
                if (name == 0 && nameChar(d) && (any || !digit(d)))
                    name = 0;
                else if (name == 0 && any && (d == u'=' || d == u'+'))
                    name = d == u'=' ? 1 : 3;
                else if (name == 3 && d == u'=')
                    name = 1;
                else
                    name = -1;
                any = true;
                ++e;
            } while (e < n && plainRun(s[e]));
            w.add(QStringView(s + pos, e - pos), kPlain);
            pos = e;
            last = pos;
            continue;
        }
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
    // dash has no $'…' or $"…": there the "$" stands for itself before a quoted word.
    const bool bashQuotes = !dquoted && !out.budget.posix;
    if (d == u'\'' && bashQuotes) {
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
    if (d == u'"' && bashQuotes) {
        pos = q;
        dquote(w);
        return;
    }
    if (d == u'(') {
        const qsizetype r = joined(q + 1);
        const qsizetype from = out.commands.size();
        const qsizetype simples = out.simples;
        bool command = false;
        if (at(r) != u'(' || !arithmetic(r + 1)) {
            pos = q + 1;
            substitution();
            command = true;
        }
        keepSubstitution(w, start, dquoted, command ? from : -1, simples);
        return;
    }
    if (d == u'{' || d == u'[') {
        pos = q + 1;
        const qsizetype from = w.text.size();
        Lexed::Ref ref;
        const bool read = d == u'{' && !w.sink && depth < kMaxDepth && parameter(ref);
        braces(d, d == u'{' ? u'}' : u']', ref.word.get(), dquoted && !patterned(ref.op));
        keep(w, start);
        if (read) {
            ref.begin = from;
            ref.end = w.text.size();
            ref.quoted = dquoted;
            splitWord(ref);
            w.refs.push_back(std::move(ref));
        }
        return;
    }
    const Kind k = dquoted ? kQuoted : kPlain;
    if (!w.sink && nameStart(d)) {
        w.refs.push_back({w.text.size(), w.text.size() + 1});
        w.refs.back().quoted = dquoted;
    } else if (digit(d) || d == u'@' || d == u'*' || d == u'#' || d == u'?' || d == u'$' || d == u'!' ||
               d == u'-') {
        // $1, $@ and their kin: the "$" and the one character after it.
        if (!w.sink) {
            Lexed::Ref ref;
            ref.begin = w.text.size();
            ref.end = ref.begin + 2;
            ref.quoted = dquoted;
            if ((digit(d) && d != u'0') || d == u'@' || d == u'*' || d == u'#') {
                ref.name = QStringLiteral("@");
                ref.index = QString(QChar(d));
            } else {
                ref.name = QString(QChar(d));
            }
            w.refs.push_back(std::move(ref));
        }
        w.add(u'$', k);
        w.add(d, k);
        pos = q + 1;
        return;
    }
    w.add(u'$', k);
    ++pos;
}

void Reader::keepSubstitution(Lexed& w, qsizetype start, bool quoted, qsizetype commands, qsizetype simples)
{
    const qsizetype begin = w.text.size();
    keep(w, start);
    if (w.sink || commands < 0)
        return;
    if (auto outputs = substitutionOutput(commands, simples)) {
        Lexed::Ref ref;
        ref.begin = begin;
        ref.end = w.text.size();
        ref.op = Lexed::Ref::Op::output;
        ref.quoted = quoted;
        ref.outputs = std::move(outputs);
        w.refs.push_back(std::move(ref));
    }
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
    const qsizetype before = out.commands.size();
    const qsizetype simples = out.simples;
    if (depth >= kMaxDepth && !inner.isEmpty()) {
        tooDeep();
    } else if (!inner.isEmpty()) {
        Reader sub(out, reinterpret_cast<const char16_t*>(inner.utf16()), inner.size(), from.constData(),
                   depth + 1);
        ++out.conditional;
        sub.script(false);
        --out.conditional;
    }
    keepSubstitution(w, start, dquoted, inner.isEmpty() ? -1 : before, simples);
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

// NAME=( … ): the words of an array, whose substitutions run; the whole is kept as written, and
// each word as lexed for the array's items.
void Reader::compound(Lexed& w)
{
    const qsizetype start = pos;
    ++pos;
    std::shared_ptr<std::vector<Lexed>> elements;
    if (!w.sink)
        elements = std::make_shared<std::vector<Lexed>>();
    Lexed element;
    element.sink = w.sink;
    for (;;) {
        skipBlanks();
        if (pos >= n)
            break;
        const char16_t c = s[pos];
        if (c == u')') {
            ++pos;
            break;
        }
        if (c == u'\n') {
            newline();
        } else if (c == u'#') {
            comment();
        } else if (!wordAt(pos)) {
            ++pos;
        } else {
            lexWord(element, Mode::Word);
            if (elements && qsizetype(elements->size()) <= kMaxItems)
                elements->push_back(element);
        }
    }
    keep(w, start);
    if (elements)
        w.elements = std::move(elements);
}

// $( … ), <( … ), >( … ) from just past the "(": a script to its ")".
void Reader::substitution()
{
    if (depth >= kMaxDepth) {
        tooDeep();
        skipFlat(u'(', u')');
        return;
    }
    ++depth;
    ++out.conditional; // a shell of its own: what it assigns stays there
    script(true);
    --out.conditional;
    --depth;
}

// Whether "((" (or "$((") with `inner` just past it opens an arithmetic expression: its inner
// parenthesis closes right before another ")". If so, reads it to its end, running the
// substitutions in it; if not, nothing is read (it opens subshells or a command substitution).
bool Reader::arithmetic(qsizetype inner)
{
    int level = 1;
    for (qsizetype i = inner; i < n;) {
        if (--out.lookahead < 0) {
            // Read as subshells, which it may not be.
            out.budget.limits.budget = true;
            return false;
        }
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
            if (depth >= kMaxDepth) {
                tooDeep();
            } else {
                const qsizetype limit = n;
                n = i;
                pos = inner;
                ++depth;
                expansions(true);
                --depth;
                n = limit;
                arithmeticAssigns(QStringView(s + inner, i - inner));
            }
            pos = e + 1;
            return true;
        } else {
            ++i;
        }
    }
    return false;
}

void Reader::arithmeticAssigns(QStringView expression, int depth)
{
    // Values read as expressions in turn: a few hundred at the most, past which what they may
    // assign is a limit.
    if (depth == 0)
        arithmeticSteps = 0;
    if (++arithmeticSteps > 512) {
        out.budget.limits.values = true;
        return;
    }
    const auto nameUnit = [](QChar c) { return c == u'_' || (c.unicode() < 128 && c.isLetterOrNumber()); };
    const qsizetype size = expression.size();
    for (qsizetype i = 0; i < size;) {
        const QChar c = expression[i];
        if (!nameUnit(c) || c.isDigit() || (i > 0 && (nameUnit(expression[i - 1]) || expression[i - 1] == u'$'))) {
            ++i;
            continue;
        }
        qsizetype end = i;
        while (end < size && nameUnit(expression[end]))
            ++end;
        const QString name = expression.mid(i, end - i).toString();
        qsizetype after = end;
        if (after < size && expression[after] == u'[') { // an element: the array is what changes
            int level = 0;
            for (; after < size; ++after) {
                level += expression[after] == u'[' ? 1 : expression[after] == u']' ? -1 : 0;
                if (level == 0)
                    break;
            }
            ++after;
        }
        qsizetype next = after;
        while (next < size && expression[next].isSpace())
            ++next;
        qsizetype before = i;
        while (before > 0 && expression[before - 1].isSpace())
            --before;
        const QStringView rest = expression.mid(next);
        const QStringView lead = expression.left(before);
        static const char16_t* const operators[] = {u"+=", u"-=", u"*=", u"/=", u"%=", u"&=",
                                                    u"^=", u"|=", u"<<=", u">>="};
        const bool assigned =
            rest.startsWith(u"++") || rest.startsWith(u"--") || lead.endsWith(u"++") || lead.endsWith(u"--") ||
            (rest.startsWith(u'=') && !rest.startsWith(u"==")) ||
            std::any_of(std::begin(operators), std::end(operators),
                        [&](const char16_t* op) { return rest.startsWith(QStringView(op)); });
        if (assigned)
            assign(name, {openValue()}, How::set, QString(), false);
        // A variable's value is evaluated as an expression of its own: short ones are read for
        // what they assign (a value that assigns is written for that, and short).
        if (depth < 3) {
            if (const Variable* v = variable(name, false)) {
                const QList<Value> values = v->values;
                for (const Value& value : values) {
                    for (const QString& item : value.items) {
                        if (item.size() <= 64 && (item.contains(u'=') || item.contains(u"++") || item.contains(u"--")))
                            arithmeticAssigns(item, depth + 1);
                    }
                }
            }
        }
        i = end;
    }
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

} // namespace ApprovalGate::shell

namespace ApprovalGate {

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
