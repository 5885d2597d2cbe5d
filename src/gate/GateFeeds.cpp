// The settings guard's feeds: the files a writer is handed by a search or a list instead of by its
// words. find's actions that write run on what it finds; xargs, parallel and a `while read` loop
// hand a writer the lines a command before them prints; a substitution among a writer's words puts
// what its command prints there. Such a writer touches the settings when the search or list may
// reach a guarded place: when it starts at one or above one and its filters may let one through,
// or a list names one. A word whose value only a run decides and that the guard cannot link to a
// search or list of the text, or that a program the guard does not know as a writer is given, is
// left alone: the guard does not guess what a run decides.

#include "GateQuoting.h"
#include "GateWordJudge.h"

#include <QDir>
#include <QRegularExpression>

#include <algorithm>
#include <functional>

namespace ApprovalGate::settings {

namespace {

// How deep substitutions within substitutions are read anew; deeper, what they print is not
// guessed at.
constexpr int kMostDepth = 4;

// Programs that run a file they are given as a script.
bool runsScripts(QStringView name)
{
    return among(name,
                 {"source", ".", "eval", "bash", "sh", "dash", "zsh", "ksh", "mksh", "fish", "busybox"});
}

// The words a here-string or here-document hands on, split as read splits them.
QList<ShellWord> fedWords(const ShellCommand& command)
{
    QList<ShellWord> out;
    for (const ShellWord& body : command.fed) {
        for (const QString& piece :
             body.text.split(QRegularExpression(QStringLiteral("\\s+")), Qt::SkipEmptyParts))
            out << ShellWord{piece, body.at, body.end, body.open};
    }
    return out;
}

} // namespace

// -- What a command hands on -------------------------------------------------------------------------

bool WordJudge::openWord(const ShellWord& word) const
{
    // The current folder by "$(pwd)" is spelled out as the folders the command runs in.
    static const QRegularExpression pwd(
        QStringLiteral("\\$\\(\\s*pwd(\\s+-[LP])?\\s*\\)|`\\s*pwd(\\s+-[LP])?\\s*`"));
    // A word with no "$" nor "`" (most of them) is open only by a process substitution in it, or
    // as the reader says.
    bool expands = false, substituted = false;
    for (qsizetype i = 0, n = word.text.size(); i < n && !expands; ++i) {
        const char16_t c = word.text.at(i).unicode();
        expands = c == u'$' || c == u'`';
        substituted = substituted || ((c == u'<' || c == u'>') && i + 1 < n && word.text.at(i + 1) == u'(');
    }
    if (!expands)
        return substituted || word.open;
    QString t = word.text;
    if (t.contains(QLatin1String("pwd")))
        t.remove(pwd);
    if (t.contains(QLatin1String("$(")) || t.contains(u'`') || t.contains(QLatin1String("<(")) ||
        t.contains(QLatin1String(">(")))
        return true;
    // A word the reader says is open, and whose text shows no reason: a value it put in.
    if (!word.text.contains(u'$') && !word.text.contains(u'`'))
        return word.open;
    if (!t.contains(u'$'))
        return false;
    static const char* spelled[] = {"HOME",           "PWD", "OLDPWD", "XDG_CONFIG_HOME", "XDG_DATA_HOME",
                                    "XDG_CONFIG_DIRS"};
    const auto nameGoesOn = [](QChar c) { return c == u'_' || (c.unicode() < 128 && c.isLetterOrNumber()); };
    for (qsizetype at = t.indexOf(u'$'); at >= 0 && at + 1 < t.size(); at = t.indexOf(u'$', at + 1)) {
        qsizetype i = at + 1;
        if (t.at(i) == u'{')
            ++i;
        if (i >= t.size())
            break;
        // The shell's own numbers ($$, $?, $!, $#, $-) and name ($0) are no paths; a positional
        // parameter is what the caller gives.
        if (QStringView(u"$?!#-0").contains(t.at(i)))
            continue; // the shell's own numbers, and its name ($0)
        if (t.at(i).isDigit() || t.at(i) == u'@' || t.at(i) == u'*')
            return true;
        qsizetype end = i;
        while (end < t.size() && nameGoesOn(t.at(end)))
            ++end;
        if (end == i)
            continue;
        const QString name = t.mid(i, end - i);
        if (m_readVariables.contains(name))
            return true;
        if (std::any_of(std::begin(spelled), std::end(spelled),
                        [&](const char* s) { return sameName(name, s); }) ||
            m_loopVariables.contains(name))
            continue;
        const auto value = m_variables.values.constFind(name);
        if (value == m_variables.values.cend())
            return true;
        // A value the text gives that is itself what only a run decides.
        for (const QString& form : *value) {
            if (form.contains(u'$') || form.contains(u'`'))
                return true;
        }
    }
    return false;
}

// What the commands within [from, to) of the read text print, when there are any: a substitution's
// or a process substitution's commands, read before the command whose word holds them.
std::optional<Reach> WordJudge::rangeReach(qsizetype from, qsizetype to, const ShellCommand* except)
{
    std::optional<Reach> out;
    if (m_depth > 0)
        return out; // read anew: its places are in another text
    for (qsizetype i = qsizetype(m_seen.size()) - 1; i >= 0; --i) {
        const Seen& s = m_seen[size_t(i)];
        if (s.end <= from)
            break;
        if (s.command != except && s.start >= from && s.end <= to)
            out = either(out.value_or(Reach::no), seenReach(i));
    }
    return out;
}

// What a word whose value only a run decides is linked to: the commands of a substitution in it,
// or a variable `read` or `mapfile` took from a list. None when it is linked to neither.
std::optional<Reach> WordJudge::linkedReach(const ShellWord& word, const ShellCommand* except)
{
    std::optional<Reach> out = rangeReach(word.at, word.end, except);
    const QString& t = word.text;
    if (!out)
        out = writtenReach(t);
    const QHash<QString, Reach>& read = m_anyName ? m_readLists : m_readVariables;
    for (auto it = read.cbegin(); it != read.cend(); ++it) {
        if (t.contains(u'$' + it.key()) || t.contains(QStringLiteral("${") + it.key()))
            out = either(out.value_or(Reach::no), it.value());
    }
    return out;
}

namespace {

// The bodies of the substitutions written in a word: "$(…)" (not an arithmetic "$((…))"), "<(…)",
// ">(…)" and "`…`"; one left open runs to the word's end.
QStringList substitutionBodies(const QString& text)
{
    QStringList out;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const bool paren = i + 1 < text.size() && QStringView(u"$<>").contains(text.at(i)) &&
                           text.at(i + 1) == u'(' &&
                           !(i + 2 < text.size() && text.at(i + 2) == u'(' && text.at(i) == u'$');
        if (paren) {
            int depth = 0;
            qsizetype j = i + 1;
            for (; j < text.size(); ++j) {
                if (text.at(j) == u'(')
                    ++depth;
                else if (text.at(j) == u')' && --depth == 0)
                    break;
            }
            out << text.mid(i + 2, j - i - 2);
            i = j;
        } else if (text.at(i) == u'`') {
            qsizetype j = i + 1;
            while (j < text.size() && !(text.at(j) == u'`' && text.at(j - 1) != u'\\'))
                ++j;
            out << text.mid(i + 1, j - i - 1);
            i = j;
        }
    }
    return out;
}

} // namespace

