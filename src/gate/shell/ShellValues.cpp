// What the text gives its variables, kept as the reader goes: plain assignments and "+=", arrays of
// words and their elements, declare and its kin (export, local, typeset, readonly), read and
// mapfile from a literal, printf -v, set and shift for the positional parameters, unset, and a
// loop's variable. Where the command may not run (a branch, a loop's body, a pipeline's or a
// substitution's shell, a function's body where it is defined) an assignment adds the value to those
// the variable may hold; where it surely runs, it replaces them.
#include "ShellNested.h"
#include "ShellReaderParts.h"

#include <utility>

namespace ApprovalGate::shell {

namespace {

bool isName(QStringView s)
{
    if (s.isEmpty() || !nameStart(s[0].unicode()))
        return false;
    return std::all_of(s.begin(), s.end(), [](QChar c) { return nameChar(c.unicode()); });
}

QString scalar(const Value& v)
{
    return v.items.isEmpty() ? QString() : v.items.front();
}


// One assignment a reading of a command makes.
struct Assignment
{
    QString name;
    Reader::How how = Reader::How::set;
    QString index; // an element's subscript
    Value value;
};

// "NAME=value", "NAME+=value", "NAME[i]=value" as a word gives it (after quote removal); an array's
// items where the reader read them (`arrays`, by the word's place in the text).
std::optional<Assignment> assignmentOf(const ShellWord& w, const Arrays& arrays,
                                       QList<Value>* items)
{
    const QString& t = w.text;
    const qsizetype eq = t.indexOf(u'=');
    if (eq <= 0)
        return std::nullopt;
    QStringView left = QStringView(t).left(eq);
    Assignment a;
    bool plus = false;
    if (left.endsWith(u'+')) {
        plus = true;
        left.chop(1);
    }
    const qsizetype bracket = left.indexOf(u'[');
    if (bracket > 0 && left.endsWith(u']')) {
        a.index = left.mid(bracket + 1, left.size() - bracket - 2).toString();
        left = left.left(bracket);
        a.how = plus ? Reader::How::appendElement : Reader::How::element;
    } else {
        a.how = plus ? Reader::How::append : Reader::How::set;
    }
    if (!isName(left))
        return std::nullopt;
    a.name = left.toString();
    a.value.items = QStringList{t.mid(eq + 1)};
    a.value.open = w.open;
    // What only a run decides is kept as written ("$…", "`…`", "<(…)"): open only in its
    // subscript, an element's value is known, and where it lands is not.
    if (w.open && a.how != Reader::How::set && a.how != Reader::How::append && !a.index.isEmpty()) {
        const QStringView value = QStringView(t).mid(eq + 1);
        a.value.open = value.contains(u'$') || value.contains(u'`') || value.contains(QLatin1StringView("<(")) ||
                       value.contains(QLatin1StringView(">("));
    }
    if (items) {
        items->clear();
        const auto found = std::find_if(arrays.cbegin(), arrays.cend(), [&](const auto& a) { return a.first == w.at; });
        if (found != arrays.cend() && a.index.isEmpty() && QStringView(t).mid(eq + 1).startsWith(u'(')) {
            *items = found->second;
            if (plus)
                a.how = Reader::How::appendItems;
        }
    }
    return a;
}

// What "read" or "mapfile" takes from a literal input: the fields of its first line for each name
// (the last gets the rest), or each line as an item. An input still pending (a here-document whose
// body comes later) is open.
class ReadInput
{
public:
    explicit ReadInput(QString ifs) : ifs(std::move(ifs)) {}

