// Scripts handed to a shell, read as scripts: each script a command gives (ShellGiven.cpp finds
// them), an alias's body, and a function's body where it is called. Each is read as the reader
// reads any text, within the budget of the reading around it, and its commands go right after the
// command that gives it, with the offsets of the piece of the text that holds it.
#include "ShellGit.h"
#include "ShellGiven.h"

#include <QHash>
#include <QScopeGuard>
#include <QSet>

#include <algorithm>
#include <functional>
#include <utility>
#include <vector>

namespace ApprovalGate::shell {

namespace {

// Puts a script's commands at the piece of the text that holds it (`verbatim`: the script is that
// piece as written, and each word keeps its own place in it). The pipes among them are the
// script's own: they feed nothing around it.
void place(ShellCommand& command, qsizetype at, qsizetype end, bool verbatim)
{
    for (QList<ShellWord>* list :
         {&command.words, &command.assignments, &command.redirections, &command.fed}) {
        // An empty list is left alone: writing to it would give it a buffer of its own.
        if (list->isEmpty())
            continue;
        for (ShellWord& w : *list) {
            w.at = verbatim ? std::clamp(at + w.at, at, end) : at;
            w.end = verbatim ? std::clamp(at + w.end, at, end) : end;
        }
    }
    command.piped = false;
    command.fedByPipe = false;
}

// Puts each word of a script's commands on the line of the text that its line comes from
// (`lines`, not empty). The pipes among them are the script's own.
void placeOnLines(ShellCommand& command, const QList<LineFrom>& lines)
{
    const auto lineOf = [&](qsizetype at) -> const LineFrom& {
        const auto after = std::upper_bound(lines.cbegin(), lines.cend(), at,
                                            [](qsizetype a, const LineFrom& l) { return a < l.script; });
        return after == lines.cbegin() ? *after : *(after - 1);
    };
    for (QList<ShellWord>* list :
         {&command.words, &command.assignments, &command.redirections, &command.fed}) {
        if (list->isEmpty())
            continue;
        for (ShellWord& w : *list) {
            const qsizetype last = std::max(w.at, w.end - 1);
            w.at = lineOf(w.at).at;
            w.end = std::max(w.at, lineOf(last).end);
        }
    }
    command.piped = false;
    command.fedByPipe = false;
}

// Each line of `piece` (standing at `at` in the read text) with where what it holds starts in
// `text`, when `text` is made of it as bash makes an unquoted here-document's body: continued
// lines joined, the backslash before $ ` and \\ dropped, and with "<<-" the tabs that start its
// lines. Empty where it is not.
QList<LineFrom> linesMadeOf(QStringView piece, qsizetype at, QStringView text)
{
    const auto line = [&](qsizetype script, qsizetype from) {
        const qsizetype feed = piece.indexOf(u'\n', from);
        return LineFrom{script, at + from, at + (feed < 0 ? piece.size() : feed)};
    };
    QList<LineFrom> lines{line(0, 0)};
    bool lineStart = true;
    qsizetype i = 0;
    for (qsizetype j = 0; j < text.size();) {
        if (i >= piece.size())
            return {};
        const QChar c = piece[i];
        const QChar next = i + 1 < piece.size() ? piece[i + 1] : QChar();
        if (c == u'\\' && next == u'\n') {
            i += 2;
            lines.append(line(j, i));
            lineStart = false;
        } else if (c == text[j]) {
            ++i;
            ++j;
            lineStart = c == u'\n';
            if (lineStart)
                lines.append(line(j, i));
        } else if (c == u'\\' && next == text[j]) {
            ++i;
            lineStart = false;
        } else if (c == u'\t' && lineStart) {
            ++i;
        } else {
            return {};
        }
    }
    return lines;
}

// Where offset `o` of a text made of `lines` (linesMadeOf) stands in the read text.
qsizetype placeIn(const QList<LineFrom>& lines, qsizetype o)
{
    const auto after = std::upper_bound(lines.cbegin(), lines.cend(), o,
                                        [](qsizetype a, const LineFrom& l) { return a < l.script; });
    const LineFrom& l = after == lines.cbegin() ? *after : *(after - 1);
    return std::clamp(l.at + (o - l.script), l.at, l.end);
}

// Where a script starts in `piece`, the piece of a text that gives it, when it is that piece as
// written (a function's body, a quoted here-document, a word in quotes): right at its start, or
// past an opening quote, with no more than its closing quote and a line end after it. -1 where it
// is not.
qsizetype verbatimIn(QStringView piece, const GivenScript& script)
{
    // A function's body stands in the text with its braces: never past a quote.
    const qsizetype quotes = script.function ? 0 : 1;
    for (qsizetype quote = 0; quote <= quotes && quote <= piece.size(); ++quote) {
        QStringView text(script.text);
        while (!piece.mid(quote).startsWith(text) && text.endsWith(u'\n'))
            text.chop(1);
        if (!text.isEmpty() && piece.mid(quote).startsWith(text) && piece.size() - quote - text.size() <= 2)
            return quote;
    }
    return -1;
}

// Whether a text ends inside a quote or a substitution, or in a backslash that escapes what comes
// after it, so that what bash reads after it goes on inside: single, double and $'…' quotes,
// backquotes, $( … ) and ${ … }. Comments are skipped.
bool leavesOpen(QStringView t)
{
    std::vector<char16_t> open; // '\'' '"' '$' for $'…', '`', '(' and '{'
    const auto top = [&] { return open.empty() ? char16_t(0) : open.back(); };
    for (qsizetype i = 0; i < t.size(); ++i) {
        const char16_t c = t[i].unicode();
        const char16_t next = i + 1 < t.size() ? t[i + 1].unicode() : 0;
        const char16_t in = top();
        if (in == u'\'') {
            if (c == u'\'')
                open.pop_back();
            continue;
        }
        if (c == u'\\') {
            if (i + 1 == t.size())
                return true;
            ++i;
            continue;
        }
        if (in == u'$') {
            if (c == u'\'')
                open.pop_back();
            continue;
        }
        if (c == u'$' && (next == u'(' || next == u'{')) {
            open.push_back(next);
            ++i;
            continue;
        }
        if (c == u'`') {
            if (in == u'`')
                open.pop_back();
            else
                open.push_back(u'`');
            continue;
        }
        if (in == u'"') {
            if (c == u'"')
                open.pop_back();
            continue;
        }
        if (c == u'"' || c == u'\'') {
            open.push_back(c);
        } else if (c == u'$' && next == u'\'') {
            open.push_back(u'$');
            ++i;
        } else if (c == u'(' && in == u'(') {
            open.push_back(u'(');
        } else if ((c == u')' && in == u'(') || (c == u'}' && in == u'{')) {
            open.pop_back();
        } else if (c == u'#' && in != u'{' && (i == 0 || QStringView(u" \t\n;&|(").contains(t[i - 1]))) {
            while (i + 1 < t.size() && t[i + 1] != u'\n')
                ++i;
        }
    }
    return !open.empty();
}

// The aliases a command defines ("alias NAME=BODY": each body read where it is defined too), and
// the one its first word uses: the body, then the rest of the words as they are passed. A body that
// ends in a blank makes the next word an alias too (each name once). A body left open inside a
// quote or a substitution goes on into the text after it, as bash reads it: that is read too.
void aliasScripts(Environment& env, const QStringList& expanding, const ShellCommand& c,
                  QStringView following, const std::function<QStringView(qsizetype)>& textAfter,
                  QList<GivenScript>& into)
{
    const QList<ShellWord>& words = c.words;
    if (words.isEmpty())
        return;
    if (!env.aliases.isEmpty() && !expanding.contains(words[0].text)) {
        auto found = env.aliases.constFind(words[0].text);
        if (found != env.aliases.cend()) {
            QString text = *found;
            QSet<QString> used{words[0].text};
            QStringList names = expanding;
            names << words[0].text;
            qsizetype i = 1;
            for (; i < words.size() && !text.isEmpty() && (text.back() == u' ' || text.back() == u'\t'); ++i) {
                const QString& w = words[i].text;
                found = env.aliases.constFind(w);
                if (found == env.aliases.cend() || used.contains(w) || expanding.contains(w))
                    break;
                used.insert(w);
                names << w;
                text += *found;
            }
            // A body that ends in a lone backslash with nothing after it: bash joins it to the line
            // break or the end of the text that follows, and both go; after a line break the next
            // line goes on the body's last word. Read both ways.
            if (i == words.size()) {
                qsizetype slashes = 0;
                while (slashes < text.size() && text[text.size() - 1 - slashes] == u'\\')
                    ++slashes;
                if (slashes % 2 == 1) {
                    text.chop(1);
                    if (following.startsWith(u'\n')) {
                        QStringView line = following.mid(1);
                        line = line.left(line.indexOf(u'\n') < 0 ? line.size() : line.indexOf(u'\n'));
                        if (!line.isEmpty())
                            into.append({text + line.toString(), words[0].at, words.back().end, false, {}, names});
                    }
                }
            }
            if (leavesOpen(text)) {
                QString goesOn = text + textAfter(words[i - 1].end).toString();
                into.append({std::move(goesOn), words[0].at, words.back().end, false, {}, names});
            }
            for (; i < words.size(); ++i) {
                text += u' ';
                appendQuoted(text, words[i].text);
            }
            into.append({std::move(text), words[0].at, words.back().end, false, {}, names});
        }
    }
    if (std::none_of(words.cbegin(), words.cend(), [](const ShellWord& w) { return w.text == u"alias"; }))
        return;
    const qsizetype program = programIndex(c);
    if (program >= words.size() || words[program].text != u"alias")
        return;
    qsizetype i = program + 1;
    while (i < words.size() && words[i].text.startsWith(u'-')) {
        if (words[i++].text == u"--")
            break;
    }
    for (; i < words.size(); ++i) {
        const QString& w = words[i].text;
        const qsizetype eq = w.indexOf(u'=');
        if (eq <= 0)
            continue;
        const QString body = w.mid(eq + 1);
        if (env.aliases.size() >= kMaxNames && !env.aliases.contains(w.left(eq))) {
            env.untracked = true;
            continue;
        }
        const auto kept = env.aliases.constFind(w.left(eq));
        if (kept == env.aliases.cend() || *kept != body) {
            env.aliases.insert(w.left(eq), body);
            ++env.version;
            ++env.definitions;
        }
        if (!body.isEmpty())
            into.append({body, words[i].at, words[i].end, false, {}, QStringList{w.left(eq)}});
    }
}

// A shell of its own sees the variables exported to it (and those the command sets for it); the
// others it starts without.
Environment childOf(const Environment& env, const ShellCommand& c)
{
    Environment child = env;
    child.aliases.clear();
    child.traps.clear(); // a shell of its own runs none of its parent's traps
    // Looked over before it is changed: a table with nothing to change is not copied.
    if (std::any_of(env.variables.cbegin(), env.variables.cend(),
                    [](const Variable& v) { return !v.exported && !v.unset; })) {
        for (auto v = child.variables.begin(); v != child.variables.end(); ++v) {
            if (!v->exported)
                v->unset = true;
        }
    }
    if (child.variables.contains(QStringLiteral("@")))
        child.variables.remove(QStringLiteral("@"));
    for (const ShellWord& a : c.assignments) {
        const qsizetype eq = a.text.indexOf(u'=');
        if (eq <= 0)
            continue;
        Variable v;
        v.values = {Value{{a.text.mid(eq + 1)}, a.open}};
        v.unset = v.inherited = false;
        v.exported = true;
        child.variables.insert(a.text.left(eq), v);
    }
    return child;
}

// A function's body read where it is called has made its local variables in the caller's shell:
// where it returns they may hold what they held before the call again. Every name a local,
// declare or typeset (without -g) read in the call names is taken for one.
void localsEnd(Environment& env, const QHash<QString, Variable>& before, const QList<ShellCommand>& inner)
{
    for (const ShellCommand& c : inner) {
        if (c.words.isEmpty())
            continue;
        const QString& program = c.words.front().text;
        if (program != u"local" && program != u"declare" && program != u"typeset")
            continue;
        for (qsizetype k = 1; k < c.words.size(); ++k) {
            const QString& w = c.words[k].text;
            if (w.startsWith(u'-') && w.contains(u'g'))
                break;
            const QString name = w.section(u'=', 0, 0).section(u'[', 0, 0);
            auto v = env.variables.find(name);
            if (w.startsWith(u'-') || w.startsWith(u'+') || v == env.variables.end())
                continue;
            const Variable was = *v;
            const auto b = before.constFind(name);
            if (b == before.cend()) {
                v->unset = v->inherited = true;
            } else {
                v->widen(*b);
            }
            if (v->holdsMoreThan(was))
                ++env.version;
        }
    }
}

} // namespace

void Reader::nestedScripts(qsizetype from, qsizetype to, bool sure)
{
    to = std::min(to, out.commands.size());
    QList<GivenScript> scripts;
    // The text after a place in the read text, as this reader has it (the first 4,096 characters).
    const auto textAfter = [&](qsizetype end) {
        const qsizetype at =
            origin ? std::lower_bound(origin, origin + n, end) - origin : std::clamp<qsizetype>(end, 0, n);
        return QStringView(s + at, n - at).left(4096);
    };
    for (qsizetype k = from; k < to; ++k) {
        if (out.budget.spent())
            return;
        // What the commands before give git; when what the scripts are read with changes, the
        // scripts read so far no longer hold.
        if (noteGit(out.commands[k], out.budget, sure))
            out.scriptsRead.clear();
        scripts.clear();
        scriptsGiven(out.commands, k, scripts, &out.env, out.home, &out.budget);
        aliasScripts(out.env, out.budget.expanding, out.commands[k],
                     QStringView(s + pos, n - pos).left(std::min<qsizetype>(n - pos, 4096)), textAfter,
                     scripts);
        // A function the text defines, called: its body, run with the call's words.
        const QList<ShellWord>& words = out.commands[k].words;
        if (!words.isEmpty() && !out.env.functions.isEmpty()) {
            const auto f = out.env.functions.constFind(words.front().text);
            if (f != out.env.functions.cend()) {
                scripts.append({f->body, f->at, f->end, false, Given::parametersFrom(words, 1)});
                scripts.back().function = true;
                scripts.back().placed = true;
            }
        }
        if (scripts.isEmpty())
            continue;
        // A shell reading a script skips the NUL bytes in it (what printf's %c writes for an
        // empty word, say); an argument cannot hold one. A file's script that was not kept leaves
        // the reading limited.
        for (GivenScript& script : scripts) {
            script.text.remove(QChar(0));
            out.budget.limits.values = out.budget.limits.values || script.lost;
        }
        // bash reading a script from a file or a pipe drops a lone backslash at its very end;
        // bash -c and dash keep it. A script that ends in one is read both ways.
        for (qsizetype i = 0, given = scripts.size(); i < given; ++i) {
            const QString& text = scripts[i].text;
            qsizetype slashes = 0;
            while (slashes < text.size() && text[text.size() - 1 - slashes] == u'\\')
                ++slashes;
            if (slashes % 2 == 1) {
                GivenScript dropped = scripts[i];
                dropped.text.chop(1);
                scripts.append(std::move(dropped));
            }
        }
        // The same text given twice (what echo writes, and its words joined) is read once. Texts
        // are compared by what they hold before their line ends; past a few they are looked up,
        // so that a command that gives thousands (git's settings) costs what they do, once each.
        if (scripts.size() > 1) {
            constexpr qsizetype kFew = 8;
            const auto lineOf = [](const QString& text) {
                QStringView line(text);
                while (line.endsWith(u'\n'))
                    line.chop(1);
                return line;
            };
            const auto same = [](const GivenScript& other, const GivenScript& script) {
                return other.child == script.child && other.parameters == script.parameters &&
                       other.posix == script.posix && other.speculative <= script.speculative;
            };
            QMultiHash<QStringView, qsizetype> seen;
            QList<GivenScript> kept;
            kept.reserve(scripts.size());
            for (GivenScript& script : scripts) {
                const QStringView text = lineOf(script.text);
                bool held = false;
                if (scripts.size() <= kFew) {
                    held = std::any_of(kept.cbegin(), kept.cend(), [&](const GivenScript& other) {
                        return lineOf(other.text) == text && same(other, script);
                    });
                } else {
                    for (auto j = seen.constFind(text); j != seen.cend() && j.key() == text && !held; ++j)
                        held = same(kept[*j], script);
                }
                if (held)
                    continue;
                kept.append(std::move(script));
                if (scripts.size() > kFew)
                    seen.insert(lineOf(kept.back().text), kept.size() - 1);
            }
            scripts = std::move(kept);
        }
        // A trap's action runs later too, with what the variables hold then.
        const qsizetype program = programIndex(out.commands[k]);
        if (program < words.size() && words[program].text == u"trap") {
            for (const GivenScript& script : std::as_const(scripts)) {
                if (script.child || std::any_of(out.env.traps.cbegin(), out.env.traps.cend(),
                                                [&](const Trap& t) { return t.action == script.text; }))
                    continue;
                if (out.env.traps.size() >= kMaxTraps)
                    out.budget.limits.braces = true;
                else
                    out.env.traps.append(Trap{script.text, out.budget.placement.start(script.at),
                                              out.budget.placement.finish(script.end)});
            }
        }
        readScripts(k, scripts, sure);
    }
}

void Reader::trapsAgain(qsizetype k)
{
    if (out.env.traps.isEmpty() || out.env.trapsRead == out.env.version || out.env.readingTraps || k < 0 ||
        k >= out.commands.size())
        return;
    out.env.trapsRead = out.env.version;
    // Each action stands where trap was given it, wherever it runs again.
    QList<GivenScript> scripts;
    for (const Trap& trap : std::as_const(out.env.traps)) {
        GivenScript s;
        s.text = trap.action;
        s.at = trap.at;
        s.end = trap.end;
        s.child = false;
        s.placed = true;
        scripts.append(std::move(s));
    }
    out.env.readingTraps = true;
    readScripts(k, scripts, false);
    out.env.readingTraps = false;
}

void Reader::writtenScripts(qsizetype k, const QStringList& texts, qsizetype at, qsizetype end)
{
    QList<GivenScript> scripts;
    for (const QString& text : texts) {
        if (std::all_of(text.cbegin(), text.cend(), [](QChar c) { return c.isSpace(); }))
            continue;
        // Where the text stands here: as written (a quoted here-document's body), or made of the
        // lines here (an unquoted one's, its continued lines joined). Its scripts then stand on
        // the lines they come from: the text's own commands, the makefile's recipes, package.json's
        // scripts and git's settings.
        const bool within = !origin && at >= 0 && at <= end && end <= n;
        const qsizetype quote = within ? verbatimIn(QStringView(s + at, end - at), GivenScript{text}) : -1;
        // Each line of the text, where it stands here (made when a script of it is placed by them).
        QList<LineFrom> made;
        if (quote < 0 && within)
            made = linesMadeOf(QStringView(s + at, end - at), at, text);
        const auto lines = [&]() -> const QList<LineFrom>& {
            if (quote < 0 || !made.isEmpty())
                return made;
            for (qsizetype line = 0; line <= text.size();) {
                const qsizetype feed = text.indexOf(u'\n', line);
                const qsizetype lineEnd = feed < 0 ? text.size() : feed;
                made.append({line, std::min(at + quote + line, end), std::min(at + quote + lineEnd, end)});
                line = lineEnd + 1;
            }
            return made;
        };
        // The lines of a script that stands at `script.at`…`script.end` in the text: where the text
        // holds it as it is, those its piece is on; else all of it where that piece starts. None
        // where the text does not stand here.
        const auto linesOf = [&](const ProgramScript& script) {
            QList<LineFrom> lines;
            if (script.at < 0 || script.end < script.at || made.isEmpty())
                return lines;
            const qsizetype from = text.indexOf(script.text, script.at);
            const qsizetype to = from + script.text.size();
            if (from < 0 || to > script.end) {
                const qsizetype start = placeIn(made, script.at);
                return QList<LineFrom>{{0, start, std::max(start, placeIn(made, script.end))}};
            }
            for (qsizetype i = 0; i < made.size(); ++i) {
                const qsizetype next = i + 1 < made.size() ? made[i + 1].script : text.size() + 1;
                if (next <= from && i + 1 < made.size())
                    continue;
                if (made[i].script >= to && !lines.isEmpty())
                    break;
                const qsizetype start = std::max(made[i].script, from);
                lines.append({start - from, std::min(made[i].at + (start - made[i].script), made[i].end), made[i].end});
            }
            return lines;
        };
        const qsizetype first = scripts.size();
        scripts.append({text, at, end});
        if (quote < 0)
            scripts.back().lines = made;
        Given::asPosix(scripts, first);
        if (makefileLike(text)) {
            QList<LineFrom> recipes;
            scripts.append({recipeLines(text, {}, {}, &out.budget, &recipes), at, end});
            scripts.back().posix = true;
            if (!lines().isEmpty() && !recipes.isEmpty()) {
                for (LineFrom& line : recipes) {
                    line.at = placeIn(made, line.at);
                    line.end = std::max(line.at, placeIn(made, line.end));
                }
                scripts.back().lines = std::move(recipes);
            }
        }
        const QList<ProgramScript> package = packageScripts(text);
        if (!package.isEmpty())
            lines();
        for (const ProgramScript& script : package) {
            scripts.append({script.text, at, end});
            scripts.back().posix = true;
            scripts.back().lines = linesOf(script);
        }
        // As git's configuration: each script it runs.
        QList<ProgramScript> git;
        writtenConfigScripts(text, git);
        for (const ProgramScript& script : std::as_const(git)) {
            const qsizetype from = at + quote;
            if (quote < 0) {
                scripts.append({script.text, at, end});
                scripts.back().lines = linesOf(script);
            } else {
                scripts.append({script.text, std::min(from + script.at, end), std::min(from + script.end, end)});
            }
            scripts.back().posix = true;
        }
    }
    for (GivenScript& script : scripts) {
        script.text.remove(QChar(0));
        script.written = true;
    }
    readScripts(k, scripts, false);
}

void Reader::readScripts(qsizetype k, QList<GivenScript>& scripts, bool sure)
{
    {
        const ShellCommand giver = out.commands[k];
        for (const GivenScript& script : std::as_const(scripts)) {
            if (out.budget.spent())
                return;
            if (out.budget.scripts >= kMaxScripts) {
                out.budget.limits.depth = true;
                continue;
            }
            // What the text writes is read on an allowance of its own, one for all its files, as
            // the text read alone would be (half of what the call has left at the most), that the
            // call's readings do not pay for: where that runs out it is read no further, and the
            // rest of the text is read as before. What it cannot read is no limit of the text
            // either, save a brace word it could not make in full (past its cap, or past that
            // allowance): its words may be any program, as in the text itself.
            const std::shared_ptr<Allowance> whole = out.budget.allowance;
            const ReadLimits limits = out.budget.limits;
            const bool bracesCut = script.written && std::exchange(out.budget.bracesCut, false);
            const auto restore = qScopeGuard([&] {
                if (!script.written)
                    return;
                const bool cut = out.budget.bracesCut;
                out.budget.allowance = whole;
                out.budget.limits = limits;
                out.budget.limits.braces = limits.braces || cut;
                out.budget.bracesCut = bracesCut || cut;
            });
            // Each script a command hands on is looked at, read or not: that draws on the budget
            // too, so that a long script handed on by many commands costs what reading them does.
            if (!out.budget.scan(script.text.size()))
                return;
            // The same script read again in the same shell as it was is read once: what it ran
            // then it runs again.
            QString key;
            key.reserve(script.text.size() + 24);
            key += script.text;
            key += QChar(script.written ? u'w' : script.child ? u'c' : u's');
            key += QChar(script.posix ? u'p' : u'b');
            if (script.parameters)
                key += script.parameters->items.join(QChar(0)) + QChar(script.parameters->open ? u'o' : u'k');
            if (!script.written)
                key += QString::number(out.env.version);
            if (out.scriptsRead.contains(key))
                continue;
            if (out.scriptsRead.size() < kMaxNames)
                out.scriptsRead.insert(key);
            if (script.written) {
                if (!out.budget.written)
                    out.budget.written = whole->part(std::max(n, script.text.size()), out.home.size(), whole->small);
                out.budget.allowance = out.budget.written;
            }
            else if (!out.budget.spend(1, kScriptCost * script.text.size()))
                return;
            // A shell of its own starts with a copy of the variables, and a function keeps them to
            // give its locals back: either costs what copying them does.
            if ((script.child || script.function) && !script.written &&
                !out.budget.spend(0, out.env.variables.size()))
                return;
            Environment child;
            Environment* env = &out.env;
            std::optional<Variable> parameters;
            if (script.written) {
                env = &child; // whatever runs it later gives it nothing the text holds
            } else if (script.child) {
                child = childOf(out.env, giver);
                env = &child;
            } else if (const Variable* p = variable(QStringLiteral("@"), false)) {
                parameters = *p;
            }
            if (script.parameters) {
                Variable p;
                p.values = {*script.parameters};
                p.unset = p.inherited = false;
                env->variables.insert(QStringLiteral("@"), p);
            }
            // A script that is the piece of the text that gives it as written (a function's body,
            // a quoted here-document, a word in quotes): its words keep their own places, on the
            // lines that hold them. A function's body and a trap's action are looked for in the
            // outermost text, where they are kept.
            qsizetype at = script.at;
            qsizetype quote = -1;
            if (script.placed) {
                const QStringView top = out.budget.top;
                if (script.at >= 0 && script.at <= script.end && script.end <= top.size())
                    quote = verbatimIn(top.mid(script.at, script.end - script.at), script);
            } else if (!origin && script.at >= 0 && script.at <= script.end && script.end <= n) {
                quote = verbatimIn(QStringView(s + script.at, script.end - script.at), script);
            }
            const bool verbatim = quote >= 0;
            at += std::max<qsizetype>(quote, 0);
            // Where the script stands in the outermost text, for what it keeps by its places there.
            const Placement around = script.placed ? Placement() : out.budget.placement;
            const Placement placement = std::exchange(
                out.budget.placement, Placement{verbatim && around.verbatim, around.shift + at,
                                                around.start(script.at), around.finish(script.end)});
            ++out.budget.scripts;
            const bool speculative = std::exchange(
                out.budget.speculative, out.budget.speculative || script.speculative || script.written);
            const QStringList expanding = std::exchange(out.budget.expanding, script.aliases);
            // A shell of its own reads as that shell does; eval, source and a function as the
            // shell they run in.
            const bool posix = std::exchange(out.budget.posix, script.posix || (!script.child && out.budget.posix));
            const QHash<QString, Variable> before = script.function ? out.env.variables : QHash<QString, Variable>();
            QList<ShellCommand> inner = readWith(script.text, out.home, out.budget, env, !sure && !script.child);
            out.budget.expanding = expanding;
            out.budget.speculative = speculative;
            out.budget.posix = posix;
            out.budget.placement = placement;
            --out.budget.scripts;
            if (script.written) {
                for (ShellCommand& command : inner)
                    command.written = true;
            }
            if (script.function)
                localsEnd(out.env, before, inner);
            if (!script.child && script.parameters) {
                // The function returns: the caller's positional parameters again.
                if (parameters)
                    out.env.variables.insert(QStringLiteral("@"), *parameters);
                else
                    out.env.variables.remove(QStringLiteral("@"));
            }
            // A command read from a function's body or a trap's action inside it stands where that
            // one is already.
            const qsizetype begin = out.commands.size();
            for (ShellCommand& command : inner) {
                if (!command.placed) {
                    if (script.lines.isEmpty())
                        place(command, at, script.end, verbatim);
                    else
                        placeOnLines(command, script.lines);
                    command.placed = script.placed;
                }
                out.commands.append(std::move(command));
            }
            if (out.commands.size() > begin && !script.written) {
                // Kept in the order of the commands that hand them on, for takeInput's look-up.
                const auto at = std::upper_bound(out.handed.begin(), out.handed.end(), k,
                                                 [](qsizetype giver, const Output::Handed& h) { return giver < h.giver; });
                out.handed.insert(at, Output::Handed{k, begin, out.commands.size()});
            }
        }
    }
}

} // namespace ApprovalGate::shell