// What the substitutions written in a word print, read anew from its text: a loop's word or a
// value put in a variable's place carries the substitution's text, not its place in the text.
std::optional<Reach> WordJudge::writtenReach(const QString& text)
{
    const QStringList bodies = substitutionBodies(text);
    if (bodies.isEmpty())
        return std::nullopt;
    if (m_depth >= kMostDepth)
        return Reach::no;
    Reach out = Reach::no;
    const QStringView within = m_within;
    const Reach feeder = m_localFeeder;
    ++m_depth;
    for (const QString& body : bodies) {
        // What the reader cannot read of it, it reports of the whole text itself.
        ReadLimits limits;
        const QList<ShellCommand> commands = readShell(body, m_home, &limits);
        if (limits.any())
            continue;
        m_within = body;
        // Each command's output is the body's, or the next command's input in its pipeline.
        Reach piped = Reach::yes;
        for (const ShellCommand& command : commands) {
            m_localFeeder = piped;
            const Reach printed = listOf(command, programIndex(command), -1);
            if (command.piped)
                piped = printed;
            else
                out = either(out, printed);
        }
    }
    --m_depth;
    m_within = within;
    m_localFeeder = feeder;
    return out;
}

// What a list of words may name, each an item: an open one by what it is linked to.
Reach WordJudge::wordsReach(const QList<ShellWord>& words, const ShellCommand* except)
{
    Reach out = Reach::no;
    for (const ShellWord& w : words) {
        if (openWord(w)) {
            out = either(out, linkedReach(w, except).value_or(Reach::no));
        } else if ((m_anyName && (w.pattern || isPattern(w.text))) || reaches(w.text)) {
            return Reach::yes;
        }
    }
    return out;
}