    // read [options] [names]; -a NAME takes every field as an item.
    void read(const ShellCommand& c, QList<Assignment>& into, bool pending) const
    {
        bool raw = false;
        QString array;
        QChar delimiter = u'\n';
        qsizetype count = -1;
        QStringList names;
        qsizetype k = 1;
        for (; k < c.words.size(); ++k) {
            const QString& w = c.words[k].text;
            if (w == u"--") {
                ++k;
                break;
            }
            if (w.size() < 2 || w[0] != u'-')
                break;
            for (qsizetype j = 1; j < w.size(); ++j) {
                const QChar o = w[j];
                if (o == u'r') {
                    raw = true;
                    continue;
                }
                if (!QStringView(u"adinNptu").contains(o))
                    continue;
                QString value = w.mid(j + 1);
                if (value.isEmpty() && k + 1 < c.words.size())
                    value = c.words[++k].text;
                if (o == u'a')
                    array = value;
                else if (o == u'd')
                    delimiter = value.isEmpty() ? QChar(0) : value[0];
                else if (o == u'n' || o == u'N')
                    count = value.toLongLong();
                break;
            }
        }
        for (; k < c.words.size(); ++k)
            names << c.words[k].text;
        if (names.isEmpty() && array.isEmpty())
            names << QStringLiteral("REPLY");
        const std::optional<QString> input = pending ? std::nullopt : literal(c);
        if (!input) {
            for (const QString& name : std::as_const(names))
                into.append({name, Reader::How::set, {}, openValue()});
            if (!array.isEmpty())
                into.append({array, Reader::How::set, {}, openValue()});
            return;
        }
        QString line = input->section(delimiter, 0, 0);
        if (count >= 0)
            line = line.left(count);
        if (!raw)
            line = unescaped(line);
        const QStringList fields = split(line, array.isEmpty() ? names.size() : -1);
        if (!array.isEmpty()) {
            into.append({array, Reader::How::set, {}, Value{fields, false}});
            return;
        }
        for (qsizetype i = 0; i < names.size(); ++i)
            into.append({names[i], Reader::How::set, {}, Value{{i < fields.size() ? fields[i] : QString()}, false}});
    }

    // mapfile [options] [array]: each line an item (-t drops its line end).
    void mapfile(const ShellCommand& c, QList<Assignment>& into, bool pending) const
    {
        bool trim = false;
        QString array = QStringLiteral("MAPFILE");
        for (qsizetype k = 1; k < c.words.size(); ++k) {
            const QString& w = c.words[k].text;
            if (w == u"-t")
                trim = true;
            else if (w.size() == 2 && w[0] == u'-' && QStringView(u"dnOsuCc").contains(w[1]))
                ++k;
            else if (!w.startsWith(u'-'))
                array = w;
        }
        const std::optional<QString> input = pending ? std::nullopt : literal(c);
        if (!input) {
            into.append({array, Reader::How::set, {}, openValue()});
            return;
        }
        QStringList lines = input->split(u'\n');
        if (!lines.isEmpty() && lines.back().isEmpty())
            lines.removeLast();
        if (!trim) {
            for (QString& l : lines)
                l += u'\n';
        }
        into.append({array, Reader::How::set, {}, Value{lines, false}});
    }

private:
    const QString ifs; // a copy: what fieldSeparators() gives lives only as long as its statement

    // The input the text gives the command: its here-strings (each with a line end) and here-documents.
    static std::optional<QString> literal(const ShellCommand& c)
    {
        if (c.fed.isEmpty())
            return std::nullopt;
        QString text;
        for (const ShellWord& f : c.fed) {
            if (f.open)
                return std::nullopt;
            text += f.text;
            if (!f.text.endsWith(u'\n'))
                text += u'\n';
        }
        return text;
    }

    // read without -r: a backslash keeps the character after it, and a backslash-newline joins.
    static QString unescaped(const QString& line)
    {
        QString out;
        for (qsizetype i = 0; i < line.size(); ++i) {
            if (line[i] == u'\\' && i + 1 < line.size())
                ++i;
            out += line[i];
        }
        return out;
    }

    bool white(QChar c) const { return ifs.contains(c) && (c == u' ' || c == u'\t' || c == u'\n'); }

