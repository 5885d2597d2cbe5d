// The expansions the reader reads through: each parameter a command's words expand ($x, ${x…} in
// every form, $1, "$@", an array's items, and through ${!x…} the variable each value of x names)
// takes, in turn, each value its variable may hold where the command stands (ShellValues.cpp keeps
// what the text assigns), with the operator of ${…} applied as bash applies it; and a command
// substitution whose output the text gives takes each output it may write. A variable the text
// leaves unset or inherited is read both ways: unset, and kept as written (only a run knows its
// value; the word then holds what only a run decides). Each combination is one reading of the
// command, within the reading's budget; past the bound of readings the command is read as
// written, and ReadLimits::readings says so (ReadLimits::values where a variable holds more values
// than are kept). What one reading puts in place of each expansion:
// ShellReferences.cpp.
#include "ShellReferences.h"

#include <QScopeGuard>
#include <QSet>

#include <utility>

namespace ApprovalGate::shell {

namespace {

using Op = Lexed::Ref::Op;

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
    bool limited = false;  // more readings than are followed, or a variable of more values than kept
    bool overflow = false; // a variable of more values than are kept
    Value home;

    Readings(const std::vector<const Lexed*>& words, const Environment& env, const QString& homeFolder)
    {
        home.items = QStringList{homeFolder};
        // A value only a run knows, replaced by text the command gives: that text may be all the
        // word holds then. One more reading, where every pattern matches all of the value.
        const auto replacedWhole = [](const Lexed::Ref& r, std::vector<Choice>& c) {
            if (replaces(r) && std::any_of(c.cbegin(), c.cend(), [](const Choice& k) { return k.kind == Choice::unknown; }) &&
                std::none_of(c.cbegin(), c.cend(), [](const Choice& k) { return k.kind == Choice::whole; }))
                c.push_back({Choice::whole});
        };
        // The choices of a variable a reference uses, the first time one does. `own`: the
        // reference's operator applies to its value (not so for the x of ${!x…}).
        const auto use = [&](const Lexed::Ref& r, const QString& key, bool own) {
            const auto known = std::find(names.cbegin(), names.cend(), key);
            if (known != names.cend()) {
                if (own)
                    replacedWhole(r, choices[size_t(known - names.cbegin())]);
                return;
            }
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
            if (own)
                replacedWhole(r, c);
        };
        for (const Lexed* w : words) {
            eachRef(*w, [&](const Lexed::Ref& r) {
                const QString key = keyOf(r);
                use(r, key, !r.indirect);
                if (!r.indirect)
                    return;
                // ${!x…}: each variable a value of x names is used too.
                QStringList targets;
                for (const Choice& k : choices[size_t(std::find(names.cbegin(), names.cend(), key) - names.cbegin())]) {
                    if (k.kind != Choice::value || k.v->open)
                        continue;
                    if (const auto target = indirectTarget(r, *k.v); target && !targets.contains(target->first))
                        targets << target->first;
                }
                for (const QString& target : std::as_const(targets))
                    use(r, target, true);
            });
        }
        for (const std::vector<Choice>& c : choices) {
            if (count <= kMaxReadings)
                count *= qsizetype(c.size());
        }
        if (count > kMaxReadings)
            limited = true;
    }

