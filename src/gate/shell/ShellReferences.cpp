// One parameter or command substitution put in a word, in one reading of the command: the value
// the reading chose for its variable (or the output for its substitution), the items of it the
// reference takes, and the operator of ${…} applied as bash applies it. What only a run decides is
// kept as written.
#include "ShellReferences.h"
#include "ShellParameterOps.h"

namespace ApprovalGate::shell {

namespace {

using Op = Lexed::Ref::Op;

Choice chosen(const Scope& scope, const QString& key)
{
    for (const auto& [name, choice] : scope) {
        if (*name == key)
            return choice;
    }
    return {};
}

// The characters bash splits an unquoted value at.
bool splitter(char16_t c, const QString& ifs)
{
    return ifs.contains(QChar(c));
}

// Appends a value put in a word: as text no brace or tilde expansion sees again, split where it
// stands unquoted at the characters of IFS, its *, ? and [ left to match file names. `kinds`, when
// given, says which units stay as written (kKept) or split (kSplit) already.
void put(Piece& p, QStringView value, const QByteArray* kinds, bool quoted, const QString& ifs)
{
    for (qsizetype i = 0; i < value.size(); ++i) {
        const char16_t c = value[i].unicode();
        char k = kinds ? (*kinds)[i] : char(kQuoted);
        if (!quoted && k != kKept && k != kSplit) {
            if (splitter(c, ifs))
                k = kSplit;
            else if (c == u'*' || c == u'?' || c == u'[')
                k = kGlob;
        }
        p.text += QChar(c);
        p.kind += k;
    }
}

// A unit of kind kSplit that parts two items of "$@" or an array.
void part(Piece& p)
{
    p.text += u' ';
    p.kind += char(kSplit);
}

// The value an operator's word gives: its expansions read through, a tilde-prefix at its start
// expanded (out of double quotes), its quotes removed. Units keep kKept for what stays as written,
// kSplit for where bash splits, and kQuoted for the rest.
Piece wordValue(const Lexed& word, Context& c, bool quoted)
{
    const Piece p = substitute(word, c, quoted);
    Piece v;
    v.text.reserve(p.text.size());
    qsizetype from = 0;
    if (!quoted && !p.text.isEmpty() && p.kind[0] == kPlain && p.text[0] == u'~') {
        qsizetype e = 1;
        while (e < p.text.size() && !(p.kind[e] == kPlain && p.text[e] == u'/'))
            ++e;
        if (const QString value = tildeValue(p.text, p.kind, 0, e, c.out.home); !value.isNull()) {
            put(v, value, nullptr, true, c.ifs);
            from = e;
        }
    }
    for (qsizetype i = from; i < p.text.size(); ++i) {
        const char k = p.kind[i];
        if (k == kMark)
            continue;
        const char16_t ch = p.text[i].unicode();
        v.text += QChar(ch);
        if (k == kKept || k == kSplit || k == kGlob)
            v.kind += k;
        else if (!quoted && k == kPlain && splitter(ch, c.ifs))
            v.kind += char(kSplit);
        else if (!quoted && k == kPlain && (ch == u'*' || ch == u'?' || ch == u'['))
            v.kind += char(kGlob);
        else
            v.kind += char(kQuoted);
    }
    return v;
}

// An operator's pattern, replacement, offset or length as the reading puts it in: what came quoted
// or escaped is literal, the rest keeps its pattern meaning (bash reads these words as if outside
// double quotes). None where a run decides part of it.
std::optional<PatternText> patternOf(const std::shared_ptr<Lexed>& word, Context& c)
{
    if (!word)
        return PatternText();
    const Piece p = substitute(*word, c, false);
    if (p.kind.contains(char(kKept)))
        return std::nullopt;
    PatternText out;
    qsizetype from = 0;
    if (!p.text.isEmpty() && p.kind[0] == kPlain && p.text[0] == u'~') {
        qsizetype e = 1;
        while (e < p.text.size() && !(p.kind[e] == kPlain && p.text[e] == u'/'))
            ++e;
        if (const QString value = tildeValue(p.text, p.kind, 0, e, c.out.home); !value.isNull()) {
            out.text += value;
            out.literal += QByteArray(value.size(), '\1');
            from = e;
        }
    }
    for (qsizetype i = from; i < p.text.size(); ++i) {
        const char k = p.kind[i];
        if (k == kMark)
            continue;
        out.text += p.text[i];
        out.literal += (k == kQuoted || k == kEscaped) ? '\1' : '\0';
    }
    return out;
}

// The plain text of a piece, when nothing in it stays as written.
std::optional<QString> known(const Piece& p)
{
    if (p.kind.contains(char(kKept)))
        return std::nullopt;
    return p.text;
}

// The items a reference takes of its variable's value: one for a plain variable, an element, or
// a positional parameter; all of them for "@" and "*". None when the variable is unset there.
std::optional<QStringList> itemsOf(const Lexed::Ref& r, const Value& v, bool& all)
{
    all = false;
    const QString& index = r.index;
    if (r.name == u"@") {
        if (index == u"@" || index == u"*") {
            all = true;
            return v.items;
        }
        bool ok = false;
        const qsizetype k = index.toLongLong(&ok);
        if (!ok || k < 1)
            return std::nullopt;
        if (k > v.items.size())
            return QStringList();
        return QStringList{v.items[k - 1]};
    }
    if (index == u"@" || index == u"*") {
        all = true;
        return v.items;
    }
    bool ok = true;
    qsizetype k = index.isEmpty() ? 0 : index.trimmed().toLongLong(&ok);
    if (!ok)
        return std::nullopt;
    if (k < 0)
        k += v.items.size();
    if (k < 0 || k >= v.items.size())
        return QStringList();
    return QStringList{v.items[k]};
}

// Appends the reference's expansion as written: a run decides it.
void asWritten(const Lexed& w, const Lexed::Ref& r, qsizetype end, Piece& p)
{
    p.text += QStringView(w.text).mid(r.begin, end - r.begin);
    p.kind.append(QByteArray(end - r.begin, char(kKept)));
}

// Puts the items of a value (or of "$@") in the word as bash does: in double quotes "@" keeps each
// item a word of its own and "*" joins them by IFS's first character; unquoted, each item is split
// in turn.
void putItems(Piece& p, const QStringList& items, const Lexed::Ref& r, bool quoted, Context& c, bool all)
{
    if (!all) {
        if (!items.isEmpty())
            put(p, items.front(), nullptr, quoted, c.ifs);
        return;
    }
    const bool star = r.index == u"*";
    if (quoted && star) {
        const QString joiner = c.ifs.isEmpty() ? QString() : c.ifs.left(1);
        put(p, items.join(joiner), nullptr, true, c.ifs);
        return;
    }
    if (items.isEmpty() && quoted)
        c.vanished = true;
    for (qsizetype i = 0; i < items.size(); ++i) {
        if (i > 0)
            part(p);
        put(p, items[i], nullptr, quoted, c.ifs);
    }
}

// One reference being put in a word: the word that holds it and where it ends in the word's text,
// the reading, whether it stands in double quotes, and the piece it is appended to.
struct Expanding
{
    const Lexed& w;
    const Lexed::Ref& r;
    qsizetype end;
    Context& c;
    bool quoted;
    Piece& p;

