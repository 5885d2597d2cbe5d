// Scripts handed to a shell, read as scripts: the argument of "-c" of sh, bash, dash, zsh, ksh and
// their kin (also as su, runuser, flock, find -exec and xargs run one), eval's words, a trap's
// action, text piped, here-strung or here-documented into a shell reading its standard input, and
// an alias's body. Each is read as the reader reads any text, within the budget of the reading
// around it, and its commands go right after the command that gives it, with the offsets of the
// piece of the text that holds it.
#include "ShellNested.h"

#include <QHash>

#include <utility>

namespace ApprovalGate::shell {

namespace {

// How many programs that run others (find -exec, flock FILE, busybox) are followed in one command.
constexpr int kMaxHops = 8;

QStringView baseName(const QString& word)
{
    return QStringView(word).mid(word.lastIndexOf(u'/') + 1);
}

bool isShell(QStringView name)
{
    static const char* const kShells[] = {"sh",   "bash",  "rbash", "dash", "zsh",  "ksh", "ksh93", "mksh",
                                          "lksh", "pdksh", "oksh",  "yash", "posh", "ash", "hush"};
    for (const char* shell : kShells) {
        if (name == QLatin1StringView(shell))
            return true;
    }
    return false;
}

// The paths by which a shell or "source" is told to read its standard input.
bool standardInput(const QString& path)
{
    return path == u"/dev/stdin" || path == u"/dev/fd/0" || path == u"/proc/self/fd/0";
}

void addWord(QList<GivenScript>& into, const ShellWord& word)
{
    if (!word.text.isEmpty())
        into.append({word.text, word.at, word.end});
}

// The words [from, to) joined by `separator`, as one script.
void addJoined(QList<GivenScript>& into, const QList<ShellWord>& words, qsizetype from, qsizetype to,
               QChar separator)
{
    if (from >= to)
        return;
    if (to - from == 1) {
        addWord(into, words[from]);
        return;
    }
    qsizetype size = to - from - 1;
    for (qsizetype i = from; i < to; ++i)
        size += words[i].text.size();
    QString text;
    text.reserve(size);
    for (qsizetype i = from; i < to; ++i) {
        if (i > from)
            text += separator;
        text += words[i].text;
    }
    into.append({std::move(text), words[from].at, words[to - 1].end});
}

// A long option given as `word` ("--name" or "--name=value"): whether it is `name` in full or
// shortened to at least `least` letters.
bool longOption(QStringView word, QLatin1StringView name, qsizetype least)
{
    QStringView given = word.mid(2);
    const qsizetype eq = given.indexOf(u'=');
    if (eq >= 0)
        given = given.left(eq);
    return given.size() >= least && name.startsWith(given);
}

// The value of the option at `i` that takes one: after its "=", or the next word. Advances `i`
// past what it took.
const ShellWord* optionValue(const QList<ShellWord>& words, qsizetype& i, ShellWord& glued)
{
    const QString& word = words[i].text;
    const qsizetype eq = word.startsWith(u"--") ? word.indexOf(u'=') : -1;
    ++i;
    if (eq >= 0) {
        glued = {word.mid(eq + 1), words[i - 1].at, words[i - 1].end};
        return &glued;
    }
    if (i < words.size())
        return &words[i++];
    return nullptr;
}

// The value of the short option at `j` among the grouped ones of the word just passed (`i` is past
// it): the rest of that word, or the next word (and `i` past it too).
const ShellWord* shortOptionValue(const QList<ShellWord>& words, qsizetype j, qsizetype& i, ShellWord& glued)
{
    const ShellWord& word = words[i - 1];
    if (j + 1 < word.text.size()) {
        glued = {word.text.mid(j + 1), word.at, word.end};
        return &glued;
    }
    return i < words.size() ? &words[i++] : nullptr;
}

class Given
{
public:
    Given(const QList<ShellCommand>& commands, qsizetype index, bool every, QList<GivenScript>& into)
        : commands(commands), index(index), every(every), into(into)
    {
    }

