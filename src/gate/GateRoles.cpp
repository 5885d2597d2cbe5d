// The settings guard's roles of words: which words of a command name a file its program only reads
// (the files of ls, cat, grep…, the sources of a copy out, what tar -c and zip put in an archive),
// which are only a message (a notification's text, a commit message, what echo writes to the
// terminal), and which are anything else: a path it may write, delete or run, or a word the guard
// cannot tell. Only the last may name a guarded place.

#include "GateSettingsParts.h"

#include "GateQuoting.h"

#include <QRegularExpression>
#include <QStringList>

#include <algorithm>
#include <cstring>

namespace ApprovalGate::settings {

namespace {

// Whether `c` is one of the ASCII letters of `set`.
bool inSet(const char* set, QChar c)
{
    return c.unicode() > 0 && c.unicode() < 128 && std::strchr(set, char(c.unicode()));
}

void mark(QList<Role>& roles, qsizetype at, Role role)
{
    if (at >= 0 && at < roles.size())
        roles[at] = role;
}

// The operator written before a redirection's target: "<", ">>", ">&", "2>"… (its number left out).
QStringView operatorBefore(const ShellWord& target, QStringView text)
{
    qsizetype end = std::min(target.at, text.size());
    while (end > 0 && (text.at(end - 1) == u' ' || text.at(end - 1) == u'\t'))
        --end;
    qsizetype start = end;
    const auto operatorChar = [](QChar c) { return c == u'<' || c == u'>' || c == u'&' || c == u'|'; };
    while (start > 0 && operatorChar(text.at(start - 1)))
        --start;
    return text.mid(start, end - start);
}

// Where a command's output goes when it is no file: the terminal, or nowhere.
bool toTerminal(const ShellCommand& command, QStringView text)
{
    return !command.piped && std::all_of(command.redirections.cbegin(), command.redirections.cend(),
                                         [&](const ShellWord& r) { return redirectionToTerminal(r, text); });
}

// The words a program that only reads takes: all of them are files it reads or what it is told
// (tr reads only what comes in: its words are sets of letters).
bool onlyReads(QStringView name)
{
    return among(name, {"ls",      "cat",       "du",        "stat",      "tree",      "wc",    "head",
                        "tail",    "file",      "grep",      "egrep",     "fgrep",     "diff",  "md5sum",
                        "sha1sum", "sha224sum", "sha256sum", "sha384sum", "sha512sum", "b2sum", "cksum",
                        "sum",     "cut",       "tr",        "nl",        "cmp",       "comm",  "paste",
                        "join",    "od",        "hexdump",   "jq",        "more"});
}

// cp, rsync and scp: the sources are read (unless they are linked to or removed), the target is
// written; an option's value is other unless it only names what is read.
void copyRoles(const ShellCommand& c, qsizetype program, QStringView name, QList<Role>& roles)
{
    const bool sync = name == QLatin1String("rsync"), scp = name == QLatin1String("scp");
    const char* valued = sync ? kRsyncValued : scp ? "cFiJloPSDX" : "St";
    static const QStringList copyLong{"--suffix", "--target-directory"};
    const QStringList& longValued = sync ? rsyncLongValued() : copyLong;
    static const QStringList readValues{"--exclude",      "--include",    "--filter",       "--exclude-from",
                                        "--include-from", "--files-from", "--password-file"};
    QList<qsizetype> operands;
    qsizetype target = -1;
    bool sourcesChange = false, options = true;
    for (qsizetype i = program + 1; i < c.words.size(); ++i) {
        const QString& w = c.words[i].text;
        if (!options || !isOption(w)) {
            operands << i;
            continue;
        }
        if (w == QLatin1String("--")) {
            options = false;
            continue;
        }
        if (w.startsWith(QLatin1String("--"))) {
            const qsizetype eq = w.indexOf(u'=');
            const QString option = eq < 0 ? w : w.left(eq);
            sourcesChange |= among(option, {"--link", "--symbolic-link", "--remove-source-files",
                                            "--remove-sent-files"}) &&
                             !(sync && option == QLatin1String("--link"));
            const bool takes = longValued.contains(option);
            if (option == QLatin1String("--target-directory"))
                target = eq < 0 ? i + 1 : i;
            if (takes && eq < 0) {
                mark(roles, i + 1, sync && readValues.contains(option) ? Role::read : Role::other);
                ++i;
            }
            continue;
        }
        for (qsizetype k = 1; k < w.size(); ++k) {
            const char16_t ch = w.at(k).unicode();
            if (!sync && !scp && (ch == u'l' || ch == u's'))
                sourcesChange = true;
            if (!inSet(valued, w.at(k)))
                continue;
            const bool apart = k + 1 == w.size();
            if (!sync && !scp && ch == u't')
                target = apart ? i + 1 : i;
            if (apart) {
                mark(roles, i + 1, sync && ch == u'f' ? Role::read : Role::other);
                ++i;
            }
            break;
        }
    }
    if (target < 0 && !operands.isEmpty())
        target = operands.takeLast();
    if (sourcesChange)
        return;
    for (const qsizetype i : std::as_const(operands)) {
        if (i != target)
            roles[i] = Role::read;
    }
}

// tar: what it puts in an archive (-c, -r, -u) or lists or compares (-t, -d) is read, with the
// folders -C goes to; what it unpacks (-x) is written, and so is the archive it makes or adds to.
void tarRoles(const ShellCommand& c, qsizetype program, QList<Role>& roles)
{
    static const QStringList valuedLong{"--file",
                                        "--directory",
                                        "--files-from",
                                        "--exclude-from",
                                        "--exclude",
                                        "--add-file",
                                        "--newer",
                                        "--after-date",
                                        "--newer-mtime",
                                        "--listed-incremental",
                                        "--use-compress-program",
                                        "--to-command",
                                        "--transform",
                                        "--xform",
                                        "--owner",
                                        "--group",
                                        "--mode",
                                        "--mtime",
                                        "--label",
                                        "--blocking-factor",
                                        "--record-size",
                                        "--tape-length",
                                        "--suffix",
                                        "--format",
                                        "--strip-components",
                                        "--checkpoint-action",
                                        "--index-file",
                                        "--info-script",
                                        "--new-volume-script",
                                        "--rsh-command",
                                        "--volno-file",
                                        "--exclude-tag",
                                        "--exclude-tag-under",
                                        "--exclude-tag-all",
                                        "--level",
                                        "--quoting-style",
                                        "--sort",
                                        "--warning",
                                        "--xattrs-include",
                                        "--xattrs-exclude",
                                        "--pax-option",
                                        "--owner-map",
                                        "--group-map",
                                        "--hole-detection",
                                        "--starting-file",
                                        "--compress-program",
                                        "--sparse-version"};
    static const QStringList readLong{
        "--directory",       "--files-from",     "--exclude-from",   "--exclude",      "--add-file",
        "--newer",           "--after-date",     "--newer-mtime",    "--exclude-tag",  "--exclude-tag-under",
        "--exclude-tag-all", "--xattrs-include", "--xattrs-exclude", "--starting-file"};
    // Short options that take a value, and those whose value is only read.
    const char* valuedShort = "fCTXbLHVNFgKI";
    const char* readShort = "CTXNK";
    QChar mode;
    bool removes = false, dashes = false;
    QList<qsizetype> members, archive, inFolder;
    QList<std::pair<qsizetype, Role>> values;
    const auto value = [&](qsizetype at, QStringView option, QChar letter) {
        if (option == QLatin1String("--file") || letter == u'f')
            archive << at;
        else if (option == QLatin1String("--directory") || letter == u'C')
            inFolder << at;
        else
            values << std::pair{at, readLong.contains(option.toString()) || inSet(readShort, letter)
                                        ? Role::read
                                        : Role::other};
    };
    for (qsizetype i = program + 1; i < c.words.size(); ++i) {
        const QString& w = c.words[i].text;
        if (dashes || !isOption(w)) {
            // The first word may be the short options without a dash ("czf"), each value after it.
            if (i == program + 1 && !dashes && !w.isEmpty() && !w.startsWith(u'-')) {
                qsizetype next = i + 1;
                for (const QChar letter : w) {
                    if (QStringView(u"cxtrudA").contains(letter))
                        mode = letter;
                    if (inSet(valuedShort, letter))
                        value(next++, QStringView(), letter);
                }
                i = next - 1;
                continue;
            }
            members << i;
            continue;
        }
        if (w == QLatin1String("--")) {
            dashes = true;
            continue;
        }
        if (w.startsWith(QLatin1String("--"))) {
            const qsizetype eq = w.indexOf(u'=');
            const QString option = eq < 0 ? w : w.left(eq);
            static const std::pair<const char*, char16_t> modes[] = {
                {"--create", u'c'}, {"--extract", u'x'}, {"--get", u'x'},      {"--list", u't'},
                {"--append", u'r'}, {"--update", u'u'},  {"--catenate", u'A'}, {"--concatenate", u'A'},
                {"--diff", u'd'},   {"--compare", u'd'}, {"--delete", u'D'}};
            for (const auto& [text, letter] : modes) {
                if (option == QLatin1String(text))
                    mode = QChar(letter);
            }
            removes |= option == QLatin1String("--remove-files");
            if (valuedLong.contains(option)) {
                value(eq < 0 ? i + 1 : i, option, QChar());
                if (eq < 0)
                    ++i;
            }
            continue;
        }
        for (qsizetype k = 1; k < w.size(); ++k) {
            const QChar letter = w.at(k);
            if (QStringView(u"cxtrudA").contains(letter))
                mode = letter;
            if (!inSet(valuedShort, letter))
                continue;
            const bool apart = k + 1 == w.size();
            value(apart ? i + 1 : i, QStringView(), letter);
            if (apart)
                ++i;
            break;
        }
    }
    const bool makes = mode == u'c' || mode == u'r' || mode == u'u' || mode == u'A' || mode == u'D';
    const bool reads = mode == u't' || mode == u'd';
    if (!makes && !reads && mode != u'x')
        return; // a mode not known: everything other
    for (const qsizetype i : std::as_const(members))
        mark(roles, i, (makes && !removes && mode != u'D') || reads ? Role::read : Role::other);
    for (const qsizetype i : std::as_const(archive))
        mark(roles, i, makes ? Role::other : Role::read);
    for (const qsizetype i : std::as_const(inFolder))
        mark(roles, i, mode == u'x' ? Role::other : Role::read);
    for (const auto& [i, role] : std::as_const(values))
        mark(roles, i, role);
}

// zip: the archive (its first operand) is written, the files it puts in are read unless it moves
// them (-m); -x and -i name patterns of those files.
void zipRoles(const ShellCommand& c, qsizetype program, QList<Role>& roles)
{
    static const QStringList valued{"-b", "-n", "-t",  "-tt", "-O",  "-P",
                                    "-Z", "-s", "-TT", "-ds", "-lf", "-la"};
    static const QStringList readValued{"-n", "-t", "-tt", "-P", "-Z", "-s", "-ds"};
    static const QStringList valuedLong{
        "--output-file", "--temp-path",          "--suffixes",   "--from-date",     "--before-date",
        "--password",    "--compression-method", "--split-size", "--unzip-command", "--logfile-path"};
    bool moves = false, patterns = false, dashes = false;
    qsizetype archive = -1;
    QList<qsizetype> members;
    for (qsizetype i = program + 1; i < c.words.size(); ++i) {
        const QString& w = c.words[i].text;
        if (dashes || !isOption(w)) {
            if (patterns) {
                mark(roles, i, Role::read);
                continue;
            }
            if (archive < 0)
                archive = i;
            else
                members << i;
            continue;
        }
        patterns = false;
        if (w == QLatin1String("--")) {
            dashes = true;
            continue;
        }
        if (w.startsWith(QLatin1String("--"))) {
            const qsizetype eq = w.indexOf(u'=');
            const QString option = eq < 0 ? w : w.left(eq);
            moves |= option == QLatin1String("--move");
            patterns =
                eq < 0 && (option == QLatin1String("--exclude") || option == QLatin1String("--include"));
            if (eq < 0 && valuedLong.contains(option))
                ++i;
            continue;
        }
        if (w == QLatin1String("-x") || w == QLatin1String("-i")) {
            patterns = true;
            continue;
        }
        if (valued.contains(w)) {
            mark(roles, i + 1, readValued.contains(w) ? Role::read : Role::other);
            ++i;
            continue;
        }
        moves |= w.contains(u'm');
        // A bundle with a letter that takes a value: its value is the next word.
        for (qsizetype k = 1; k < w.size(); ++k) {
            if (QStringView(u"bnOPZs").contains(w.at(k))) {
                ++i;
                break;
            }
        }
    }
    if (!moves) {
        for (const qsizetype i : std::as_const(members))
            roles[i] = Role::read;
    }
}

// notify-send: its summary, body and the app's name are a message; an icon is read.
void notifyRoles(const ShellCommand& c, qsizetype program, QList<Role>& roles)
{
    const char* valued = "utaichrA";
    static const QStringList valuedLong{"--urgency",  "--expire-time", "--app-name",   "--icon",
                                        "--category", "--hint",        "--replace-id", "--action"};
    bool dashes = false;
    for (qsizetype i = program + 1; i < c.words.size(); ++i) {
        const QString& w = c.words[i].text;
        if (dashes || !isOption(w)) {
            roles[i] = Role::message;
            continue;
        }
        if (w == QLatin1String("--")) {
            dashes = true;
            continue;
        }
        QString option;
        qsizetype valueAt = -1;
        if (w.startsWith(QLatin1String("--"))) {
            const qsizetype eq = w.indexOf(u'=');
            option = eq < 0 ? w : w.left(eq);
            if (valuedLong.contains(option))
                valueAt = eq < 0 ? i + 1 : i;
        } else if (w.size() >= 2 && inSet(valued, w.at(1))) {
            option = w.left(2);
            valueAt = w.size() == 2 ? i + 1 : i;
        }
        if (valueAt < 0)
            continue;
        const Role role = option == QLatin1String("-a") || option == QLatin1String("--app-name")
                              ? Role::message
                          : option == QLatin1String("-i") || option == QLatin1String("--icon") ? Role::read
                                                                                               : Role::other;
        mark(roles, valueAt, role);
        if (valueAt > i)
            ++i;
    }
}

// git: the words of a subcommand that leaves the work tree alone (show, diff, log, add, commit,
// tag, status, blame, grep) are read, but a file --output writes and a pager grep's -O runs; the
// text of commit's -m (--message) is a message. git's own options before the subcommand (-C,
// --git-dir, --work-tree…) keep theirs: the repository it writes may be a guarded folder. Read
// through the settings the command gives git, and only where it runs one way.
void gitRoles(const ShellCommand& c, qsizetype program, QList<Role>& roles)
{
    bool limited = false;
    const QList<GitReading> readings = readGit(c, c.words, program, &limited);
    if (limited || readings.size() != 1 || readings.first().words.isEmpty())
        return;
    const QList<ShellWord>& words = readings.first().words;
    const QString& subcommand = words.first().text;
    const bool commit = subcommand == QLatin1String("commit");
    const bool reads =
        among(subcommand, {"show", "diff", "log", "add", "commit", "tag", "status", "blame", "grep"});
    if (!reads)
        return;
    const auto markWord = [&](const ShellWord& word, Role role) {
        for (qsizetype i = program + 1; i < c.words.size(); ++i) {
            const ShellWord& w = c.words[i];
            if (w.at == word.at && w.end == word.end && w.text == word.text)
                roles[i] = role;
        }
    };
    for (qsizetype i = 1; i < words.size(); ++i)
        markWord(words[i], Role::read);
    static const QStringList valuedLong{"--file",    "--reuse-message",      "--reedit-message", "--fixup",
                                        "--squash",  "--template",           "--author",         "--date",
                                        "--cleanup", "--pathspec-from-file", "--trailer",        "--message"};
    for (qsizetype i = 1; i < words.size(); ++i) {
        const QString& w = words[i].text;
        if (w == QLatin1String("--"))
            break;
        if (!isOption(w))
            continue;
        if (w.startsWith(QLatin1String("--"))) {
            const qsizetype eq = w.indexOf(u'=');
            const QString option = eq < 0 ? w : w.left(eq);
            if (among(option, {"--output", "--open-files-in-pager"})) {
                markWord(words[i], Role::other);
                if (eq < 0 && option == QLatin1String("--output") && i + 1 < words.size())
                    markWord(words[++i], Role::other);
            }
            if (!commit)
                continue;
            if (option == QLatin1String("--message") && eq > 0)
                markWord(words[i], Role::message);
            if (eq < 0 && valuedLong.contains(option)) {
                if (option == QLatin1String("--message") && i + 1 < words.size())
                    markWord(words[i + 1], Role::message);
                ++i;
            }
            continue;
        }
        if (!commit) {
            // grep's -O runs the pager it names, joined or the next word.
            const qsizetype pager = subcommand == QLatin1String("grep") ? w.indexOf(u'O') : -1;
            if (pager > 0) {
                markWord(words[i], Role::other);
                if (pager + 1 == w.size() && i + 1 < words.size() && !words[i + 1].text.startsWith(u'-'))
                    markWord(words[i + 1], Role::other);
            }
            continue;
        }
        for (qsizetype k = 1; k < w.size(); ++k) {
            const QChar letter = w.at(k);
            if (!QStringView(u"mFcCt").contains(letter))
                continue;
            const bool apart = k + 1 == w.size();
            if (letter == u'm' && (!apart || i + 1 < words.size()))
                markWord(apart ? words[i + 1] : words[i], Role::message);
            if (apart)
                ++i;
            break;
        }
    }
}

// find: its roots, tests and what it prints are read; the file -fprint and its kin write is not,
// nor the words after a predicate it does not know; an -exec's command has the roles of its own.
void findRoles(const ShellCommand& c, qsizetype program, QStringView text, QList<Role>& roles)
{
    const qsizetype expression = findExpressionFrom(c.words, findRootsFrom(c.words, program));
    std::fill(roles.begin() + program + 1, roles.begin() + std::max(program + 1, expression), Role::read);
    for (qsizetype i = expression; i < c.words.size(); ++i) {
        const QString& w = c.words[i].text;
        if (isFindExec(w)) {
            const qsizetype end = findExecEnd(c.words, i);
            ShellCommand run;
            run.words = c.words.mid(i + 1, end - i - 1);
            const QList<Role> own = wordRoles(run, programIndex(run), text);
            for (qsizetype k = 0; k < own.size(); ++k)
                roles[i + 1 + k] = own[k];
            mark(roles, i, Role::read);
            mark(roles, end, Role::read);
            i = end;
            continue;
        }
        const int arity = findArity(w);
        if (arity < 0 && !among(w, {"(", ")", "!", ",", "-not", "-a", "-and", "-o", "-or"}))
            return; // a word find does not know there: the rest stays other
        roles[i] = Role::read;
        const bool writesFile = among(w, {"-fprint", "-fprint0", "-fls", "-fprintf"});
        for (int k = 1; k <= arity && i + 1 < c.words.size(); ++k) {
            ++i;
            roles[i] = writesFile && k == 1 ? Role::other : Role::read;
        }
    }
}

// Whether a shell's script may read the parameters it is given: by name ("$1", "$@", "${!n}",
// "$#"), by what takes them in turn (shift, getopts, a for or select loop with no list), by text
// it puts together and runs where they stand (eval, source, trap, an alias, PS4), or by the
// shell's own command line (/proc, BASH_ARGV). A program its reading leaves to a run may be any of
// these. A script that does none of this never sees them.
bool usesParameters(const QString& script)
{
    static const QRegularExpression uses(QStringLiteral(
        "\\$\\{?[!#]?[0-9@*#!]|\\b(?:shift|getopts|for|select|eval|source|trap|alias|PS4|exec|"
        "BASH_ARGV|BASH_ARGC|proc)\\b|(?:^|[;&|({\\s])\\.(?:\\s|$)"));
    if (script.contains(uses) || withoutQuoting(script).contains(uses))
        return true;
    ReadLimits limits;
    const QList<ShellCommand> commands = readShell(script, QString(), &limits);
    if (limits.budget)
        CallBudget::noteSpentReading();
    return limits.any() || std::any_of(commands.cbegin(), commands.cend(), [](const ShellCommand& c) {
               const qsizetype program = programIndex(c);
               return program < c.words.size() &&
                      (c.words[program].open || programName(c, program).contains(uses) ||
                       among(programName(c, program), {".", "builtin", "command"}));
           });
}

QList<Role> wordRolesIn(const ShellCommand& command, qsizetype program, QStringView text);

// Whether a script reads its name and parameters only where they stand as plain "$1", "${1}", "$@"
// or "$*", and every command there only reads or shows them: no program, write, value handed on
// (an assignment of a command, the input of one that does not only read), nor a word another role.
bool parametersOnlyRead(const QString& script)
{
    static const QRegularExpression plain(QStringLiteral("\\$(?:\\{[0-9]\\}|[0-9@*])"));
    const QString marker(QChar(1));
    QString marked = script;
    marked.replace(plain, marker);
    if (usesParameters(marked))
        return false;
    ReadLimits limits;
    const QList<ShellCommand> commands = readShell(marked, QString(), &limits);
    if (limits.budget)
        CallBudget::noteSpentReading();
    if (limits.any())
        return false;
    const auto holds = [&](const QList<ShellWord>& words) {
        return std::any_of(words.cbegin(), words.cend(), [&](const ShellWord& w) { return w.text.contains(marker); });
    };
    for (const ShellCommand& c : commands) {
        const qsizetype program = programIndex(c);
        if (holds(c.redirections) || (program < c.words.size() && holds(c.assignments)))
            return false;
        if (program >= c.words.size())
            continue;
        if (c.words[program].text.contains(marker) || (holds(c.fed) && !onlyReads(programName(c, program))))
            return false;
        const QList<Role> roles = wordRolesIn(c, program, marked);
        for (qsizetype k = program + 1; k < c.words.size(); ++k) {
            if (roles[k] == Role::other && c.words[k].text.contains(marker))
                return false;
        }
    }
    return true;
}

// A shell given a script with -c: the words after the script are its name and parameters ($0, $1…),
// only told when the script never reads them, or reads them only as its commands read a file. Its options are read as the shell reads them (a
// value after -o, -O, --rcfile and --init-file); a word only a run decides among them, or as the
// script, leaves every word other.
void shellRoles(const ShellCommand& command, qsizetype program, QList<Role>& roles)
{
    const QList<ShellWord>& words = command.words;
    bool script = false;
    qsizetype i = program + 1;
    for (; i < words.size(); ++i) {
        const QString& w = words[i].text;
        if (words[i].open)
            return;
        if (w == QLatin1String("--") || w == QLatin1String("-")) {
            ++i;
            break;
        }
        if (w.size() < 2 || (w[0] != u'-' && w[0] != u'+'))
            break;
        if (w.startsWith(QLatin1String("--"))) {
            i += among(w, {"--rcfile", "--init-file"}) ? 1 : 0;
            continue;
        }
        for (qsizetype j = 1; j < w.size(); ++j) {
            script |= w[j] == u'c';
            i += w[j] == u'o' || w[j] == u'O' ? 1 : 0;
        }
    }
    // Nothing to tell where no word follows the script.
    if (!script || i + 1 >= words.size() || words[i].open ||
        (usesParameters(words[i].text) && !parametersOnlyRead(words[i].text)))
        return;
    std::fill(roles.begin() + i + 1, roles.end(), Role::read);
}

} // namespace

QStringView programName(const ShellCommand& command, qsizetype program)
{
    // Its last slash looked for from the end, a character at a time: most names have none.
    const QStringView word(command.words[program].text);
    for (qsizetype k = word.size(); k > 0; --k) {
        if (word[k - 1] == u'/')
            return word.mid(k);
    }
    return word;
}

bool opensNoFile(const ShellCommand& command, qsizetype program)
{
    // Past sudo and its options to the program it runs.
    if (programName(command, program) == QLatin1String("sudo")) {
        program = programIndexFrom(command.words, sudoRuns(command.words, program));
        if (program >= command.words.size())
            return true;
    }
    const QStringView name = programName(command, program);
    if (among(name, {"echo", "kill", "sleep", "true", "false", ":", "exit", "return", "shift", "wait", "test",
                     "[", "unset", "umask", "jobs"}))
        return true;
    // printf -v sets a variable, whose value a later word may use as a path: its words are kept.
    return name == QLatin1String("printf") &&
           std::none_of(command.words.cbegin() + program + 1, command.words.cend(),
                        [](const ShellWord& w) { return w.text.startsWith(QLatin1String("-v")); });
}

bool redirectionReads(const ShellWord& target, QStringView text)
{
    const QStringView op = operatorBefore(target, text);
    return op == QLatin1String("<") || op == QLatin1String("<&");
}

bool redirectionWrites(const ShellWord& target, QStringView text)
{
    return !redirectionReads(target, text) && !redirectionToTerminal(target, text) &&
           operatorBefore(target, text) != QLatin1String("<<<");
}

bool redirectionToTerminal(const ShellWord& target, QStringView text)
{
    const QString& t = target.text;
    if (among(t, {"/dev/null", "/dev/stdout", "/dev/stderr", "/dev/tty"}))
        return true;
    // A copy of a descriptor (">&2", "2>&1") or its closing (">&-").
    const QStringView op = operatorBefore(target, text);
    const bool digits =
        !t.isEmpty() && std::all_of(t.cbegin(), t.cend(), [](QChar ch) { return ch.isDigit(); });
    return op.endsWith(u'&') && op.size() > 1 && (digits || t == QLatin1String("-"));
}

QList<Role> wordRoles(const ShellCommand& command, qsizetype program, QStringView text)
{
    return wordRolesIn(command, program, text);
}

namespace {

QList<Role> wordRolesIn(const ShellCommand& command, qsizetype program, QStringView text)
{
    QList<Role> roles(command.words.size(), Role::other);
    if (program >= command.words.size())
        return roles;
    const QStringView name = programName(command, program);
    if (name == QLatin1String("echo") || name == QLatin1String("printf")) {
        // What it writes to the terminal is only a message; into a file or a pipe it may be a
        // script or a list of files, and printf -v sets a variable.
        if (toTerminal(command, text) && opensNoFile(command, program))
            std::fill(roles.begin() + program + 1, roles.end(), Role::message);
    } else if (name == QLatin1String("find")) {
        findRoles(command, program, text, roles);
    } else if (readerRoles(command, program, name, roles)) {
        // sort, uniq, xxd, less, sed and awk: read, but a form that writes.
    } else if (onlyReads(name)) {
        std::fill(roles.begin() + program + 1, roles.end(), Role::read);
        // tree -o writes its listing to a file.
        for (qsizetype i = program + 1; name == QLatin1String("tree") && i < command.words.size(); ++i) {
            if (command.words[i].text == QLatin1String("-o"))
                mark(roles, i + 1, Role::other);
            else if (command.words[i].text.startsWith(QLatin1String("-o")))
                roles[i] = Role::other;
        }
    } else if (among(name, {"cp", "rsync", "scp"})) {
        copyRoles(command, program, name, roles);
    } else if (among(name, {"tar", "bsdtar", "gtar"})) {
        tarRoles(command, program, roles);
    } else if (name == QLatin1String("zip")) {
        zipRoles(command, program, roles);
    } else if (name == QLatin1String("notify-send")) {
        notifyRoles(command, program, roles);
    } else if (name == QLatin1String("git")) {
        gitRoles(command, program, roles);
    } else if (among(name, {"bash", "sh", "dash", "ash", "zsh", "ksh", "mksh"})) {
        shellRoles(command, program, roles);
    }
    return roles;
}

} // namespace

bool changesWhatItIsGiven(QStringView name)
{
    return among(name, {"rm",     "rmdir",  "unlink", "shred",   "truncate", "touch",  "mkdir", "mv",     "install",
                        "ln",     "cp",     "rsync",  "scp",     "tee",      "dd",     "chmod", "chown",  "chgrp",
                        "chattr", "setfacl", "rename", "trash-put", "trash",  "gio",    "patch", "perl",   "ed",
                        "ex",     "vi",     "vim",    "nvim",    "nano",     "emacs",  "split", "sponge", "unzip",
                        "7z",     "gzip",   "gunzip", "bzip2",   "xz",       "zstd",   "tar",   "bsdtar", "gtar",
                        "zip",    "cpio",   "git",    "sed",     "gsed",     "awk",    "gawk",  "mawk",   "nawk",
                        "sort",   "uniq",   "xxd",    "less",    "tree",     "find",   "bash",  "sh",     "dash",
                        "ash",    "zsh",    "ksh",    "mksh",    "fish",     "busybox", "source", ".",    "eval",
                        "sudo",   "parallel"});
}

Role handedRole(const ShellCommand& command, qsizetype program, QStringView placeholder, QStringView text)
{
    if (program < command.words.size() && !changesWhatItIsGiven(programName(command, program)))
        return Role::read;
    ShellCommand handed = command;
    bool holds = false;
    for (const ShellWord& w : command.words.mid(program))
        holds |= !placeholder.isEmpty() && w.text.contains(placeholder);
    if (!holds)
        handed.words << ShellWord{QStringLiteral("\u0001"), 0, 0, true};
    const QList<Role> roles = wordRoles(handed, program, text);
    Role out = Role::read;
    for (qsizetype i = program; i < handed.words.size(); ++i) {
        const bool handedHere =
            holds ? handed.words[i].text.contains(placeholder) : i + 1 == handed.words.size();
        if (handedHere && roles[i] == Role::other)
            return Role::other;
        if (handedHere && roles[i] == Role::message)
            out = Role::message;
    }
    return out;
}

} // namespace ApprovalGate::settings