    // The reference as written: a run decides it.
    void keep() const { asWritten(w, r, end, p); }
};

// $(…) or `…` whose output the reading gives.
void expandOutput(const Expanding& e)
{
    const Choice choice = chosen(e.c.scope, outputName(e.r));
    if (choice.kind != Choice::value || choice.v->open || choice.v->items.isEmpty()) {
        e.keep();
        return;
    }
    // The output without its trailing line ends, as bash takes it.
    QString text = choice.v->items.front();
    while (text.endsWith(u'\n'))
        text.chop(1);
    put(e.p, text, nullptr, e.quoted, e.c.ifs);
}

void expandRef(const Lexed& w, const Lexed::Ref& r, qsizetype end, Context& c, bool quoted, Piece& p);

// ${!x…}: the reference to the variable x's value names in this reading, its operator applied as
// to any other. Where x holds what only a run knows, or names no one variable (bash then stops
// with an error), it is kept as written.
void expandIndirect(const Expanding& e, const Choice& choice)
{
    const std::optional<std::pair<QString, QString>> target =
        choice.kind == Choice::value && !choice.v->open ? indirectTarget(e.r, *choice.v) : std::nullopt;
    if (!target) {
        e.keep();
        return;
    }
    Lexed::Ref named = e.r;
    named.indirect = false;
    named.name = target->first;
    named.index = target->second;
    expandRef(e.w, named, e.end, e.c, e.quoted, e.p);
}

// The items the reference takes of the value the reading chose for its variable (`all`: all of
// them, for "@" and "*"); none where only a run knows the variable. An element or a parameter past
// the end makes the choice unset. False where the reference is put in already: a value a run
// decides, or one whose items it cannot take.
bool chosenItems(const Expanding& e, Choice& choice, std::optional<QStringList>& items, bool& all)
{
    if (choice.kind == Choice::value) {
        if (choice.v->open) {
            // The text that gives it, where there is one, as written: a run decides it.
            if (e.r.op == Op::none && e.r.index.isEmpty() && !choice.v->items.isEmpty() &&
                choice.v->items.front().size() <= kMaxDefaultUnits) {
                const QString& text = choice.v->items.front();
                e.p.text += text;
                e.p.kind.append(QByteArray(text.size(), char(kKept)));
            } else {
                e.keep();
            }
            return false;
        }
        items = itemsOf(e.r, *choice.v, all);
        if (!items) {
            e.keep();
            return false;
        }
        if (items->isEmpty() && !all)
            choice.kind = Choice::unset; // an element or parameter past the end
    } else if (choice.kind == Choice::unset) {
        items = QStringList();
        all = e.r.index == u"@" || e.r.index == u"*";
    }
    return true;
}

// $#: how many positional parameters the reading gives.
void expandCount(const Expanding& e, const Choice& choice)
{
    if (choice.kind == Choice::unknown || choice.kind == Choice::whole)
        e.keep();
    else
        put(e.p, QString::number(choice.kind == Choice::value ? choice.v->items.size() : 0), nullptr, true,
            e.c.ifs);
}

// A default's or an alternative's word, as the reading gives it; one too long to keep is left to a
// run.
void putWord(const Expanding& e)
{
    const Piece v = e.r.word ? wordValue(*e.r.word, e.c, e.quoted || e.r.quoted) : Piece();
    if (v.text.size() > kMaxDefaultUnits) {
        e.c.out.budget.limits.values = true;
        e.keep();
        return;
    }
    put(e.p, v.text, &v.kind, true, e.c.ifs);
}

// ${x:-w}, ${x:=w} and ${x:?w} (and their kin without the colon): the word where the variable
// counts as unset (`empty`), else its items.
void expandDefault(const Expanding& e, bool empty, bool unknown, const std::optional<QStringList>& items,
                   bool all)
{
    if (empty) {
        if (e.r.op == Op::error)
            return; // bash stops the command there: nothing of it runs
        const qsizetype from = e.p.text.size();
        putWord(e);
        if (e.r.op == Op::assign && e.c.defaults && e.r.index.isEmpty() && !e.r.indirect) {
            Value v{{QString()}, false};
            for (qsizetype i = from; i < e.p.text.size(); ++i) {
                if (e.p.kind[i] == kMark)
                    continue;
                v.open = v.open || e.p.kind[i] == kKept;
                v.items.front().append(e.p.text[i]);
            }
            e.c.defaults->push_back({e.r.name, std::move(v)});
        }
    } else if (unknown) {
        e.keep();
    } else {
        putItems(e.p, *items, e.r, e.quoted, e.c, all);
    }
}

// The operators that change the value (removals, replacements, case changes, substrings,
// transformations): computed on each item, where the text gives them all.
void expandChanged(const Expanding& e, bool unsetHere, const QStringList& items, bool all)
{
    const std::optional<PatternText> pattern = patternOf(e.r.word, e.c);
    std::optional<PatternText> second;
    if (e.r.second)
        second = patternOf(e.r.second, e.c);
    if (!pattern || (e.r.second && !second)) {
        e.keep();
        return;
    }
    QStringList changed;
    const QStringList each = unsetHere || (items.isEmpty() && !all) ? QStringList{QString()} : items;
    // What the change may make of the items at most: each code unit replaced (and put back by each
    // "&" of the replacement), turned into up to three by a case change, or into a few by a
    // quoting; a removal or a substring makes no more than the item. One that may make more than
    // the budget has left is not made: the budget is spent there, as it would be after.
    qsizetype factor = 1;
    switch (e.r.op) {
    case Op::replace:
    case Op::replaceAll:
    case Op::replacePrefix:
    case Op::replaceSuffix: factor = 2 * (second ? second->text.size() : 0) + 1; break;
    case Op::upper:
    case Op::lower:
    case Op::toggle: factor = 3; break;
    case Op::transform: factor = 10; break;
    default: break;
    }
    qsizetype most = 0;
    for (const QString& item : each)
        most += (item.size() + 1) * factor;
    if (most > e.c.out.budget.unitsLeft()) {
        e.c.out.budget.spend(0, most);
        e.keep();
        return;
    }
    for (const QString& item : each) {
        const std::optional<QString> v =
            operate(e.r, unsetHere ? std::nullopt : std::optional<QString>(item), *pattern, second);
        if (!v) {
            e.keep();
            return;
        }
        changed << *v;
    }
    putItems(e.p, changed, e.r, e.quoted, e.c, all);
}

// A replacement of a value every pattern matches in full: the replacement alone (nothing where
// there is none), with the value as written where it puts the match back ("&").
void expandWhole(const Expanding& e)
{
    std::optional<PatternText> replacement;
    if (e.r.second)
        replacement = patternOf(e.r.second, e.c);
    if (!replaces(e.r) || (e.r.second && !replacement)) {
        e.keep();
        return;
    }
    if (!replacement) {
        put(e.p, QString(), nullptr, e.quoted, e.c.ifs);
        return;
    }
    // The match (all of the value) stands where an unquoted "&" does: as written.
    const QChar match(0xFFFF);
    const QString v = replacementFor(*replacement, QStringView(&match, 1));
    for (qsizetype from = 0;;) {
        const qsizetype i = v.indexOf(match, from);
        put(e.p, QStringView(v).mid(from, (i < 0 ? v.size() : i) - from), nullptr, e.quoted, e.c.ifs);
        if (i < 0)
            break;
        e.keep();
        from = i + 1;
    }
}

// The expansion of one reference, appended to `p`. `end` is where it ends in the word's text.
void expandRef(const Lexed& w, const Lexed::Ref& r, qsizetype end, Context& c, bool quoted, Piece& p)
{
    const Expanding e{w, r, end, c, quoted, p};
    if (r.op == Op::output) {
        expandOutput(e);
        return;
    }
    Choice choice = chosen(c.scope, r.name);
    if (r.indirect) {
        expandIndirect(e, choice);
        return;
    }
    bool all = false;
    std::optional<QStringList> items;
    if (!chosenItems(e, choice, items, all))
        return;
    if (r.name == u"@" && r.index == u"#") {
        expandCount(e, choice);
        return;
    }
    const bool unknown = choice.kind == Choice::unknown || choice.kind == Choice::whole;
    // Whether the variable counts as unset for the operator (with a colon, empty too).
    const bool empty = choice.kind == Choice::unset ||
                       (r.colon && !unknown && (items->isEmpty() || (items->size() == 1 && items->front().isEmpty())));
    switch (r.op) {
    case Op::none:
        if (unknown)
            e.keep();
        else
            putItems(p, *items, r, quoted, c, all);
        return;
    case Op::length:
        if (unknown)
            e.keep();
        else
            put(p, QString::number(all ? items->size() : (items->isEmpty() ? 0 : items->front().size())), nullptr,
                true, c.ifs);
        return;
    case Op::defaulted:
    case Op::assign:
    case Op::error:
        expandDefault(e, empty, unknown, items, all);
        return;
    case Op::alternative:
        if (!empty)
            putWord(e);
        return;
    default:
        break;
    }
    if (choice.kind == Choice::whole) {
        expandWhole(e);
        return;
    }
    if (unknown) {
        e.keep();
        return;
    }
    expandChanged(e, choice.kind == Choice::unset, *items, all);
}

} // namespace

std::optional<std::pair<QString, QString>> indirectTarget(const Lexed::Ref& r, const Value& v)
{
    QString text;
    if (r.name == u"@" && r.index == u"#") {
        text = QString::number(v.items.size());
    } else {
        bool all = false;
        const std::optional<QStringList> items = itemsOf(r, v, all);
        if (!items || all || items->isEmpty())
            return std::nullopt;
        text = items->front();
    }
    if (text.isEmpty())
        return std::nullopt;
    if (std::all_of(text.cbegin(), text.cend(), [](QChar ch) { return digit(ch.unicode()); })) {
        if (text.front() == u'0')
            return std::nullopt; // $0, or a number bash reads otherwise
        return std::pair{QStringLiteral("@"), text};
    }
    if (!nameStart(text.front().unicode()))
        return std::nullopt;
    qsizetype e = 1;
    while (e < text.size() && nameChar(text[e].unicode()))
        ++e;
    if (e == text.size())
        return std::pair{text, QString()};
    // NAME[SUBSCRIPT]: an element; only a plain number is read (ShellParameterLexer.cpp).
    if (text[e] != u'[' || !text.endsWith(u']') || e + 2 >= text.size())
        return std::nullopt;
    const QString index = text.mid(e + 1, text.size() - e - 2);
    if (index == u"@" || index == u"*" || index.contains(u'[') || index.contains(u']'))
        return std::nullopt;
    return std::pair{text.left(e), index};
}

Piece substitute(const Lexed& w, Context& c, bool quoted)
{
    Piece p;
    p.text.reserve(w.text.size());
    qsizetype from = 0;
    for (const Lexed::Ref& r : w.refs) {
        if (r.begin < from)
            continue;
        if (c.out.budget.spent())
            break;
        const qsizetype end = r.end;
        p.text += QStringView(w.text).mid(from, r.begin - from);
        p.kind.append(w.kind.constData() + from, r.begin - from);
        const qsizetype before = p.text.size();
        expandRef(w, r, end, c, quoted || r.quoted, p);
        if (!c.out.budget.spend(0, p.text.size() - before)) {
            p.text.truncate(before);
            p.kind.truncate(before);
            asWritten(w, r, end, p);
        }
        from = end;
    }
    p.text += QStringView(w.text).mid(from);
    p.kind.append(w.kind.constData() + from, w.kind.size() - from);
    return p;
}

bool vanishes(const Piece& p)
{
    return std::all_of(p.kind.cbegin(), p.kind.cend(), [](char k) { return k == kMark; });
}

} // namespace ApprovalGate::shell