    // The line split at IFS into at most `most` fields (the last keeps the rest), or all of them.
    QStringList split(const QString& line, qsizetype most) const
    {
        QStringList fields;
        qsizetype i = 0;
        const qsizetype size = line.size();
        while (i < size && white(line[i]))
            ++i;
        while (i < size) {
            if (most > 0 && fields.size() == most - 1) {
                qsizetype e = size;
                while (e > i && white(line[e - 1]))
                    --e;
                fields << line.mid(i, e - i);
                return fields;
            }
            qsizetype e = i;
            while (e < size && !ifs.contains(line[e]))
                ++e;
            fields << line.mid(i, e - i);
            i = e;
            while (i < size && white(line[i]))
                ++i;
            if (i < size && ifs.contains(line[i]) && !white(line[i])) {
                ++i;
                while (i < size && white(line[i]))
                    ++i;
            }
        }
        return fields;
    }
};

// Whether read takes a line of its standard input: no -d, -n, -N or -u.
bool readsLines(const ShellCommand& c)
{
    for (qsizetype k = 1; k < c.words.size(); ++k) {
        const QString& w = c.words[k].text;
        if (w == u"--" || !w.startsWith(u'-'))
            return true;
        for (qsizetype j = 1; j < w.size(); ++j) {
            if (QStringView(u"dnNu").contains(w[j]))
                return false;
            if (QStringView(u"aipt").contains(w[j]))
                break; // the option's value follows
        }
    }
    return true;
}

} // namespace

bool Reader::definite(bool loop) const
{
    if (out.conditional > 0 || andOr || again || depth > 0 || pipeIn || stray > 0 || gone)
        return false;
    if (leftBelow > 0 || opens.empty())
        return leftBelow == 0;
    const Open& last = opens.back();
    return !last.conditionalBelow && (loop || !last.conditional);
}

QString Reader::fieldSeparators()
{
    const auto it = out.env.variables.constFind(QStringLiteral("IFS"));
    if (it == out.env.variables.cend())
        return QStringLiteral(" \t\n");
    QString chars;
    if (it->unset || it->inherited)
        chars = QStringLiteral(" \t\n");
    for (const Value& v : it->values) {
        if (v.open) {
            out.budget.limits.braces = true; // split where only a run knows
            continue;
        }
        for (const QChar c : scalar(v)) {
            if (!chars.contains(c))
                chars += c;
        }
    }
    if (it->overflow)
        out.budget.limits.values = true;
    return chars;
}

Variable* Reader::variable(const QString& name, bool create)
{
    Environment& env = out.env;
    auto found = env.variables.find(name);
    if (found != env.variables.end())
        return &*found;
    if (!create)
        return nullptr;
    if (env.variables.size() >= kMaxNames) {
        env.untracked = true;
        out.budget.limits.braces = true;
        return nullptr;
    }
    return &*env.variables.insert(name, Variable());
}

void Reader::assign(const QString& name, const QList<Value>& values, How how, const QString& index, bool sure)
{
    Variable* var = variable(name, true);
    if (!var)
        return;
    // An indexed array's subscript is arithmetic: what it assigns ("a[k++]=…") moves.
    if ((how == How::element || how == How::appendElement) && !var->associative) {
        arithmeticAssigns(index);
        if (!(var = variable(name, true)))
            return;
    }
    // What each value the variable may hold becomes.
    QList<Value> made;
    auto derive = [&](const Value* old, const Value& given) {
        Value v;
        switch (how) {
        case How::set:
            v = given;
            break;
        case How::append:
            if (!old) {
                v = given;
            } else if (old->open || given.open) {
                v = openValue();
            } else {
                v = *old;
                if (v.items.isEmpty())
                    v.items.append(QString());
                v.items.front() += scalar(given);
            }
            break;
        case How::appendItems:
            if (!old)
                v = given;
            else if (old->open || given.open)
                v = openValue();
            else
                v.items = old->items + given.items;
            break;
        case How::element:
        case How::appendElement: {
            if (given.open || (old && old->open)) {
                v = openValue();
                break;
            }
            const auto put = [&](qsizetype at) {
                Value into = old ? *old : Value();
                if (into.items.size() == at)
                    into.items.append(QString());
                if (how == How::element)
                    into.items[at] = scalar(given);
                else
                    into.items[at] += scalar(given);
                return into;
            };
            const qsizetype size = old ? old->items.size() : 0;
            bool ok = false;
            const qsizetype k = index.trimmed().toLongLong(&ok);
            if (ok && k >= 0 && k < kMaxItems && k <= size && !var->associative) {
                v = put(k);
                break;
            }
            // A subscript only a run decides (a name or arithmetic, a key of an associative
            // array), or an index past the end (a gap "${a[@]}" skips): the value lands over any
            // item the array may hold or after its last, and where it lands is left to a run.
            for (qsizetype at = 0; at <= size && at < kMaxItems; ++at) {
                Value landed = put(at);
                if (!made.contains(landed))
                    made.append(std::move(landed));
            }
            v = openValue();
            break;
        }
        }
        if (v.items.size() > kMaxItems)
            v = openValue();
        if (!made.contains(v))
            made.append(std::move(v));
    };
    for (const Value& given : values) {
        if (how == How::set) {
            derive(nullptr, given);
            continue;
        }
        for (const Value& old : std::as_const(var->values))
            derive(&old, given);
        if (var->unset)
            derive(nullptr, given);
        // What a shell inherits is a string, no array: its element 0, set, is all it then holds.
        if (var->inherited && how == How::element && index.trimmed() == u"0" && !var->associative)
            derive(nullptr, given);
        else if (var->inherited && !made.contains(openValue()))
            made.append(openValue());
    }
    if (sure) {
        // What it may hold now is what it was given: something new only where it could not hold
        // one of those before.
        const bool grew = var->overflow || std::any_of(made.cbegin(), made.cend(), [&](const Value& v) {
                              return !var->values.contains(v);
                          });
        if (grew)
            ++out.env.version;
        // Past the values a variable keeps, what it holds is kept only in part: as a value a loop
        // grows past the rounds read, it is data but where it decides what runs.
        if (made.size() > kMaxValues) {
            made.resize(kMaxValues);
            var->overflow = true;
            out.budget.partial |= ReadBudget::kPartValues;
        } else {
            var->overflow = false;
        }
        var->values = std::move(made);
        var->unset = false;
        var->inherited = false;
        var->unbounded = var->overflow;
        return;
    }
    for (Value& v : made) {
        if (var->values.contains(v))
            continue;
        if (var->values.size() >= kMaxValues) {
            if (!var->overflow || !var->unbounded)
                ++out.env.version;
            var->overflow = var->unbounded = true;
            out.budget.partial |= ReadBudget::kPartValues;
            break;
        }
        var->values.append(std::move(v));
        ++out.env.version;
    }
}

namespace {

// What the readings of one simple command assign, gathered before the variables get any of it:
// every reading makes its assignments, and where they differ each may be the one.
struct Effects
{
    struct Made
    {
        QList<Value> values;
        Reader::How how = Reader::How::set;
        QString index;
        qsizetype readings = 0;
    };