    void run()
    {
        const ShellCommand& c = commands[index];
        bool appends = false;
        const qsizetype program = programIndex(c, &appends);
        given(c.words, program, appends, 0);
    }

private:
    const QList<ShellCommand>& commands;
    qsizetype index;
    bool every;
    QList<GivenScript>& into;

    void given(const QList<ShellWord>& words, qsizetype program, bool appends, int hops)
    {
        if (program >= words.size())
            return;
        const QStringView name = baseName(words[program].text);
        if (isShell(name)) {
            const qsizetype before = into.size();
            shell(words, program + 1, appends);
            if (name == u"sh" || name == u"dash" || name == u"ash")
                asPosix(before);
        } else if (name == u"busybox") {
            const qsizetype before = into.size();
            if (program + 1 < words.size() && isShell(baseName(words[program + 1].text)))
                shell(words, program + 2, appends);
            asPosix(before);
        } else if (name == u"eval") {
            qsizetype from = program + 1;
            if (from < words.size() && words[from].text == u"--")
                ++from;
            addJoined(into, words, from, words.size(), u' ');
        } else if (name == u"trap") {
            trap(words, program + 1);
        } else if (name == u"su" || name == u"runuser") {
            su(words, program + 1);
        } else if (name == u"flock") {
            if (hops < kMaxHops)
                flock(words, program + 1, hops);
        } else if (name == u"find") {
            if (hops < kMaxHops)
                find(words, program + 1, hops);
        } else if (name == u"source" || name == u".") {
            if (program + 1 < words.size() && standardInput(words[program + 1].text))
                standardInputScripts();
        }
    }

    // sh here is dash, which has no $'…' or $"…" quoting: there "$'x'" is a "$" and a quoted
    // "x". Nor has it a "time" reserved word: there "time" runs the program of that name, which
    // runs the words after its options. The scripts from `from` on are read that way too.
    void asPosix(qsizetype from)
    {
        for (qsizetype k = from, n = into.size(); k < n; ++k) {
            GivenScript posix = into[k];
            const bool quoting =
                posix.text.contains(QLatin1String("$'")) || posix.text.contains(QLatin1String("$\""));
            const bool timed = timeAsProgram(posix.text);
            if (!quoting && !timed)
                continue;
            posix.text.replace(QLatin1String("$'"), QLatin1String("\\$'"));
            posix.text.replace(QLatin1String("$\""), QLatin1String("\\$\""));
            into.append(posix);
        }
    }

    // Each "time" that stands as a word of its own is written "\time", which bash too takes for
    // the program; whether there was one.
    static bool timeAsProgram(QString& text)
    {
        const auto bounds = [](QChar c, QStringView set) { return set.contains(c); };
        QString out;
        qsizetype copied = 0;
        for (qsizetype i = text.indexOf(QLatin1String("time")); i >= 0;
             i = text.indexOf(QLatin1String("time"), i + 4)) {
            if ((i == 0 || bounds(text[i - 1], u" \t\n;&|()!")) &&
                (i + 4 == text.size() || bounds(text[i + 4], u" \t\n;&|()") ||
                 QStringView(text).mid(i + 4).startsWith(u"\\\n"))) {
                out.append(QStringView(text).mid(copied, i - copied)).append(u'\\');
                copied = i;
            }
        }
        if (copied == 0 && out.isEmpty())
            return false;
        out.append(QStringView(text).mid(copied));
        text = std::move(out);
        return true;
    }

    // The words from `from` run as a command of their own.
    void runs(const QList<ShellWord>& words, qsizetype from, qsizetype to, int hops)
    {
        ShellCommand sub;
        sub.words = words.mid(from, to - from);
        bool appends = false;
        const qsizetype program = programIndex(sub, &appends);
        given(sub.words, program, appends, hops + 1);
    }