// What comes into the command on its standard input: the command before it in a pipeline, a file
// or a process substitution it reads, a here-string or here-document.
Reach WordJudge::inputReach(const ShellCommand& command, qsizetype seen)
{
    if (command.fedByPipe)
        return feederReach(command, seen);
    for (const ShellWord& r : command.redirections) {
        if (!redirectionReads(r, m_within) || redirectionToTerminal(r, m_within))
            continue;
        // A file it reads lines from: a list the text wrote, or one only a run fills; or a process
        // substitution's output (read anew where its commands were not judged before this one, as
        // a loop's are; any list where it cannot be).
        if (!openWord(r))
            return fileReach(r, &command);
        const std::optional<Reach> inside = rangeReach(r.at, r.end, &command);
        return inside ? *inside : writtenReach(r.text).value_or(Reach::yes);
    }
    if (!command.fed.isEmpty()) {
        // What the commands that made a body print matters only where the text does not give it
        // whole: a known body is its words (in a script read where it runs, every command stands
        // where the script does, the one that hands it on too).
        Reach out = Reach::no;
        for (const ShellWord& body : command.fed) {
            if (!body.open)
                continue;
            // Its commands judged already, or else read anew from where the body stands.
            std::optional<Reach> made = rangeReach(body.at, body.end, &command);
            if (!made && body.at >= 0 && body.end <= m_within.size() && body.at < body.end)
                made = writtenReach(m_within.mid(body.at, body.end - body.at).toString());
            out = either(out, made.value_or(Reach::no));
        }
        // A body bash passes as written (a quoted delimiter's, a plain here-string) holds no
        // expansion: a "$(" or a backquote in it is text, and its words are paths as they stand.
        QList<ShellWord> expanded;
        for (const ShellWord& w : fedWords(command)) {
            if (w.open)
                expanded << w;
            else if (reaches(w.text))
                return Reach::yes;
        }
        return either(out, wordsReach(expanded, &command));
    }
    // A script handed to a shell: the reader gives its commands no pipes (each stands at the piece
    // of the text that holds the script, or, where the text holds the script as written, at its
    // own words). Where that script pipes, what comes in is what the command before it there prints.
    const qsizetype before = (seen < 0 ? qsizetype(m_seen.size()) : seen) - 1;
    if (m_depth > 0 || before < 0 || before >= qsizetype(m_seen.size()))
        return Reach::no;
    const auto [start, end] = extentOf(command);
    const Seen& previous = m_seen[size_t(before)];
    if (start < 0 || end > m_text.size())
        return Reach::no;
    const bool sharedPiece = previous.start == start && previous.end == end && m_text.mid(start, end - start).contains(u'|');
    const QStringView between = previous.end >= 0 && previous.end <= start
                                    ? QStringView(m_text).mid(previous.end, start - previous.end).trimmed()
                                    : QStringView();
    const bool piped = between == u"|" || between == u"|&";
    if (!sharedPiece && !piped)
        return Reach::no;
    return seenReach(before);
}

// What the command before it in its pipeline prints: the last command that pipes its output
// and stands outside this one's words.
Reach WordJudge::feederReach(const ShellCommand& command, qsizetype seen)
{
    if (m_depth > 0)
        return m_localFeeder;
    const auto [start, end] = extentOf(command);
    for (qsizetype i = (seen < 0 ? qsizetype(m_seen.size()) : seen) - 1; i >= 0; --i) {
        const Seen& s = m_seen[size_t(i)];
        const bool within = s.start >= start && s.end <= end && (s.start != start || s.end != end);
        if (s.command->piped && !within)
            return seenReach(i);
    }
    return Reach::yes;
}

Reach WordJudge::seenReach(qsizetype seen)
{
    const size_t way = m_anyName ? 1 : 0;
    Seen& s = m_seen[size_t(seen)];
    if (!s.reachKnown[way]) {
        s.reachKnown[way] = true; // a command fed by itself is none
        s.reach[way] = Reach::yes;
        const Reach r = listOf(*s.command, s.program, seen);
        m_seen[size_t(seen)].reach[way] = r;
        return r;
    }
    return s.reach[way];
}