    // The limits these readings reach: a variable that holds more values than are kept, and more
    // readings than are followed.
    void note(ReadLimits& limits) const
    {
        limits.values = limits.values || overflow;
        limits.readings = limits.readings || count > kMaxReadings;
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
            overflow = true;
        if (v.inherited || v.overflow || v.unbounded)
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

} // namespace

void Reader::readThrough(ShellCommand& base, std::vector<Held>& held, bool assignmentsOnly)
{
    Q_UNUSED(assignmentsOnly);
    // More words to read through, or more readings of them, than are read: the command as written,
    // where what those words make is kept only in part. As a value a loop grows past the rounds
    // read, that is data but where it decides what runs (programsGiven).
    const auto asWritten = [&] {
        out.budget.partial |= ReadBudget::kPartReadings;
        QList<ShellWord>* lists[3] = {&base.words, &base.assignments, &base.redirections};
        for (const Held& h : held) {
            QList<ShellWord>& list = *lists[h.role];
            for (qsizetype k = h.first; k < h.first + h.count && k < list.size(); ++k)
                list[k].unbounded = true;
        }
        out.commands.append(base);
    };
    if (qsizetype(held.size()) > kMaxHeld) {
        asWritten();
        return;
    }
    std::vector<const Lexed*> words;
    // Whether each held word expands a value a loop grows past the rounds read.
    std::vector<bool> unbounded;
    for (Held& h : held) {
        name(h.word);
        words.push_back(&h.word);
        unbounded.push_back(expandsUnbounded(h.word));
    }
    const Readings readings(words, out.env, out.home);
    if (readings.count > kMaxReadings) {
        asWritten();
        return;
    }
    if (out.budget.spent()) {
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
    // What ${x:=w} assigns where it applies its word: x may hold it after the command.
    std::vector<std::pair<QString, Value>> defaults;
    const auto assignDefaults = qScopeGuard([&] {
        for (const auto& [name, value] : defaults)
            assign(name, {value}, How::set, QString(), false);
    });
    // A here-string's text is what its word expands to.
    const bool hereString = std::any_of(held.cbegin(), held.cend(), [&](const Held& h) {
        return h.role == Held::Redirection && h.first < base.redirectionModes.size() &&
               base.redirectionModes[h.first] == ShellCommand::kHereString;
    });
    for (qsizetype k = 0; k < readings.count; ++k) {
        // A reading is about as big as the command as written: spent before it is made, and
        // what it makes beyond that after.
        if (!out.budget.spend(baseCount, baseUnits))
            return;
        const Scope scope = readings.scope(k);
        Context c{scope, out.env, out, ifs};
        c.defaults = &defaults;
        // Room for the words as written: most readings make as many, and a command is kept for
        // the whole reading, so its empty lists take no room.
        QList<ShellWord> lists[3];
        for (int r = 0; r < 3; ++r)
            lists[r].reserve(from[r]->size());
        qsizetype next[3] = {0, 0, 0};
        qsizetype units = 0;
        // Each held word's words in place of those it made as written.
        for (size_t i = 0; i < held.size(); ++i) {
            const Held& h = held[i];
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
                word.unbounded = unbounded[i];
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
        QList<ShellWord> fed = base.fed;
        if (hereString) {
            fed.clear();
            for (qsizetype r = 0; r < lists[2].size() && r < base.redirectionModes.size(); ++r) {
                if (base.redirectionModes[r] == ShellCommand::kHereString)
                    fed.append(lists[2][r]);
            }
        }
        ShellCommand reading{std::move(lists[0]), std::move(lists[1]), std::move(lists[2]), std::move(fed)};
        reading.fedByPipe = base.fedByPipe;
        reading.inputRedirected = base.inputRedirected;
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
        // [SUBSCRIPT]=value: an item at an index or key of its own, left to a run.
        if (!e.text.isEmpty() && e.plain(0, u'[') && assignmentEquals(e) < 0 && e.text.contains(u"]="))
            return {open};
        name(e);
        words.push_back(&e);
    }
    const Readings readings(words, out.env, out.home);
    if (readings.limited || qsizetype(elements.size()) > kMaxItems) {
        readings.note(out.budget.limits);
        out.budget.limits.values = out.budget.limits.values || qsizetype(elements.size()) > kMaxItems;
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

std::optional<QList<Value>> Reader::bodyValues(Lexed& w, const QHash<QString, Variable>* variables)
{
    name(w);
    // The shell's variables as they were where the command stood.
    Environment at;
    const Environment* env = &out.env;
    if (variables) {
        at = out.env;
        at.variables = *variables;
        env = &at;
    }
    const std::vector<const Lexed*> one{&w};
    const Readings readings(one, *env, out.home);
    // Each reading costs about the body's own size.
    if (readings.limited || readings.count > kMaxReadings ||
        (readings.count - 1) * w.text.size() > out.budget.unitsLeft() / 2 ||
        !out.budget.spend(0, (readings.count - 1) * w.text.size()))
        return std::nullopt;
    const QString ifs = fieldSeparators();
    QList<Value> values;
    for (qsizetype k = 0; k < readings.count && !out.budget.spent(); ++k) {
        const Scope scope = readings.scope(k);
        Context c{scope, *env, out, ifs};
        const Piece p = substitute(w, c, true);
        Value v{{QString()}, false};
        QString& text = v.items.front();
        text.reserve(p.text.size());
        for (qsizetype i = 0; i < p.text.size(); ++i) {
            if (p.kind[i] == kMark)
                continue;
            v.open = v.open || p.kind[i] == kKept;
            text.append(p.text[i]);
        }
        if (!values.contains(v))
            values.append(std::move(v));
    }
    return values;
}

bool Reader::expandsUnbounded(const Lexed& w) const
{
    bool grown = false;
    const auto uses = [&](const Lexed& word) {
        eachRef(word, [&](const Lexed::Ref& r) {
            const auto v = out.env.variables.constFind(keyOf(r));
            grown = grown || (v != out.env.variables.cend() && v->unbounded);
        });
    };
    uses(w);
    if (w.elements) {
        for (const Lexed& e : *w.elements) {
            Lexed named = e;
            name(named);
            uses(named);
        }
    }
    return grown;
}

void Reader::loopWords(const Lexed& w, QList<Value>& values)
{
    std::vector<ShellWord> made;
    if (w.refs.empty()) {
        expand(w, made, false);
    } else {
        Lexed named = w;
        name(named);
        loopUnbounded = loopUnbounded || expandsUnbounded(named);
        const std::vector<const Lexed*> one{&named};
        const Readings readings(one, out.env, out.home);
        if (readings.limited || readings.count > kMaxReadings) {
            loopUnbounded = true; // its words are kept only in part
            out.budget.partial |= ReadBudget::kPartReadings;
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