    // A shell's options from `i`: "-c" (also grouped, "-ec"), "-s", "-o opt" and "+o opt" (and
    // bash's -O, +O, --rcfile, --init-file) with their value; "--" or "-" ends them. The script of
    // "-c" is the first operand; without "-c", a shell with "-s", no operand or /dev/stdin reads
    // its standard input.
    void shell(const QList<ShellWord>& words, qsizetype i, bool appends)
    {
        bool command = false;
        bool fromInput = false;
        while (i < words.size()) {
            const QString& w = words[i].text;
            if (w == u"--" || w == u"-") {
                ++i;
                break;
            }
            if (w.size() < 2 || (w[0] != u'-' && w[0] != u'+'))
                break;
            ++i;
            if (w.startsWith(u"--")) {
                if ((w == u"--rcfile" || w == u"--init-file") && i < words.size())
                    ++i;
                continue;
            }
            for (qsizetype j = 1; j < w.size(); ++j) {
                const char16_t c = w[j].unicode();
                if (c == u'c')
                    command = true;
                else if (c == u's')
                    fromInput = true;
                else if ((c == u'o' || c == u'O') && i < words.size())
                    ++i;
            }
        }
        const bool operand = i < words.size();
        if (command) {
            if (operand) {
                addWord(into, words[i]);
                if (i + 1 < words.size() && !into.isEmpty()) {
                    for (qsizetype k = i + 1; k < words.size(); ++k)
                        into.back().parameters.append(words[k].text);
                }
            }
            // xargs hands the shell what it reads, as the script itself when none is given, or
            // put in place of a replace string.
            if (appends)
                standardInputScripts();
            return;
        }
        if (fromInput || !operand || standardInput(words[i].text))
            standardInputScripts();
    }

    // What the command reads on its standard input: the texts fed to it, and the words and fed
    // texts of the command piped into it (each word alone and all joined by blanks and by line
    // ends, as echo and printf write them).
    void standardInputScripts()
    {
        const ShellCommand& c = commands[index];
        for (const ShellWord& fed : c.fed)
            addWord(into, fed);
        if (!c.fedByPipe)
            return;
        qsizetype k = index - 1;
        while (k >= 0 && !commands[k].piped)
            --k;
        if (k < 0)
            return;
        const ShellCommand& feeder = commands[k];
        const QList<ShellWord>& words = feeder.words;
        const qsizetype from = std::min(programIndex(feeder) + 1, words.size());
        if (words.size() - from > 1) {
            // Read every way, the words joined by line ends are each read alone already, but
            // for those that hold a line end.
            for (qsizetype i = from; i < words.size(); ++i) {
                if (!every || words[i].text.contains(u'\n'))
                    addWord(into, words[i]);
            }
            addJoined(into, words, from, words.size(), u'\n');
        }
        addJoined(into, words, from, words.size(), u' ');
        if (from > 0 && from < words.size()) {
            const QStringView name = baseName(words[from - 1].text);
            QString written = name == u"printf" ? printfOutput(words, from)
                              : name == u"echo" ? echoOutput(words, from)
                                                : QString();
            if (!written.isEmpty())
                into.append({std::move(written), words[from].at, words.back().end});
        }
        for (const ShellWord& fed : feeder.fed)
            addWord(into, fed);
    }

    // trap [-lp] [--] [action signal…]: the action, unless it is "-" (reset).
    void trap(const QList<ShellWord>& words, qsizetype i)
    {
        while (i < words.size() && words[i].text.size() > 1 && words[i].text.startsWith(u'-')) {
            if (words[i++].text == u"--")
                break;
        }
        if (i < words.size() && words[i].text != u"-")
            addWord(into, words[i]);
    }