// `judge` run with lists judged by whether they may name what the text does not give whole.
Reach WordJudge::asList(const std::function<Reach()>& judge)
{
    const bool was = m_anyName;
    m_anyName = true;
    const Reach out = judge();
    m_anyName = was;
    return out;
}

// -- Writers handed files -----------------------------------------------------------------------------

XargsItems xargsItems(const ShellCommand& command, qsizetype program)
{
    XargsItems out;
    qsizetype at = program - 1;
    while (at >= 0 && !command.words[at].text.endsWith(QLatin1String("xargs")))
        --at;
    for (qsizetype i = at + 1; at >= 0 && i < program; ++i) {
        const QString& w = command.words[i].text;
        if (w == QLatin1String("-I") && i + 1 < program)
            out.placeholder = command.words[i + 1].text;
        else if (w.startsWith(QLatin1String("-I")))
            out.placeholder = w.mid(2);
        else if (w == QLatin1String("-i") || w == QLatin1String("--replace"))
            out.placeholder = QStringLiteral("{}");
        else if (w.startsWith(QLatin1String("-i")) || w.startsWith(QLatin1String("--replace=")))
            out.placeholder = w.mid(w.indexOf(u'=') >= 0 ? w.indexOf(u'=') + 1 : 2);
        // The file it reads its items from (-a FILE, --arg-file=FILE).
        if (w == QLatin1String("-a") || w == QLatin1String("--arg-file")) {
            if (i + 1 < program)
                out.fromFile = command.words[i + 1];
        } else if (w.startsWith(QLatin1String("-a")) || w.startsWith(QLatin1String("--arg-file="))) {
            ShellWord file = command.words[i];
            file.text = w.mid(w.startsWith(QLatin1String("-a")) ? 2 : w.indexOf(u'=') + 1);
            out.fromFile = file;
        }
    }
    return out;
}

// The writers find's -exec (-execdir, -ok, -okdir) starts, each judged as one the text starts
// itself, with the files found in its "{}": where a writer writes is known from its words, whoever
// starts it. -execdir runs it in the folder of each file found: the roots, or below them.
bool WordJudge::handedWrites(const ShellCommand& command, qsizetype program, CopyContext& context)
{
    if (program >= command.words.size() || programName(command, program) != QLatin1String("find"))
        return false;
    const QList<ShellWord>& words = command.words;
    const qsizetype rootsFrom = findRootsFrom(words, program);
    const qsizetype from = findExpressionFrom(words, rootsFrom);
    for (qsizetype i = from; i < words.size(); ++i) {
        if (!isFindExec(words[i].text))
            continue;
        const bool inFolder = words[i].text.endsWith(QLatin1String("dir"));
        const qsizetype end = findExecEnd(words, i);
        // Whether this -exec may run on a place of one of `names` (any, where none are given):
        // its filters may rule them out, whatever the folders searched hold.
        const qsizetype at = i + 1;
        const auto found = [&](const QStringList& names) {
            const FindExpression expression(words, from,
                                            [&](qsizetype exec, qsizetype) { return exec == at; });
            if (expression.refused())
                return false;
            if (!expression.known())
                return true;
            const QStringList any{QString()};
            for (const QString& name : names.isEmpty() ? any : names) {
                const Found place{QString(), name, {}, -1, '?', name.isEmpty()};
                if (expression.reach(place, &m_steps).write)
                    return true;
            }
            return false;
        };
        ShellCommand run;
        run.words = words.mid(i + 1, end - i - 1);
        i = end;
        qsizetype runs = programIndex(run);
        while (runs < run.words.size() && programName(run, runs) == QLatin1String("sudo"))
            runs = programIndexFrom(run.words, sudoRuns(run.words, runs));
        if (runs >= run.words.size())
            continue;
        CopyContext handed = context;
        handed.handed = QStringLiteral("{}");
        handed.handedAfter = false;
        handed.handedListed = found;
        if (inFolder) {
            QStringList roots;
            for (qsizetype r = rootsFrom; r < from; ++r) {
                bool cut = false;
                for (const QString& form : spelledForms(words[r].text, m_home, m_variables, &cut)) {
                    for (const QString& base :
                         form.startsWith(u'/') ? QStringList{QString()} : context.current)
                        roots << QDir::cleanPath(base.isEmpty() ? form : base + u'/' + form);
                }
            }
            if (!roots.isEmpty())
                handed.current = roots;
        }
        if (copyReachesGuarded(run, runs, handed) || treeReachesGuarded(run, runs, handed))
            return true;
    }
    return false;
}

