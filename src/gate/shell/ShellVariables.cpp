// The expansions the reader reads through: each parameter a command's words expand ($x, ${x…} in
// every form, $1, "$@", an array's items) takes, in turn, each value its variable may hold where the
// command stands (ShellValues.cpp keeps what the text assigns), with the operator of ${…} applied
// as bash applies it; and a command substitution whose output the text gives takes each output it
// may write. A variable the text leaves unset or inherited is read both ways: unset, and kept as
// written (only a run knows its value; the word then holds what only a run decides). Each
// combination is one reading of the command, within the reading's budget; past the bound of
// readings the command is read as written, and ReadLimits::braces says so.
#include "ShellParameterOps.h"
#include "ShellReaderParts.h"

#include <QSet>

#include <utility>

namespace ApprovalGate::shell {

namespace {

using Op = Lexed::Ref::Op;

// What one variable stands for in one reading.
struct Choice
{
    enum Kind : char { value, unset, unknown };
    Kind kind = unknown;
    const Value* v = nullptr;
};

// The name a $NAME stands for, read from the word's text.
QString refName(const Lexed& w, const Lexed::Ref& r)
{
    if (!r.name.isEmpty() || r.op == Op::output)
        return r.name;
    const char k = w.kind[r.begin];
    qsizetype e = r.begin + 1;
    while (e < w.text.size() && w.kind[e] == k && nameChar(w.text[e].unicode()))
        ++e;
    return w.text.mid(r.begin + 1, e - r.begin - 1);
}

// Reads the names of the word's $NAME expansions once, for the readings to come.
void name(Lexed& w)
{
    for (Lexed::Ref& r : w.refs) {
        if (r.name.isEmpty() && r.op != Op::output) {
            r.name = refName(w, r);
            r.end = r.begin + 1 + r.name.size();
        }
        if (r.word)
            name(*r.word);
        if (r.second)
            name(*r.second);
    }
}

// The name a substitution's outputs take among the variables of a reading.
QString outputName(const Lexed::Ref& r)
{
    return QChar(1) + QString::number(quintptr(r.outputs.get()), 16);
}

QString keyOf(const Lexed::Ref& r)
{
    return r.op == Op::output ? outputName(r) : r.name;
}

// Calls `f` for each expansion of the word and of the operators' words in it.
template <typename F> void eachRef(const Lexed& w, F&& f)
{
    for (const Lexed::Ref& r : w.refs) {
        f(r);
        if (r.word)
            eachRef(*r.word, f);
        if (r.second)
            eachRef(*r.second, f);
    }
}

// The readings of some words: one for each combination of the choices of the variables they use.
struct Readings
{
    std::vector<QString> names;
    std::vector<std::vector<Choice>> choices;
    qsizetype count = 1;
    bool limited = false;
    Value home;

    Readings(const std::vector<const Lexed*>& words, const Environment& env, const QString& homeFolder)
    {
        home.items = QStringList{homeFolder};
        for (const Lexed* w : words) {
            eachRef(*w, [&](const Lexed::Ref& r) {
                const QString key = keyOf(r);
                if (std::find(names.cbegin(), names.cend(), key) != names.cend())
                    return;
                names.push_back(key);
                choices.emplace_back();
                std::vector<Choice>& c = choices.back();
                if (r.op == Op::output) {
                    for (const Value& v : *r.outputs)
                        c.push_back({Choice::value, &v});
                } else {
                    add(key, env, c);
                }
                if (c.empty())
                    c.push_back({Choice::unknown});
                if (count <= kMaxReadings)
                    count *= qsizetype(c.size());
            });
        }
        if (count > kMaxReadings)
            limited = true;
    }

    // A variable's choices: as written first (where only a run knows it), then each value the
    // text gives it, then unset.
    void add(const QString& key, const Environment& env, std::vector<Choice>& c)
    {
        const auto it = env.variables.constFind(key);
        if (it == env.variables.cend()) {
            if (key == u"HOME" && !home.items.front().isEmpty()) {
                c.push_back({Choice::value, &home});
            } else if (key == u"0" || key == u"?" || key == u"$" || key == u"!" || key == u"-") {
                c.push_back({Choice::unknown});
            } else {
                c.push_back({Choice::unknown});
                c.push_back({Choice::unset});
            }
            return;
        }
        const Variable& v = *it;
        if (v.overflow)
            limited = true;
        if (v.inherited || v.overflow)
            c.push_back({Choice::unknown});
        for (const Value& value : v.values)
            c.push_back({Choice::value, &value});
        if (v.unset)
            c.push_back({Choice::unset});
    }