    // su and runuser: "-c CMD", "-cCMD", "-lc CMD", "--command=CMD", "--command CMD" and
    // --session-command, anywhere among the words (options may follow the user, and what follows
    // "--" goes to the shell, which takes -c too).
    void su(const QList<ShellWord>& words, qsizetype i)
    {
        ShellWord glued;
        while (i < words.size()) {
            const QString& w = words[i].text;
            if (w.startsWith(u"--") && w.size() > 2) {
                if (longOption(w, QLatin1StringView("command"), 1) ||
                    longOption(w, QLatin1StringView("session-command"), 2)) {
                    if (const ShellWord* value = optionValue(words, i, glued))
                        addWord(into, *value);
                    continue;
                }
                const bool valued = longOption(w, QLatin1StringView("group"), 1) ||
                                    longOption(w, QLatin1StringView("supp-group"), 2) ||
                                    longOption(w, QLatin1StringView("shell"), 2) ||
                                    longOption(w, QLatin1StringView("whitelist-environment"), 1) ||
                                    longOption(w, QLatin1StringView("user"), 1);
                ++i;
                if (valued && !w.contains(u'=') && i < words.size())
                    ++i;
                continue;
            }
            ++i;
            if (w.size() < 2 || w[0] != u'-' || w == u"--")
                continue;
            for (qsizetype j = 1; j < w.size(); ++j) {
                const char16_t c = w[j].unicode();
                if (c == u'c') {
                    if (const ShellWord* value = shortOptionValue(words, j, i, glued))
                        addWord(into, *value);
                    break;
                }
                if (c == u'g' || c == u'G' || c == u's' || c == u'w' || c == u'u') {
                    if (j + 1 == w.size() && i < words.size())
                        ++i;
                    break;
                }
            }
        }
    }

    // flock [options] FILE -c CMD, flock --command=CMD FILE, and flock FILE PROGRAM ARGS.
    // A script flock hands to $SHELL, or to /bin/sh (dash) when that is not set: read both ways.
    void shellScript(const ShellWord& script)
    {
        const qsizetype before = into.size();
        addWord(into, script);
        asPosix(before);
    }

    void flock(const QList<ShellWord>& words, qsizetype i, int hops)
    {
        ShellWord glued;
        bool ended = false; // "--" was given: the next word is the file
        while (i < words.size()) {
            const QString& w = words[i].text;
            const bool command = w.startsWith(u"--") && longOption(w, QLatin1StringView("command"), 3);
            if (ended || w.size() < 2 || !w.startsWith(u'-')) {
                // The file; then "-c CMD", or a program and its words.
                if (++i >= words.size())
                    return;
                const QString& next = words[i].text;
                if (next == u"-c" ||
                    (next.startsWith(u"--") && longOption(next, QLatin1StringView("command"), 3))) {
                    if (const ShellWord* value = optionValue(words, i, glued))
                        shellScript(*value);
                } else {
                    runs(words, i, words.size(), hops);
                }
                return;
            }
            if (w == u"--") {
                ended = true;
                ++i;
            } else if (command) {
                if (const ShellWord* value = optionValue(words, i, glued))
                    shellScript(*value);
            } else if (w.startsWith(u"--")) {
                const bool valued = longOption(w, QLatin1StringView("timeout"), 1) ||
                                    longOption(w, QLatin1StringView("wait"), 1) ||
                                    longOption(w, QLatin1StringView("conflict-exit-code"), 3);
                ++i;
                if (valued && !w.contains(u'=') && i < words.size())
                    ++i;
            } else {
                ++i;
                for (qsizetype j = 1; j < w.size(); ++j) {
                    const char16_t c = w[j].unicode();
                    if (c == u'c') {
                        if (const ShellWord* value = shortOptionValue(words, j, i, glued))
                            shellScript(*value);
                        break;
                    }
                    if (c == u'w' || c == u'E') {
                        if (j + 1 == w.size() && i < words.size())
                            ++i;
                        break;
                    }
                }
            }
        }
    }