namespace {

// Whether a word holds a positional parameter: "$1", "${2}", "$@", "$*".
bool positional(QStringView text)
{
    static const QRegularExpression parameter(QStringLiteral("\\$\\{?[0-9@*]"));
    return text.contains(parameter);
}

} // namespace

// Whether a word whose value only a run decides is what a search, a list or a glob of the text
// decides: a substitution of one in it, a variable read from one, or, in a function's body, a
// parameter that a call of the function is given such a word for.
bool WordJudge::listedWord(const ShellCommand& command, const ShellWord& word)
{
    if (!openWord(word))
        return false;
    const auto judge = [&] {
        Reach out = linkedReach(word, &command).value_or(Reach::no);
        if (out == Reach::yes || !command.placed || !positional(word.text))
            return out;
        // The function whose body holds the word: the last defined before it.
        static const QRegularExpression definition(
            QStringLiteral("(?:^|[\\s;&|(){}])(?:function\\s+([^\\s(){};&|<>]+)\\s*(?:\\(\\s*\\))?"
                           "|([^\\s(){};&|<>=$`'\"]+)\\s*\\(\\s*\\))"));
        QString name;
        for (auto it = definition.globalMatch(m_within); it.hasNext();) {
            const QRegularExpressionMatch m = it.next();
            if (m.capturedStart() >= word.at)
                break;
            name = m.captured(1).isEmpty() ? m.captured(2) : m.captured(1);
        }
        for (const Seen& s : m_seen) {
            if (!name.isEmpty() && s.program < s.command->words.size() && s.command != &command &&
                programName(*s.command, s.program) == name)
                out = either(out, wordsReach(s.command->words.mid(s.program + 1), s.command));
        }
        return out;
    };
    return asList(judge) == Reach::yes;
}

bool WordJudge::fed(const ShellCommand& command, qsizetype program, bool appends, const QList<Role>& roles)
{
    if (program >= command.words.size())
        return false;
    const QStringView name = programName(command, program);
    if (name == QLatin1String("find") && searchReach(command, program, Wanted::write) == Reach::yes)
        return true;
    Reach out = Reach::no;
    // xargs: the lines it reads, in place of its -I string or after the words.
    if (appends) {
        const XargsItems items = xargsItems(command, program);
        if (handedRole(command, program, items.placeholder, m_within) == Role::other)
            out =
                either(out, items.fromFile ? fileReach(*items.fromFile, &command) : inputReach(command, -1));
    }
    // parallel: the items after ::: (or its input), in place of {} or after the words.
    if (name == QLatin1String("parallel")) {
        qsizetype runs = program + 1;
        while (runs < command.words.size() && isOption(command.words[runs].text)) {
            const QString& w = command.words[runs].text;
            runs += among(w, {"-j",        "--jobs",      "-N",         "-n",       "-L",        "-l",
                              "-s",        "-S",          "--sshlogin", "-C",       "--colsep",  "-I",
                              "-d",        "--delimiter", "-E",         "--joblog", "--results", "--tmpdir",
                              "--workdir", "--wd",        "--env",      "--halt",   "--timeout", "--retries",
                              "--delay",   "--tagstring"})
                        ? 2
                        : 1;
        }
        qsizetype items = runs;
        while (items < command.words.size() && !command.words[items].text.startsWith(QLatin1String(":::")))
            ++items;
        ShellCommand run;
        run.words = command.words.mid(runs, items - runs);
        if (!run.words.isEmpty()) {
            const qsizetype runProgram = programIndex(run);
            const bool placed = std::any_of(run.words.cbegin(), run.words.cend(), [](const ShellWord& w) {
                return w.text.contains(QRegularExpression(QStringLiteral("\\{[./#%0-9]*\\}")));
            });
            // A single word is a script parallel hands to a shell: what it does is not known.
            const Role role = run.words.size() == 1 && run.words.first().text.contains(u' ')
                                  ? Role::other
                                  : handedRole(run, runProgram, placed ? u"{" : u"", m_within);
            if (role == Role::other) {
                Reach given = items < command.words.size() ? Reach::no : inputReach(command, -1);
                bool files = false; // after "::::" the items come from files
                for (qsizetype i = items; i < command.words.size(); ++i) {
                    const QString& w = command.words[i].text;
                    if (w.startsWith(QLatin1String(":::")))
                        files = w.startsWith(QLatin1String("::::"));
                    else
                        given = either(given, files ? fileReach(command.words[i], &command)
                                                    : wordsReach({command.words[i]}, &command));
                }
                out = either(out, given);
            }
        }
    }
    // A word of a writer, or a file it writes by a redirection, whose value only a run decides.
    // A process substitution given as an operand is a pipe, never a guarded file (but to a program
    // that runs it as a script).
    const auto pipe = [&](const ShellWord& w) {
        return (w.text.startsWith(QLatin1String("<(")) || w.text.startsWith(QLatin1String(">("))) &&
               w.text.endsWith(u')') && !runsScripts(name);
    };
    // Whether the program changes what it is given is asked only once a word is open: most are not.
    std::optional<bool> changes;
    for (qsizetype i = program + 1; i < command.words.size(); ++i) {
        if (roles[i] != Role::other || !openWord(command.words[i]) || pipe(command.words[i]))
            continue;
        if (!changes)
            changes = changesWhatItIsGiven(name);
        if (!*changes)
            break;
        out = either(out, linkedReach(command.words[i], &command).value_or(Reach::no));
    }
    for (const ShellWord& r : command.redirections) {
        if (redirectionWrites(r, m_within) && openWord(r))
            out = either(out, linkedReach(r, &command).value_or(Reach::no));
    }
    return out == Reach::yes;
}

