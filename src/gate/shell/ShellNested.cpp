// Scripts handed to a shell, read as scripts: the argument of "-c" of sh, bash, dash, zsh, ksh and
// their kin (also as su, runuser, flock, find -exec and xargs run one), eval's words, a trap's
// action, text piped, here-strung or here-documented into a shell reading its standard input, and
// an alias's body. Each is read as the reader reads any text, within the budget of the reading
// around it, and its commands go right after the command that gives it, with the offsets of the
// piece of the text that holds it.
#include "ShellNested.h"

#include <QHash>
#include <QSet>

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

// Programs that run no word they are given as a command: the reader knows what they do with them.
// Any other may run what it is given (script -c, chroot, unshare, fakeroot, strace, …).
bool knownProgram(QStringView name)
{
    static const QSet<QString> kKnown = [] {
        QSet<QString> set;
        for (const char* n :
             {"ls",       "cat",     "echo",     "printf",   "grep",     "egrep",   "fgrep",    "rg",
              "sed",      "awk",     "gawk",     "mawk",     "head",     "tail",    "cut",      "sort",
              "uniq",     "wc",      "tr",       "tee",      "cp",       "mv",      "ln",       "mkdir",
              "rmdir",    "touch",   "chmod",    "chown",    "chgrp",    "stat",    "file",     "du",
              "df",       "tar",     "gzip",     "gunzip",   "zcat",     "bzip2",   "xz",       "unxz",
              "zip",      "unzip",   "7z",       "curl",     "wget",     "ssh",     "scp",      "sftp",
              "rsync",    "git",     "npm",      "npx",      "yarn",     "pnpm",    "node",     "python",
              "python3",  "pip",     "pip3",     "make",     "cmake",    "ninja",   "gcc",      "g++",
              "cc",       "c++",     "clang",    "ld",       "cargo",    "rustc",   "go",       "java",
              "javac",    "mvn",     "gradle",   "ruby",     "perl",     "php",     "docker",   "kubectl",
              "code",     "vim",     "vi",       "nano",     "less",     "more",    "man",      "diff",
              "patch",    "cmp",     "date",     "sleep",    "true",     "false",   "test",     "[",
              "basename", "dirname", "realpath", "readlink", "which",    "whereis", "type",     "id",
              "whoami",   "hostname", "uname",   "ps",       "kill",     "pkill",   "killall",  "top",
              "free",     "uptime",  "cd",       "pwd",      "pushd",    "popd",    "read",     "mapfile",
              "readarray", "declare", "typeset", "local",    "export",   "readonly", "unset",   "set",
              "shift",    "alias",   "unalias",  "return",   "exit",     "break",   "continue", "wait",
              "jobs",     "fg",      "bg",       "hash",     "getopts",  "umask",   "ulimit",   "let",
              "notify-send", "xdg-open", "open", "jq",      "yq",       "base64",  "md5sum",   "sha1sum",
              "sha256sum", "od",     "hexdump",  "xxd",      "strings",  "nl",      "column",   "paste",
              "join",     "comm",    "split",    "fold",     "fmt",      "expand",  "rev",      "tac",
              "shuf",     "seq",     "yes",      "bc",       "expr",     "ping",    "nc",       "ss",
              "ip",       "systemctl", "journalctl", "apt",  "apt-get",  "dpkg",    "rm",       "mkfs",
              "shutdown", "reboot",  "poweroff", "halt",     "history",  "shopt",   "dd",       "find",
              "locate",   "tree",    "printenv", "env",      "sqlite3",  "psql",    "mysql",    "convert",
              "ffmpeg",   "gh",      "identify", "pdftotext", "pandoc",  "xclip",   "xsel",     "wmctrl",
              "xdotool",  "osascript", ":",      "mount",    "umount",   "lsblk",   "install",  "truncate",
              "shred",    "split",   "csplit",   "cal",      "clear",    "tput",    "stty",     "iconv"})
            set.insert(QString::fromLatin1(n));
        return set;
    }();
    return name.startsWith(u"mkfs") || kKnown.contains(name.toString());
}