    // find … -exec PROGRAM ARGS ; (also -execdir, -ok, -okdir, and "{} +"): each program run as
    // a command of its own.
    void find(const QList<ShellWord>& words, qsizetype i, int hops)
    {
        for (; i < words.size(); ++i) {
            const QString& w = words[i].text;
            if (w != u"-exec" && w != u"-execdir" && w != u"-ok" && w != u"-okdir")
                continue;
            const qsizetype from = i + 1;
            qsizetype e = from;
            while (e < words.size() && words[e].text != u";" &&
                   !(words[e].text == u"+" && e > from && words[e - 1].text == u"{}"))
                ++e;
            runs(words, from, e, hops);
            i = e;
        }
    }
};

// Puts a script's commands at the piece of the text that holds it. The pipes among them are the
// script's own: they feed nothing around it.
void place(ShellCommand& command, qsizetype at, qsizetype end)
{
    for (QList<ShellWord>* list :
         {&command.words, &command.assignments, &command.redirections, &command.fed}) {
        for (ShellWord& w : *list) {
            w.at = at;
            w.end = end;
        }
    }
    command.piped = false;
    command.fedByPipe = false;
}

// `command` with the positional parameters put in its words: a word "$@" or "$*" (quoted or not)
// becomes the parameters from $1 on, and "$N" or "${N}" inside a word the parameter N
// ($0 the first). Into `into`, when anything was put in and the budget holds the words made.
bool withParameters(const ShellCommand& command, const QStringList& parameters, ReadBudget& budget,
                    ShellCommand& into)
{
    bool changed = false;
    into = command;
    into.words.clear();
    qsizetype made = 0;
    for (const ShellWord& w : command.words) {
        const QString& t = w.text;
        if (t == u"$@" || t == u"$*" || t == u"${@}" || t == u"${*}") {
            changed = true;
            made += parameters.size() - 1;
            for (qsizetype k = 1; k < parameters.size(); ++k)
                into.words.append({parameters[k], w.at, w.end});
            continue;
        }
        if (!t.contains(u'$')) {
            into.words.append(w);
            continue;
        }
        QString text;
        for (qsizetype i = 0; i < t.size(); ++i) {
            const bool braced = t[i] == u'$' && i + 1 < t.size() && t[i + 1] == u'{';
            const qsizetype d = i + (braced ? 2 : 1);
            if (t[i] != u'$' || d >= t.size() || !t[d].isDigit()) {
                text += t[i];
                continue;
            }
            qsizetype e = d + 1;
            if (braced) {
                while (e < t.size() && t[e].isDigit())
                    ++e;
                if (e >= t.size() || t[e] != u'}') {
                    text += t[i];
                    continue;
                }
            }
            const qsizetype n = QStringView(t).mid(d, e - d).toInt();
            if (n < parameters.size())
                text += parameters[n];
            changed = true;
            i = braced ? e : d;
        }
        made += text.size();
        into.words.append({std::move(text), w.at, w.end});
    }
    return changed && budget.spend(command.words.size(), made);
}

// A word as one shell word: single-quoted, each ' written as '\''.
void appendQuoted(QString& text, const QString& word)
{
    text += u'\'';
    for (const QChar c : word) {
        if (c == u'\'')
            text += QLatin1StringView("'\\''");
        else
            text += c;
    }
    text += u'\'';
}

// The aliases a reading defines, read where they are defined and where they are used.
class Aliases
{
public:
    // `next`: the command read after `c`, which a body that ends in a backslash may join.
    void scripts(const ShellCommand& c, const ShellCommand* next, QList<GivenScript>& into)
    {
        const QList<ShellWord>& words = c.words;
        if (words.isEmpty())
            return;
        if (!bodies.isEmpty())
            use(words, next, into);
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
            bodies.insert(w.left(eq), body);
            if (!body.isEmpty())
                into.append({body, words[i].at, words[i].end});
        }
    }

private:
    QHash<QString, QString> bodies;