    ReadLimits& limits;
    const Arrays& arrays;
    std::vector<std::pair<QString, Made>> made; // few: found by a look through them
    QList<QString> exported;
    QList<QString> associative; // declared with -A
    QList<QString> locals;      // made local to a function's body (local, declare or typeset without -g)
    QList<QString> unsets;
    QList<QString> gapped;
    bool parametersSet = false;
    QList<Value> parameters;
    qsizetype shifts = -1;
    QList<Value> items;     // an array's items, as the assignment read last gives them
    QList<Assignment> read; // what the read or mapfile read last assigns

    void note(const Assignment& a, const QList<Value>& values)
    {
        // Readings that assign the one variable differently (an element at a subscript that
        // differs between them) each make an assignment of their own, which then may hold.
        auto found = std::find_if(made.begin(), made.end(), [&](const auto& m) {
            return m.first == a.name && m.second.how == a.how && m.second.index == a.index;
        });
        if (found == made.end()) {
            if (qsizetype(made.size()) >= kMaxNames)
                return;
            made.push_back({a.name, Made{{}, a.how, a.index, 0}});
            found = std::prev(made.end());
        }
        Made* it = &found->second;
        for (const Value& v : values) {
            if (!it->values.contains(v))
                it->values.append(v);
        }
        ++it->readings;
    }
    void noteOne(const Assignment& a) { note(a, {a.value}); }

    // NAME=value words with no program: they assign in the shell itself.
    void assignments(const ShellCommand& c)
    {
        for (const ShellWord& w : c.assignments) {
            if (auto a = assignmentOf(w, arrays, &items))
                note(*a, items.isEmpty() ? QList<Value>{a->value} : items);
        }
    }

