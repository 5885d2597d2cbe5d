// The programs that hand a shell a script or run a command of their own, each on its own road: su
// and runuser ("-c CMD"), flock ("-c CMD", or a program and its words), find's -exec and its kin,
// and a program the reader does not know, which may run what it is given.
#include "ShellGiven.h"

#include <QScopeGuard>
#include <QSet>

#include <algorithm>
#include <utility>

namespace ApprovalGate::shell {

namespace {

// Programs that run no word they are given as a command: the reader knows what they do with them.
// Any other may run what it is given (script -c, chroot, unshare, fakeroot, strace, …).
bool knownProgram(QStringView name)
{
    static const QStringList kNames = [] {
        QStringList set;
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
            set.append(QString::fromLatin1(n));
        // Checksums, and other names of awk and sed.
        for (const char* n : {"sha224sum", "sha384sum", "sha512sum", "b2sum", "cksum", "sum", "nawk", "gsed"})
            set.append(QString::fromLatin1(n));
        return set;
    }();
    // Looked up by views of the names above, which stay as they are.
    static const QSet<QStringView> kKnown = [] {
        QSet<QStringView> set;
        for (const QString& name : kNames)
            set.insert(QStringView(name));
        return set;
    }();
    return name.startsWith(u"mkfs") || kKnown.contains(name);
}

// Whether the program named runs a command: a shell, a program that runs the word after it, or a
// program of the command table.
bool runsOthers(QStringView name)
{
    static const QLatin1StringView kRunners[] = {
        QLatin1StringView("sudo"),     QLatin1StringView("su"),     QLatin1StringView("runuser"),
        QLatin1StringView("eval"),     QLatin1StringView("rm"),     QLatin1StringView("git"),
        QLatin1StringView("shutdown"), QLatin1StringView("source"), QLatin1StringView(".")};
    if (Given::isShell(name) || name.startsWith(u"mkfs") || mayWrap(name))
        return true;
    return std::any_of(std::begin(kRunners), std::end(kRunners),
                       [&](QLatin1StringView r) { return name.size() == r.size() && name == r; });
}

} // namespace

qsizetype decidingFrom(const QList<ShellWord>& words, qsizetype program, bool defined)
{
    const QStringView name = Given::baseName(words[program].text);
    if (defined || runsOthers(name) || name == u"find" || name == u"trap")
        return program + 1;
    if (knownProgram(name))
        return words.size();
    // One the reader does not know runs what follows a word that names a program that runs others.
    for (qsizetype k = program + 1; k < words.size(); ++k) {
        if (runsOthers(Given::baseName(words[k].text)))
            return k;
    }
    return words.size();
}

namespace {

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

} // namespace

// The words from `from` run as a command of their own.
void Given::runs(const QList<ShellWord>& words, qsizetype from, qsizetype to, int hops)
{
    ShellCommand sub;
    sub.words = words.mid(from, to - from);
    bool appends = false;
    const qsizetype program = programIndex(sub, &appends);
    given(sub.words, program, appends, hops + 1);
}

// su and runuser: "-c CMD", "-cCMD", "-lc CMD", "--command=CMD", "--command CMD" and
// --session-command, anywhere among the words (options may follow the user, and what follows
// "--" goes to the shell, which takes -c too).
void Given::su(const QList<ShellWord>& words, qsizetype i)
{
    ShellWord glued;
    while (i < words.size()) {
        const QString& w = words[i].text;
        if (w.startsWith(u"--") && w.size() > 2) {
            if (longOption(w, QLatin1StringView("command"), 1) ||
                longOption(w, QLatin1StringView("session-command"), 2)) {
                if (const ShellWord* value = optionValue(words, i, glued))
                    addWord(*value);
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
                    addWord(*value);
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

// A script flock hands to $SHELL, or to /bin/sh (dash) when that is not set: read both ways.
void Given::shellScript(const ShellWord& script)
{
    const qsizetype before = into.size();
    addWord(script);
    asPosix(into, before);
}

// flock [options] FILE -c CMD, flock --command=CMD FILE, and flock FILE PROGRAM ARGS.
void Given::flock(const QList<ShellWord>& words, qsizetype i, int hops)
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
void Given::find(const QList<ShellWord>& words, qsizetype i, int hops)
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

// A program the reader does not know may run what it is given: each word that holds more
// than a word is read as a script too (it may be none: what it runs does not need a name the
// text gives), and the command is read again from each word that names a shell, a program
// that runs the word after it, or a program of the command table. A program the text defines as
// an alias or a function is read where it is called instead.
void Given::unknown(const QList<ShellWord>& words, qsizetype program, int hops)
{
    const QString& name = words[program].text;
    if (knownProgram(baseName(name)) || runsOthers(baseName(name)) || hops >= kMaxHops ||
        (env && (env->aliases.contains(name) || env->functions.contains(name))))
        return;
    // Such a program may hand its words to /bin/sh (dash here) as well as to bash.
    const qsizetype start = into.size();
    const auto posix = qScopeGuard([&] { asPosix(into, start); });
    for (qsizetype k = program + 1; k < words.size(); ++k) {
        const ShellWord& w = words[k];
        // A word a shell reads as more than its letters: blanks and operators, expansions, and
        // quotes or a backslash it takes away ("shut\"dow\"n").
        if (std::any_of(w.text.cbegin(), w.text.cend(), [](QChar c) {
                return c == u' ' || c == u'\t' || c == u'\n' || c == u';' || c == u'|' || c == u'&' ||
                       c == u'`' || c == u'$' || c == u'(' || c == u'"' || c == u'\'' || c == u'\\';
            })) {
            addWord(w);
            if (!into.isEmpty() && into.back().at == w.at && into.back().text == w.text)
                into.back().speculative = true;
            // "-qcSCRIPT": an option's value glued to it may start after any of its first letters.
            if (w.text.startsWith(u'-') && !w.text.startsWith(QLatin1String("--"))) {
                for (qsizetype j = 2; j <= 4 && j < w.text.size() && w.text[j - 1].isLetter() &&
                                      w.text[j - 1].unicode() < 0x80;
                     ++j) {
                    into.append({w.text.mid(j), w.at, w.end});
                    into.back().speculative = true;
                }
            }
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

} // namespace ApprovalGate::shell