    // A command whose first word is an alias: its body, then the rest of the words as they are
    // passed. A body that ends in a blank makes the next word an alias too (each name once).
    void use(const QList<ShellWord>& words, const ShellCommand* next, QList<GivenScript>& into)
    {
        auto found = bodies.constFind(words[0].text);
        if (found == bodies.cend())
            return;
        QString text = *found;
        QList<QStringView> used{QStringView(words[0].text)};
        qsizetype i = 1;
        for (; i < words.size() && !text.isEmpty() && (text.back() == u' ' || text.back() == u'\t'); ++i) {
            const QString& w = words[i].text;
            found = bodies.constFind(w);
            if (found == bodies.cend() || used.contains(QStringView(w)))
                break;
            used.append(QStringView(w));
            text += *found;
        }
        // A body that ends in a lone backslash with nothing after it: bash joins it to the line
        // break or the end of the text that follows, and both go; after a line break the next
        // line's words go on the body's last one. Read both ways.
        if (i == words.size()) {
            qsizetype slashes = 0;
            while (slashes < text.size() && text[text.size() - 1 - slashes] == u'\\')
                ++slashes;
            if (slashes % 2 == 1) {
                text.chop(1);
                if (next && !next->words.isEmpty()) {
                    QString joined = text;
                    for (qsizetype k = 0; k < next->words.size(); ++k) {
                        if (k > 0)
                            joined += u' ';
                        appendQuoted(joined, next->words[k].text);
                    }
                    into.append({std::move(joined), words[0].at, next->words.back().end});
                }
            }
        }
        for (; i < words.size(); ++i) {
            text += u' ';
            appendQuoted(text, words[i].text);
        }
        into.append({std::move(text), words[0].at, words.back().end});
    }
};

} // namespace

void scriptsGiven(const QList<ShellCommand>& commands, qsizetype index, bool every, QList<GivenScript>& into)
{
    if (index < 0 || index >= commands.size())
        return;
    Given(commands, index, every, into).run();
    // What the programs themselves hand to a shell: git's "!" aliases, watch's words.
    for (const ProgramScript& script : programScripts(commands[index]))
        into.append({script.text, script.at, script.end});
}

QList<ShellCommand> withNestedScripts(QList<ShellCommand> commands, const QString& home, ReadBudget& budget,
                                      bool every)
{
    QList<ShellCommand> out;
    qsizetype copied = 0; // commands[0, copied) are in `out`
    Aliases aliases;
    QList<GivenScript> scripts;
    // The same script given again (an alias used over and over, "sh -c 'x'" on every line) is read
    // once: its commands are copied, and each copy shares the text of its words.
    QHash<QString, QList<ShellCommand>> read;
    for (qsizetype i = 0; i < commands.size(); ++i) {
        // What the commands before give git; when what the scripts are read with changes, the
        // scripts read so far no longer hold.
        if (noteGit(commands[i], home, budget))
            read.clear();
        scripts.clear();
        scriptsGiven(commands, i, every, scripts);
        aliases.scripts(commands[i], i + 1 < commands.size() ? &commands[i + 1] : nullptr, scripts);
        if (scripts.isEmpty())
            continue;
        out.append(commands.mid(copied, i + 1 - copied));
        copied = i + 1;
        for (const GivenScript& script : scripts) {
            if (budget.spent())
                break;
            if (budget.scripts >= kMaxScripts) {
                budget.limits.depth = true;
                continue;
            }
            if (!budget.spend(1, kScriptCost * script.text.size()))
                break;
            auto known = read.constFind(script.text);
            if (known == read.cend()) {
                ++budget.scripts;
                QList<ShellCommand> inner = every ? readEveryWayWith(script.text, home, budget)
                                                  : readOnceWith(script.text, home, budget);
                --budget.scripts;
                known = read.insert(script.text, std::move(inner));
            } else {
                // Read once, but its words are made again for each place that gives it.
                qsizetype words = 0;
                for (const ShellCommand& command : *known)
                    words += 1 + command.words.size() + command.assignments.size() + command.redirections.size();
                if (!budget.spend(words, 0))
                    break;
            }
            for (ShellCommand command : *known) {
                place(command, script.at, script.end);
                ShellCommand given;
                const bool more =
                    !script.parameters.isEmpty() && withParameters(command, script.parameters, budget, given);
                out.append(std::move(command));
                if (more)
                    out.append(std::move(given));
            }
        }
    }
    if (copied == 0)
        return commands;
    out.append(commands.mid(copied));
    return out;
}

} // namespace ApprovalGate::shell