    // declare, typeset, local, export and readonly: their NAME=value words, and the names they export.
    void declared(const ShellCommand& c, QStringView program)
    {
        bool exporting = program == u"export";
        bool keyed = false;  // -A
        bool global = program == u"export" || program == u"readonly";
        bool opaque = false; // -i, -l, -u, -c: a run computes the value
        qsizetype k = 1;
        bool shown = false;
        for (; k < c.words.size(); ++k) {
            const QString& w = c.words[k].text;
            if (w == u"--") {
                ++k;
                break;
            }
            if (w.size() < 2 || (w[0] != u'-' && w[0] != u'+'))
                break;
            if (w[0] != u'-')
                continue;
            if (w.contains(u'n'))
                limits.braces = true; // a name that stands for another variable
            opaque = opaque || w.contains(u'i') || w.contains(u'l') || w.contains(u'u') || w.contains(u'c');
            exporting = exporting || w.contains(u'x');
            keyed = keyed || w.contains(u'A');
            global = global || w.contains(u'g');
            shown = shown || w.contains(u'f') || w.contains(u'F') || w.contains(u'p');
        }
        if (shown)
            return;
        for (; k < c.words.size(); ++k) {
            const ShellWord& w = c.words[k];
            const QString name = w.text.section(u'=', 0, 0).section(u'[', 0, 0);
            if (keyed && isName(name) && !associative.contains(name))
                associative.append(name);
            if (!global && isName(name) && !locals.contains(name))
                locals.append(name);
            if (auto a = assignmentOf(w, arrays, &items)) {
                if (opaque)
                    note(*a, {openValue()});
                else
                    note(*a, items.isEmpty() ? QList<Value>{a->value} : items);
                if (exporting)
                    exported.append(a->name);
            } else if (isName(w.text) && exporting) {
                exported.append(w.text);
            }
        }
    }

    // read, mapfile and readarray from a literal input.
    void readInput(const ShellCommand& c, QStringView program, const ReadInput& input, bool pending)
    {
        read.clear();
        if (program == u"read")
            input.read(c, read, pending);
        else
            input.mapfile(c, read, pending);
        for (const Assignment& a : std::as_const(read))
            noteOne(a);
    }

    // printf -v NAME: what it stores ("printf -v a[1] …" stores an element).
    void printfStore(const ShellCommand& c)
    {
        const std::optional<PrintfStore> stored = printfStored(c.words, 1);
        if (!stored)
            return;
        ShellWord named{stored->name + u'=' + stored->value, c.words.front().at, c.words.front().end,
                        stored->open};
        if (auto a = assignmentOf(named, arrays, nullptr)) {
            if (!stored->known || stored->open)
                a->value = openValue();
            noteOne(*a);
        }
    }

    // unset NAMES (with -f, functions: kept, they may be defined again).
    void unsetNames(const ShellCommand& c)
    {
        for (qsizetype k = 1; k < c.words.size(); ++k) {
            const QString& w = c.words[k].text;
            if (w == u"-f")
                break;
            if (isName(w) && !unsets.contains(w))
                unsets.append(w);
            else if (const qsizetype b = w.indexOf(u'['); b > 0 && isName(QStringView(w).left(b)))
                gapped.append(w.left(b)); // an element: what is left may have a gap
        }
    }

    // set WORDS: the positional parameters they give, if any.
    void parametersGiven(std::optional<Value> p)
    {
        if (!p)
            return;
        parametersSet = true;
        if (!parameters.contains(*p))
            parameters.append(std::move(*p));
    }

