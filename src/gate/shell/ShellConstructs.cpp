// The constructs that hold commands, as the variables see them: whether what they hold surely runs
// (a branch, a loop, a case, a subshell or a function's body may not, or may run more than once), a
// loop's body read again while it gives its variables values they could not hold before, a
// function's body kept for its calls, and a group in a pipeline, whose assignments stay in its own
// shell.
#include "ShellGiven.h"
#include "ShellNested.h"
#include "ShellReaderParts.h"

#include <optional>
#include <utility>

namespace ApprovalGate::shell {

namespace {

Value noParameters()
{
    return Value{};
}

// What a variable may hold where either of two ways may have led: every value of both.
bool unite(Variable& into, const Variable& other)
{
    bool grew = false;
    for (const Value& value : other.values) {
        if (into.values.contains(value))
            continue;
        if (into.values.size() >= kMaxValues) {
            into.overflow = true;
            break;
        }
        into.values.append(value);
        grew = true;
    }
    grew = grew || (other.unset && !into.unset) || (other.inherited && !into.inherited) ||
           (other.overflow && !into.overflow) || (other.unbounded && !into.unbounded);
    into.unset = into.unset || other.unset;
    into.inherited = into.inherited || other.inherited;
    into.exported = into.exported || other.exported;
    into.overflow = into.overflow || other.overflow;
    into.unbounded = into.unbounded || other.unbounded;
    into.associative = into.associative || other.associative;
    return grew;
}

// Whether any of the variables `now` may hold something it could not in `start` (one missing from
// either is unset or inherited).
bool holdsMore(const QHash<QString, Variable>& now, const QHash<QString, Variable>& start)
{
    const Variable none;
    for (auto v = now.cbegin(); v != now.cend(); ++v) {
        const auto s = start.constFind(v.key());
        if (v->holdsMoreThan(s == start.cend() ? none : *s))
            return true;
    }
    for (auto s = start.cbegin(); s != start.cend(); ++s) {
        if (!now.contains(s.key()) && none.holdsMoreThan(*s))
            return true;
    }
    return false;
}

// What a round of a loop's body read again still changed, `last` holding what held where it began:
// each variable that may hold what it could not there is marked unbounded, and each file it
// changed is left to a run (Environment::lostFiles). Whether anything was marked anew; none where
// a function or an alias changed, which nothing marks.
std::optional<bool> markGrown(Environment& env, const Environment& last)
{
    if (env.aliases != last.aliases || env.functions.size() != last.functions.size())
        return std::nullopt;
    for (auto f = env.functions.cbegin(); f != env.functions.cend(); ++f) {
        const auto was = last.functions.constFind(f.key());
        if (was == last.functions.cend() || was->body != f->body || was->at != f->at)
            return std::nullopt;
    }
    bool more = false;
    const Variable none;
    for (auto v = env.variables.begin(); v != env.variables.end(); ++v) {
        const auto found = last.variables.constFind(v.key());
        const Variable& was = found == last.variables.cend() ? none : *found;
        // One the round itself marked (what it made of a value marked before) is marked anew too.
        if (!v->unbounded && v->holdsMoreThan(was))
            v->unbounded = true;
        more = more || (v->unbounded && !was.unbounded);
    }
    for (auto f = env.files.begin(); f != env.files.end(); ++f) {
        if (env.lostFiles.contains(f.key()) || last.files.value(f.key()) == *f)
            continue;
        env.lostFiles.insert(f.key());
        f->clear();
        more = true;
    }
    if (more) {
        ++env.version;
        ++env.definitions;
    }
    return more;
}

} // namespace

void Reader::opened(char kind, bool conditional, qsizetype start)
{
    Open o;
    o.kind = kind;
    o.conditional = conditional;
    o.start = start;
    o.version = out.env.version;
    o.commands = out.commands.size();
    o.conditionalOuter = out.conditional;
    o.strayAt = stray;
    o.simplesAt = out.simples;
    o.conditionalBelow = !opens.empty() && (opens.back().conditionalBelow || opens.back().conditional);
    if (kind == 'c' || kind == 'i' || kind == 'l') {
        o.caseSure = definite();
        o.caseAround = o.caseSure ? -1 : joinAround(false, false);
        o.branchOpen = kind == 'i'; // an if's first branch: its condition and what "then" runs
    }
    if (!functionName.isEmpty()) {
        o.function = std::exchange(functionName, {});
        o.conditional = true;
        o.conditionalAt = out.conditional;
        // Where it is defined, its body is read as if run once with no arguments: each call reads it
        // again with the arguments the call gives.
        if (Variable* p = variable(QStringLiteral("@"), false)) {
            o.parameters = *p;
            o.hadParameters = true;
        }
        if (Variable* p = variable(QStringLiteral("@"), true)) {
            *p = Variable();
            p->values = {noParameters()};
            p->unset = p->inherited = false;
        }
    }
    // A group or a case may turn out to stand in a pipeline: what it assigns is then undone in
    // part. Keeping what held before it costs what copying the variables does, once they change.
    if (((kind == '{' && !o.conditional) || kind == 'c') && out.budget.spend(0, out.env.variables.size())) {
        o.before = out.env.variables;
        o.beforeKept = true;
    }
    opens.push_back(std::move(o));
}

void Reader::closed(char kind, qsizetype start, qsizetype end)
{
    auto it = std::find_if(opens.rbegin(), opens.rend(), [&](const Open& o) { return o.kind == kind; });
    if (it == opens.rend()) {
        // A closing word with nothing open: whatever follows is read as if it may not run.
        ++stray;
        return;
    }
    // Constructs left open inside it end with it.
    for (auto inner = opens.rbegin(); inner != it; ++inner)
        join(*inner);
    Open o = std::move(*it);
    opens.erase(std::prev(it.base()), opens.end());
    leftBelow = std::min(leftBelow, opens.size());
    // A group or a case that turns out to stand in a pipeline or in the background ran in a shell
    // of its own: what it assigned may or may not hold after it.
    const qsizetype after = blanksFrom(end);
    const bool apart = (at(after) == u'|' && next(after) != u'|') ||
                       (at(after) == u'&' && next(after) != u'&' && next(after) != u'>');
    bool ranOnce = false;
    if (kind == 'c' || kind == 'i')
        caseClosed(o, apart);
    else if (kind != 'l' || !(ranOnce = loopRanOnce(o, apart)))
        join(o);
    closedFrom = o.commands; // all its commands write into a pipe that follows
    if (kind == 'l') {
        readAgain(o, start, ranOnce);
        if (o.variable) {
            Variable* v = variable(*o.variable, true);
            const Variable before = o.saved ? *o.saved : Variable();
            if (v) {
                bool grew = false;
                for (const Value& value : before.values) {
                    if (!v->values.contains(value) && v->values.size() < kMaxValues) {
                        v->values.append(value);
                        grew = true;
                    }
                }
                grew = grew || (before.unset && !v->unset) || (before.inherited && !v->inherited) ||
                       (before.overflow && !v->overflow) || (before.unbounded && !v->unbounded);
                v->unset = v->unset || before.unset;
                v->inherited = v->inherited || before.inherited;
                v->exported = v->exported || before.exported;
                v->overflow = v->overflow || before.overflow;
                v->unbounded = v->unbounded || before.unbounded;
                if (grew)
                    ++out.env.version;
            }
        }
    }
    if (!o.function.isEmpty()) {
        Environment& env = out.env;
        Function f{QString(reinterpret_cast<const QChar*>(s + o.start), end - o.start),
                   out.budget.placement.start(offset(o.start)), out.budget.placement.finish(endOffset(end))};
        const auto kept = env.functions.constFind(o.function);
        // The same body defined again (a loop's round read again) holds nothing new.
        if (kept == env.functions.cend() || kept->body != f.body || kept->at != f.at) {
            if (kept != env.functions.cend() || env.functions.size() < kMaxNames)
                env.functions.insert(o.function, std::move(f));
            else
                env.untracked = true;
            ++env.version;
            ++env.definitions;
        }
        // Its local variables end with it.
        for (auto l = o.locals.cbegin(); l != o.locals.cend(); ++l) {
            if (l.value())
                env.variables.insert(l.key(), *l.value());
            else
                env.variables.remove(l.key());
        }
        if (o.hadParameters) {
            if (Variable* p = variable(QStringLiteral("@"), true))
                *p = *o.parameters;
        } else {
            env.variables.remove(QStringLiteral("@"));
        }
    }
    if (apart && o.beforeKept) {
        bool grew = false;
        for (auto v = out.env.variables.begin(); v != out.env.variables.end(); ++v) {
            const auto b = o.before.constFind(v.key());
            if (b == o.before.cend()) {
                grew = grew || !v->unset || !v->inherited;
                v->unset = v->inherited = true;
                continue;
            }
            // Something new only where it now holds what it did not where the group began.
            v->widen(*b);
            grew = grew || v->holdsMoreThan(*b);
        }
        if (grew)
            ++out.env.version;
    }
}

qsizetype Reader::joinAround(bool piped, bool counted) const
{
    // An "&&", "||" or "|" right before the construct the command stands first in is that
    // construct's (Open::conditional); one after a command in it is the command's.
    const bool first = !opens.empty() && opens.back().simplesAt == out.simples - (counted ? 1 : 0);
    if ((andOr || pipeIn || piped) && !first)
        return -1;
    // The innermost that may not run (a loop's round, an if, a case, a group or a subshell); or,
    // in a substitution, the outermost in it, which surely runs where the substitution does. One
    // that a command may have left before this one is none.
    const auto joinable = [&](qsizetype k) {
        const Open& o = opens[size_t(k)];
        return o.kind != 0 && o.conditionalOuter == out.conditional && o.strayAt == stray && size_t(k) >= leftBelow;
    };
    qsizetype outermost = -1;
    for (qsizetype k = qsizetype(opens.size()) - 1; k >= 0; --k) {
        const Open& o = opens[size_t(k)];
        if (o.conditionalOuter != out.conditional)
            break;
        if (o.conditional)
            return joinable(k) ? k : -1;
        outermost = joinable(k) ? k : -1;
    }
    // Nothing around may not run: definite() tells, but for a substitution.
    return out.conditional > 0 ? outermost : -1;
}

bool Reader::loopRanOnce(Open& o, bool apart)
{
    // A loop whose body surely runs once: what a round surely assigns replaces what held before
    // it, wherever the loop itself surely runs (the construct around it, where that may not run,
    // keeps what held before to join it back). A break or a return only leaves it where what the
    // round surely assigned up to there holds: what comes after it in the round only adds.
    if (!o.runsOnce || apart)
        return false;
    Open* around = o.caseAround >= 0 && o.caseAround < qsizetype(opens.size()) ? &opens[size_t(o.caseAround)] : nullptr;
    if (!o.caseSure && !around)
        return false;
    if (around) {
        for (auto saved = o.joinSaved.cbegin(); saved != o.joinSaved.cend(); ++saved)
            saveBefore(*around, saved.key(), saved.value());
        if (o.variable)
            saveBefore(*around, *o.variable, o.saved ? *o.saved : Variable());
    }
    o.joinSaved.clear();
    o.variable.reset();
    return true;
}

void Reader::saveBefore(Open& o, const QString& name, const Variable& value)
{
    if (!o.joinSaved.contains(name))
        o.joinSaved.insert(name, value);
    if (o.kind == 'c' || o.kind == 'i')
        o.branchAssigned.insert(name);
}

void Reader::joinSave(Open& o, const QString& name)
{
    const Variable* v = variable(name, false);
    saveBefore(o, name, v ? *v : Variable());
}

void Reader::leaves(const ShellCommand& command)
{
    // return, exit, break and continue leave what stands around them (exit may leave only a
    // subshell, break a loop: every construct open is taken as left); eval and source may hold
    // one, exec with a program never comes back. Names compared by their length first.
    using L = QLatin1StringView;
    qsizetype k = 0;
    while (k < command.words.size() &&
           (command.words[k].text == L("builtin") || command.words[k].text == L("command")))
        ++k;
    if (k >= command.words.size())
        return;
    const ShellWord& w = command.words[k];
    const QString& p = w.text;
    const bool leaving = w.open || w.pattern || p == L("return") || p == L("exit") || p == L("break") ||
                         p == L("continue") || p == L("logout") || p == L("eval") || p == L("source") ||
                         p == L(".") || (p == L("exec") && k + 1 < command.words.size());
    if (leaving) {
        leftBelow = opens.size();
        // Outside every construct, only a script read in the shell that runs it (eval, source, a
        // function's body) is left by return: the text itself goes on past it.
        gone = gone || (opens.empty() && out.budget.scripts > 0);
    }
    // What may end a loop before its last round: all of those but a plain continue (a function's
    // break ends no loop of its caller's).
    if (leaving && !(p == L("continue") && k + 1 == command.words.size())) {
        for (Open& o : opens)
            o.broken = true;
    }
    // A variable made read-only fails an assignment later.
    if (p == L("readonly") || p == L("source") || p == L(".") || p == L("eval") ||
        ((p == L("declare") || p == L("typeset") || p == L("local")) &&
         std::any_of(command.words.cbegin() + k + 1, command.words.cend(),
                     [](const ShellWord& o) { return o.text.startsWith(u'-') && o.text.contains(u'r'); })))
        out.env.readonly = true;
}

void Reader::join(Open& o)
{
    // Something may hold what it could not before only where what the construct left is not
    // among what held where it began (a loop's round read again ends where it began).
    for (auto saved = o.joinSaved.cbegin(); saved != o.joinSaved.cend(); ++saved) {
        Variable* v = variable(saved.key(), true);
        if (!v)
            continue;
        const bool grows = v->holdsMoreThan(saved.value());
        unite(*v, saved.value());
        if (grows)
            ++out.env.version;
    }
    o.joinSaved.clear();
}

void Reader::branchEnded(Open& c, bool fallthrough)
{
    if (!c.branchOpen)
        return;
    c.branchOpen = false;
    c.caseFallthrough = c.caseFallthrough || fallthrough;
    if (!c.caseDone) {
        // What the variables every branch so far surely assigned may hold after any of them.
        QHash<QString, Variable> ends;
        for (const QString& name : std::as_const(c.branchAssigned)) {
            const Variable* v = variable(name, false);
            if (!v || (c.caseEnds && !c.caseEnds->contains(name)))
                continue;
            Variable joined = *v;
            if (c.caseEnds)
                unite(joined, c.caseEnds->value(name));
            ends.insert(name, joined);
        }
        c.caseEnds = std::move(ends);
        c.caseDone = c.branchCatchAll;
    }
    c.branchAssigned.clear();
    join(c);
}

void Reader::caseClosed(Open& c, bool apart)
{
    branchEnded(c, false);
    join(c);
    if (apart)
        return;
    // A branch surely runs once reached, and none goes on into the next: one of the branches up
    // to it surely ran, so what each of them surely assigned replaces what the variable held,
    // wherever the case itself surely runs.
    if (!c.caseDone || c.caseFallthrough || !c.caseEnds)
        return;
    Open* around = c.caseAround >= 0 && c.caseAround < qsizetype(opens.size()) ? &opens[size_t(c.caseAround)] : nullptr;
    if (!c.caseSure && !around)
        return;
    for (auto e = c.caseEnds->cbegin(); e != c.caseEnds->cend(); ++e) {
        if (around)
            joinSave(*around, e.key());
        if (Variable* v = variable(e.key(), true)) {
            const Variable& end = e.value();
            const bool grows = end.holdsMoreThan(*v);
            *v = end;
            if (grows)
                ++out.env.version;
        }
    }
}

Reader::Open* Reader::functionBody(bool sure)
{
    for (auto o = opens.rbegin(); o != opens.rend(); ++o) {
        if (!o->function.isEmpty()) {
            if (sure && (andOr || again || pipeIn || stray > 0 || out.conditional != o->conditionalAt))
                return nullptr;
            return &*o;
        }
        if (sure && o->conditional)
            return nullptr;
    }
    return nullptr;
}

void Reader::loopStart(qsizetype doAt)
{
    if (opens.empty() || opens.back().kind != 'l') {
        loopName.clear();
        return;
    }
    Open& loop = opens.back();
    loop.condition = false;
    loop.runsOnce = !loopName.isEmpty() && loopSurely && !loopOverflow;
    loop.count = loopName.isEmpty() || loopOverflow ? 0 : loopCount;
    if (loopName.isEmpty() && loop.body >= 0 && doAt > loop.body) {
        // while true, while : and until false run their body once (true and : no function or
        // alias of the text's).
        QStringView condition(s + loop.body, doAt - loop.body);
        condition = condition.trimmed();
        while (condition.endsWith(u';'))
            condition = condition.chopped(1).trimmed();
        const QString word = condition.toString();
        loop.runsOnce = (loop.until ? word == u"false" : (word == u"true" || word == u":")) &&
                        !out.env.functions.contains(word) && !out.env.aliases.contains(word);
    }
    if (loop.body < 0)
        loop.body = pos;
    if (!loopName.isEmpty()) {
        // A list the text gives runs the body at least once: the variable surely takes one of its
        // words, wherever the loop itself surely runs.
        const bool around = out.conditional == 0 && !andOr && !again && depth == 0 && stray == 0 &&
                            !opens.back().conditionalBelow && leftBelow == 0;
        // In the body it surely holds one of them; after the loop, where the loop may not have run,
        // what it held before too.
        if (!around && !loop.variable) {
            loop.variable = loopName;
            if (const Variable* v = variable(loopName, false))
                loop.saved = *v;
        }
        if (loopOverflow) {
            // More words than a variable keeps: kept only in part, as what a loop grows.
            assign(loopName, {openValue()}, How::set, QString(), true);
            if (Variable* v = variable(loopName, false))
                v->overflow = v->unbounded = true;
            out.budget.partial |= ReadBudget::kPartValues;
        } else if (!loopRounds.isEmpty() && out.rereading < kMaxRereadNesting) {
            // Round by round: the first holds the first word (readRounds reads the others).
            loop.rounds = std::move(loopRounds);
            loop.roundVariable = loopName;
            assign(loopName, {loop.rounds.front()}, How::set, QString(), true);
        } else if (!loopValues.isEmpty()) {
            assign(loopName, loopValues, How::set, QString(), true);
        }
        if (Variable* v = loopUnbounded ? variable(loopName, false) : nullptr)
            v->unbounded = true;
        loopName.clear();
    }
    loop.version = out.env.version;
}

void Reader::readRounds(Open& loop, qsizetype end, bool ranOnce)
{
    // Where the first round surely ran and nothing before a round may end the loop, the round
    // surely runs too: what it surely assigns replaces what held before it, as the first's did
    // (the construct around the loop, where that may not run, keeps what held before to join it
    // back). Elsewhere a round only adds what it may leave.
    Open* around = loop.caseAround >= 0 && loop.caseAround < qsizetype(opens.size()) ? &opens[size_t(loop.caseAround)]
                                                                                   : nullptr;
    bool sure = ranOnce && !loop.broken;
    for (qsizetype r = 1; r < loop.rounds.size(); ++r) {
        if (out.budget.spent())
            return;
        Reader body(out, s, end, origin, depth);
        body.pos = loop.body;
        body.again = true;
        body.deferring = deferring || !waiting.empty();
        body.opened('l', true, loop.body);
        // The variable holds this round's word in it; where the round may not run, what it held
        // before too after it.
        body.joinSave(body.opens.front(), loop.roundVariable);
        assign(loop.roundVariable, {loop.rounds[r]}, How::set, QString(), true);
        ++out.rereading;
        body.script(false);
        --out.rereading;
        handOnWaiting(body);
        // What the body leaves open ends with it (a stray closing word may have closed the round).
        while (body.opens.size() > 1) {
            body.join(body.opens.back());
            body.opens.pop_back();
        }
        if (body.opens.empty()) {
            sure = false;
            continue;
        }
        Open& round = body.opens.front();
        if (sure) {
            if (around) {
                for (auto saved = round.joinSaved.cbegin(); saved != round.joinSaved.cend(); ++saved)
                    saveBefore(*around, saved.key(), saved.value());
            }
            round.joinSaved.clear();
        } else {
            body.join(round);
        }
        sure = sure && !round.broken;
    }
}

void Reader::handOnWaiting(Reader& round)
{
    // A round's commands that wait for the line's here-documents wait after those read before
    // them: made as they are in the order bash runs them.
    for (Waiting& w : round.waiting)
        waiting.push_back(std::move(w));
    round.waiting.clear();
}

void Reader::readAgain(Open& loop, qsizetype end, bool ranOnce)
{
    if (loop.body < 0 || loop.body >= end)
        return;
    if (!loop.rounds.isEmpty()) {
        readRounds(loop, end, ranOnce);
        return;
    }
    // A loop over a list the text gives runs as many rounds as it has words: read that many times,
    // every value it may give is known.
    const bool counted = loop.count > 0 && loop.count <= kMaxCountedRounds;
    // What held where the last round read began.
    std::optional<Environment> last;
    for (int round = 0; out.env.version != loop.version; ++round) {
        if (counted && round + 1 >= loop.count)
            return;
        if (out.rereading >= kMaxRereadNesting) {
            out.budget.limits.rounds = true;
            return;
        }
        if (!counted && round >= kMaxRereads) {
            // What the last round still changed grows round after round: it is marked so, and read
            // once more, so that what the body makes of it is marked too, until nothing new is.
            const std::optional<bool> more = last ? markGrown(out.env, *last) : std::nullopt;
            if (!more || round >= 2 * kMaxRereads) {
                out.budget.limits.rounds = true;
                return;
            }
            if (!*more)
                return;
            out.budget.partial |= ReadBudget::kPartRounds;
        }
        // Reading the body again costs what reading its text does (Reader::script).
        loop.version = out.env.version;
        // What held where the round began: another round only where this one leaves something
        // that could not hold there (a value a call made and took back again is nothing new).
        const bool kept = out.budget.spend(0, out.env.variables.size() + out.env.files.size());
        last.reset();
        if (kept)
            last = out.env;
        const QHash<QString, Variable> start = kept ? last->variables : QHash<QString, Variable>();
        const quint64 definitions = out.env.definitions;
        Reader body(out, s, end, origin, depth);
        body.pos = loop.body;
        body.again = true;
        body.deferring = deferring || !waiting.empty();
        // The round read again is a construct that may not run: what it surely reaches holds in it
        // and is joined to what held where it began.
        body.opened('l', true, loop.body);
        body.opens.back().input = loop.input;
        ++out.rereading;
        body.script(false);
        --out.rereading;
        handOnWaiting(body);
        for (auto o = body.opens.rbegin(); o != body.opens.rend(); ++o)
            body.join(*o);
        if (kept && out.env.definitions == definitions && !holdsMore(out.env.variables, start))
            loop.version = out.env.version;
    }
}

bool Reader::runsWhatItReads(const ShellCommand& c) const
{
    const qsizetype p = programIndex(c);
    if (p >= c.words.size())
        return true;
    const QString& name = c.words[p].text;
    // A plain word after it: where it would decide, so does what the program reads.
    QList<ShellWord> words = c.words;
    words.append(ShellWord{QStringLiteral("x"), c.words.back().end, c.words.back().end});
    return decidingFrom(words, p, out.env.functions.contains(name) || out.env.aliases.contains(name)) <= p + 1;
}

void Reader::programsGiven(qsizetype from, qsizetype to, qsizetype fedFrom, qsizetype fedTo)
{
    if (out.budget.speculative)
        return;
    const auto unbounded = [](const ShellWord& w) { return w.unbounded; };
    const auto grown = [&](const ShellCommand& c) {
        return std::any_of(c.words.cbegin(), c.words.cend(), unbounded) ||
               std::any_of(c.assignments.cbegin(), c.assignments.cend(), unbounded);
    };
    // A value a loop grows past the rounds read is data, but where it decides what runs: as the
    // program or a wrapper's word, or as a word of a program that may run what it is given (or
    // what the command before writes into its pipe).
    const auto decides = [&](const ShellCommand& c, qsizetype p, bool fed) {
        if (p >= c.words.size())
            return false;
        const QString& name = c.words[p].text;
        const qsizetype from = decidingFrom(c.words, p, out.env.functions.contains(name) || out.env.aliases.contains(name));
        return std::any_of(c.words.cbegin(), c.words.cbegin() + p + 1, unbounded) ||
               std::any_of(c.words.cbegin() + from, c.words.cend(), unbounded) ||
               (from == p + 1 && (fed || grown(c)));
    };
    // A file kept only in part (what a loop grew, past the values a file keeps) is data too, but
    // where it runs: as the program, as the script a shell or source is given, as make's makefile.
    const auto runsLost = [&](const ShellCommand& c, qsizetype p) {
        if (out.env.lostFiles.isEmpty() || p >= c.words.size())
            return false;
        const auto lost = [&](const ShellWord& w) {
            const QStringList keys = writtenFiles(w.text, out.env, out.home, &out.budget);
            return std::any_of(keys.cbegin(), keys.cend(), [&](const QString& key) { return out.env.lostFiles.contains(key); });
        };
        const QStringView name = baseName(c.words[p].text);
        if (name == u"make" || name == u"gmake") {
            return std::any_of(out.env.lostFiles.cbegin(), out.env.lostFiles.cend(), [](const QString& path) {
                const QStringView file = baseName(path);
                return file == u"Makefile" || file == u"makefile" || file == u"GNUmakefile";
            });
        }
        if (lost(c.words[p]))
            return true;
        if (!Given::isShell(name) && name != u"source" && name != u".")
            return false;
        for (qsizetype i = p + 1; i < c.words.size(); ++i) {
            if (!c.words[i].text.startsWith(u'-') || c.words[i].text == u"-")
                return lost(c.words[i]);
            if (c.words[i].text == u"-c")
                return false;
        }
        return false;
    };
    bool fed = false;
    for (qsizetype k = std::max<qsizetype>(fedFrom, 0); k < fedTo && k < out.commands.size(); ++k)
        fed = fed || grown(out.commands[k]);
    for (qsizetype k = from; k < to && k < out.commands.size(); ++k) {
        const ShellCommand& c = out.commands[k];
        if (runsLost(c, programIndex(c)))
            out.budget.limits.values = true;
        const bool any = std::any_of(c.words.cbegin(), c.words.cend(), [](const ShellWord& w) { return w.open || w.pattern; });
        if (!any && !fed && !grown(c))
            continue;
        const qsizetype p = programIndex(c);
        if (decides(c, p, fed))
            out.budget.keptInPart();
        else if (p < c.words.size() && (c.words[p].open || c.words[p].pattern))
            out.budget.limits.program = true;
    }
}

qsizetype Reader::loopEnd(qsizetype from) const
{
    // Every unquoted while, until, for and select opens a loop (counting words that only look like
    // one finds the end later, or none); a "done" where a command starts closes one. A
    // here-document in it is not looked through.
    int loops = 1;
    bool commandStart = false;
    const auto word = [&](qsizetype i, const char* w) {
        const qsizetype size = qsizetype(qstrlen(w));
        if (i + size > n || (i > 0 && !meta(s[i - 1])) || (i + size < n && !meta(s[i + size])))
            return false;
        for (qsizetype k = 0; k < size; ++k) {
            if (s[i + k] != char16_t(w[k]))
                return false;
        }
        return true;
    };
    for (qsizetype i = from; i < n;) {
        const char16_t c = s[i];
        if (c == u'\\') {
            i += 2;
        } else if (c == u'\'' || c == u'`') {
            i = std::find(s + i + 1, s + n, c) - s + 1;
        } else if (c == u'"' || (c == u'$' && at(i + 1) == u'\'')) {
            const char16_t q = c == u'"' ? u'"' : u'\'';
            for (i += c == u'"' ? 1 : 2; i < n && s[i] != q; ++i) {
                if (s[i] == u'\\')
                    ++i;
            }
            ++i;
        } else if (c == u'#' && (i == 0 || meta(s[i - 1]))) {
            i = std::find(s + i, s + n, u'\n') - s;
        } else if (c == u'<' && at(i + 1) == u'<' && at(i + 2) != u'<') {
            return -1;
        } else if (word(i, "while") || word(i, "until") || word(i, "for") || word(i, "select")) {
            ++loops;
            i += 3;
        } else if (commandStart && word(i, "done")) {
            if (--loops == 0)
                return i + 4;
            i += 4;
        } else {
            if (!blank(c))
                commandStart = c == u';' || c == u'&' || c == u'\n';
            ++i;
            continue;
        }
        commandStart = false;
    }
    return -1;
}

std::optional<QStringList> Reader::loopInput(qsizetype from, bool* partial) const
{
    *partial = false;
    const qsizetype end = loopEnd(from);
    if (end < 0)
        return std::nullopt;
    qsizetype i = blanksFrom(end);
    if (at(i) != u'<' || at(i + 1) != u'<')
        return std::nullopt;
    QString text;
    // A word of letters, digits and the marks no expansion reads, or a quote of such.
    const auto plainWord = [&](qsizetype& k, QString& into) {
        const auto plainUnit = [](char16_t c) {
            return nameChar(c) || QStringView(u"./:,=+@%^-").contains(QChar(c));
        };
        const qsizetype start = k;
        while (k < n && !meta(s[k])) {
            if (s[k] == u'\\') {
                // An escaped character stands for itself; a line continuation joins the lines.
                if (k + 1 >= n)
                    return false;
                if (s[k + 1] != u'\n')
                    into += QChar(s[k + 1]);
                k += 2;
            } else if (s[k] == u'$' && k + 1 < n && s[k + 1] == u'"') {
                ++k; // $"…" is "…" where no translation is installed
            } else if (s[k] == u'$' && k + 1 < n && s[k + 1] == u'\'') {
                qsizetype e = k + 2;
                while (e < n && s[e] != u'\'')
                    e += s[e] == u'\\' ? 2 : 1;
                if (e >= n)
                    return false;
                into += decodedAnsiQuote(QStringView(s + k + 2, e - k - 2));
                k = e + 1;
            } else if (s[k] == u'\'' || s[k] == u'"') {
                const char16_t q = s[k];
                qsizetype j = k + 1;
                for (; j < n && s[j] != q; ++j) {
                    if (q == u'"' && (s[j] == u'$' || s[j] == u'`'))
                        return false;
                    // In double quotes a backslash quotes only $ ` " \ and a line's end (which it
                    // joins to the next); before anything else it stays.
                    if (q == u'"' && s[j] == u'\\' && j + 1 < n) {
                        if (QStringView(u"$`\"\\").contains(QChar(s[j + 1])))
                            into += QChar(s[++j]);
                        else if (s[j + 1] == u'\n')
                            ++j;
                        else
                            into += QChar(s[j]);
                        continue;
                    }
                    into += QChar(s[j]);
                }
                if (j >= n)
                    return false;
                k = j + 1;
            } else if (plainUnit(s[k])) {
                into += QChar(s[k++]);
            } else {
                return false;
            }
        }
        return k > start;
    };
    if (at(i + 2) == u'<') {
        i = blanksFrom(i + 3);
        if (!plainWord(i, text) || QStringView(s + i, (std::find(s + i, s + n, u'\n') - s) - i).contains(u'<'))
            return std::nullopt; // or another input after it
        text += u'\n';
    } else {
        // <<DELIM or <<-DELIM, its body from the next line to the delimiter's.
        i += 2;
        const bool strip = at(i) == u'-';
        i = blanksFrom(i + (strip ? 1 : 0));
        const bool quoted = at(i) == u'\'' || at(i) == u'"';
        QString delimiter;
        if (!plainWord(i, delimiter))
            return std::nullopt;
        qsizetype line = std::find(s + i, s + n, u'\n') - s;
        if (QStringView(s + i, line - i).contains(u'<'))
            return std::nullopt; // another input after it, or another body
        // The bodies of the here-documents before it on its line come first (where the loop
        // starts on another line, what it holds is part of those bodies: left to a run).
        if (!pending.isEmpty() && std::find(s + from, s + end, u'\n') != s + end)
            return std::nullopt;
        for (const Heredoc& before : pending) {
            for (bool ended = false; !ended;) {
                if (line >= n)
                    return std::nullopt;
                const qsizetype next = std::find(s + line + 1, s + n, u'\n') - s;
                QStringView body(s + line + 1, next - line - 1);
                while (before.strip && body.startsWith(u'\t'))
                    body = body.mid(1);
                ended = body == before.delimiter;
                line = next;
            }
        }
        for (bool ended = false; !ended;) {
            if (line >= n)
                return std::nullopt;
            const qsizetype next = std::find(s + line + 1, s + n, u'\n') - s;
            QStringView body(s + line + 1, next - line - 1);
            while (strip && body.startsWith(u'\t'))
                body = body.mid(1);
            ended = body == delimiter;
            if (!ended) {
                if (!quoted && (body.contains(u'$') || body.contains(u'`') || body.contains(u'\\')))
                    return std::nullopt;
                text += body;
                text += u'\n';
            }
            line = next;
        }
    }
    // Each read takes what is left of a line: all of it where nothing else took a part of it
    // first, and nothing at the end of the input.
    QStringList remainders;
    for (QStringView rest : QStringView(text).split(u'\n')) {
        for (qsizetype k = 0; k <= rest.size() && !*partial; ++k) {
            *partial = remainders.size() >= kMaxValues;
            const QString r = rest.mid(k).toString();
            if (!*partial && !remainders.contains(r))
                remainders << r;
        }
    }
    if (!*partial)
        return remainders;
    // Past the values kept: each whole line (as many as are kept), and what a read takes is kept
    // only in part (a value a loop grows: a limit where it decides what runs).
    QStringList lines;
    for (QStringView line : QStringView(text).split(u'\n')) {
        const QString l = line.toString();
        if (lines.size() < kMaxValues && !lines.contains(l))
            lines << l;
    }
    return lines;
}

bool Reader::bodyOpen(qsizetype begin, qsizetype end) const
{
    for (qsizetype i = begin; i < end; ++i) {
        if (s[i] == u'\\')
            ++i;
        else if (s[i] == u'$' || s[i] == u'`')
            return true;
    }
    return false;
}

} // namespace ApprovalGate::shell
