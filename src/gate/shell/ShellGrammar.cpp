// The grammar of commands: a script's lists, pipelines and compound commands, simple commands with
// their assignments, the headers of for, case, function and coproc, and [[ … ]], read where bash
// reads them. Redirections and the bodies of here-documents: ShellRedirections.cpp.
#include "ShellParameters.h"
#include "ShellReaderParts.h"

#include <climits>
#include <utility>

namespace ApprovalGate::shell {

qsizetype assignmentEquals(const Lexed& w)
{
    const qsizetype size = w.text.size();
    if (size == 0 || w.kind[0] != kPlain || !nameStart(w.text[0].unicode()))
        return -1;
    qsizetype i = 1;
    while (i < size && w.kind[i] == kPlain && nameChar(w.text[i].unicode()))
        ++i;
    if (i < size && w.plain(i, u'[')) {
        int level = 0;
        for (; i < size; ++i) {
            if (w.plain(i, u'['))
                ++level;
            else if (w.plain(i, u']') && --level == 0)
                break;
        }
        if (i >= size)
            return -1;
        ++i;
    }
    if (i < size && w.plain(i, u'+'))
        ++i;
    return i < size && w.plain(i, u'=') ? i : -1;
}

bool descriptor(const Lexed& w, bool posix)
{
    const qsizetype size = w.text.size();
    if (size == 0)
        return false;
    if (posix)
        return size == 1 && w.kind[0] == kPlain && digit(w.text[0].unicode());
    if (std::all_of(w.kind.cbegin(), w.kind.cend(), [](char k) { return k == kPlain; }) &&
        std::all_of(w.text.cbegin(), w.text.cend(), [](QChar c) { return digit(c.unicode()); })) {
        qint64 value = 0;
        for (const QChar c : w.text) {
            value = value * 10 + (c.unicode() - u'0');
            if (value > INT_MAX)
                return false;
        }
        return true;
    }
    if (size < 3 || !w.plain(0, u'{') || !w.plain(size - 1, u'}') || !nameStart(w.text[1].unicode()))
        return false;
    for (qsizetype i = 1; i < size - 1; ++i) {
        if (w.kind[i] != kPlain || !nameChar(w.text[i].unicode()))
            return false;
    }
    return true;
}

void Reader::script(bool nested)
{
    // A pass over a text draws on the budget for all of it; "$(" goes on with the same pass.
    if (!nested && !out.budget.scan(n - pos))
        return;
    Frame f;
    for (;;) {
        if (spent())
            return;
        skipBlanks();
        if (pos >= n)
            return;
        const char16_t c = s[pos];
        if (c == u'#') {
            comment();
            continue;
        }
        if (c == u'\n') {
            andOr = false;
            newline();
            continue;
        }
        if (f.patterns) {
            f.patterns = false;
            patterns(f);
            continue;
        }
        const qsizetype q = joined(pos + 1);
        const char16_t d = at(q);
        const bool piped = std::exchange(f.piped, false);
        switch (c) {
        case u';':
            pipeIn = false;
            andOr = false;
            if (d == u';' || d == u'&') {
                const qsizetype r = joined(q + 1);
                if (f.cases > 0 && !opens.empty() && opens.back().kind == 'c')
                    branchEnded(opens.back(), d == u'&' || at(r) == u'&');
                pos = d == u';' && at(r) == u'&' ? r + 1 : q + 1;
                f.patterns = f.cases > 0;
            } else {
                ++pos;
            }
            continue;
        case u'&':
            if (d == u'>')
                break;
            pipeIn = false;
            // After a command that surely succeeds, what "&&" joins surely runs.
            andOr = d == u'&' && (andOr || succeededAt < 0 || blanksFrom(succeededAt) != pos);
            pos = d == u'&' ? q + 1 : pos + 1;
            continue;
        case u'|':
            f.piped = d != u'|';
            pipeIn = f.piped;
            andOr = andOr || !f.piped;
            if (f.piped && out.lastSimple >= started) {
                for (qsizetype k = out.lastSimple; k < out.lastSimpleEnd && k < out.commands.size(); ++k)
                    out.commands[k].piped = true;
            }
            // What writes into the pipe: the construct that just closed, or the last simple command
            // with the scripts it gave.
            if (f.piped) {
                feedFrom = closedFrom >= 0 ? closedFrom : std::max(out.lastSimple, started);
                feedTo = out.commands.size();
            }
            pos = d == u'|' || d == u'&' ? q + 1 : pos + 1;
            continue;
        case u')':
            ++pos;
            if (f.parens > 0) {
                --f.parens;
                closed('(', pos - 1, pos);
            } else if (nested) {
                return;
            }
            continue;
        case u'(':
            if (d == u'(' && arithmetic(q + 1))
                continue;
            ++f.parens;
            opened('(', true, pos);
            ++pos;
            continue;
        default:
            break;
        }
        const qsizetype before = pos;
        f.piped = piped;
        command(f);
        f.piped = false;
        if (pos == before)
            ++pos;
    }
}

void Reader::command(Frame& f)
{
    // Reserved words that only join or end what holds commands, and the constructs they open and
    // close.
    static const char* const kPassed[] = {"if",    "then", "elif", "else", "fi", "while",
                                          "until", "do",   "done", "{",    "}",  "!"};
    qsizetype e = -1;
    const qsizetype start = pos;
    for (const char* word : kPassed) {
        if ((e = keyword(pos, word)) < 0)
            continue;
        pos = e;
        const QLatin1StringView w(word);
        if (w == QLatin1StringView("do")) {
            loopStart(start);
            return;
        }
        loopName.clear();
        if (w == QLatin1StringView("!"))
            bang = true;
        else if ((w == QLatin1StringView("elif") || w == QLatin1StringView("else")) && !opens.empty() &&
                 opens.back().kind == 'i') {
            // An if's branches are a case's: the one after "else" runs where none before it did.
            branchEnded(opens.back(), false);
            opens.back().branchOpen = true;
            opens.back().branchCatchAll = w == QLatin1StringView("else");
        }
        if (w == QLatin1StringView("if"))
            opened('i', true, start);
        else if (w == QLatin1StringView("fi"))
            closed('i', start, e);
        else if (w == QLatin1StringView("while") || w == QLatin1StringView("until")) {
            opened('l', true, start);
            opens.back().until = w == QLatin1StringView("until");
            opens.back().body = pos; // each round reads its condition again
            opens.back().input = loopInput(pos, &opens.back().inputPartial);
            opens.back().condition = true;
        }
        else if (w == QLatin1StringView("done"))
            closed('l', start, e);
        else if (w == QLatin1StringView("{"))
            opened('{', andOr || pipeIn, start);
        else if (w == QLatin1StringView("}"))
            closed('{', start, e);
        return;
    }
    loopName.clear();
    if ((e = keyword(pos, "esac")) >= 0 && f.cases > 0) {
        pos = e;
        --f.cases;
        closed('c', start, e);
    } else if (!f.piped && (e = keyword(pos, "time")) >= 0) {
        pos = blanksFrom(e);
        if ((e = keyword(pos, "-p")) >= 0)
            pos = blanksFrom(e);
        if ((e = keyword(pos, "--")) >= 0)
            pos = e;
    } else if ((e = keyword(pos, "for")) >= 0 || (e = keyword(pos, "select")) >= 0) {
        const bool select = keyword(pos, "select") >= 0;
        pos = e;
        opened('l', true, start);
        forHeader();
        loopSurely = loopSurely && !select; // select reads its choice, and may read none
        if (select) {
            loopCount = 0;
            loopRounds.clear();
        }
    } else if ((e = keyword(pos, "case")) >= 0) {
        pos = e;
        opened('c', true, start);
        caseHeader(f);
    } else if ((e = keyword(pos, "function")) >= 0) {
        pos = e;
        functionHeader();
    } else if ((e = keyword(pos, "coproc")) >= 0) {
        pos = e;
        // It runs in a shell of its own, beside the one that goes on.
        ++out.conditional;
        coproc();
        --out.conditional;
    } else if ((e = keyword(pos, "[[")) >= 0) {
        pos = e;
        condition();
    } else {
        simple();
    }
}

void Reader::simple()
{
    functionName.clear();
    closedFrom = -1;
    succeededAt = -1;
    const bool negated = std::exchange(bang, false);
    ShellCommand command;
    command.fedByPipe = std::exchange(pipeIn, false);
    const qsizetype fedFrom = command.fedByPipe ? std::exchange(feedFrom, -1) : -1;
    const qsizetype fedTo = command.fedByPipe ? std::exchange(feedTo, -1) : -1;
    const qsizetype docs = pending.size();
    Taken<Lexed> scratch(out.words);
    Lexed& w = *scratch;
    Taken<std::vector<ShellWord>> list(out.wordLists);
    std::vector<ShellWord>& words = *list;
    words.clear();
    std::vector<Held> held; // the words whose expansions may be read through
    Arrays arrays; // NAME=(…) words' items, by where they stand
    bool assigning = true;  // NAME=value is still an assignment
    bool declaring = false; // the program takes NAME=(…) arguments
    qsizetype read = 0;     // words read
    for (;;) {
        if (spent())
            break;
        skipBlanks();
        if (pos >= n)
            break;
        const char16_t c = s[pos];
        if (c == u'#') {
            comment();
            break;
        }
        if (((c == u'<' || c == u'>') && !substitutionAt(pos)) || (c == u'&' && next(pos) == u'>')) {
            redirect(command, &held);
            continue;
        }
        if (c == u'(' && read == 1 && command.assignments.isEmpty() && command.redirections.isEmpty() &&
            !words.empty()) {
            // NAME ( ): a function's name, no command; its body follows.
            const qsizetype close = blanksFrom(pos + 1);
            if (at(close) == u')') {
                pos = close + 1;
                functionName = words.front().text;
                return;
            }
        }
        if (!wordAt(pos))
            break;
        lexWord(w, assigning || declaring ? Mode::Assign : Mode::Word);
        ++read;
        if ((at(pos) == u'<' || at(pos) == u'>') && descriptor(w, out.budget.posix)) {
            redirect(command, &held, w.text);
            continue;
        }
        if (assigning) {
            if (const qsizetype eq = assignmentEquals(w); eq >= 0) {
                QString text;
                finish(w.text, w.kind, eq, Tilde::Assignment, out.home, text);
                if (!out.budget.spend(1, text.size()))
                    break;
                if (!w.refs.empty() && qsizetype(held.size()) <= kMaxHeld)
                    held.push_back({w, Held::Assignment, command.assignments.size(), 1});
                if (w.elements)
                    arrays.push_back({w.at, arrayValues(w)});
                command.assignments.append({text, w.at, w.end, w.kind.contains(char(kKept))});
                command.assignments.back().unbounded = w.elements && expandsUnbounded(w);
                continue;
            }
            assigning = false;
            declaring = w.plainText("declare") || w.plainText("typeset") || w.plainText("local") ||
                        w.plainText("export") || w.plainText("readonly");
        }
        const qsizetype first = qsizetype(words.size());
        expand(w, words, true);
        if (declaring && w.elements)
            arrays.push_back({w.at, arrayValues(w)});
        if (!w.refs.empty() && qsizetype(held.size()) <= kMaxHeld)
            held.push_back({w, Held::Word, first, qsizetype(words.size()) - first});
    }
    // A command costs the budget a word of its own: it takes about as much room as one.
    if ((words.empty() && command.assignments.isEmpty() && command.redirections.isEmpty()) ||
        !out.budget.spend(1, 0)) {
        words.clear();
        return;
    }
    command.words =
        QList<ShellWord>(std::make_move_iterator(words.begin()), std::make_move_iterator(words.end()));
    words.clear();
    if (command.words.isEmpty() && command.redirections.isEmpty() && held.empty() && !negated &&
        !out.env.readonly &&
        std::none_of(command.assignments.cbegin(), command.assignments.cend(), [](const ShellWord& a) {
            // bash's own read-only variables
            static const QStringList kReadOnly = {QStringLiteral("BASHOPTS"), QStringLiteral("BASH_VERSINFO"),
                                                  QStringLiteral("EUID"),     QStringLiteral("PPID"),
                                                  QStringLiteral("SHELLOPTS"), QStringLiteral("UID")};
            return a.open || kReadOnly.contains(a.text.section(u'=', 0, 0).section(u'[', 0, 0).remove(u'+'));
        }))
        succeededAt = pos;
    // Whether it surely runs: not in a pipeline, nor in the background (looked ahead for).
    const qsizetype after = blanksFrom(pos);
    const bool piping = at(after) == u'|' && next(after) != u'|';
    const bool alone = !piping && !(at(after) == u'&' && next(after) != u'&' && next(after) != u'>');
    const bool sure = alone && !command.fedByPipe && definite();
    const qsizetype from = out.commands.size();
    ++out.simples;
    out.lastSimple = from;
    if (held.empty())
        out.commands.append(std::move(command));
    else
        readThrough(command, held, false);
    out.lastSimpleEnd = out.commands.size();
    for (qsizetype k = from; k < out.lastSimpleEnd; ++k)
        leaves(out.commands[k]);
    // env -S splits its string as bash expanded it: each reading's.
    QList<ShellCommand> split;
    SplitString splits = SplitString::none;
    for (qsizetype k = from; k < out.lastSimpleEnd; ++k)
        splits = std::max(splits, splitStringCommand(out.commands[k], out.env, out.home, out.budget, split));
    // Its output goes into the command after it: known before what it gives a shell is read.
    if (piping) {
        for (qsizetype k = from; k < out.lastSimpleEnd; ++k)
            out.commands[k].piped = true;
    }
    for (qsizetype k = docs; k < pending.size(); ++k) {
        if (pending[k].feeds < 0) {
            pending[k].feeds = from;
            pending[k].feedsEnd = out.lastSimpleEnd;
        }
    }
    if (splits == SplitString::limit)
        tooDeep();
    if (splits != SplitString::none)
        out.commands.append(std::move(split));
    programsGiven(from, out.commands.size(), fedFrom, fedTo);
    const bool inputPending = docs < pending.size() || (command.fedByPipe && !pending.isEmpty());
    if (inputPending || !waiting.empty() || deferring) {
        // What it reads from here-documents (its own, or those of what is piped into it) is known
        // at the end of the line: its effects and its scripts wait for them, and so do those of
        // the commands after it on the line, which may read what it wrote. The words of those
        // commands are read now, so what it assigns may already hold for them: its assignments
        // are made now as ones that may hold (what it reads from a body not yet read is open), and
        // made as they are once the bodies are read.
        effects(from, out.commands.size(), false, arrays, inputPending);
        const auto reads = [](const ShellCommand& c) {
            const qsizetype p = programIndex(c);
            const QStringView name = p < c.words.size() ? QStringView(c.words[p].text) : QStringView();
            return name == u"read" || name == u"mapfile" || name == u"readarray";
        };
        if (inputPending && readsBodyAt < 0 && std::any_of(out.commands.cbegin() + from, out.commands.cend(), reads))
            readsBodyAt = pos;
        waiting.push_back({from, out.commands.size(), sure, std::move(arrays), fedFrom, fedTo});
        return;
    }
    localsSure = alone && !command.fedByPipe && functionBody(true);
    joinAt = alone ? joinAround(command.fedByPipe, true) : -1;
    const std::optional<QStringList>* loopInput = opens.empty() ? nullptr : &opens.back().input;
    // The loop's own input stands in for a pipe into the construct it is the first command of.
    const bool pipeWithin = !opens.empty() && (fedFrom < 0 || fedFrom >= opens.back().commands);
    if (loopInput && *loopInput && from < out.commands.size() && !(out.commands[from].fedByPipe && pipeWithin) &&
        !out.commands[from].inputRedirected && !out.commands[from].words.isEmpty() &&
        out.commands[from].words.front().text == u"read") {
        loopFed = &**loopInput;
        loopFedPartial = opens.back().inputPartial;
        loopReadSure = alone && opens.size() > 0 && opens.back().condition && definite(true);
    }
    settled(from, out.commands.size(), sure, arrays, fedFrom, fedTo);
    localsSure = false;
    joinAt = -1;
    loopFed = nullptr;
    loopFedPartial = false;
    loopReadSure = false;
}

void Reader::settled(qsizetype from, qsizetype to, bool sure, const Arrays& arrays, qsizetype fedFrom,
                     qsizetype fedTo)
{
    // A limit the command reached stands where it starts: one reached in reading its words, in
    // what it does, or, not placed there, in a script it gives (which places its own).
    const auto place = [&] {
        if (from >= out.commands.size() || out.budget.limits.at >= 0)
            return;
        const ShellCommand& c = out.commands[from];
        qsizetype start = -1;
        for (const QList<ShellWord>* list : {&c.words, &c.assignments, &c.redirections}) {
            if (!list->isEmpty() && (start < 0 || list->front().at < start))
                start = list->front().at;
        }
        out.budget.placeLimits(start);
    };
    place();
    takeInput(from, to, fedFrom, fedTo);
    fileInput(from, to);
    effects(from, to, sure, arrays);
    filesWritten(from, to, sure);
    place();
    nestedScripts(from, to, sure);
    place();
    trapsAgain(std::min(to, out.commands.size()) - 1);
}

void Reader::patterns(Frame& f)
{
    if (const qsizetype e = keyword(pos, "esac"); e >= 0) {
        const qsizetype start = pos;
        pos = e;
        --f.cases;
        closed('c', start, e);
        return;
    }
    if (s[pos] == u'(')
        ++pos;
    // The branch surely runs where the case does when the first of its patterns that matches the
    // word surely does, and each pattern before it surely does not.
    // Kept by its place: a pattern's substitution opens constructs of its own, which may move them.
    const auto open = std::find_if(opens.rbegin(), opens.rend(), [](const Open& o) { return o.kind == 'c'; });
    const qsizetype at = open == opens.rend() ? -1 : qsizetype(opens.rend() - open) - 1;
    const auto caseOpen = [&]() -> Open* {
        return at >= 0 && at < qsizetype(opens.size()) && opens[size_t(at)].kind == 'c' ? &opens[size_t(at)] : nullptr;
    };
    bool sure = false;
    bool catchAll = false; // a pattern that matches any word
    Lexed w;
    for (;;) {
        skipBlanks();
        if (pos >= n)
            break;
        if (s[pos] == u')') {
            ++pos;
            break;
        }
        if (s[pos] == u'|') {
            ++pos;
            continue;
        }
        if (!wordAt(pos))
            break;
        lexWord(w, Mode::Word);
        catchAll = catchAll || w.plainText("*");
        Open* c = caseOpen();
        if (!c || !c->caseWord || c->caseMatched || c->caseMayMatch)
            continue;
        const std::optional<bool> match = caseMatch(w, *c->caseWord);
        if (!match)
            c->caseMayMatch = true;
        else if (*match)
            sure = c->caseMatched = true;
    }
    if (Open* c = caseOpen()) {
        c->branchOpen = true;
        c->branchCatchAll = catchAll || sure;
        c->conditional = !sure;
        if (c->caseMatched && !sure)
            c->caseMayMatch = true; // the branches after one that ran: only through ;& or ;;&
    }
}

std::optional<bool> Reader::caseMatch(const Lexed& pattern, const QString& word) const
{
    if (!pattern.refs.empty() || pattern.kind.contains(char(kKept)) || pattern.text.isEmpty() ||
        pattern.plain(0, u'~'))
        return std::nullopt;
    PatternText p;
    bool glob = false;
    for (qsizetype i = 0; i < pattern.text.size(); ++i) {
        const char k = pattern.kind[i];
        if (k == kMark)
            continue;
        const QChar ch = pattern.text[i];
        p.text += ch;
        p.literal += k == kPlain ? '\0' : '\1';
        glob = glob || (k == kPlain && (ch == u'*' || ch == u'?' || ch == u'['));
    }
    // Under nocasematch a pattern matches in any case: one that does not match a word with
    // letters may.
    const bool letters = std::any_of(word.cbegin(), word.cend(), [](QChar ch) { return ch.isLetter(); });
    if (glob) {
        const std::optional<bool> match = patternMatches(p, word);
        return match && !*match && letters ? std::nullopt : match;
    }
    // A literal pattern matches the word it spells; one that differs from it only in case may.
    if (p.text == word)
        return true;
    if (QString::compare(p.text, word, Qt::CaseInsensitive) == 0)
        return std::nullopt;
    return false;
}

void Reader::forHeader()
{
    skipBlanks();
    if (at(pos) == u'(' && next(pos) == u'(') {
        arithmetic(joined(pos + 1) + 1);
        return;
    }
    Taken<Lexed> scratch(out.words);
    Lexed& w = *scratch;
    if (wordAt(pos))
        lexWord(w, Mode::Word); // the variable's name
    QString name;
    if (!w.text.isEmpty() &&
        std::all_of(w.kind.cbegin(), w.kind.cend(), [](char k) { return k == kPlain; }) &&
        nameStart(w.text[0].unicode()) &&
        std::all_of(w.text.cbegin(), w.text.cend(), [](QChar c) { return nameChar(c.unicode()); }))
        name = w.text;
    skipLines();
    QList<Value> values;
    loopOverflow = false;
    loopUnbounded = false;
    loopSurely = false;
    loopCount = 0;
    loopRounds.clear();
    bool counted = true;
    const qsizetype e = keyword(pos, "in");
    if (e < 0) {
        // Over "$@": each positional parameter in turn.
        if (const Variable* p = variable(QStringLiteral("@"), false)) {
            for (const Value& v : p->values) {
                if (v.open && !values.contains(Value{{QStringLiteral("$@")}, true}))
                    values.append(Value{{QStringLiteral("$@")}, true});
                for (const QString& item : v.items) {
                    Value one{{item}, v.open};
                    if (!values.contains(one))
                        values.append(one);
                }
            }
            if (p->inherited || p->overflow)
                values.append(Value{{QStringLiteral("$@")}, true});
            loopUnbounded = p->unbounded;
        } else {
            values.append(Value{{QStringLiteral("$@")}, true});
        }
    } else {
        pos = e;
        // The words it runs over, no command: only what they substitute runs. The variable takes each
        // of them in the body.
        for (;;) {
            skipBlanks();
            if (!wordAt(pos) || s[pos] == u'#')
                break;
            lexWord(w, Mode::Word);
            QList<Value> made;
            if (!name.isEmpty())
                loopWords(w, made);
            for (const Value& v : std::as_const(made)) {
                if (!values.contains(v))
                    values.append(v);
            }
            // A word with no expansion and no pattern stays one word.
            bool glob = false;
            for (qsizetype i = 0; i < w.text.size() && !glob; ++i)
                glob = w.kind[i] == kPlain && QStringView(u"*?[(").contains(w.text[i]);
            const bool whole = w.refs.empty() && !w.kind.contains(char(kKept)) && !glob;
            loopSurely = loopSurely || whole;
            // One word each, with no brace that may make more: the word of its round.
            bool brace = false;
            for (qsizetype i = 0; i < w.text.size() && !brace; ++i)
                brace = w.kind[i] == kPlain && w.text[i] == u'{';
            counted = counted && whole && !brace && made.size() == 1;
            if (counted && loopRounds.size() < kMaxCountedRounds)
                loopRounds.append(made.front());
            ++loopCount;
        }
    }
    if (values.size() > kMaxValues) {
        loopOverflow = true;
        values.clear();
    }
    if (e < 0 || !counted)
        loopCount = 0;
    if (loopCount == 0 || loopCount > kMaxCountedRounds || values.size() > kMaxValues)
        loopRounds.clear();
    loopName = name;
    loopValues = std::move(values);
}

void Reader::caseHeader(Frame& f)
{
    skipBlanks();
    Lexed w;
    if (wordAt(pos))
        lexWord(w, Mode::Word);
    // The word, where the text gives all of it.
    QString word;
    if (!opens.empty() && opens.back().kind == 'c' && w.refs.empty() && !w.kind.contains(char(kKept))) {
        finish(w.text, w.kind, -1, Tilde::Word, out.home, word);
        opens.back().caseWord = word;
    }
    skipLines();
    if (const qsizetype e = keyword(pos, "in"); e >= 0) {
        pos = e;
        ++f.cases;
        f.patterns = true;
    }
}

void Reader::functionHeader()
{
    skipBlanks();
    Taken<Lexed> scratch(out.words);
    Lexed& w = *scratch;
    if (wordAt(pos))
        lexWord(w, Mode::Word);
    QString name;
    finish(w.text, w.kind, -1, Tilde::Word, out.home, name);
    skipBlanks();
    if (at(pos) == u'(') {
        const qsizetype close = blanksFrom(pos + 1);
        if (at(close) == u')')
            pos = close + 1;
    }
    functionName = name;
}

bool Reader::compoundAt(qsizetype i) const
{
    static const char* const kCompound[] = {"{", "[[", "if", "while", "until", "for", "select", "case"};
    return at(i) == u'(' || std::any_of(std::begin(kCompound), std::end(kCompound),
                                        [&](const char* w) { return keyword(i, w) >= 0; });
}

void Reader::coproc()
{
    skipBlanks();
    if (compoundAt(pos))
        return;
    // "coproc NAME compound": the name runs nothing. Otherwise a simple command follows.
    qsizetype e = pos;
    while (e < n && !meta(s[e]) && s[e] != u'\'' && s[e] != u'"' && s[e] != u'\\' && s[e] != u'$' &&
           s[e] != u'`')
        ++e;
    if (e > pos && compoundAt(blanksFrom(e))) {
        pos = blanksFrom(e);
        return;
    }
    simple();
}

void Reader::condition()
{
    Lexed w;
    w.sink = true;
    for (;;) {
        skipBlanks();
        if (pos >= n)
            return;
        const char16_t c = s[pos];
        if (c == u'\n') {
            newline();
            continue;
        }
        if (c == u'#') {
            comment();
            continue;
        }
        if (const qsizetype e = keyword(pos, "]]"); e >= 0) {
            pos = e;
            return;
        }
        const char16_t d = next(pos);
        if ((c == u'&' && d == u'&') || (c == u'|' && d == u'|')) {
            pos = joined(pos + 1) + 1;
            continue;
        }
        if (c == u'(' || c == u')' || ((c == u'<' || c == u'>') && d != u'(')) {
            ++pos;
            continue;
        }
        if (!wordAt(pos))
            return; // ; & | end no condition: what follows is read as commands
        // The operator "=~" as a word of its own, unquoted.
        const qsizetype e = keyword(pos, "=~");
        lexWord(w, Mode::Word);
        if (e >= 0 && !substitutionAt(e)) {
            skipBlanks();
            if (wordAt(pos) || at(pos) == u'(' || at(pos) == u'|')
                lexWord(w, Mode::Regex);
        }
    }
}

} // namespace ApprovalGate::shell