    // The choice of each variable in reading `k`.
    std::vector<std::pair<const QString*, Choice>> scope(qsizetype k) const
    {
        std::vector<std::pair<const QString*, Choice>> s;
        s.reserve(names.size());
        for (size_t i = 0; i < names.size(); ++i) {
            const qsizetype size = qsizetype(choices[i].size());
            s.push_back({&names[i], choices[i][size_t(k % size)]});
            k /= size;
        }
        return s;
    }
};

using Scope = std::vector<std::pair<const QString*, Choice>>;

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

struct Context
{
    const Scope& scope;
    const Environment& env;
    Output& out;
    QString ifs;
    bool vanished = false; // a quoted "$@" (or an array's) with no items
};

Piece substitute(const Lexed& w, Context& c, bool quoted);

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

// The expansion of one reference, appended to `p`. `end` is where it ends in the word's text.
void expandRef(const Lexed& w, const Lexed::Ref& r, qsizetype end, Context& c, bool quoted, Piece& p)
{
    if (r.op == Op::output) {
        const Choice choice = chosen(c.scope, outputName(r));
        if (choice.kind != Choice::value || choice.v->open || choice.v->items.isEmpty()) {
            asWritten(w, r, end, p);
            return;
        }
        // The output without its trailing line ends, as bash takes it.
        QString text = choice.v->items.front();
        while (text.endsWith(u'\n'))
            text.chop(1);
        put(p, text, nullptr, quoted, c.ifs);
        return;
    }
    Choice choice = chosen(c.scope, r.name);
    // ${!x}: the variable named by x's value, where the text gives it one of one value.
    if (r.op == Op::indirect) {
        if (choice.kind != Choice::value || choice.v->open || choice.v->items.isEmpty()) {
            asWritten(w, r, end, p);
            return;
        }
        const auto target = c.env.variables.constFind(choice.v->items.front());
        if (target == c.env.variables.cend() || target->values.size() != 1 || target->unset ||
            target->inherited || target->values.front().open || target->values.front().items.isEmpty()) {
            asWritten(w, r, end, p);
            return;
        }
        put(p, target->values.front().items.front(), nullptr, quoted, c.ifs);
        return;
    }
    bool all = false;
    std::optional<QStringList> items;
    if (choice.kind == Choice::value) {
        if (choice.v->open) {
            // The text that gives it, where there is one, as written: a run decides it.
            if (r.op == Op::none && r.index.isEmpty() && !choice.v->items.isEmpty() &&
                choice.v->items.front().size() <= kMaxDefaultUnits) {
                const QString& text = choice.v->items.front();
                p.text += text;
                p.kind.append(QByteArray(text.size(), char(kKept)));
            } else {
                asWritten(w, r, end, p);
            }
            return;
        }
        items = itemsOf(r, *choice.v, all);
        if (!items) {
            asWritten(w, r, end, p);
            return;
        }
        if (items->isEmpty() && !all)
            choice.kind = Choice::unset; // an element or parameter past the end
    } else if (choice.kind == Choice::unset) {
        items = QStringList();
        all = r.index == u"@" || r.index == u"*";
    }
    if (r.name == u"@" && r.index == u"#") {
        if (choice.kind == Choice::unknown)
            asWritten(w, r, end, p);
        else
            put(p, QString::number(choice.kind == Choice::value ? choice.v->items.size() : 0), nullptr, true,
                c.ifs);
        return;
    }
    const bool unknown = choice.kind == Choice::unknown;
    // Whether the variable counts as unset for the operator (with a colon, empty too).
    const bool empty = choice.kind == Choice::unset ||
                       (r.colon && !unknown && (items->isEmpty() || (items->size() == 1 && items->front().isEmpty())));
    auto wordOf = [&](const std::shared_ptr<Lexed>& word) {
        if (!word)
            return Piece();
        return wordValue(*word, c, quoted || r.quoted);
    };
    switch (r.op) {
    case Op::none:
        if (unknown)
            asWritten(w, r, end, p);
        else
            putItems(p, *items, r, quoted, c, all);
        return;
    case Op::length:
        if (unknown)
            asWritten(w, r, end, p);
        else
            put(p, QString::number(all ? items->size() : (items->isEmpty() ? 0 : items->front().size())), nullptr,
                true, c.ifs);
        return;
    case Op::defaulted:
    case Op::assign:
    case Op::error:
        if (empty) {
            if (r.op == Op::error)
                return; // bash stops the command there: nothing of it runs
            const Piece v = wordOf(r.word);
            if (v.text.size() > kMaxDefaultUnits) {
                c.out.budget.limits.braces = true;
                asWritten(w, r, end, p);
                return;
            }
            put(p, v.text, &v.kind, true, c.ifs);
        } else if (unknown) {
            asWritten(w, r, end, p);
        } else {
            putItems(p, *items, r, quoted, c, all);
        }
        return;
    case Op::alternative:
        if (empty)
            return;
        {
            const Piece v = wordOf(r.word);
            if (v.text.size() > kMaxDefaultUnits) {
                c.out.budget.limits.braces = true;
                asWritten(w, r, end, p);
                return;
            }
            put(p, v.text, &v.kind, true, c.ifs);
        }
        return;
    default:
        break;
    }
    // The operators that change the value: computed on each item where the text gives them all.
    if (unknown) {
        asWritten(w, r, end, p);
        return;
    }
    const std::optional<PatternText> pattern = patternOf(r.word, c);
    std::optional<PatternText> second;
    if (r.second)
        second = patternOf(r.second, c);
    if (!pattern || (r.second && !second)) {
        asWritten(w, r, end, p);
        return;
    }
    QStringList changed;
    const bool unsetHere = choice.kind == Choice::unset;
    const QStringList each = unsetHere || (items->isEmpty() && !all) ? QStringList{QString()} : *items;
    for (const QString& item : each) {
        const std::optional<QString> v =
            operate(r, unsetHere ? std::nullopt : std::optional<QString>(item), *pattern, second);
        if (!v) {
            asWritten(w, r, end, p);
            return;
        }
        changed << *v;
    }
    putItems(p, changed, r, quoted, c, all);
}

// The word with its expansions read through as the scope says. `quoted`: the word stands in double
// quotes, where nothing is split.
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

// Whether the word is no more than a quoted "$@" (or an array's items) that has none: bash then
// passes no word at all.
bool vanishes(const Piece& p)
{
    return std::all_of(p.kind.cbegin(), p.kind.cend(), [](char k) { return k == kMark; });
}

} // namespace

void Reader::readThrough(ShellCommand& base, std::vector<Held>& held, bool assignmentsOnly)
{
    Q_UNUSED(assignmentsOnly);
    if (qsizetype(held.size()) > kMaxHeld) {
        out.budget.limits.braces = true;
        out.commands.append(base);
        return;
    }
    std::vector<const Lexed*> words;
    for (Held& h : held) {
        name(h.word);
        words.push_back(&h.word);
    }
    const Readings readings(words, out.env, out.home);
    if (readings.limited)
        out.budget.limits.braces = true;
    if (readings.count > kMaxReadings || out.budget.spent()) {
        out.commands.append(base);
        return;
    }
    qsizetype baseCount = 0;
    qsizetype baseUnits = 0;
    for (const QList<ShellWord>* list : {&base.words, &base.assignments, &base.redirections}) {
        baseCount += list->size();
        for (const ShellWord& word : *list)
            baseUnits += word.text.size();
    }
    const QString ifs = fieldSeparators();
    const QList<ShellWord>* from[3] = {&base.words, &base.assignments, &base.redirections};
    std::vector<ShellWord> made;
    // A variable that makes no difference to a reading gives the same command again: kept once.
    QSet<QString> seen;
    for (qsizetype k = 0; k < readings.count; ++k) {
        // A reading is about as big as the command as written: spent before it is made, and
        // what it makes beyond that after.
        if (!out.budget.spend(baseCount, baseUnits))
            return;
        const Scope scope = readings.scope(k);
        Context c{scope, out.env, out, ifs};
        QList<ShellWord> lists[3];
        for (int r = 0; r < 3; ++r)
            lists[r].reserve(from[r]->size() + 4);
        qsizetype next[3] = {0, 0, 0};
        qsizetype units = 0;
        // Each held word's words in place of those it made as written.
        for (const Held& h : held) {
            const Lexed& w = h.word;
            c.vanished = false;
            const Piece p = substitute(w, c, false);
            made.clear();
            if (h.role == Held::Word) {
                if (!(c.vanished && vanishes(p)))
                    expandPiece(p.text, p.kind, w.at, w.end, true, out.home, out.budget, made);
            } else {
                // Nothing splits an assignment's value or a redirection's target.
                Lexed a;
                a.text = p.text;
                a.kind = p.kind;
                std::replace(a.kind.begin(), a.kind.end(), char(kSplit), char(kQuoted));
                if (h.role == Held::Redirection) {
                    expandPiece(a.text, a.kind, w.at, w.end, false, out.home, out.budget, made);
                } else {
                    QString text;
                    finish(a.text, a.kind, assignmentEquals(a), Tilde::Assignment, out.home, text);
                    made.push_back({text, w.at, w.end, a.kind.contains(char(kKept))});
                }
            }
            QList<ShellWord>& list = lists[h.role];
            const QList<ShellWord>& source = *from[h.role];
            list.append(source.mid(next[h.role], h.first - next[h.role]));
            for (ShellWord& word : made) {
                units += word.text.size();
                list.append(std::move(word));
            }
            next[h.role] = h.first + h.count;
        }
        qsizetype count = 0;
        for (int r = 0; r < 3; ++r) {
            for (qsizetype j = next[r]; j < from[r]->size(); ++j)
                units += (*from[r])[j].text.size();
            lists[r].append(from[r]->mid(next[r]));
            count += lists[r].size();
        }
        if (!out.budget.spend(std::max<qsizetype>(0, count - baseCount), std::max<qsizetype>(0, units - baseUnits)))
            return;
        if (readings.count > 1) {
            QString signature;
            for (const QList<ShellWord>& list : lists) {
                for (const ShellWord& word : list)
                    signature += word.text + QChar(word.open ? 2 : 1);
                signature += QChar(0);
            }
            if (seen.contains(signature))
                continue;
            seen.insert(signature);
        }
        ShellCommand reading{std::move(lists[0]), std::move(lists[1]), std::move(lists[2]), base.fed};
        reading.fedByPipe = base.fedByPipe;
        reading.redirectionModes = base.redirectionModes;
        out.commands.append(std::move(reading));
    }
}

QList<Value> Reader::arrayValues(const Lexed& w)
{
    const Value open = openValue();
    if (!w.elements)
        return {open};
    std::vector<Lexed> elements = *w.elements;
    std::vector<const Lexed*> words;
    for (Lexed& e : elements) {
        name(e);
        words.push_back(&e);
    }
    const Readings readings(words, out.env, out.home);
    if (readings.limited || readings.count > kMaxReadings || qsizetype(elements.size()) > kMaxItems) {
        out.budget.limits.braces = true;
        return {open};
    }
    const QString ifs = fieldSeparators();
    QList<Value> values;
    std::vector<ShellWord> made;
    for (qsizetype k = 0; k < readings.count && !out.budget.spent(); ++k) {
        const Scope scope = readings.scope(k);
        Context c{scope, out.env, out, ifs};
        Value v;
        for (const Lexed& e : elements) {
            c.vanished = false;
            const Piece p = substitute(e, c, false);
            if (c.vanished && vanishes(p))
                continue;
            made.clear();
            expandPiece(p.text, p.kind, e.at, e.end, false, out.home, out.budget, made);
            for (const ShellWord& m : made) {
                v.items << m.text;
                v.open = v.open || m.open;
            }
        }
        if (v.open || v.items.size() > kMaxItems)
            v = open;
        if (!values.contains(v))
            values.append(std::move(v));
    }
    return values;
}

void Reader::loopWords(const Lexed& w, QList<Value>& values)
{
    std::vector<ShellWord> made;
    if (w.refs.empty()) {
        expand(w, made, false);
    } else {
        Lexed named = w;
        name(named);
        const std::vector<const Lexed*> one{&named};
        const Readings readings(one, out.env, out.home);
        if (readings.limited || readings.count > kMaxReadings) {
            out.budget.limits.braces = true;
            expand(w, made, false);
        } else {
            const QString ifs = fieldSeparators();
            for (qsizetype k = 0; k < readings.count && !out.budget.spent(); ++k) {
                const Scope scope = readings.scope(k);
                Context c{scope, out.env, out, ifs};
                const Piece p = substitute(named, c, false);
                if (c.vanished && vanishes(p))
                    continue;
                expandPiece(p.text, p.kind, w.at, w.end, false, out.home, out.budget, made);
            }
        }
    }
    for (ShellWord& word : made) {
        if (values.size() > kMaxValues) {
            loopOverflow = true;
            return;
        }
        Value v{{word.text}, word.open};
        if (!values.contains(v))
            values.append(std::move(v));
    }
}

} // namespace ApprovalGate::shell