// The variables `read` (-a) and `mapfile` set from what comes in, when it comes from a list: its
// own input, or else a loop's ("while read f; do …; done < list"), which the reader hands on as a
// command of no words after the loop's body.
void WordJudge::noteRead(const ShellCommand& command, qsizetype program, const QList<ShellCommand>* all)
{
    if (program >= command.words.size())
        return;
    const QStringView name = programName(command, program);
    QStringList variables;
    if (name == QLatin1String("read")) {
        for (qsizetype i = program + 1; i < command.words.size(); ++i) {
            const QString& w = command.words[i].text;
            if (w == QLatin1String("-a") && i + 1 < command.words.size())
                variables << command.words[++i].text;
            else if (among(w, {"-d", "-i", "-n", "-N", "-p", "-t", "-u"}))
                ++i;
            else if (!isOption(w))
                variables << w;
        }
    } else if (name == QLatin1String("mapfile") || name == QLatin1String("readarray")) {
        QString variable = QStringLiteral("MAPFILE");
        for (qsizetype i = program + 1; i < command.words.size(); ++i) {
            const QString& w = command.words[i].text;
            if (among(w, {"-d", "-n", "-O", "-s", "-u", "-C", "-c"}))
                ++i;
            else if (!isOption(w))
                variable = w;
        }
        variables << variable;
    } else {
        return;
    }
    const ShellCommand* source = &command;
    if (!command.fedByPipe && command.fed.isEmpty() &&
        std::none_of(command.redirections.cbegin(), command.redirections.cend(),
                     [&](const ShellWord& r) { return redirectionReads(r, m_within); })) {
        // Where the command stands among them (it may be one of a substitution read anew).
        const std::less<const ShellCommand*> before;
        const ShellCommand* first = all ? all->constData() : nullptr;
        const bool held = all && !before(&command, first) && before(&command, first + all->size());
        const qsizetype at = held ? qsizetype(&command - first) : -1;
        // The commands are judged in their order: the last look stands while it still answers.
        if (at >= 0 && !(m_loopInputs == all && m_loopInputFrom >= 0 && at >= m_loopInputFrom &&
                         (m_loopInput < 0 || at < m_loopInput))) {
            m_loopInputs = all;
            m_loopInputFrom = at;
            m_loopInput = -1;
            for (qsizetype i = at + 1; i < all->size() && m_loopInput < 0; ++i) {
                const ShellCommand& c = (*all)[i];
                if (c.words.isEmpty() && (!c.fed.isEmpty() || !c.redirections.isEmpty()))
                    m_loopInput = i;
            }
        }
        source = at >= 0 && m_loopInput >= 0 ? &(*all)[m_loopInput] : nullptr;
    }
    const Reach in = source ? inputReach(*source, -1) : Reach::no;
    const Reach listed = source ? asList([&] { return inputReach(*source, -1); }) : Reach::no;
    for (const QString& v : std::as_const(variables)) {
        m_readVariables[v] = either(m_readVariables.value(v, Reach::no), in);
        m_readLists[v] = either(m_readLists.value(v, Reach::no), listed);
    }
}

} // namespace ApprovalGate::settings