    // shift [N]
    void shiftCount(const ShellCommand& c)
    {
        bool ok = true;
        const qsizetype n = c.words.size() > 1 ? c.words[1].text.toLongLong(&ok) : 1;
        shifts = ok && n >= 0 ? std::max(shifts, n) : kMaxItems;
    }
};

} // namespace

void Reader::effects(qsizetype from, qsizetype to, bool sure, const Arrays& arrays, bool inputPending)
{
    to = std::min(to, out.commands.size());
    // Most commands assign nothing.
    static const QStringList kAssigning{
        QStringLiteral("declare"), QStringLiteral("typeset"),  QStringLiteral("local"),   QStringLiteral("export"),
        QStringLiteral("readonly"), QStringLiteral("read"),    QStringLiteral("mapfile"), QStringLiteral("readarray"),
        QStringLiteral("printf"),  QStringLiteral("unset"),    QStringLiteral("set"),     QStringLiteral("shift"),
        QStringLiteral("let")};
    bool any = false;
    for (qsizetype i = from; i < to && !any; ++i) {
        const ShellCommand& c = out.commands[i];
        any = c.words.isEmpty() ? !c.assignments.isEmpty()
                                : kAssigning.contains(baseName(c.words.front().text));
    }
    // Made once the here-documents are read: made before as well, it would move twice.
    if (!inputPending)
        moveFolder(from, to);
    if (!any)
        return;
    Effects e{out.budget.limits, arrays};
    const ReadInput input(fieldSeparators());
    QSet<QString> partlyRead; // what a read of the loop's input kept only in part assigns
    for (qsizetype i = from; i < to; ++i) {
        const ShellCommand& c = out.commands[i];
        if (c.words.isEmpty()) {
            e.assignments(c);
            continue;
        }
        const QStringView program = baseName(c.words.front().text);
        if (program == u"declare" || program == u"typeset" || program == u"local" || program == u"export" ||
            program == u"readonly")
            e.declared(c, program);
        else if (program == u"read" && loopFed && c.fed.isEmpty() && readsLines(c)) {
            // A read of the loop around it: any remainder of a line of what the loop reads.
            ShellCommand fed = c;
            QList<Assignment> all;
            for (const QString& rest : *loopFed) {
                fed.fed = {ShellWord{rest, c.words.front().at, c.words.front().end}};
                e.read.clear();
                input.read(fed, e.read, false);
                all += e.read;
            }
            if (loopFedPartial) {
                for (const Assignment& a : std::as_const(all))
                    partlyRead.insert(a.name);
            }
            for (qsizetype k = 0; k < all.size(); ++k) {
                QList<Value> values;
                for (const Assignment& a : std::as_const(all)) {
                    if (a.name == all[k].name && !values.contains(a.value))
                        values.append(a.value);
                }
                if (std::none_of(all.cbegin(), all.cbegin() + k, [&](const Assignment& a) { return a.name == all[k].name; }))
                    e.note(all[k], values);
            }
        } else if (program == u"read" || program == u"mapfile" || program == u"readarray")
            e.readInput(c, program, input, inputPending);
        else if (program == u"printf")
            e.printfStore(c);
        else if (program == u"unset")
            e.unsetNames(c);
        else if (program == u"set")
            e.parametersGiven(setParameters(c));
        else if (program == u"shift")
            e.shiftCount(c);
        else if (program == u"let") {
            for (qsizetype k = 1; k < c.words.size(); ++k)
                arithmeticAssigns(c.words[k].text);
        }
    }
    for (const QString& name : std::as_const(e.associative)) {
        if (Variable* v = variable(name, true))
            v->associative = true;
    }
    // In a function's body, what it makes local holds until the body ends: made local unset, it
    // then surely holds what the body surely assigns it.
    Open* function = e.locals.isEmpty() && !localsSure ? nullptr : functionBody(false);
    for (const QString& name : std::as_const(e.locals)) {
        if (!function)
            break;
        Variable* v = variable(name, false);
        if (!function->locals.contains(name))
            function->locals.insert(name, v ? std::optional<Variable>(*v) : std::nullopt);
        if (!v && !(v = variable(name, true)))
            continue;
        const Variable was = *v;
        if (localsSure && std::none_of(e.made.cbegin(), e.made.cend(), [&](const auto& m) { return m.first == name; })) {
            *v = Variable();
            v->inherited = false;
        } else {
            v->unset = true;
        }
        if (v->holdsMoreThan(was))
            ++out.env.version;
    }
    // Where only the construct around it may not run, what it surely does there holds there.
    Open* around = joinAt >= 0 && joinAt < qsizetype(opens.size()) ? &opens[size_t(joinAt)] : nullptr;
    const auto aroundSure = [&](const QString& name) {
        if (!around || name == u"@")
            return false;
        joinSave(*around, name);
        return true;
    };
    // What a command makes of a value a loop grows past the rounds read grows with it.
    const bool grown = std::any_of(out.commands.cbegin() + from, out.commands.cbegin() + to, [](const ShellCommand& c) {
        const auto unbounded = [](const ShellWord& w) { return w.unbounded; };
        return std::any_of(c.words.cbegin(), c.words.cend(), unbounded) ||
               std::any_of(c.assignments.cbegin(), c.assignments.cend(), unbounded) ||
               std::any_of(c.redirections.cbegin(), c.redirections.cend(), unbounded);
    });
    for (const auto& [name, m] : e.made) {
        const bool local = localsSure && function && function->locals.contains(name);
        const bool whole = m.readings == to - from;
        assign(name, m.values, m.how, m.index,
               whole && (sure || local || loopReadSure || aroundSure(name)));
        Variable* v = grown || partlyRead.contains(name) ? variable(name, false) : nullptr;
        if (v && !v->unbounded) {
            v->unbounded = true;
            ++out.env.version;
        }
    }
    for (const QString& name : std::as_const(e.unsets))
        unsetVariable(name, sure || aroundSure(name));
    for (const QString& name : std::as_const(e.gapped)) {
        if (variable(name, false))
            assign(name, {openValue()}, How::set, QString(), false);
    }
    for (const QString& name : std::as_const(e.exported)) {
        if (Variable* v = variable(name, true))
            v->exported = true;
    }
    // The positional parameters too (set --, shift), where they are the shell's own there.
    const auto parametersAround = [&] {
        if (!around)
            return false;
        joinSave(*around, QStringLiteral("@"));
        return true;
    };
    if (e.parametersSet)
        assign(QStringLiteral("@"), e.parameters, How::set, QString(), sure || parametersAround());
    if (e.shifts >= 0)
        shift(e.shifts, sure || parametersAround());
}

void Reader::moveFolder(qsizetype from, qsizetype to)
{
    // cd, pushd and popd move the folder the shell works in. Where one fails the shell stays where
    // it was: the folder it named is one the shell may be in after it, the one before another.
    QList<Value> moved;
    for (qsizetype i = from; i < to; ++i) {
        const ShellCommand& c = out.commands[i];
        const qsizetype p = programIndex(c);
        if (p >= c.words.size())
            continue;
        const QStringView program = baseName(c.words[p].text);
        if (program != u"cd" && program != u"pushd" && program != u"popd")
            continue;
        if (!out.budget.spend(1, 0))
            return;
        for (Value& v : movedFolders(c, p, out.env, out.home)) {
            if (!moved.contains(v))
                moved.append(std::move(v));
        }
    }
    if (moved.isEmpty())
        return;
    // Where it worked before is what OLDPWD then holds ("cd -", "~-").
    QList<Value> before;
    const Variable* was = variable(workingFolderName(), false);
    if (!was || was->unset || was->inherited)
        before.append(out.home.isEmpty() ? openValue() : Value{{out.home}, false});
    for (const Value& v : was ? was->values : QList<Value>()) {
        Value folder = v.open || v.items.isEmpty() ? openValue() : Value{{v.items.front()}, false};
        if (!before.contains(folder))
            before.append(std::move(folder));
    }
    assign(QStringLiteral("OLDPWD"), before, How::set, QString(), false);
    assign(workingFolderName(), moved, How::set, QString(), false);
    // A shell it starts begins where it works.
    if (Variable* v = variable(workingFolderName(), false))
        v->exported = true;
}

// set [options] [--] [words]: the positional parameters its words give, if it gives any.
std::optional<Value> Reader::setParameters(const ShellCommand& c)
{
    // The words from `k` on, as one value: open if any of them is.
    const auto from = [&](qsizetype k) {
        Value v;
        bool open = false;
        for (; k < c.words.size(); ++k) {
            v.items << c.words[k].text;
            open = open || c.words[k].open;
        }
        return open ? openValue() : v;
    };
    for (qsizetype k = 1; k < c.words.size(); ++k) {
        const QString& w = c.words[k].text;
        if (w == u"--" || w == u"-")
            return from(k + 1);
        if (w.size() > 1 && (w[0] == u'-' || w[0] == u'+')) {
            if ((w == u"-o" || w == u"+o") && k + 1 < c.words.size())
                ++k;
            continue;
        }
        return from(k);
    }
    return std::nullopt;
}

void Reader::shift(qsizetype n, bool sure)
{
    Variable* var = variable(QStringLiteral("@"), false);
    if (!var)
        return;
    QList<Value> made;
    for (const Value& v : std::as_const(var->values)) {
        Value s = v;
        if (!s.open)
            s.items = s.items.mid(std::min(n, s.items.size()));
        if (!made.contains(s))
            made.append(std::move(s));
    }
    const Variable was = *var;
    if (sure) {
        var->values = made;
    } else {
        for (Value& v : made) {
            if (!var->values.contains(v) && var->values.size() < kMaxValues)
                var->values.append(std::move(v));
        }
    }
    if (var->holdsMoreThan(was))
        ++out.env.version;
}

void Reader::unsetVariable(const QString& name, bool sure)
{
    Variable* var = variable(name, sure);
    if (!var)
        return;
    const Variable was = *var;
    if (sure) {
        *var = Variable();
        var->inherited = false;
    } else {
        var->unset = true;
    }
    if (var->holdsMoreThan(was))
        ++out.env.version;
}

} // namespace ApprovalGate::shell