// Whether the program named runs a command: a shell, a program that runs the word after it, or a
// program of the command table.
bool runsOthers(QStringView name)
{
    static const char* const kRunners[] = {"env",    "command", "builtin", "exec",   "nohup",   "time",
                                           "xargs",  "nice",    "timeout", "setsid", "stdbuf",  "ionice",
                                           "chrt",   "taskset", "flock",   "doas",   "watch",   "busybox",
                                           "sudo",   "su",      "runuser", "eval",   "rm",      "git",
                                           "shutdown", "source", "."};
    if (isShell(name) || name.startsWith(u"mkfs"))
        return true;
    return std::any_of(std::begin(kRunners), std::end(kRunners),
                       [&](const char* r) { return name == QLatin1StringView(r); });
}

// A path as the text names it, the same file however "./" starts it.
QString filePath(QStringView path)
{
    while (path.startsWith(u"./"))
        path = path.mid(2);
    return path.toString();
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
    Given(const QList<ShellCommand>& commands, qsizetype index, bool every, const Environment* env,
          QList<GivenScript>& into)
        : commands(commands), index(index), every(every), env(env), into(into)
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
    const Environment* env; // what the text wrote to files, and its variables; none: nothing known
    QList<GivenScript>& into;

    // What the text wrote to the file `path` names (a process substitution "<(…)" among them),
    // each text it may hold, as scripts read from the piece of the text that names it.
    void fileScripts(const ShellWord& path)
    {
        if (!env)
            return;
        const auto found = env->files.constFind(filePath(path.text));
        if (found == env->files.cend())
            return;
        for (const Value& v : *found) {
            if (!v.items.isEmpty() && !v.items.front().isEmpty())
                into.append({v.items.front(), path.at, path.end});
        }
    }

    // bash reads the file BASH_ENV names before the script of a shell that is not interactive.
    void startupScripts()
    {
        const ShellCommand& c = commands[index];
        for (const ShellWord& a : c.assignments) {
            if (a.text.startsWith(QLatin1StringView("BASH_ENV=")))
                fileScripts(ShellWord{a.text.mid(9), a.at, a.end});
        }
        if (!env)
            return;
        const auto v = env->variables.constFind(QStringLiteral("BASH_ENV"));
        if (v == env->variables.cend())
            return;
        for (const Value& value : v->values) {
            if (!value.open && !value.items.isEmpty())
                fileScripts(ShellWord{value.items.front(), c.words.isEmpty() ? 0 : c.words.front().at,
                                      c.words.isEmpty() ? 0 : c.words.back().end});
        }
    }

    void given(const QList<ShellWord>& words, qsizetype program, bool appends, int hops)
    {
        if (program >= words.size())
            return;
        const QStringView name = baseName(words[program].text);
        if (isShell(name)) {
            const qsizetype before = into.size();
            if (name == u"bash" || name == u"rbash")
                startupScripts();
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
            const qsizetype before = into.size();
            addJoined(into, words, from, words.size(), u' ');
            sameShell(before, std::nullopt);
        } else if (name == u"trap") {
            const qsizetype before = into.size();
            trap(words, program + 1);
            sameShell(before, std::nullopt);
        } else if (name == u"su" || name == u"runuser") {
            su(words, program + 1);
        } else if (name == u"flock") {
            if (hops < kMaxHops)
                flock(words, program + 1, hops);
        } else if (name == u"find") {
            if (hops < kMaxHops)
                find(words, program + 1, hops);
        } else if (name == u"source" || name == u".") {
            if (program + 1 < words.size()) {
                const qsizetype before = into.size();
                if (standardInput(words[program + 1].text))
                    standardInputScripts();
                else
                    fileScripts(words[program + 1]);
                sameShell(before, parametersFrom(words, program + 2));
            }
        } else if (env && !env->files.isEmpty() && env->files.contains(filePath(words[program].text))) {
            // A file the text wrote, run as a program: a shell reads it.
            fileScripts(words[program]);
        } else if (!knownProgram(name) && !runsOthers(name) && hops < kMaxHops &&
                   !(env && (env->aliases.contains(words[program].text) ||
                             env->functions.contains(words[program].text)))) {
            unknown(words, program, hops);
        }
    }

    // The scripts from `from` on run in the shell that reads the command, with `parameters` as
    // its positional parameters where given.
    void sameShell(qsizetype from, const std::optional<QStringList>& parameters)
    {
        for (qsizetype k = from; k < into.size(); ++k) {
            into[k].child = false;
            if (parameters && !parameters->isEmpty())
                into[k].parameters = parameters;
        }
    }

    static QStringList parametersFrom(const QList<ShellWord>& words, qsizetype from)
    {
        QStringList out;
        for (qsizetype k = from; k < words.size(); ++k)
            out << words[k].text;
        return out;
    }

    // A program the reader does not know may run what it is given: each word that holds more
    // than a word is read as a script too (it may be none: what it runs does not need a name the
    // text gives), and the command is read again from each word that names a shell, a program
    // that runs the word after it, or a program of the command table.
    void unknown(const QList<ShellWord>& words, qsizetype program, int hops)
    {
        for (qsizetype k = program + 1; k < words.size(); ++k) {
            const ShellWord& w = words[k];
            if (std::any_of(w.text.cbegin(), w.text.cend(), [](QChar c) {
                    return c == u' ' || c == u'\t' || c == u'\n' || c == u';' || c == u'|' || c == u'&' ||
                           c == u'`' || c == u'$' || c == u'(';
                })) {
                addWord(into, w);
                if (!into.isEmpty() && into.back().at == w.at && into.back().text == w.text)
                    into.back().speculative = true;
            }
            if (!runsOthers(baseName(w.text)))
                continue;
            const qsizetype before = into.size();
            runs(words, k, words.size(), hops);
            // The command itself, which the judges look at: its words as one script.
            QString text;
            for (qsizetype i = k; i < words.size(); ++i) {
                if (i > k)
                    text += u' ';
                appendQuoted(text, words[i].text);
            }
            into.append({std::move(text), words[k].at, words.back().end});
            for (qsizetype i = before; i < into.size(); ++i)
                into[i].speculative = true;
            return;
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
                // "sh -c SCRIPT $0 $1 …"; xargs adds words only a run knows.
                const qsizetype before = into.size();
                addWord(into, words[i]);
                if (into.size() > before && !appends)
                    into.back().parameters = parametersFrom(words, i + 2);
            }
            // xargs hands the shell what it reads, as the script itself when none is given, or
            // put in place of a replace string.
            if (appends)
                standardInputScripts();
            return;
        }
        if (operand && !fromInput && !standardInput(words[i].text)) {
            // "bash FILE ARGS": the file the text wrote, or the process substitution it names.
            const qsizetype before = into.size();
            fileScripts(words[i]);
            for (qsizetype k = before; k < into.size(); ++k)
                into[k].parameters = parametersFrom(words, i + 1);
            return;
        }
        if (fromInput || !operand || standardInput(words[i].text)) {
            const qsizetype before = into.size();
            standardInputScripts();
            // "bash -s A B" and "bash /dev/stdin A B": what follows are its parameters.
            const QStringList parameters = fromInput ? parametersFrom(words, i)
                                           : operand  ? parametersFrom(words, i + 1)
                                                      : QStringList();
            for (qsizetype k = before; k < into.size(); ++k)
                into[k].parameters = parameters;
        }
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

// The aliases a command defines ("alias NAME=BODY": each body read where it is defined too), and
// the one its first word uses: the body, then the rest of the words as they are passed. A body that
// ends in a blank makes the next word an alias too (each name once).
void aliasScripts(Environment& env, const QStringList& expanding, const ShellCommand& c, QStringView following,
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
        env.aliases.insert(w.left(eq), body);
        ++env.version;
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
    for (auto v = child.variables.begin(); v != child.variables.end(); ++v) {
        if (!v->exported)
            v->unset = true;
    }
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

} // namespace

void scriptsGiven(const QList<ShellCommand>& commands, qsizetype index, bool every, QList<GivenScript>& into,
                  const Environment* env)
{
    if (index < 0 || index >= commands.size())
        return;
    Given(commands, index, every, env, into).run();
    // What the programs themselves hand to a shell: git's "!" aliases, watch's words.
    for (const ProgramScript& script : programScripts(commands[index]))
        into.append({script.text, script.at, script.end});
}

void Reader::nestedScripts(qsizetype from, qsizetype to, bool sure)
{
    to = std::min(to, out.commands.size());
    QList<GivenScript> scripts;
    for (qsizetype k = from; k < to; ++k) {
        if (out.budget.spent())
            return;
        // What the commands before give git; when what the scripts are read with changes, the
        // scripts read so far no longer hold.
        if (noteGit(out.commands[k], out.home, out.budget))
            out.scriptsRead.clear();
        scripts.clear();
        scriptsGiven(out.commands, k, out.every, scripts, &out.env);
        aliasScripts(out.env, out.budget.expanding, out.commands[k],
                     QStringView(s + pos, n - pos).left(std::min<qsizetype>(n - pos, 4096)), scripts);
        // A function the text defines, called: its body, run with the call's words.
        const QList<ShellWord>& words = out.commands[k].words;
        if (!words.isEmpty() && !out.env.functions.isEmpty()) {
            const auto f = out.env.functions.constFind(words.front().text);
            if (f != out.env.functions.cend()) {
                QStringList arguments;
                for (qsizetype i = 1; i < words.size(); ++i)
                    arguments << words[i].text;
                scripts.append({f->body, f->at, f->end, false, arguments});
            }
        }
        if (scripts.isEmpty())
            continue;
        // The same text given twice (what echo writes, and its words joined) is read once.
        for (qsizetype i = 1; i < scripts.size(); ++i) {
            QStringView text(scripts[i].text);
            while (text.endsWith(u'\n'))
                text.chop(1);
            for (qsizetype j = 0; j < i; ++j) {
                QStringView other(scripts[j].text);
                while (other.endsWith(u'\n'))
                    other.chop(1);
                if (text == other && scripts[j].child == scripts[i].child &&
                    scripts[j].parameters == scripts[i].parameters && scripts[j].speculative <= scripts[i].speculative) {
                    scripts.removeAt(i--);
                    break;
                }
            }
        }
        const ShellCommand giver = out.commands[k];
        for (const GivenScript& script : std::as_const(scripts)) {
            if (out.budget.spent())
                return;
            if (out.budget.scripts >= kMaxScripts) {
                out.budget.limits.depth = true;
                continue;
            }
            // Each script a command hands on is looked at, read or not: that draws on the budget
            // too, so that a long script handed on by many commands costs what reading them does.
            if (!out.budget.scan(script.text.size()))
                return;
            // The same script read again in the same shell as it was is read once: what it ran
            // then it runs again.
            QString key = script.text;
            key += QChar(script.child ? u'c' : u's');
            if (script.parameters)
                key += script.parameters->join(QChar(0));
            key += QString::number(out.env.version);
            if (out.scriptsRead.contains(key))
                continue;
            if (out.scriptsRead.size() < kMaxNames)
                out.scriptsRead.insert(key);
            if (!out.budget.spend(1, kScriptCost * script.text.size()))
                return;
            Environment child;
            Environment* env = &out.env;
            std::optional<Variable> parameters;
            if (script.child) {
                child = childOf(out.env, giver);
                env = &child;
            } else if (const Variable* p = variable(QStringLiteral("@"), false)) {
                parameters = *p;
            }
            if (script.parameters) {
                Variable p;
                p.values = {Value{*script.parameters, false}};
                p.unset = p.inherited = false;
                env->variables.insert(QStringLiteral("@"), p);
            }
            ++out.budget.scripts;
            const bool speculative = std::exchange(out.budget.speculative, out.budget.speculative || script.speculative);
            const QStringList expanding = std::exchange(out.budget.expanding, script.aliases);
            QList<ShellCommand> inner = out.every
                                            ? readEveryWayWith(script.text, out.home, out.budget, env, !sure && !script.child)
                                            : readOnceWith(script.text, out.home, out.budget, env, !sure && !script.child);
            out.budget.expanding = expanding;
            out.budget.speculative = speculative;
            --out.budget.scripts;
            if (!script.child && script.parameters) {
                // The function returns: the caller's positional parameters again.
                if (parameters)
                    out.env.variables.insert(QStringLiteral("@"), *parameters);
                else
                    out.env.variables.remove(QStringLiteral("@"));
            }
            for (ShellCommand& command : inner) {
                place(command, script.at, script.end);
                out.commands.append(std::move(command));
            }
        }
    }
}

} // namespace ApprovalGate::shell
