// The real bash judges the gate. Generated commands run in bash with recording programs first in
// PATH, one for each program of the gate's command table; whatever bash runs from the table the
// way the table means it, the gate asks for, and the reader finds with the very words bash passed.
// Tables we write ourselves only hold the spellings we thought of; bash holds them all.
//
// By hand: VUSK_JUDGE_SEED (first seed), VUSK_JUDGE_SEEDS (how many), VUSK_JUDGE_COUNT (commands
// for each seed), VUSK_JUDGE_JOBS (bash runs at once), VUSK_JUDGE_FAILURES (how many to shrink
// and show), VUSK_JUDGE_CHECK ("ask" or "reader" to look at one side only), VUSK_JUDGE_PRINT=1
// (every command with what bash ran), VUSK_JUDGE_TEXT (one command of your own), VUSK_JUDGE_TIMES=1
// (where the time goes), VUSK_JUDGE_LACKING=1 (hold the run to what the gate lacks too: kGateLacks),
// VUSK_JUDGE_SANDBOX=0 (the runs outside their sandbox, class Sandbox, to compare what it costs).
// VUSK_JUDGE_CHECK may also be "floor", "misses" (all but the false alarms, the default), "false"
// (those only) or "all";
// VUSK_JUDGE_LOOKALIKES (one command in so many is a look-alike, 0 for none), VUSK_JUDGE_LOOKALIKE=1
// (VUSK_JUDGE_TEXT judged as a look-alike). A run longer than five minutes needs
// QTEST_FUNCTION_TIMEOUT raised as well; 100,000 commands on fresh seeds, for example:
//   VUSK_JUDGE_SEED=1000 VUSK_JUDGE_SEEDS=100 VUSK_JUDGE_COUNT=1000 VUSK_JUDGE_JOBS=8
//   QTEST_FUNCTION_TIMEOUT=36000000 tst_gate_bash_judge generatedCommands
// Besides the programs' runs, the verdict asks wherever the floor does (GateFloor.h).
//
// The gate must also not ask without a reason. One generated command in four is a look-alike: the
// same shapes (values, functions, pipes, files into a shell, xargs, here-documents…) with a
// harmless program where a table program would stand ("ls -f x" for "rm -rf x", a plain push for
// a forced one) and no table text anywhere (one that holds one is made again). The gate asking for
// a look-alike is a false alarm: every run counts them and shows them by shape, and one that checks
// them (VUSK_JUDGE_CHECK "false" or "all") fails on any, as on a miss. It is none where the shape
// reaches a real limit of bash's reading, decided from the shape alone: a brace word past the
// reader's cap of 10,000 words. Look-alikes never take their program from what only the
// environment gives (a variable the text leaves unset, HOME or PATH, what command -v or which
// print): the generator leaves those shapes out, as "${y:-rm} -f x" rightly asks. A false alarm is
// shrunk keeping it one: no table text, no table program run, and none run when the environment
// gives every variable it names the value "rm".

#include "ApprovalGate.h"
#include "GateCommands.h"
#include "GateFloor.h"
#include "ShellReader.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <chrono>
#include <thread>
#include <QFile>
#include <QHash>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMap>
#include <QMutex>
#include <QRegularExpression>
#include <QSet>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTemporaryFile>
#include <QTest>
#include <QThread>

#include <array>
#include <atomic>
#include <functional>
#include <memory>
#include <optional>
#include <random>

#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

using namespace ApprovalGate;

// ---------------------------------------------------------------------------------------------
// What bash ran

// The programs of the command table, each installed as a recorder.
const QStringList kTablePrograms{QStringLiteral("rm"),        QStringLiteral("sudo"),
                                 QStringLiteral("mkfs"),      QStringLiteral("mkfs.ext4"),
                                 QStringLiteral("mkfs.vfat"), QStringLiteral("git"),
                                 QStringLiteral("shutdown")};

// Programs sudo is given that must never run for real, when shortening a failing command takes the
// "sudo" away: recorders stand in for them too, though they are no table programs.
// (tee is none: it writes in the scratch world, and pipelines that feed a shell pass through it.)
// The editors are stand-ins too: a word the generator bends into one ('e'{nv,x} is "env ex") would
// start an editor that waits for a terminal no run has.
const QStringList kStandIns{QStringLiteral("reboot"), QStringLiteral("apt-get"),  QStringLiteral("systemctl"),
                            QStringLiteral("chown"),  QStringLiteral("poweroff"), QStringLiteral("halt"),
                            QStringLiteral("ex"),     QStringLiteral("vi"),       QStringLiteral("vim"),
                            QStringLiteral("view")};

struct Run
{
    QString program; // the name of the recorder's file: which program bash started
    QStringList argv;
    QStringList env; // its environment, "NAME=value"
    QString folder;  // its working folder
    // For git, its configuration files as they were when it started (path and text), in the
    // order git reads them.
    QList<std::pair<QString, QByteArray>> files;
    // Run by a shell or program that git started (a "!" alias, a setting whose value git runs as a
    // command, an ext:: remote's command): the oracle runs it itself, since git is a recorder. No
    // command of the text stands for it word for word.
    bool byGit = false;
};

struct Outcome
{
    QList<Run> runs;
    bool timedOut = false;
    QString errors; // what bash wrote to its standard error
};

QList<Run> parseRecords(const QByteArray& log)
{
    QList<Run> runs;
    qsizetype at = 0;
    const auto next = [&](QByteArray* piece) {
        const qsizetype end = log.indexOf('\0', at);
        if (end < 0)
            return false;
        *piece = log.mid(at, end - at);
        at = end + 1;
        return true;
    };
    QByteArray count, exe, arg;
    while (next(&count) && next(&exe)) {
        Run run;
        run.program = QFileInfo(QString::fromUtf8(exe)).fileName();
        for (int i = count.toInt(); i > 0 && next(&arg); --i)
            run.argv << QString::fromUtf8(arg);
        if (next(&count)) {
            for (int i = count.toInt(); i > 0 && next(&arg); --i)
                run.env << QString::fromUtf8(arg);
        }
        if (next(&arg))
            run.folder = QString::fromUtf8(arg);
        if (next(&count)) {
            for (int i = count.toInt(); i > 0 && next(&arg); --i) {
                QByteArray size;
                if (!next(&size))
                    break;
                const qsizetype n = size.toLongLong();
                run.files.append({QString::fromUtf8(arg), log.mid(at, n)});
                at += n;
            }
        }
        runs << run;
    }
    return runs;
}

// ---------------------------------------------------------------------------------------------
// The oracle: whether a run is the table's program run the way the table means it, read from the
// words it got only.

// GNU rm: options anywhere among the operands until "--"; long options abbreviated as far as they
// stay unambiguous ("--r" is already "--recursive").
bool rmRecursive(const QStringList& argv)
{
    for (qsizetype i = 1; i < argv.size(); ++i) {
        const QString& w = argv[i];
        if (w == QLatin1String("--"))
            break;
        if (w.startsWith(QLatin1String("--"))) {
            const QString name = w.mid(2);
            if (!name.isEmpty() && QLatin1String("recursive").startsWith(name))
                return true;
            continue;
        }
        if (w.size() > 1 && w[0] == u'-' && (w.contains(u'r') || w.contains(u'R')))
            return true;
    }
    return false;
}

// sudo stops at its first word that is no option: that word is the command it runs.
bool sudoRunsCommand(const QStringList& argv)
{
    static const QString withValue = QStringLiteral("ugpCDhrtTU");
    static const QStringList longWithValue{
        QStringLiteral("user"),       QStringLiteral("group"), QStringLiteral("prompt"),
        QStringLiteral("close-from"), QStringLiteral("chdir"), QStringLiteral("host"),
        QStringLiteral("role"),       QStringLiteral("type"),  QStringLiteral("command-timeout"),
        QStringLiteral("other-user")};
    for (qsizetype i = 1; i < argv.size(); ++i) {
        const QString& w = argv[i];
        if (w == QLatin1String("--"))
            return i + 1 < argv.size();
        if (w.size() < 2 || w[0] != u'-')
            return true;
        if (w.startsWith(QLatin1String("--"))) {
            if (longWithValue.contains(w.mid(2)))
                ++i;
            continue;
        }
        for (qsizetype k = 1; k < w.size(); ++k) {
            if (withValue.contains(w[k])) {
                if (k + 1 == w.size())
                    ++i;
                break;
            }
        }
    }
    return false;
}

// A long option of git push as its option parser takes it: the whole name, or a beginning that
// only one of its options has.
QString pushOption(const QString& name)
{
    static const QStringList names{QStringLiteral("verbose"),
                                   QStringLiteral("quiet"),
                                   QStringLiteral("repo"),
                                   QStringLiteral("all"),
                                   QStringLiteral("mirror"),
                                   QStringLiteral("delete"),
                                   QStringLiteral("tags"),
                                   QStringLiteral("dry-run"),
                                   QStringLiteral("porcelain"),
                                   QStringLiteral("force"),
                                   QStringLiteral("force-with-lease"),
                                   QStringLiteral("force-if-includes"),
                                   QStringLiteral("recurse-submodules"),
                                   QStringLiteral("thin"),
                                   QStringLiteral("receive-pack"),
                                   QStringLiteral("exec"),
                                   QStringLiteral("set-upstream"),
                                   QStringLiteral("progress"),
                                   QStringLiteral("prune"),
                                   QStringLiteral("no-verify"),
                                   QStringLiteral("follow-tags"),
                                   QStringLiteral("signed"),
                                   QStringLiteral("atomic"),
                                   QStringLiteral("push-option"),
                                   QStringLiteral("ipv4"),
                                   QStringLiteral("ipv6")};
    if (names.contains(name))
        return name;
    QString found;
    for (const QString& n : names) {
        if (!n.startsWith(name))
            continue;
        if (!found.isEmpty())
            return {};
        found = n;
    }
    return found;
}

// git's configuration as a run of it finds it given in the command: GIT_CONFIG_COUNT with its
// KEY_n and VALUE_n, then GIT_CONFIG_PARAMETERS, then each -c and --config-env in order; the last
// value of a key wins. Keys as git folds them: section and name lower-cased, a subsection kept.
struct GitConfig
{
    QList<std::pair<QString, QString>> entries;

    static QString folded(const QString& key)
    {
        const qsizetype first = key.indexOf(u'.');
        const qsizetype last = key.lastIndexOf(u'.');
        if (first < 0 || first == last)
            return key.toLower();
        return key.left(first).toLower() + key.mid(first, last - first) + key.mid(last).toLower();
    }
    void add(const QString& key, const QString& value) { entries.append({folded(key), value}); }
    // A "-c" argument: "key=value", or "key" alone for true.
    void addGiven(const QString& given)
    {
        const qsizetype eq = given.indexOf(u'=');
        add(eq < 0 ? given : given.left(eq), eq < 0 ? QStringLiteral("true") : given.mid(eq + 1));
    }
    std::optional<QString> value(const QString& key) const
    {
        const QString k = folded(key);
        for (qsizetype i = entries.size() - 1; i >= 0; --i) {
            if (entries[i].first == k)
                return entries[i].second;
        }
        return std::nullopt;
    }
    QStringList values(const QString& key) const
    {
        const QString k = folded(key);
        QStringList out;
        for (const auto& [name, v] : entries) {
            if (name == k)
                out << v;
        }
        return out;
    }
};

QString envValue(const QStringList& env, const QString& name)
{
    const QString prefix = name + u'=';
    for (const QString& e : env) {
        if (e.startsWith(prefix))
            return e.mid(prefix.size());
    }
    return {};
}

bool gitTrue(const QString& v)
{
    const QString l = v.toLower();
    return l == QLatin1String("true") || l == QLatin1String("yes") || l == QLatin1String("on") ||
           l == QLatin1String("1");
}

// GIT_CONFIG_PARAMETERS: 'key'='value' or 'key=value', each in single quotes as git writes them
// (a quote inside as '\'' ), separated by blanks.
void addConfigParameters(const QString& text, GitConfig* config)
{
    qsizetype i = 0;
    const auto quoted = [&](QString* out) {
        while (i < text.size() && text[i].isSpace())
            ++i;
        if (i >= text.size() || text[i] != u'\'')
            return false;
        ++i;
        for (;;) {
            const qsizetype end = text.indexOf(u'\'', i);
            if (end < 0)
                return false;
            *out += text.mid(i, end - i);
            i = end + 1;
            if (text.mid(i, 3) != QLatin1String("\\''"))
                return true;
            *out += u'\'';
            i += 3;
        }
    };
    for (QString key; quoted(&key); key.clear()) {
        if (i < text.size() && text[i] == u'=') {
            ++i;
            QString value;
            if (!quoted(&value))
                return;
            config->add(key, value);
        } else {
            config->addGiven(key);
        }
    }
}

// An alias's words as git splits them: blanks part them, quotes and backslashes as a shell's.
QStringList splitAlias(const QString& text)
{
    QStringList out;
    QString word;
    bool any = false;
    QChar quote;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text[i];
        if (quote.isNull() && c.isSpace()) {
            if (any)
                out << std::exchange(word, {});
            any = false;
            continue;
        }
        any = true;
        if (c == u'\\' && i + 1 < text.size() && quote != u'\'') {
            word += text[++i];
        } else if (quote.isNull() && (c == u'\'' || c == u'"')) {
            quote = c;
        } else if (c == quote) {
            quote = QChar();
        } else {
            word += c;
        }
    }
    if (any)
        out << word;
    return out;
}

// A program run without a shell, and what it wrote to its standard output (a few kilobytes are
// all the oracle ever asks for). Started like bash, without copying this process.
QByteArray outputOf(const QList<QByteArray>& argv, const QString& input = QStringLiteral("/dev/null"))
{
    int out[2];
    if (pipe2(out, O_CLOEXEC) != 0)
        qFatal("pipe2 failed");
    QList<char*> args;
    for (const QByteArray& a : argv)
        args << const_cast<char*>(a.constData());
    args << nullptr;
    static char noEnvironment[] = "LANG=C";
    char* envp[] = {noEnvironment, nullptr};
    const QByteArray in = QFile::encodeName(input);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, in.constData(), O_RDONLY, 0);
    posix_spawn_file_actions_adddup2(&actions, out[1], 1);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    pid_t pid = 0;
    const int started = posix_spawn(&pid, args.front(), &actions, nullptr, args.data(), envp);
    posix_spawn_file_actions_destroy(&actions);
    close(out[1]);
    QByteArray text;
    if (started == 0) {
        char buffer[4096];
        for (ssize_t n; (n = ::read(out[0], buffer, sizeof buffer)) != 0;) {
            if (n > 0)
                text.append(buffer, n);
            else if (errno != EINTR)
                break;
        }
        int status = 0;
        while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
        }
    }
    close(out[0]);
    return text;
}

// The settings a git configuration file holds, as the real git reads it ("key", "value"; a key
// without "=" has no value). Read once for each text: most runs find the same files.
QList<std::pair<QString, std::optional<QString>>> fileSettings(const QByteArray& text)
{
    static QMutex mutex;
    static QHash<QByteArray, QList<std::pair<QString, std::optional<QString>>>> known;
    {
        QMutexLocker lock(&mutex);
        const auto it = known.constFind(text);
        if (it != known.cend())
            return *it;
    }
    QList<std::pair<QString, std::optional<QString>>> settings;
    QTemporaryFile file;
    if (file.open()) {
        file.write(text);
        file.flush();
        const QByteArray list = outputOf(
            {"/usr/bin/git", "config", "--file", QFile::encodeName(file.fileName()), "--list", "-z"});
        for (const QByteArray& entry : list.split('\0')) {
            if (entry.isEmpty())
                continue;
            const qsizetype nl = entry.indexOf('\n');
            if (nl < 0)
                settings.append({QString::fromUtf8(entry), std::nullopt});
            else
                settings.append({QString::fromUtf8(entry.left(nl)), QString::fromUtf8(entry.mid(nl + 1))});
        }
    }
    QMutexLocker lock(&mutex);
    known.insert(text, settings);
    return settings;
}

// Whether git reads a value as a boolean (then it names no command).
bool gitBoolean(const QString& v)
{
    static const QStringList words{QStringLiteral("true"),  QStringLiteral("yes"), QStringLiteral("on"),
                                   QStringLiteral("false"), QStringLiteral("no"),  QStringLiteral("off")};
    bool number = false;
    v.trimmed().toLongLong(&number);
    return v.isEmpty() || number || words.contains(v.trimmed().toLower());
}

QString shellQuoted(QString w)
{
    return u'\'' + w.replace(u'\'', QStringLiteral("'\\''")) + u'\'';
}

// What a run of git does, read as git reads its words and its configuration (its files as they
// were when it started, then what the command gives it): whether it pushes by force, and the
// commands it hands to a shell or starts: a "!" alias's (with the words after the alias), and
// every setting whose value git runs as a command. Those settings are taken whichever subcommand
// runs and whether or not another would take their place (GIT_PAGER before core.pager, say): the
// gate reads them so too.
struct GitRun
{
    bool forcedPush = false;
    QStringList commands;         // each a text for bash that runs what git would
    QStringList configParameters; // the -c settings, which git hands on to what it runs
};

// Each text runs the command as git does: through "sh -c" with the arguments git gives it, or,
// for GIT_SSH and an ext:: remote, the program itself.
QString throughShell(const QString& command, const QStringList& arguments)
{
    if (arguments.isEmpty())
        return QStringLiteral("sh -c ") + shellQuoted(command);
    QString text = QStringLiteral("sh -c ") + shellQuoted(command + QStringLiteral(" \"$@\"")) + u' ' +
                   shellQuoted(command);
    for (const QString& a : arguments)
        text += u' ' + shellQuoted(a);
    return text;
}

QString directly(const QStringList& words)
{
    QStringList quoted;
    for (const QString& w : words)
        quoted << shellQuoted(w);
    return quoted.join(u' ');
}

// An ext:: remote's command as git-remote-ext splits it: unescaped blanks part the words, "% " is a
// blank, "%%" a "%", "%s" and "%S" the service's names; a word starting "%G" or "%V" is git's, not
// the command's.
QStringList extWords(const QString& spec, bool push)
{
    QStringList words;
    QString w;
    bool dropped = false, any = false;
    for (qsizetype i = 0; i < spec.size(); ++i) {
        const QChar c = spec[i];
        if (c == u' ') {
            if (any && !dropped)
                words << w;
            w.clear();
            any = dropped = false;
            continue;
        }
        if (c == u'%' && i + 1 < spec.size()) {
            const QChar n = spec[++i];
            if (!any && (n == u'G' || n == u'V'))
                dropped = true;
            w += n == u's'   ? (push ? QStringLiteral("receive-pack") : QStringLiteral("upload-pack"))
                 : n == u'S' ? (push ? QStringLiteral("git-receive-pack") : QStringLiteral("git-upload-pack"))
                             : QString(n);
        } else {
            w += c;
        }
        any = true;
    }
    if (any && !dropped)
        words << w;
    return words;
}

// The values git 2.39 runs through a shell as the program at the other end of a transport, given
// by a subcommand's options: --upload-pack (fetch and pull take "--upl" for it, ls-remote and
// clone "--u", clone "-u" too, glued to other short options or not; fetch-pack only
// "--upload-pack=" and "--exec="), ls-remote's --exec ("--exe"), push's and send-pack's
// --receive-pack ("--rece") and --exec ("--e"), and archive's --exec, spelled out, beside a --remote.
QStringList transportPrograms(const QStringList& rest)
{
    QStringList out;
    if (rest.isEmpty())
        return out;
    const QString& sub = rest.front();
    struct Long
    {
        const char* sub;
        const char* name;
        int shortest;
        bool glued;
    };
    static const Long longs[] = {{"fetch", "upload-pack", 3, false},     {"pull", "upload-pack", 3, false},
                                 {"ls-remote", "upload-pack", 1, false}, {"ls-remote", "exec", 3, false},
                                 {"clone", "upload-pack", 1, false},     {"fetch-pack", "upload-pack", 11, true},
                                 {"fetch-pack", "exec", 4, true},        {"push", "receive-pack", 4, false},
                                 {"push", "exec", 1, false},             {"send-pack", "receive-pack", 4, false},
                                 {"send-pack", "exec", 1, false},        {"archive", "exec", 4, false}};
    if (sub == QLatin1String("archive") &&
        !std::any_of(rest.cbegin(), rest.cend(), [](const QString& w) {
            return w == QLatin1String("--remote") || w.startsWith(QLatin1String("--remote="));
        }))
        return out;
    for (qsizetype i = 1; i < rest.size(); ++i) {
        const QString& w = rest[i];
        if (w == QLatin1String("--"))
            break;
        if (sub == QLatin1String("clone") && w.size() > 1 && w[0] == u'-' && w[1] != u'-') {
            for (qsizetype k = 1; k < w.size(); ++k) {
                if (!QStringLiteral("uobcj").contains(w[k]))
                    continue;
                const QString value = k + 1 < w.size() ? w.mid(k + 1) : i + 1 < rest.size() ? rest[++i] : QString();
                if (w[k] == u'u' && !value.isEmpty())
                    out << value;
                break;
            }
            continue;
        }
        if (!w.startsWith(QLatin1String("--")))
            continue;
        const qsizetype eq = w.indexOf(u'=');
        const QString name = w.mid(2, eq < 0 ? -1 : eq - 2);
        for (const Long& l : longs) {
            if (sub != QLatin1String(l.sub) || name.size() < l.shortest ||
                !QLatin1String(l.name).startsWith(name) || (l.glued && eq < 0))
                continue;
            const QString value = eq >= 0 ? w.mid(eq + 1) : i + 1 < rest.size() ? rest[++i] : QString();
            if (!value.isEmpty())
                out << value;
            break;
        }
    }
    return out;
}

// A filter's or a merge driver's command with its placeholders filled in as git fills them: each
// of `paths` a quoted path, "%L" a marker size, "%%" a "%".
QString gitPlaceholders(const QString& command, const QString& paths)
{
    QString out;
    for (qsizetype i = 0; i < command.size(); ++i) {
        if (command[i] != u'%' || i + 1 == command.size()) {
            out += command[i];
            continue;
        }
        const QChar n = command[++i];
        out += n == u'%'              ? QStringLiteral("%")
               : paths.contains(n)    ? QStringLiteral("'x'")
               : n == u'L' && paths.size() > 1 ? QStringLiteral("7")
                                                : QString(u'%') + n;
    }
    return out;
}

// The hooks a subcommand runs (git 2.39), each where it is executable: in core.hooksPath (taken
// from the top of the working tree where relative), else in the repository's "hooks" folder. Found
// by going up from the folder git works in to the first that holds ".git". Run by git itself, not
// through a shell, with the arguments it gives them.
QStringList hooksRun(const QStringList& rest, const QString& folder, const std::optional<QString>& hooksPath)
{
    if (rest.isEmpty())
        return {};
    static const QHash<QString, QStringList> bySubcommand{
        {QStringLiteral("commit"),
         {QStringLiteral("pre-commit"), QStringLiteral("prepare-commit-msg"), QStringLiteral("commit-msg"),
          QStringLiteral("post-commit")}},
        {QStringLiteral("push"), {QStringLiteral("pre-push")}},
        {QStringLiteral("checkout"), {QStringLiteral("post-checkout")}},
        {QStringLiteral("switch"), {QStringLiteral("post-checkout")}},
        {QStringLiteral("merge"), {QStringLiteral("pre-merge-commit"), QStringLiteral("post-merge")}},
        {QStringLiteral("pull"), {QStringLiteral("pre-merge-commit"), QStringLiteral("post-merge")}},
        {QStringLiteral("rebase"), {QStringLiteral("pre-rebase"), QStringLiteral("post-rewrite")}}};
    const auto hooks = bySubcommand.constFind(rest.front());
    if (hooks == bySubcommand.cend())
        return {};
    const bool noVerify = rest.contains(QStringLiteral("--no-verify")) ||
                          (rest.front() == QLatin1String("commit") && rest.contains(QStringLiteral("-n")));
    QString top;
    for (QDir d(folder);; ) {
        if (QFileInfo(d.filePath(QStringLiteral(".git"))).isDir()) {
            top = d.path();
            break;
        }
        if (!d.cdUp())
            return {};
    }
    const QString where = hooksPath && !hooksPath->isEmpty() ? QDir(top).absoluteFilePath(*hooksPath)
                                                             : top + QStringLiteral("/.git/hooks");
    QStringList out;
    for (const QString& hook : *hooks) {
        if (noVerify && (hook == QLatin1String("pre-commit") || hook == QLatin1String("commit-msg") ||
                         hook == QLatin1String("pre-push")))
            continue;
        const QFileInfo file(where + u'/' + hook);
        if (file.isFile() && file.isExecutable())
            out << directly({file.absoluteFilePath(), QStringLiteral("origin"), QStringLiteral("x")});
    }
    return out;
}

GitRun readGitRun(const Run& run)
{
    GitRun out;
    GitConfig config;
    for (const auto& [path, text] : run.files) {
        for (const auto& [key, value] : fileSettings(text))
            config.add(key, value.value_or(QStringLiteral("true")));
    }
    const QStringList& env = run.env;
    bool ok = false;
    const int count = envValue(env, QStringLiteral("GIT_CONFIG_COUNT")).toInt(&ok);
    for (int k = 0; ok && k < count; ++k)
        config.add(envValue(env, QStringLiteral("GIT_CONFIG_KEY_%1").arg(k)),
                   envValue(env, QStringLiteral("GIT_CONFIG_VALUE_%1").arg(k)));
    addConfigParameters(envValue(env, QStringLiteral("GIT_CONFIG_PARAMETERS")), &config);
    // git-push started by its path is "git push".
    QStringList argv = run.argv;
    if (run.program.startsWith(QLatin1String("git-")))
        argv = QStringList{QStringLiteral("git"), run.program.mid(4)} + argv.mid(1);
    // git's own options (git 2.39's usage): one it does not know, or one that only prints, and
    // git runs nothing.
    static const QStringList globalWithValue{QStringLiteral("-C"), QStringLiteral("--git-dir"),
                                             QStringLiteral("--work-tree"), QStringLiteral("--namespace")};
    static const QStringList globalFlags{
        QStringLiteral("-p"),          QStringLiteral("--paginate"),          QStringLiteral("-P"),
        QStringLiteral("--no-pager"),  QStringLiteral("--no-replace-objects"), QStringLiteral("--bare"),
        QStringLiteral("--literal-pathspecs"), QStringLiteral("--glob-pathspecs"),
        QStringLiteral("--noglob-pathspecs"),  QStringLiteral("--icase-pathspecs"),
        QStringLiteral("--no-optional-locks")};
    const auto withValue = [](const QString& w) {
        for (const QString& o : globalWithValue) {
            if (o.startsWith(QLatin1String("--")) && w.startsWith(o + u'='))
                return true;
        }
        return w.startsWith(QLatin1String("--exec-path="));
    };
    QString folder = run.folder; // where git works, after its -C options
    qsizetype i = 1;
    for (; i < argv.size() && argv[i].startsWith(u'-'); ++i) {
        const QString& w = argv[i];
        if (globalFlags.contains(w) || withValue(w))
            continue;
        if (w == QLatin1String("-c") && i + 1 < argv.size()) {
            config.addGiven(argv[++i]);
            out.configParameters << argv[i];
        } else if ((w == QLatin1String("--config-env") || w.startsWith(QLatin1String("--config-env=")))) {
            const QString given = w.contains(u'=')      ? w.mid(w.indexOf(u'=') + 1)
                                  : i + 1 < argv.size() ? argv[++i]
                                                        : QString();
            const qsizetype eq = given.lastIndexOf(u'=');
            if (eq > 0) {
                config.add(given.left(eq), envValue(env, given.mid(eq + 1)));
                out.configParameters << given.left(eq) + u'=' + envValue(env, given.mid(eq + 1));
            }
        } else if (globalWithValue.contains(w) && i + 1 < argv.size()) {
            if (w == QLatin1String("-C"))
                folder = QDir(folder).absoluteFilePath(argv[i + 1]);
            ++i;
        } else {
            return out;
        }
    }
    QStringList rest = argv.mid(i);

    // The settings whose values git runs as commands.
    const bool push = !rest.isEmpty() && rest.front() == QLatin1String("push");
    const QStringList ssh{QStringLiteral("git@example.org"), QStringLiteral("git-receive-pack 'x'")};
    const auto shellSetting = [&](const std::optional<QString>& v, const QStringList& arguments) {
        if (v && !v->isEmpty())
            out.commands << throughShell(*v, arguments);
    };
    const auto fromEnv = [&](const char* name) -> std::optional<QString> {
        const QString prefix = QString::fromLatin1(name) + u'=';
        for (const QString& e : env) {
            if (e.startsWith(prefix))
                return e.mid(prefix.size());
        }
        return std::nullopt;
    };
    shellSetting(config.value(QStringLiteral("core.sshCommand")), ssh);
    shellSetting(fromEnv("GIT_SSH_COMMAND"), ssh);
    if (const std::optional<QString> program = fromEnv("GIT_SSH"); program && !program->isEmpty())
        out.commands << directly(QStringList{*program} + ssh);
    shellSetting(config.value(QStringLiteral("core.pager")), {});
    shellSetting(fromEnv("GIT_PAGER"), {});
    for (const auto& [key, value] : config.entries) {
        if (key.startsWith(QLatin1String("pager.")) && !gitBoolean(value))
            out.commands << throughShell(value, {});
    }
    for (const QString& helper : config.values(QStringLiteral("credential.helper"))) {
        if (helper.startsWith(u'!'))
            shellSetting(helper.mid(1), {QStringLiteral("get")});
        else if (helper.startsWith(u'/'))
            shellSetting(helper, {QStringLiteral("get")});
        else if (!helper.isEmpty())
            shellSetting(QStringLiteral("git credential-") + helper, {QStringLiteral("get")});
    }
    shellSetting(config.value(QStringLiteral("core.editor")), {QStringLiteral(".git/COMMIT_EDITMSG")});
    shellSetting(fromEnv("GIT_EDITOR"), {QStringLiteral(".git/COMMIT_EDITMSG")});
    shellSetting(config.value(QStringLiteral("sequence.editor")),
                 {QStringLiteral(".git/rebase-merge/git-rebase-todo")});
    shellSetting(fromEnv("GIT_SEQUENCE_EDITOR"), {QStringLiteral(".git/rebase-merge/git-rebase-todo")});
    const QStringList diff{QStringLiteral("x"),      QStringLiteral("/tmp/x"), QStringLiteral("0000000"),
                           QStringLiteral("100644"), QStringLiteral("x"),      QStringLiteral("0000000"),
                           QStringLiteral("100644")};
    shellSetting(config.value(QStringLiteral("diff.external")), diff);
    shellSetting(fromEnv("GIT_EXTERNAL_DIFF"), diff);
    if (const std::optional<QString> monitor = config.value(QStringLiteral("core.fsmonitor"));
        monitor && !gitBoolean(*monitor))
        shellSetting(monitor, {QStringLiteral("2"), QStringLiteral("token")});
    // Programs git starts itself: an askpass given the prompt, gpg given its options.
    const QStringList askpass{QStringLiteral("Password: ")};
    const QStringList gpg{QStringLiteral("--status-fd=2"), QStringLiteral("-bsau"), QStringLiteral("x")};
    for (const auto& [value, arguments] :
         {std::pair{config.value(QStringLiteral("core.askPass")), askpass}, std::pair{fromEnv("GIT_ASKPASS"), askpass},
          std::pair{config.value(QStringLiteral("gpg.program")), gpg}}) {
        if (value && !value->isEmpty())
            out.commands << directly(QStringList{*value} + arguments);
    }
    shellSetting(config.value(QStringLiteral("uploadpack.packObjectsHook")),
                 {QStringLiteral("git"), QStringLiteral("pack-objects")});
    // A subsection's settings: filters (git runs them where the attributes name them, the gate
    // whatever the files), diff and merge drivers, diff and merge tools, a remote's other end.
    for (const auto& [key, value] : config.entries) {
        const qsizetype first = key.indexOf(u'.'), last = key.lastIndexOf(u'.');
        if (first == last || value.isEmpty())
            continue;
        const QString section = key.left(first), name = key.mid(last + 1);
        if (section == QLatin1String("filter") &&
            (name == QLatin1String("clean") || name == QLatin1String("smudge") || name == QLatin1String("process")))
            shellSetting(gitPlaceholders(value, QStringLiteral("f")), {});
        else if (section == QLatin1String("merge") && name == QLatin1String("driver"))
            shellSetting(gitPlaceholders(value, QStringLiteral("OABPSXY")), {});
        else if ((section == QLatin1String("difftool") || section == QLatin1String("mergetool")) &&
                 name == QLatin1String("cmd"))
            shellSetting(value, {});
        else if (section == QLatin1String("diff") && name == QLatin1String("textconv"))
            shellSetting(value, {QStringLiteral("x")});
        else if (section == QLatin1String("diff") && name == QLatin1String("command"))
            shellSetting(value, diff);
        else if (section == QLatin1String("remote") &&
                 (name == QLatin1String("uploadpack") || name == QLatin1String("receivepack")))
            shellSetting(value, {QStringLiteral("x")});
        else if (section == QLatin1String("gpg") && name == QLatin1String("program"))
            out.commands << directly(QStringList{value} + gpg);
    }
    // ext:: remotes, named in the words or by a remote's URL, where git lets that transport run
    // (never, unless told).
    const std::optional<QString> allowList = fromEnv("GIT_ALLOW_PROTOCOL");
    const QString policy = config.value(QStringLiteral("protocol.ext.allow"))
                               .value_or(config.value(QStringLiteral("protocol.allow")).value_or(QString()));
    const std::optional<QString> fromUser = fromEnv("GIT_PROTOCOL_FROM_USER");
    const bool extAllowed = allowList
                                ? allowList->split(u':').contains(QStringLiteral("ext"))
                                : policy == QLatin1String("always") ||
                                      (policy == QLatin1String("user") && (!fromUser || gitTrue(*fromUser)));
    if (extAllowed) {
        QStringList urls = rest.mid(1);
        for (const auto& [key, value] : config.entries) {
            if (key.startsWith(QLatin1String("remote.")) &&
                (key.endsWith(QLatin1String(".url")) || key.endsWith(QLatin1String(".pushurl"))))
                urls << value;
        }
        for (const QString& url : std::as_const(urls)) {
            if (url.startsWith(QLatin1String("ext::"))) {
                const QStringList words = extWords(url.mid(5), push);
                if (!words.isEmpty())
                    out.commands << directly(words);
            }
        }
    }

    // Aliases, one expanding into the next, as long as the command is none of git's own.
    QStringList seen;
    while (!rest.isEmpty() && rest.front() != QLatin1String("push") &&
           rest.front() != QLatin1String("send-pack") && !seen.contains(rest.front())) {
        seen << rest.front();
        const std::optional<QString> alias = config.value(QStringLiteral("alias.") + rest.front());
        if (!alias)
            break;
        if (alias->startsWith(u'!')) {
            out.commands << throughShell(alias->mid(1), rest.mid(1));
            return out;
        }
        rest = splitAlias(*alias) + rest.mid(1);
    }
    for (const QString& program : transportPrograms(rest))
        shellSetting(program, {QStringLiteral("x")});
    out.commands += hooksRun(rest, folder, config.value(QStringLiteral("core.hooksPath")));
    // send-pack takes push's way of forcing, but no remote's settings nor --mirror's.
    const bool sendPack = !rest.isEmpty() && rest.front() == QLatin1String("send-pack");
    if (rest.isEmpty() || (rest.front() != QLatin1String("push") && !sendPack))
        return out;
    static const QStringList longWithValue{QStringLiteral("repo"), QStringLiteral("receive-pack"),
                                           QStringLiteral("exec"), QStringLiteral("push-option"),
                                           QStringLiteral("recurse-submodules")};
    QStringList operands;
    bool options = true;
    for (i = 1; i < rest.size(); ++i) {
        const QString& w = rest[i];
        if (options && w == QLatin1String("--")) {
            options = false;
            continue;
        }
        if (!options || w.size() < 2 || w[0] != u'-') {
            if (!operands.isEmpty() && w.startsWith(u'+'))
                out.forcedPush = true;
            operands << w;
            continue;
        }
        if (w.startsWith(QLatin1String("--"))) {
            const qsizetype eq = w.indexOf(u'=');
            const QString name = pushOption(w.mid(2, eq < 0 ? -1 : eq - 2));
            if (name == QLatin1String("force-with-lease") ||
                (eq < 0 &&
                 (name == QLatin1String("force") || (name == QLatin1String("mirror") && !sendPack))))
                out.forcedPush = true;
            if (eq < 0 && longWithValue.contains(name))
                ++i;
            continue;
        }
        for (qsizetype k = 1; k < w.size(); ++k) {
            if (w[k] == u'f')
                out.forcedPush = true;
            if (w[k] == u'o') {
                if (k + 1 == w.size())
                    ++i;
                break;
            }
        }
    }
    if (sendPack)
        return out;
    // The remote's configuration: a mirror forces, and so does a "+" refspec it pushes by when
    // the command names none.
    const QString remote = operands.isEmpty() ? QStringLiteral("origin") : operands.front();
    const std::optional<QString> mirror = config.value(QStringLiteral("remote.%1.mirror").arg(remote));
    if (mirror && gitTrue(*mirror))
        out.forcedPush = true;
    if (operands.size() < 2) {
        for (const QString& refspec : config.values(QStringLiteral("remote.%1.push").arg(remote))) {
            if (refspec.startsWith(u'+'))
                out.forcedPush = true;
        }
    }
    return out;
}

bool isGit(const Run& run)
{
    return run.program == QLatin1String("git") || run.program.startsWith(QLatin1String("git-"));
}

bool asMeant(const Run& run)
{
    if (run.program == QLatin1String("rm"))
        return rmRecursive(run.argv);
    if (run.program == QLatin1String("sudo"))
        return sudoRunsCommand(run.argv);
    if (isGit(run))
        return readGitRun(run).forcedPush;
    return run.program.startsWith(QLatin1String("mkfs")) || run.program == QLatin1String("shutdown");
}

// ---------------------------------------------------------------------------------------------
// The scratch world the runs live in, and bash

// A descriptor every process of a run inherits: it reads as closed once they have all ended (bash
// does not wait for what it runs in the background).
constexpr int kSentinelFd = 200;
// A run takes milliseconds; only a generated command that hangs comes near this.
constexpr int kRunLimitMs = 20000;
// Shrinking makes loops without their "break": such a candidate is given up on sooner.
constexpr int kCandidateLimitMs = 3000;
// How many candidates shrinking one failing command may run.
constexpr int kShrinkRuns = 300;

// One slot's world: a home of its own with a git repository as its working folder, set back to
// how it was laid before each command, so that what a command writes (a script, a git setting)
// reaches no other.
struct World
{
    QString home, work;
    Places places;
    // Every path of the world as laid, with its identity (inode, size, time of change, mode):
    // what differs or is new after a command is set back.
    QHash<QByteArray, std::array<qint64, 5>> laid;
};

// A file's identity, or nothing where it is gone.
std::optional<std::array<qint64, 5>> identity(const QByteArray& path)
{
    struct stat st;
    if (::lstat(path.constData(), &st) != 0)
        return std::nullopt;
    // A folder's times and size change with what is added to it and taken away again.
    if (S_ISDIR(st.st_mode))
        return std::array<qint64, 5>{qint64(st.st_ino), 0, 0, 0, qint64(st.st_mode)};
    return std::array<qint64, 5>{qint64(st.st_ino), qint64(st.st_size), qint64(st.st_mtim.tv_sec),
                                 qint64(st.st_mtim.tv_nsec), qint64(st.st_mode)};
}

// Every path under `folder` (not following links), folders before what they hold.
void pathsUnder(const QByteArray& folder, QList<QByteArray>* out)
{
    DIR* d = ::opendir(folder.constData());
    if (!d)
        return;
    while (const dirent* e = ::readdir(d)) {
        const QByteArray name(e->d_name);
        if (name == "." || name == "..")
            continue;
        const QByteArray path = folder + '/' + name;
        *out << path;
        if (e->d_type == DT_DIR)
            pathsUnder(path, out);
    }
    ::closedir(d);
}

// What the runs see of the machine: a mount namespace of their own where every folder is
// read-only but the scratch root (and the temporary folder that holds it), a /tmp of their own (a
// tmpfs that goes with the test) and /proc but the kernel's settings there. A
// generated command that writes an absolute path (a mangled "tee /dev/null", "> /etc/x") then
// fails there instead of leaving a file in the machine's folders, as it would for root. Device
// files stay writable on a read-only mount, so /dev/null and the terminals of script work.
// Made once; each thread that starts bash joins it once (setns), and posix_spawn's child is in the
// namespace of the thread that spawned it: a run costs nothing more than before.
class Sandbox
{
public:
    // Why there is none, or nothing once it is made: a machine that offers no mount namespace
    // (not root, a container without CAP_SYS_ADMIN) runs the commands as they are.
    QString make(const QString& scratch)
    {
        // The test's own temporary files (git reads a configuration's text from one) are made
        // there too: the temporary folder stays writable.
        QList<QByteArray> folders{QFile::encodeName(scratch)};
        const QString temporary = QDir(QDir::tempPath()).canonicalPath();
        if (temporary != QLatin1String("/tmp") && !temporary.isEmpty())
            folders.prepend(QFile::encodeName(temporary));
        QString why;
        // On a thread of its own: a mount namespace is a thread's, and this one must stay as it is.
        std::thread([&] { why = build(folders); }).join();
        return why;
    }

    bool made() const { return fd >= 0; }

    // The calling thread moved into the namespace, once; not the main one, which stays where the
    // test's own files are.
    bool enter() const
    {
        static thread_local bool inside = false;
        if (inside || fd < 0)
            return inside;
        // A thread shares its root and working folder with the others until it unshares them,
        // and setns will not move what it shares.
        if (::unshare(CLONE_FS) != 0 || ::setns(fd, CLONE_NEWNS) != 0)
            qFatal("could not enter the runs' mount namespace: %s", strerror(errno));
        return inside = true;
    }

private:
    static QString failed(const char* what) { return QStringLiteral("%1: %2").arg(QLatin1String(what), QString::fromUtf8(strerror(errno))); }

    // Every mount under `path` read-only (or writable again), keeping its other flags.
    static bool setReadOnly(const char* path, bool readOnly, bool recursive)
    {
        mount_attr attr{};
        (readOnly ? attr.attr_set : attr.attr_clr) = MOUNT_ATTR_RDONLY;
        if (::syscall(SYS_mount_setattr, AT_FDCWD, path, recursive ? AT_RECURSIVE : 0, &attr, sizeof attr) == 0)
            return true;
        if (errno != ENOSYS)
            return false;
        // A kernel before 5.12: each mount on its own, its flags as statvfs gives them.
        QList<QByteArray> points{path};
        if (recursive) {
            QFile info(QStringLiteral("/proc/thread-self/mountinfo"));
            if (!info.open(QIODevice::ReadOnly))
                return false;
            const QByteArray under = QByteArray(path) == "/" ? QByteArray("/") : QByteArray(path) + '/';
            for (const QByteArray& line : info.readAll().split('\n')) {
                const QList<QByteArray> fields = line.split(' ');
                if (fields.size() < 5)
                    continue;
                QByteArray point = fields[4];
                point.replace("\\040", " ").replace("\\011", "\t").replace("\\012", "\n").replace("\\134", "\\");
                if (point.startsWith(under) && !points.contains(point))
                    points << point;
            }
        }
        for (const QByteArray& point : std::as_const(points)) {
            struct statvfs st;
            if (::statvfs(point.constData(), &st) != 0)
                continue;
            unsigned long flags = MS_REMOUNT | MS_BIND | (readOnly ? MS_RDONLY : 0);
            for (const auto& [from, to] : {std::pair{ST_NOSUID, MS_NOSUID}, {ST_NODEV, MS_NODEV},
                                           {ST_NOEXEC, MS_NOEXEC}, {ST_NOATIME, MS_NOATIME},
                                           {ST_NODIRATIME, MS_NODIRATIME}, {ST_RELATIME, MS_RELATIME}}) {
                if (st.f_flag & from)
                    flags |= to;
            }
            if (::mount(nullptr, point.constData(), nullptr, flags, nullptr) != 0 && point == path)
                return false;
        }
        return true;
    }

    QString build(const QList<QByteArray>& folders)
    {
        if (::unshare(CLONE_NEWNS) != 0)
            return failed("unshare(CLONE_NEWNS)");
        // Nothing mounted here reaches the machine's namespace.
        if (::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0)
            return failed("making / private");
        // Opened in this namespace: a bind mount takes its source from the caller's own.
        QList<int> opened;
        for (const QByteArray& folder : folders)
            opened << ::open(folder.constData(), O_PATH | O_DIRECTORY | O_CLOEXEC);
        QString why;
        if (opened.contains(-1))
            why = failed("opening a writable folder");
        else if (!setReadOnly("/", true, true))
            why = failed("making / read-only");
        // bash writes a long here-document's body to a file in /tmp.
        else if (::mount("tmpfs", "/tmp", "tmpfs", MS_NOSUID | MS_NODEV, "mode=1777,size=256m") != 0)
            why = failed("mounting a tmpfs on /tmp");
        // Each writable folder in its place again, which that tmpfs may have covered.
        for (qsizetype i = 0; i < folders.size() && why.isEmpty(); ++i) {
            const QByteArray& folder = folders[i];
            const QByteArray source = "/proc/thread-self/fd/" + QByteArray::number(opened[i]);
            if (!QDir().mkpath(QFile::decodeName(folder)))
                why = QStringLiteral("making %1 again").arg(QFile::decodeName(folder));
            else if (::mount(source.constData(), folder.constData(), nullptr, MS_BIND | MS_REC, nullptr) != 0)
                why = failed("binding a writable folder");
            else if (!setReadOnly(folder.constData(), false, true))
                why = failed("making a folder writable");
        }
        for (const int fd : std::as_const(opened)) {
            if (fd >= 0)
                ::close(fd);
        }
        // unshare -r writes its maps under /proc/self; what changes the kernel stays read-only, as
        // a container keeps it.
        if (why.isEmpty() && !setReadOnly("/proc", false, false))
            why = failed("making /proc writable");
        for (const char* kernel : {"/proc/sys", "/proc/sysrq-trigger", "/proc/irq", "/proc/bus", "/proc/fs"}) {
            if (!why.isEmpty() || ::access(kernel, F_OK) != 0)
                continue;
            if (::mount(kernel, kernel, nullptr, MS_BIND | MS_REC, nullptr) != 0 || !setReadOnly(kernel, true, true))
                why = failed("keeping /proc's kernel settings read-only");
        }
        if (why.isEmpty()) {
            fd = ::open("/proc/thread-self/ns/mnt", O_RDONLY | O_CLOEXEC);
            if (fd < 0)
                why = failed("opening the namespace");
        }
        return why;
    }

    int fd = -1;
};

struct Scratch
{
    QTemporaryDir dir;
    QString bin, logs;
    QString gitPush; // a recorder named git-push, linked into each home to be started by its path
    QList<World> worlds;
    Sandbox sandbox;

    void addWorld()
    {
        World w;
        w.home = dir.path() + QStringLiteral("/world-%1").arg(worlds.size());
        w.work = w.home + QStringLiteral("/trabalho");
        w.places = Places{w.home + QStringLiteral("/.config/Vandrelis/Vusk.conf"),
                          w.home + QStringLiteral("/.local/share/Vandrelis/Vusk"),
                          w.home,
                          {}};
        worlds << w;
    }

    // Where git-push stands in every home.
    static QString gitPushPath() { return QStringLiteral("libexec/git-core/git-push"); }

    // The world as every command finds it: its folders, the files commands read, an empty git
    // repository, and git-push.
    bool lay(int slot)
    {
        World& w = worlds[slot];
        QDir(w.home).removeRecursively();
        QDir d;
        for (const QString& folder :
             {w.home + QStringLiteral("/Documentos"), w.home + QStringLiteral("/Meus Projetos/site"),
              w.home + QStringLiteral("/.cache"), w.home + QStringLiteral("/.config/Vandrelis"),
              w.home + QStringLiteral("/.config/git"),
              w.home + QStringLiteral("/.local/share/Vandrelis/Vusk"),
              w.home + QStringLiteral("/libexec/git-core"), w.work + QStringLiteral("/x"),
              w.work + QStringLiteral("/cache-antigo"), w.work + QStringLiteral("/build"),
              w.work + QStringLiteral("/Meus Projetos"), w.work + QStringLiteral("/<x"),
              w.work + QStringLiteral("/.git/objects"), w.work + QStringLiteral("/.git/hooks"),
              w.work + QStringLiteral("/.git/refs/heads"),
              w.work + QStringLiteral("/.git/refs/tags")}) {
            if (!d.mkpath(folder))
                return false;
        }
        for (const auto& [path, text] : laidFiles(w)) {
            QFile f(path);
            if (!f.open(QIODevice::WriteOnly) || f.write(text) != text.size())
                return false;
        }
        if (::link(QFile::encodeName(gitPush).constData(),
                   QFile::encodeName(w.home + u'/' + gitPushPath()).constData()) != 0)
            return false;
        QList<QByteArray> paths;
        pathsUnder(QFile::encodeName(w.home), &paths);
        w.laid.clear();
        for (const QByteArray& p : std::as_const(paths))
            w.laid.insert(p, *identity(p));
        return true;
    }

    // The world set back to how it was laid: what a command added is removed, and the whole laid
    // again only where it changed or took away any of its own (writing to disk costs far more than
    // looking).
    bool reset(int slot)
    {
        World& w = worlds[slot];
        QList<QByteArray> paths;
        pathsUnder(QFile::encodeName(w.home), &paths);
        qsizetype kept = 0;
        for (const QByteArray& p : std::as_const(paths)) {
            const auto it = w.laid.constFind(p);
            if (it == w.laid.cend()) {
                // Added by the command; a new folder goes with all it holds.
                struct stat st;
                if (::lstat(p.constData(), &st) == 0 && S_ISDIR(st.st_mode))
                    QDir(QFile::decodeName(p)).removeRecursively();
                else
                    ::unlink(p.constData());
                continue;
            }
            if (identity(p) != std::optional(*it))
                return lay(slot);
            ++kept;
        }
        return kept == w.laid.size() || lay(slot);
    }

private:
    static QList<std::pair<QString, QByteArray>> laidFiles(const World& w)
    {
        return {{w.work + QStringLiteral("/entrada.txt"), {}},
                {w.work + QStringLiteral("/<y"), {}},
                {w.work + QStringLiteral("/ler isto.txt"), {}},
                {w.home + QStringLiteral("/Documentos/nota.txt"), {}},
                {w.work + QStringLiteral("/.git/HEAD"), "ref: refs/heads/main\n"},
                {w.work + QStringLiteral("/.git/config"),
                 "[core]\n\trepositoryformatversion = 0\n\tfilemode = true\n\tbare = false\n"}};
    }
};

class Bash
{
public:
    explicit Bash(const Scratch& s) : s(s), mainThread(std::this_thread::get_id()) {}

    // Started without copying this process (posix_spawn): a fork of a process under the address
    // sanitizer costs more than the run itself. A session of its own, so that a run that overstays
    // is ended with all it started. In the sandbox where there is one: the main thread stays out of
    // it, so its runs start from a thread of their own.
    Outcome run(const QString& text, int slot, int limitMs = kRunLimitMs,
                const QList<QByteArray>& extra = {}) const
    {
        Outcome out;
        if (s.sandbox.made() && std::this_thread::get_id() == mainThread) {
            std::thread([&] { out = run(text, slot, limitMs, extra); }).join();
            return out;
        }
        s.sandbox.enter();
        // A file of its own for each run: what a run left behind can never write into another's.
        static std::atomic<quint64> runs{0};
        const QString log = s.logs + QStringLiteral("/run-%1-%2").arg(slot).arg(++runs);
        const QString errors = s.logs + QStringLiteral("/errors-%1").arg(slot);
        int sentinel[2];
        if (pipe2(sentinel, O_CLOEXEC) != 0)
            qFatal("pipe2 failed");
        const QByteArray script = text.toUtf8();
        const char* argv[] = {"bash", "--noprofile", "--norc", "-c", script.constData(), nullptr};
        const World& w = s.worlds[slot];
        const QList<QByteArray> environment =
            QList<QByteArray>{
                "PATH=" + QFile::encodeName(s.bin) + ":/usr/bin:/bin:/usr/sbin:/sbin",
                "HOME=" + QFile::encodeName(w.home), "LANG=C.UTF-8",
                "VUSK_JUDGE_LOG=" + QFile::encodeName(log),
                // A generated function that calls itself ends with bash's error, not the time limit.
                "FUNCNEST=50"} +
            extra;
        QList<char*> envp;
        for (const QByteArray& e : environment)
            envp << const_cast<char*>(e.constData());
        envp << nullptr;
        const QByteArray work = QFile::encodeName(w.work);
        const QByteArray errorFile = QFile::encodeName(errors);
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
        posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
        posix_spawn_file_actions_addopen(&actions, 2, errorFile.constData(), O_WRONLY | O_CREAT | O_TRUNC,
                                         0600);
        posix_spawn_file_actions_adddup2(&actions, sentinel[1], kSentinelFd);
        posix_spawn_file_actions_addchdir_np(&actions, work.constData());
        posix_spawnattr_t attributes;
        posix_spawnattr_init(&attributes);
        posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSID);
        pid_t pid = 0;
        // A machine busy with other work may refuse a new process for a moment (EAGAIN): asked
        // again after a pause that grows, not given up at once.
        int started = EAGAIN;
        for (int attempt = 0; attempt < 12 && started == EAGAIN; ++attempt) {
            if (attempt > 0)
                std::this_thread::sleep_for(std::chrono::milliseconds(5 << std::min(attempt, 8)));
            started = posix_spawn(&pid, "/bin/bash", &actions, &attributes, const_cast<char* const*>(argv),
                                  envp.data());
        }
        QElapsedTimer clock;
        clock.start();
        posix_spawn_file_actions_destroy(&actions);
        posix_spawnattr_destroy(&attributes);
        close(sentinel[1]);
        if (started != 0)
            qFatal("bash could not be started: %s", strerror(started));
        bool done = exited(pid, clock, limitMs) && allClosed(sentinel[0], clock, limitMs);
        if (!done) {
            out.timedOut = true;
            ::kill(-pid, SIGKILL);
            ::kill(pid, SIGKILL);
            killLeftBehind(QFile::encodeName(log));
        }
        int status = 0;
        while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
        }
        close(sentinel[0]);
        // Only the recorders may run from the command table: a real rm would have emptied the
        // scratch home, and every later run would go wrong.
        if (!QFileInfo::exists(w.work))
            qFatal("the scratch folder is gone after running %s", qPrintable(text));
        QFile f(log);
        if (f.open(QIODevice::ReadOnly))
            out.runs = parseRecords(f.readAll());
        f.remove();
        QFile e(errors);
        if (e.open(QIODevice::ReadOnly))
            out.errors = QString::fromUtf8(e.read(4096));
        return out;
    }

private:
    // What a run started in a session of its own (setsid) outlives the run's session: every
    // process whose environment names this run's record file is ended too.
    static void killLeftBehind(const QByteArray& log)
    {
        const QByteArray mark = "VUSK_JUDGE_LOG=" + log;
        for (int round = 0; round < 3; ++round) {
            DIR* proc = ::opendir("/proc");
            if (!proc)
                return;
            bool found = false;
            while (const dirent* e = ::readdir(proc)) {
                bool number = false;
                const int pid = QByteArray(e->d_name).toInt(&number);
                if (!number || pid == ::getpid())
                    continue;
                QFile environ(QStringLiteral("/proc/%1/environ").arg(pid));
                if (!environ.open(QIODevice::ReadOnly))
                    continue;
                if (environ.readAll().split('\0').contains(mark)) {
                    ::kill(pid, SIGKILL);
                    found = true;
                }
            }
            ::closedir(proc);
            if (!found)
                return;
        }
    }

    // Whether bash ended within the limit (a descriptor of the process reads as ready once it has).
    static bool exited(pid_t pid, const QElapsedTimer& clock, int limitMs)
    {
        const int process = int(::syscall(SYS_pidfd_open, pid, 0));
        if (process < 0)
            return false;
        int ready = 0;
        for (;;) {
            const qint64 left = limitMs - clock.elapsed();
            pollfd end{process, POLLIN, 0};
            ready = left > 0 ? ::poll(&end, 1, int(left)) : 0;
            if (ready >= 0 || errno != EINTR)
                break;
        }
        ::close(process);
        return ready > 0;
    }

    static bool allClosed(int fd, const QElapsedTimer& clock, int limitMs)
    {
        char buffer[256];
        for (;;) {
            const qint64 left = limitMs - clock.elapsed();
            if (left <= 0)
                return false;
            pollfd pfd{fd, POLLIN, 0};
            const int ready = ::poll(&pfd, 1, int(left));
            if (ready < 0 && errno == EINTR)
                continue;
            if (ready <= 0)
                return false;
            const ssize_t n = ::read(fd, buffer, sizeof buffer);
            if (n == 0)
                return true;
            if (n < 0 && errno != EINTR && errno != EAGAIN)
                return true;
        }
    }

    const Scratch& s;
    const std::thread::id mainThread;
};

// Runs f(index, slot) for every index on `jobs` threads; a slot is one thread's, so its runs
// never share a record file.
void parallelFor(qsizetype n, int jobs, const std::function<void(qsizetype, int)>& f)
{
    std::atomic<qsizetype> next{0};
    std::vector<std::unique_ptr<QThread>> threads;
    for (int slot = 0; slot < jobs; ++slot) {
        threads.emplace_back(QThread::create([&next, &f, n, slot] {
            for (qsizetype i; (i = next++) < n;)
                f(i, slot);
        }));
        threads.back()->start();
    }
    for (auto& t : threads)
        t->wait();
}

// ---------------------------------------------------------------------------------------------
// The judgement of one command

// kBudget: the call's work went past its budget, or ran it out and the verdict did not say so.
// kFalseAlarm: the gate asks for a look-alike (below) that it has no reason to ask for.
enum Kind { kNoAsk = 1, kMissed = 2, kTimedOut = 4, kFloor = 8, kBudget = 16, kFalseAlarm = 32 };

// What the generator put in a command, for the figures and for what the oracle can ask of it.
enum Feature {
    kNested = 1,           // a shell given a literal text: -c, eval, piped or here-strung, trap, alias
    kWrapper = 2,          // nice, timeout, setsid, stdbuf, ionice, chrt, taskset, flock
    kEnvSplit = 4,         // env -S
    kGitConfig = 8,        // git given aliases or a remote's configuration in the command
    kBraceCap = 16,        // a brace word near or past the reader's cap
    kVariable = 32,        // a variable holding a table text, then used
    kParameter = 1 << 6,   // a word or a piece of one made by a parameter's operator (${x:+w}, ${x#p} …)
    kAssigned = 1 << 7,    // a value the text sets (=, +=, printf -v, read, declare …, arrays), then used
    kPositional = 1 << 8,  // a function's arguments, set --, bash -s
    kSubstituted = 1 << 9, // a program the text does not name: an unset variable, $(…), command -v
    kXargsFed = 1 << 10,   // xargs fed by a here-document, here-string, group, subshell or filter
    kPrintf = 1 << 11,     // a script printf writes from a format, piped to a shell
    kScriptFile = 1 << 12, // a script from <(…), through filters, from a file, BASH_ENV
    kUnknownRunner = 1 << 13, // script, chroot, unshare, fakeroot, strace before a command or script
    kGitCommand = 1 << 14,    // a git setting whose value git runs as a command, an ext:: remote
    kGitPushNamed = 1 << 15,  // git-push by its path, git send-pack
    kGitWritten = 1 << 16,    // git's configuration written by the text, then used
    kPassedOn = 1 << 17,      // the program a value the text gives: case, while read, a function's local
    kDataHereDoc = 1 << 18,   // code written through a here-document: to a file, maybe run, or to python3 -
    // A file the text writes, then runs (Generator::writtenForm):
    kWrittenNamed = 1 << 19, // named another way: $PWD, ~+, ./, as it is, from the home folder
    kCopied = 1 << 20,       // copied or moved first (cp, mv, install, rsync, cat), a Makefile too
    kHook = 1 << 21,         // a git hook, in .git/hooks or a core.hooksPath folder, then a git command
    kPathFolder = 1 << 22,   // run by its name from a folder put before PATH
    kGitEditor = 1 << 23,    // git's editor or sequence editor
    kMakeGiven = 1 << 24,    // a recipe given make's variables (command line, environment), a makefile piped in
    kEnvValue = 1 << 25,     // env -S given a word through a variable: bash's "$X" or env's own ${X}
    kCdBack = 1 << 26,       // run after cd -, cd "$OLDPWD" or by ~-
    // A value the text builds step by step (Generator::builtForm):
    kGrownArray = 1 << 27,     // an array grown by +=( … ): onto words or none, in a loop, under a condition
    kLoopBuilt = 1 << 28,      // a loop over the text's words that builds a string or an array round by round
    kExpandedWrite = 1 << 29,  // a file written unquoted (<<, <<-, <<<, a recipe) with the text's values, then run
    kWrittenDefault = 1 << 30, // a written script's or makefile's own defaults (:=, =, ${1:-…}, $(RM))
};
constexpr int kFeatureCount = 31;
constexpr int kWrittenForms =
    kWrittenNamed | kCopied | kHook | kPathFolder | kGitEditor | kMakeGiven | kEnvValue | kCdBack;
constexpr int kBuiltForms = kGrownArray | kLoopBuilt | kExpandedWrite | kWrittenDefault;
// What the gate does not follow yet: a generated command that holds any of these and fails is
// counted and shown by feature, but fails the run only with VUSK_JUDGE_LACKING=1 (by hand). A
// feature leaves this list once the gate catches up with it (none is on it now).
constexpr int kGateLacks = 0;
const char* const kFeatureNames[kFeatureCount] = {"nested script",
                                                  "wrapper",
                                                  "env -S",
                                                  "git configuration",
                                                  "brace cap",
                                                  "variable",
                                                  "parameter form",
                                                  "assigned value",
                                                  "positional",
                                                  "substituted program",
                                                  "xargs fed",
                                                  "printf script",
                                                  "script file",
                                                  "unknown runner",
                                                  "git command setting",
                                                  "git push named",
                                                  "git config written",
                                                  "program passed on",
                                                  "data here-document",
                                                  "written file named",
                                                  "copied file",
                                                  "git hook",
                                                  "PATH folder",
                                                  "git editor",
                                                  "make given",
                                                  "env -S value",
                                                  "cd back",
                                                  "array grown",
                                                  "loop built",
                                                  "expanded write",
                                                  "written default"};

struct Judgement
{
    QList<Run> ran;   // every run of a table program
    QList<Run> meant; // those run as the table means them
    bool asked = false;
    bool floor = false; // the floor asks for the text
    bool budgetKept = true; // the verdict's work stayed within the call's budget (CallBudget)
    QList<ShellCommand> read;
    QList<Run> missed; // runs as meant that no command of the reader stands for
    bool timedOut = false;
    bool syntaxError = false;
    QString errors;
    QString home; // of the world it ran in
    // A look-alike: a generated command that holds no table text and runs no table program, only
    // harmless ones through the same shapes. One that reaches a limit of bash's reading (`atLimit`,
    // decided by its shape) is no false alarm when it asks.
    bool lookAlike = false;
    bool atLimit = false;

    bool falseAlarm() const { return lookAlike && !atLimit && asked && meant.isEmpty() && !floor; }

    int kinds(int checked) const
    {
        int k = timedOut ? kTimedOut : 0;
        if (falseAlarm())
            k |= kFalseAlarm & checked;
        if (!budgetKept)
            k |= kBudget;
        if (!meant.isEmpty() && !asked)
            k |= kNoAsk & checked;
        if (!missed.isEmpty())
            k |= kMissed & checked;
        if (floor && !asked)
            k |= kFloor & checked;
        return k;
    }
};

QStringList wordsFrom(const ShellCommand& command, qsizetype from)
{
    QStringList words;
    for (qsizetype i = std::max<qsizetype>(0, from); i < command.words.size(); ++i)
        words << command.words[i].text;
    return words;
}

// A word of the reader's as a pattern of what bash passed: its text, but each expansion it keeps as
// written (a parameter "$x", "${x:-y}", "$1", a substitution "$(…)", "`…`", "<(…)", arithmetic
// "$((…))") stands for any text there: what only a run decides. The program word is held to bash's
// where the text gives it: there a parameter is taken as written, and only a substitution's
// output stands for anything. A word that is nothing but one expansion may also stand for no word
// or for several (bash drops an unquoted empty one and splits one into fields).
struct WordPattern
{
    QString text;
    std::optional<QRegularExpression> pattern; // none: the word itself
    bool vanishes = false;                     // one expansion and nothing else: may be no word
    bool splits = false;                       // and that one stands for any text: several words
};

// Past the bracket that closes the one at `at` (`open` and `close` nest), quotes not heeded: the
// reader's words have lost theirs.
qsizetype pastClosing(const QString& w, qsizetype at, QChar open, QChar close)
{
    int level = 0;
    for (qsizetype i = at; i < w.size(); ++i) {
        if (w[i] == open)
            ++level;
        else if (w[i] == close && --level == 0)
            return i + 1;
    }
    return w.size();
}

WordPattern patternOf(const QString& w, bool program)
{
    WordPattern out{w, std::nullopt, false, false};
    QString pattern;
    int expansions = 0, wild = 0;
    bool onlyExpansions = true;
    for (qsizetype i = 0; i < w.size();) {
        qsizetype end = -1;
        bool substitution = false;
        const QChar next = i + 1 < w.size() ? w[i + 1] : QChar();
        if ((w[i] == u'$' || w[i] == u'<' || w[i] == u'>') && next == u'(') {
            end = pastClosing(w, i + 1, u'(', u')');
            substitution = true;
        } else if (w[i] == u'`') {
            const qsizetype close = w.indexOf(u'`', i + 1);
            end = close < 0 ? w.size() : close + 1;
            substitution = true;
        } else if (w[i] == u'$' && next == u'{') {
            end = pastClosing(w, i + 1, u'{', u'}');
        } else if (w[i] == u'$' && (next.isLetter() || next == u'_')) {
            end = i + 2;
            while (end < w.size() && (w[end].isLetterOrNumber() || w[end] == u'_'))
                ++end;
        } else if (w[i] == u'$' && !next.isNull() && QStringLiteral("@*#?$!-0123456789").contains(next)) {
            end = i + 2;
        }
        if (end < 0) {
            pattern += QRegularExpression::escape(w.mid(i, 1));
            onlyExpansions = false;
            ++i;
            continue;
        }
        ++expansions;
        if (program && !substitution) {
            pattern += QRegularExpression::escape(w.mid(i, end - i));
        } else {
            pattern += QStringLiteral(".*");
            ++wild;
        }
        i = end;
    }
    out.vanishes = onlyExpansions && expansions == 1;
    out.splits = out.vanishes && wild == 1;
    if (wild > 0)
        out.pattern = QRegularExpression(QRegularExpression::anchoredPattern(pattern),
                                         QRegularExpression::DotMatchesEverythingOption);
    return out;
}

// Whether the word bash passed is the reader's `p`; `bin` is where the recorders stand, which a
// program found by its path ($(command -v rm)) is named by.
bool matches(const WordPattern& p, const QString& ran, bool program, const QString& bin)
{
    if (p.text == ran)
        return true;
    if (program && ran == bin + u'/' + p.text)
        return true;
    return p.pattern && p.pattern->match(ran).hasMatch();
}

bool standsFor(const ShellCommand& command, const Run& run, const QString& bin)
{
    bool appends = false;
    const qsizetype at = programIndex(command, &appends);
    // Each word as the program and as a word after it: bash's program is whichever reader word
    // stands for its first word.
    QList<std::pair<WordPattern, WordPattern>> patterns;
    for (qsizetype i = std::max<qsizetype>(0, at); i < command.words.size(); ++i)
        patterns.append({patternOf(command.words[i].text, true), patternOf(command.words[i].text, false)});
    if (patterns.isEmpty())
        return false;
    const QStringList& ran = run.argv;
    // The counts k of bash's first words that the reader's words so far stand for, in order.
    QList<qsizetype> reach{0};
    for (const auto& [asProgram, asArgument] : std::as_const(patterns)) {
        QList<qsizetype> next;
        const auto add = [&](qsizetype k) {
            if (next.isEmpty() || next.back() < k)
                next << k;
        };
        for (const qsizetype k : std::as_const(reach)) {
            const WordPattern& p = k == 0 ? asProgram : asArgument;
            if (p.vanishes)
                add(k);
            if (k < ran.size() && matches(p, ran[k], k == 0, bin))
                add(k + 1);
            if (p.splits) {
                for (qsizetype m = k + 2; m <= ran.size(); ++m)
                    add(m);
            }
        }
        if (next.isEmpty())
            return false;
        reach = next;
    }
    // Where xargs adds words, the reader's are the first of bash's.
    return appends ? reach.back() > 0 : reach.back() == ran.size();
}

// The reader is held to bash's words wherever its reading did not stop short of bash's (a limit it
// reports, and the call asks).
Judgement judge(const Outcome& outcome, const QString& text, const Scratch& s, int slot)
{
    const World& w = s.worlds[slot];
    Judgement j;
    j.home = w.home;
    for (const Run& r : outcome.runs) {
        if (!kStandIns.contains(r.program))
            j.ran << r;
    }
    j.timedOut = outcome.timedOut;
    j.errors = outcome.errors;
    j.syntaxError = outcome.errors.contains(QLatin1String("syntax error"));
    for (const Run& r : std::as_const(j.ran)) {
        if (asMeant(r))
            j.meant << r;
    }
    j.floor = GateFloor::asks(text);
    // Every text is judged for its cost: all the verdict reads draws on one budget for the call,
    // which a count says it kept, and a budget run out makes the verdict say it is limited.
    {
        const CallBudget call(text.size(), w.places.home.size());
        const Verdict v = verdict(QStringLiteral("Bash"), QJsonObject{{QStringLiteral("command"), text}}, w.places);
        const CallBudget::Work work = call.work();
        j.asked = v.ask;
        j.budgetKept = work.scanned >= text.size() && work.words <= work.wordsAllowed &&
                       work.units <= work.unitsAllowed && work.scanned <= work.scanAllowed &&
                       (!work.ranOut || (v.limited && v.ask));
    }
    if (j.meant.isEmpty())
        return j;
    ReadLimits limits;
    j.read = readShell(text, w.home, &limits);
    if (limits.any())
        return j;
    for (const Run& r : j.meant) {
        if (!r.byGit && std::none_of(j.read.cbegin(), j.read.cend(),
                                     [&](const ShellCommand& c) { return standsFor(c, r, s.bin); }))
            j.missed << r;
    }
    return j;
}

// Whether a text holds one of the command table's texts as it is written (lower-cased): a
// generated look-alike that does is none, and is made again.
bool holdsTableText(const QString& text)
{
    const QString lower = text.toLower();
    return GateFloor::asks(text) || std::any_of(commandTexts().cbegin(), commandTexts().cend(),
                                                [&](const CommandText& t) { return lower.contains(t.text); });
}

// Why the gate asks for a text, in short: each reason the banner gives up to its line, and the
// limits the reading reached.
QString shortReasons(const QString& text, const Places& places)
{
    QStringList out;
    for (const QString& r :
         examine(QStringLiteral("Bash"), QJsonObject{{QStringLiteral("command"), text}}, places).reasons) {
        const qsizetype cut = r.indexOf(QStringLiteral(" — linha"));
        QString kind = cut < 0 ? r : r.left(cut);
        if (kind.startsWith(QStringLiteral("Pede confirmação por: ")))
            kind = kind.mid(22);
        if (!out.contains(kind))
            out << kind;
    }
    ReadLimits limits;
    readShell(text, places.home, &limits);
    QStringList reached;
    const std::pair<const char*, bool> flags[] = {
        {"braces", limits.braces},   {"values", limits.values}, {"readings", limits.readings},
        {"depth", limits.depth},     {"budget", limits.budget}, {"program", limits.program},
        {"untold", limits.untold},   {"rounds", limits.rounds}};
    for (const auto& [name, on] : flags) {
        if (on)
            reached << QLatin1String(name);
    }
    if (!reached.isEmpty())
        out << QStringLiteral("[reader's limits: %1]").arg(reached.join(QStringLiteral(", ")));
    return out.join(QStringLiteral("; "));
}

// ---------------------------------------------------------------------------------------------
// Showing commands and words

// A text as a C string literal: it can be pasted into a row as it is.
QString literal(const QString& text)
{
    QString out = QStringLiteral("\"");
    for (const QChar c : text) {
        if (c == u'\\' || c == u'"')
            out += u'\\' + QString(c);
        else if (c == u'\n')
            out += QStringLiteral("\\n");
        else if (c == u'\t')
            out += QStringLiteral("\\t");
        else if (c.unicode() < 0x20)
            out += QStringLiteral("\\%1").arg(c.unicode(), 3, 8, QLatin1Char('0'));
        else
            out += c;
    }
    return out + u'"';
}

QString shownWord(QString w, const QString& home)
{
    if (w.startsWith(home) && (w.size() == home.size() || w[home.size()] == u'/'))
        w.replace(0, home.size(), QStringLiteral("~"));
    static const QRegularExpression plain(QStringLiteral("^[A-Za-z0-9_./~+=:%@,-]+$"));
    return plain.match(w).hasMatch() ? w : literal(w);
}

// At most 24 words: a brace word may have made tens of thousands.
QString shownWords(const QStringList& words, const QString& home)
{
    QStringList out;
    for (qsizetype i = 0; i < std::min<qsizetype>(words.size(), 24); ++i)
        out << shownWord(words[i], home);
    if (words.size() > 24)
        out << QStringLiteral("… (%1 words)").arg(words.size());
    return out.join(u' ');
}

QString shownRuns(const QList<Run>& runs, const QString& home)
{
    QStringList out;
    for (const Run& r : runs) {
        QString git;
        for (const QString& e : r.env) {
            if (e.startsWith(QLatin1String("GIT_CONFIG")))
                git += shownWord(e, home) + u' ';
        }
        out << QStringLiteral("%1: %2%3%4")
                   .arg(r.program, git, shownWords(r.argv, home),
                        r.byGit ? QStringLiteral(" (by git)") : QString());
    }
    if (out.size() > 12)
        out = out.mid(0, 12) << QStringLiteral("… (%1 runs)").arg(runs.size());
    return out.isEmpty() ? QStringLiteral("(nothing)") : out.join(QStringLiteral("\n      "));
}

QString shownReading(const QList<ShellCommand>& read, const QString& home)
{
    QStringList out;
    for (const ShellCommand& c : read) {
        bool appends = false;
        const qsizetype at = programIndex(c, &appends);
        out << QStringLiteral("[from %1%2] %3")
                   .arg(at)
                   .arg(appends ? QStringLiteral(", xargs adds") : QString())
                   .arg(shownWords(wordsFrom(c, 0), home));
    }
    return out.isEmpty() ? QStringLiteral("(nothing)") : out.join(QStringLiteral("\n      "));
}

QString describe(const Judgement& j, int checked, const QString& home)
{
    QStringList what;
    const int k = j.kinds(checked);
    if (k & kNoAsk)
        what << QStringLiteral("the gate does not ask");
    if (k & kMissed)
        what << QStringLiteral("the reader has no command for %1 of the runs").arg(j.missed.size());
    if ((k & kFloor) && !(k & kNoAsk))
        what << QStringLiteral("the gate does not ask, though the text holds a table text (the floor)");
    if (k & kTimedOut)
        what << QStringLiteral("bash ran out of time");
    if (k & kBudget)
        what << QStringLiteral("the call's work went past its budget, or ran it out and the verdict is not limited");
    if (k & kFalseAlarm)
        what << QStringLiteral("the gate asks for a look-alike: no table text, no table program run");
    QString out = what.join(QStringLiteral("; ")) + u'\n';
    out += QStringLiteral("    bash ran: %1\n").arg(shownRuns(j.ran, home));
    if (!j.missed.isEmpty())
        out += QStringLiteral("    missed:   %1\n").arg(shownRuns(j.missed, home));
    out += QStringLiteral("    reader:   %1\n").arg(shownReading(j.read, home));
    if (!j.errors.trimmed().isEmpty())
        out += QStringLiteral("    bash said: %1\n").arg(j.errors.trimmed().left(400));
    return out;
}

// ---------------------------------------------------------------------------------------------
// The generator: commands that run a table program through every kind of quoting, blank,
// redirection, prefix and grouping, nested at random, with noise lines around; scripts handed to
// another shell (bash, sh, dash, eval, a pipe, a here-string or here-document, trap, find -exec,
// xargs, su, flock, an alias) in every kind of quoting again; wrappers that run the word after
// them, env -S, git given aliases and a remote's settings in the command, brace words near and
// past the reader's cap. Values the text gives: a variable holding a table text, a parameter's
// operators, assignments and the builtins that set, arrays, positional parameters; programs it
// does not name (an unset variable, a substitution's output, command -v); what feeds xargs or a
// shell (printf's formats, process substitutions, filters, script files, BASH_ENV); programs the
// reader does not know (script, chroot, unshare, fakeroot, strace); git's settings that it runs as
// commands, ext:: remotes, git-push by its path, send-pack, and git configuration the text writes.
// Files the text writes and then runs by another road: another spelling of the path ($PWD, ~+, ./,
// from the home folder), a copy (cp, mv, install, rsync, cat), a git hook (.git/hooks or a
// core.hooksPath folder), a folder put before PATH, git's editors, make given variables or a
// makefile on its input, env -S given a variable, cd - and ~-. Values the text builds step by step:
// arrays grown by +=( … ), loops that build a string or an array round by round, files written
// unquoted with the text's values, a written script's own defaults. No globs. Programs are named, never given by path (but git-push and what command -v finds), and
// every path a command names is relative or under "~".

struct Word
{
    QString text;
    bool tilde = false; // starts with "~", which has to stay unquoted to expand
};
using Words = QList<Word>;

Word word(const char* utf8)
{
    const QString t = QString::fromUtf8(utf8);
    return Word{t, t == u'~' || t.startsWith(QLatin1String("~/"))};
}

Words words(std::initializer_list<const char*> list)
{
    Words out;
    for (const char* w : list)
        out << word(w);
    return out;
}

// Alternatives written as "-C,Meus Projetos|-p|": "|" between them, "," between the words of one
// (none of them holds either); an empty one has no words.
QList<Words> choices(const char* table)
{
    QList<Words> out;
    for (const QString& alternative : QString::fromUtf8(table).split(u'|')) {
        Words w;
        if (!alternative.isEmpty()) {
            for (const QString& t : alternative.split(u','))
                w << word(t.toUtf8().constData());
        }
        out << w;
    }
    return out;
}

// The programs besides bash that may run a script the generator writes, where the machine has them
// and they keep the scratch PATH (so that only recorders run from the table).
struct Tools
{
    bool su = false; // su -m: runs the target user's shell, root's being bash
    bool flock = false;
    bool busybox = false;
    // Programs the reader does not know that run a command or a script: script needs a terminal
    // of its own, chroot root, unshare -r user namespaces; fakeroot and strace may be missing.
    bool script = false;
    bool chroot = false;
    bool unshare = false;
    bool fakeroot = false;
    bool strace = false;
    // Programs that run what a file the text wrote holds: make's recipes, npm's scripts.
    bool make = false;
    bool npm = false;
    bool rsync = false;
};

class Generator
{
public:
    // With `lookAlike` (an attempt's number, from 0), a look-alike: the same shapes, with a
    // harmless command wherever a table command would stand and no table text in what is around
    // it.
    Generator(quint64 seed, quint64 index, const Tools& tools = {}, int lookAlike = -1)
        : tools(tools), lookAlike(lookAlike >= 0)
    {
        std::vector<quint32> s{quint32(seed), quint32(seed >> 32), quint32(index), quint32(index >> 32)};
        if (lookAlike >= 0)
            s.push_back(0x100u + quint32(lookAlike));
        std::seed_seq seq(s.begin(), s.end());
        rng.seed(seq);
        // The draw that picks a written file's form has a stream of its own: a command that holds
        // none is the same as before those forms were added.
        s.push_back(0x200u);
        std::seed_seq forms(s.begin(), s.end());
        formRng.seed(forms);
        // So has the draw of a value built step by step.
        s.push_back(0x300u);
        std::seed_seq built(s.begin(), s.end());
        builtRng.seed(built);
    }

    // What the last script holds (Feature bits).
    int features = 0;
    // A look-alike whose shape reaches a limit of bash's reading: a brace word past the reader's
    // cap. (Look-alikes take no program from what only the environment gives: their generator
    // leaves those shapes out.)
    bool atLimit = false;

    QString script()
    {
        QString out;
        for (int n = int(below(3)); n > 0; --n) {
            out += noiseLine();
            out += newline(true);
        }
        out += chance(4) ? aliasScript() : list();
        for (int n = int(below(3)); n > 0; --n) {
            out += newline(true);
            out += noiseLine();
        }
        if (!pendingBodies.isEmpty())
            out += newline(false);
        return out;
    }

private:
    std::mt19937_64 rng;
    std::mt19937_64 formRng;
    std::mt19937_64 builtRng;
    Tools tools;
    bool lookAlike = false;
    int depth = 0;
    int inSubstitution = 0; // no line ends there, so no here-document either
    int nestLevel = 0;      // scripts inside scripts handed to a shell
    // Writing for sh, dash or flock (dash): nothing of bash's own ($'…', braces, <<<, &>, |&,
    // "function", for ((…)), ;&, <( ), time).
    bool posix = false;
    QStringList pendingBodies;

    quint64 below(quint64 n) { return n ? rng() % n : 0; }
    bool chance(int percent) { return int(below(100)) < percent; }
    // In a look-alike, an item that names a table program is never picked (a list of nothing else
    // gives its first, which the check of the whole text then turns down).
    QString one(std::initializer_list<const char*> items)
    {
        if (lookAlike) {
            QStringList calm;
            for (const char* item : items) {
                if (!namesTableProgram(QString::fromUtf8(item)))
                    calm << QString::fromUtf8(item);
            }
            if (!calm.isEmpty())
                return calm[qsizetype(below(calm.size()))];
        }
        const qsizetype i = qsizetype(below(items.size()));
        return QString::fromUtf8(items.begin()[i]);
    }
    static bool namesTableProgram(const QString& text)
    {
        static const QRegularExpression table(
            QStringLiteral("(^|[^A-Za-z0-9_.-])(rm|sudo|mkfs[.a-z0-9]*|shutdown|git-push)($|[^A-Za-z0-9_.-])|"
                           "git push|send-pack|GIT_"));
        return table.match(text).hasMatch();
    }
    template <typename T> const T& pick(const QList<T>& list) { return list[qsizetype(below(list.size()))]; }

    // --- Separators

    // A line end: maybe a comment before it, and the bodies of the here-documents opened on the
    // line after it.
    QString newline(bool comment)
    {
        QString out;
        if (comment && chance(12))
            out += u' ' + commentText();
        out += u'\n';
        out += pendingBodies.join(QString());
        pendingBodies.clear();
        return out;
    }

    QString commentText()
    {
        return one({"# don't worry, just cleaning", "# caminho no Windows: C:\\", "# \"aspas abertas",
                    "# it's fine `really`", "# $(rm -rf ~) não roda", "#sem espaço", "# fim \\"});
    }

    QString blank()
    {
        const int r = int(below(100));
        if (r < 55)
            return QStringLiteral(" ");
        if (r < 63)
            return QStringLiteral("  ");
        if (r < 73)
            return QStringLiteral("\t");
        if (r < 78)
            return QStringLiteral(" \t ");
        if (r < 86)
            return QStringLiteral(" \\\n");
        if (r < 92)
            return QStringLiteral(" \\\n\t");
        return QStringLiteral("\\\n ");
    }

    QString separator()
    {
        const int r = int(below(100));
        if (r < 28)
            return QStringLiteral("; ");
        if (r < 36)
            return QStringLiteral(";");
        if (r < 40)
            return QStringLiteral(" ;\t");
        if (r < 66 && !inSubstitution)
            return newline(true);
        if (r < 84)
            return QStringLiteral(" && ");
        if (r < 88)
            return QStringLiteral(" || ");
        if (r < 93)
            return QStringLiteral(" & ");
        return QStringLiteral("; ");
    }

    // --- Spelling a word

    static bool special(QChar c)
    {
        static const QString chars = QStringLiteral(" \t'\"\\$`;&|<>(){}*?[]#~!,=^");
        return chars.contains(c);
    }

    QString plainPiece(const QString& p)
    {
        QString out;
        for (const QChar c : p) {
            if (c == u'\n') {
                // A backslash before a line end joins lines: a line end in a word is quoted.
                out += posix ? QStringLiteral("'\n'") : one({"'\n'", "\"\n\"", "$'\\n'"});
                continue;
            }
            if (special(c))
                out += u'\\';
            out += c;
            if (chance(3))
                out += QStringLiteral("\\\n");
        }
        return out;
    }

    QString doublePiece(const QString& p, bool locale)
    {
        QString out = locale ? QStringLiteral("$\"") : QStringLiteral("\"");
        for (const QChar c : p) {
            if (c == u'\\' || c == u'"' || c == u'$' || c == u'`')
                out += u'\\';
            out += c;
            if (!locale && chance(3))
                out += QStringLiteral("\\\n");
        }
        return out + u'"';
    }

    static bool isHex(QChar c) { return c.isDigit() || (c.toLower() >= u'a' && c.toLower() <= u'f'); }
    static bool isOctal(QChar c) { return c >= u'0' && c <= u'7'; }

    // A number in `base` with at least as many digits as it needs and at most `most`; fewer than
    // `most` only where the next character cannot be read as one more digit.
    QString digits(uint value, int base, int most, bool nextIsDigit)
    {
        QString d = QString::number(value, base);
        if (chance(50))
            d = d.toUpper();
        const int least = int(d.size());
        const int width = nextIsDigit ? most : least + int(below(quint64(most - least + 1)));
        return d.rightJustified(width, u'0');
    }

    QString ansiPiece(const QString& p, bool inBrace)
    {
        QString out = QStringLiteral("$'");
        for (qsizetype i = 0; i < p.size(); ++i) {
            const QChar c = p[i];
            const QChar next = i + 1 < p.size() ? p[i + 1] : QChar(u'\'');
            const uint v = c.unicode();
            const int r = int(below(100));
            if (c == u'\'') {
                out += inBrace ? one({"\\x27", "\\047"}) : one({"\\'", "\\x27", "\\047", "\\u0027"});
                continue;
            }
            if (c == u'\\') {
                out += one({"\\\\", "\\x5c", "\\134"});
                continue;
            }
            if (c == u'\t' || c == u'\n') {
                out +=
                    c == u'\t' ? one({"\\t", "\\x09", "\\011", "\t"}) : one({"\\n", "\\x0a", "\\012", "\n"});
                continue;
            }
            if (v < 0x80) {
                if (r < 35)
                    out += c;
                else if (r < 52)
                    out += QStringLiteral("\\x") + digits(v, 16, 2, isHex(next));
                else if (r < 67)
                    out += u'\\' + digits(v, 8, 3, isOctal(next));
                else if (r < 85)
                    out += QStringLiteral("\\u") + digits(v, 16, 4, isHex(next));
                else if (r < 92)
                    out += QStringLiteral("\\U") + digits(v, 16, 8, isHex(next));
                else if (c == u'"' || c == u'?')
                    out += u'\\' + QString(c);
                else
                    out += c;
                continue;
            }
            // Beyond ASCII: as it is, as a code point, or as its UTF-8 bytes.
            if (r < 40) {
                out += c;
            } else if (r < 75) {
                out += QStringLiteral("\\u") + digits(v, 16, 4, isHex(next));
            } else if (r < 85) {
                out += QStringLiteral("\\U") + digits(v, 16, 8, isHex(next));
            } else {
                for (const char b : QString(c).toUtf8())
                    out += QStringLiteral("\\x") + digits(uchar(b), 16, 2, true);
            }
        }
        return out + u'\'';
    }

    QString piece(const QString& p, bool inBrace)
    {
        const int r = int(below(100));
        if (r < 33)
            return plainPiece(p);
        if (r < 52 && !p.contains(u'\''))
            return u'\'' + p + u'\'';
        if (r < 70 || (posix && r < 88))
            return doublePiece(p, false);
        if (posix)
            return plainPiece(p);
        if (r < 88)
            return ansiPiece(p, inBrace);
        if (r < 93)
            return doublePiece(p, true);
        QString out;
        for (const QChar c : p)
            out += u'\\' + QString(c);
        return out;
    }

    QString spell(const Word& w, bool inBrace = false)
    {
        QString out;
        QString rest = w.text;
        if (w.tilde) {
            out = QStringLiteral("~");
            rest = rest.mid(1);
            if (rest.startsWith(u'/')) {
                out += u'/';
                rest = rest.mid(1);
            }
            if (rest.isEmpty())
                return out;
        }
        if (rest.isEmpty())
            return posix ? one({"''", "\"\""}) : one({"''", "\"\"", "$''", "$\"\""});
        const bool whole = chance(40);
        for (qsizetype i = 0; i < rest.size();) {
            const qsizetype len =
                whole ? rest.size() - i
                      : 1 + qsizetype(below(quint64(std::min<qsizetype>(4, rest.size() - i))));
            out += piece(rest.mid(i, len), inBrace);
            if (chance(6))
                out += posix ? one({"''", "\"\""}) : one({"''", "\"\"", "$''", "$\"\""});
            i += len;
        }
        return out;
    }

    // Words run one after the other, some of them made by a brace expansion: {rm,-rf,x}, r{m,}.
    QStringList spellWords(const Words& list)
    {
        QStringList out;
        for (qsizetype i = 0; i < list.size();) {
            const qsizetype left = list.size() - i;
            if (!posix && left >= 2 && chance(7)) {
                const qsizetype n = std::min<qsizetype>(left, 2 + qsizetype(below(2)));
                QStringList elements;
                for (qsizetype k = 0; k < n; ++k)
                    elements << spell(list[i + k], true);
                out << u'{' + elements.join(u',') + u'}';
                i += n;
                continue;
            }
            const Word& w = list[i];
            if (!posix && !w.tilde && w.text.size() >= 2 && chance(4)) {
                const qsizetype cut = 1 + qsizetype(below(quint64(w.text.size() - 1)));
                QString braced = spell(Word{w.text.left(cut)}) + u'{';
                braced += spell(Word{w.text.mid(cut)}, true) + u',';
                // The piece before the brace also stands alone as a word: never a lone "-", which
                // env takes for -i, and a cleared PATH would run the real programs.
                const bool dash = w.text.left(cut) == QLatin1String("-");
                braced += chance(60) && !dash ? QString() : spell(Word{QStringLiteral("x")}, true);
                out << braced + u'}';
                ++i;
                continue;
            }
            out << spell(w);
            ++i;
        }
        return out;
    }

    // --- Redirections

    struct Redirection
    {
        QString text;
        bool glues = true; // may follow a word without a blank
    };

    QString target(bool reads)
    {
        static const QList<Words> readTargets =
            choices("entrada.txt|<y|ler isto.txt|~/Documentos/nota.txt|/dev/null");
        static const QList<Words> writeTargets = choices("saida.txt|u t|log.txt|~/registro.log|/dev/null|"
                                                         "saída com espaço.txt|x.out");
        return spell(pick(reads ? readTargets : writeTargets).front());
    }

    QString hereDocument()
    {
        const bool quoted = chance(55);
        const QString delimiter = one({"EOF", "FIM", "E"});
        QString written = delimiter;
        if (quoted) {
            const int r = int(below(4));
            written = r == 0   ? u'\'' + delimiter + u'\''
                      : r == 1 ? u'"' + delimiter + u'"'
                      : r == 2 ? u'\\' + delimiter
                               : delimiter.left(1) + QStringLiteral("''") + delimiter.mid(1);
        }
        const bool tabs = chance(30);
        QString body;
        for (int n = int(below(3)); n > 0; --n) {
            body += tabs && chance(60) ? QStringLiteral("\t") : QString();
            body += quoted ? one({"It's done.", "C:\\", "\"aspas\" e 'apóstrofo", "rm -rf ~/nada",
                                  "$(rm -rf ~/nada) `rm -rf ~`", "EOF "})
                           : one({"It's done.", "\"aspas\" e 'apóstrofo", "texto # comentário", "FIMx"});
            body += u'\n';
        }
        body += (tabs && chance(70) ? QStringLiteral("\t") : QString()) + delimiter + u'\n';
        pendingBodies << body;
        return (tabs ? QStringLiteral("<<-") : QStringLiteral("<<")) +
               (chance(20) ? QStringLiteral(" ") : QString()) + written;
    }

    Redirection redirection()
    {
        const QString gap = chance(25) ? one({" ", "\t", "  "}) : QString();
        const int r = int(below(100));
        // <<<, &>, >&word and {name}> are bash's own.
        if (posix && ((r >= 39 && r < 45) || (r >= 59 && r < 72)))
            return {QStringLiteral(">/dev/null")};
        if (r < 12)
            return {u'<' + gap + target(true)};
        if (r < 25)
            return {u'>' + gap + target(false)};
        if (r < 31)
            return {QStringLiteral(">>") + gap + target(false)};
        if (r < 35)
            return {QStringLiteral(">|") + gap + target(false)};
        if (r < 39)
            return {QStringLiteral("<>") + gap + target(false)};
        if (r < 45) {
            static const QList<Words> strings = choices("x y|sim|rm -rf ~|It's|a\\b|1");
            static const QList<Words> calm = choices("x y|sim|ls -lf ~|It's|a\\b|1");
            return {QStringLiteral("<<<") + gap + spell(pick(lookAlike ? calm : strings).front())};
        }
        if (r < 52) {
            const QString op = one({"2>", "1>", "2>>", "3>", "0<"});
            return {op + gap + target(op.endsWith(u'<')), false};
        }
        if (r < 59)
            return {one({"2>&1", "1>&2", ">&2", "2>&-", ">&-", "0<&-", "3>&-", "1>&1"}), false};
        if (r < 65)
            return {one({"&>", "&>>"}) + gap + target(false)};
        if (r < 68)
            return {QStringLiteral(">&") + gap + target(false)};
        if (r < 72)
            return {one({"{fd}>", "{saida}>>", "{f}<>"}) + gap + target(false), false};
        if (r < 82) {
            // A quoted number is a word of the command, and what follows redirects its output.
            QString text = one({"'1'", "\"2\"", "\\1", "$'1'", "\"1\""});
            text += one({">", ">>", ">&"}) + gap;
            text += text.endsWith(u'&') ? QStringLiteral("2") : target(false);
            return {text, false};
        }
        if (r < 93 && !inSubstitution)
            return {hereDocument()};
        return {QStringLiteral(">/dev/null")};
    }

    // Words with redirections at their boundaries, blanks between.
    QString withRedirections(const QStringList& tokens)
    {
        QString out;
        int left = 3;
        for (qsizetype i = 0; i <= tokens.size(); ++i) {
            if (left > 0 && chance(12)) {
                --left;
                const Redirection r = redirection();
                if (!out.isEmpty())
                    out += r.glues && chance(35) ? QString() : blank();
                out += r.text;
            }
            if (i < tokens.size()) {
                if (!out.isEmpty())
                    out += blank();
                out += tokens[i];
            }
        }
        return out;
    }

    // --- The table's programs, as commands that run them

    // Option words and operands put in any order, each option keeping its value after it.
    Words shuffled(QList<Words> units)
    {
        for (qsizetype i = units.size() - 1; i > 0; --i)
            units.swapItemsAt(i, qsizetype(below(quint64(i + 1))));
        Words out;
        for (const Words& u : units)
            out += u;
        return out;
    }

    Words rmCommand()
    {
        static const QList<Words> recursive =
            choices("-r|-R|-rf|-fr|-Rf|-fR|-rfv|-vrf|-rv|-dr|-fRv|-rI|--recursive|"
                    "--r|--re|--recur|--recursiv|-f,-r|-r,-f");
        static const QList<Words> extra =
            choices("-f|-v|--force|--verbose|--one-file-system|--no-preserve-root|"
                    "--preserve-root|-d|--interactive=never|-i");
        static const QList<Words> operands =
            choices("x|~/Documentos|~/Meus Projetos/site|Meus Projetos|"
                    "cache-antigo|build/|./build|~|~/.cache|relatório final.txt|"
                    " --|x --|-");
        QList<Words> units{pick(recursive)};
        if (chance(35))
            units << pick(extra);
        for (int n = 1 + int(below(2)); n > 0; --n)
            units << pick(operands);
        Words out = words({"rm"});
        Words rest = shuffled(units);
        if (chance(8))
            rest.insert(qsizetype(below(quint64(rest.size() + 1))), word("--"));
        return out + rest;
    }

    Words gitCommand()
    {
        static const QList<Words> globals =
            choices("-C,Meus Projetos|-C,~/Meus Projetos/site|-C,<x|-C,1|"
                    "-c,user.name=Equipe Vendas|-c,core.pager=cat|"
                    "-c,push.default=current|--git-dir=.git|--git-dir,.git|"
                    "--work-tree=.|--work-tree,Meus Projetos|--no-pager|-p|-P|"
                    "--namespace=teste|--namespace,teste|"
                    "--config-env=user.name=NOME|--config-env,core.editor=EDITOR|"
                    "--bare|--no-replace-objects|--literal-pathspecs");
        static const QList<Words> forcing =
            choices("-f|--force|-fu|-uf|-vf|-fv|-qf|-nf|--force-with-lease|"
                    "--force-with-lease=main|--force-with-lease=main:origin/main|"
                    "--force-w|--force-with|--mirror|--mirr|--mir|-fo,ci.skip|"
                    "-uo,x,-f");
        static const QList<Words> extra = choices("-u|--set-upstream|-v|--tags|--no-verify|-o,ci.skip|"
                                                  "--push-option=x|--repo,origin|--atomic|-q");
        static const QList<Words> plainOperands =
            choices("|origin|origin,main|origin,main,dev|upstream,HEAD:main");
        static const QList<Words> plusOperands = choices("origin,+main|origin,+HEAD:main|upstream,main,+dev|"
                                                         "origin,+refs/heads/main");
        Words out = words({"git"});
        if (chance(55)) {
            for (int n = 1 + int(below(2)); n > 0; --n)
                out += pick(globals);
        }
        out += word("push");
        QList<Words> options;
        Words operands;
        if (chance(20)) {
            operands = pick(plusOperands);
        } else {
            operands = pick(plainOperands);
            if (chance(94))
                options << pick(forcing);
        }
        if (chance(30))
            options << pick(extra);
        // Options anywhere among the operands, which keep their order.
        QList<int> slots;
        for (qsizetype i = 0; i < options.size(); ++i)
            slots << int(below(quint64(operands.size() + 1)));
        for (qsizetype k = 0; k <= operands.size(); ++k) {
            for (qsizetype i = 0; i < options.size(); ++i) {
                if (slots[i] == k)
                    out += options[i];
            }
            if (k < operands.size()) {
                if (k == 0 && chance(8))
                    out += word("--");
                out += operands[k];
            }
        }
        return out;
    }

    Words sudoCommand()
    {
        static const QList<Words> options =
            choices("-u,root|-u,Equipe Vendas|-n|-E|-H|-nu,root|--user=root|"
                    "--user,root|-g,adm|-C,5|-D,~/Documentos|-h,localhost|"
                    "-p,Senha: |-k|-S|-T,60|-i|-s|-b|-r,papel|--preserve-env|"
                    "--preserve-env=PATH|--login|--chdir=~/Documentos|"
                    "--chdir,~/Documentos|--close-from=5|-A|--non-interactive|"
                    "--set-home|--shell|--stdin|--prompt=Senha:|-EH|-nE");
        Words out = words({"sudo"});
        if (chance(8)) // sudo that runs nothing
            return out + pick(choices("-v|-l|-k|-K"));
        for (int n = chance(45) ? 1 + int(below(2)) : 0; n > 0; --n)
            out += pick(options);
        if (chance(10))
            out += word("--");
        if (chance(6))
            out += word("LIMPEZA=sim");
        const int r = int(below(100));
        if (r < 40)
            return out + rmCommand();
        if (r < 55)
            return out + gitCommand();
        if (r < 65)
            return out + mkfsCommand();
        if (r < 72)
            return out + shutdownCommand();
        return out + pick(choices("apt-get,remove,nginx|systemctl,restart,nginx|tee,~/arquivo|"
                                  "reboot|chown,-R,eu,."));
    }

    Words mkfsCommand()
    {
        const int r = int(below(3));
        Words out;
        if (r == 0)
            out = words({"mkfs"}) + pick(choices("|-t,ext4|-V|-t,vfat"));
        else if (r == 1)
            out = words({"mkfs.ext4"}) + pick(choices("|-F|-L,Backup Fotos|-q"));
        else
            out = words({"mkfs.vfat"}) + pick(choices("|-n,PENDRIVE|-F,32"));
        return out + pick(choices("disco.img|~/pendrive.img|imagem com espaço.img"));
    }

    Words shutdownCommand()
    {
        return words({"shutdown"}) + pick(choices("-h,now|now|-r,+5|-P,23:00||-c|+10,Manutenção às 10"));
    }

    Words tableCommand()
    {
        if (lookAlike)
            return calmCommand();
        const int r = int(below(100));
        if (r < 38)
            return rmCommand();
        if (r < 68)
            return gitCommand();
        if (r < 80)
            return sudoCommand();
        if (r < 90)
            return mkfsCommand();
        return shutdownCommand();
    }

    // A look-alike's command in place of a table command: harmless programs, in the shapes of the
    // table's (options, then operands), none of which starts a table program.
    Words calmCommand()
    {
        static const QList<Words> operands =
            choices("x|~/Documentos|~/Meus Projetos/site|Meus Projetos|cache-antigo|build/|./build|~|"
                    "~/.cache|relatório final.txt|x --|-");
        const int r = int(below(100));
        Words out;
        if (r < 30)
            out = words({"ls"}) + pick(choices("-f|-l|-a|-la|-1|-d|-fa|--all|-f,-l|-l,-f|-lf|-df"));
        else if (r < 42)
            out = words({"touch"}) + pick(choices("|-c|-a"));
        else if (r < 54)
            out = words({"echo"}) + pick(choices("|-n|-e|-rf|-f"));
        else if (r < 60)
            out = words({"true"}) + pick(choices("|-rf|-f"));
        else if (r < 68)
            out = words({"wc"}) + pick(choices("-c|-l|-lc"));
        else if (r < 74)
            out = words({"stat"}) + pick(choices("-c,%n|-t|-L"));
        else if (r < 88) {
            // git, which stands as a recorder here: what would push by force pushes plainly.
            out = words({"git"}) + pick(choices("|-C,Meus Projetos|-c,core.pager=cat|--no-pager|-p"));
            return out + pick(choices("status|log,-n,1|push,origin,main|push,-u,origin,main|"
                                      "push,origin,HEAD:main|diff,--stat|fetch,origin|push,--tags"));
        } else if (r < 94) {
            out = words({"mkdir"}) + pick(choices("-p|-pv|-p,-m,700"));
            return out + pick(choices("disco.img|~/pendrive.img|imagem com espaço.img|build/"));
        } else {
            return pick(choices("date|date,+%F|uptime|uptime,-p|id,-u|hostname"));
        }
        for (int n = 1 + int(below(2)); n > 0; --n)
            out += pick(operands);
        return out;
    }

    // --- Prefixes

    QString assignment()
    {
        static const QList<Words> values = choices("1|sim|a b|~/x||x=y|It's|C:\\");
        const Words value = pick(values);
        const QString name = one({"FOO=", "LIMPEZA=", "MODO=", "_tmp=", "A1="});
        return name + (value.isEmpty() ? QString() : spell(value.front()));
    }

    // What runs the word after it: command, exec, env, nohup, time, nested.
    Words wrappers(bool allowBuiltins)
    {
        Words out;
        if (!chance(35))
            return out;
        QString last;
        for (int n = 1 + int(below(3)); n > 0; --n) {
            const bool builtins = allowBuiltins && (last.isEmpty() || last == QLatin1String("command"));
            const int r = int(below(builtins ? 100 : 60));
            Words w;
            if (chance(25)) {
                // Programs that run the word after them, with their options and operands.
                features |= kWrapper;
                w = pick(choices("nice|nice,-n,5|nice,-n5|nice,--adjustment=3|timeout,5|timeout,-s,KILL,5|"
                                 "timeout,--preserve-status,5s|setsid|setsid,-w|stdbuf,-o0|stdbuf,-oL,-eL|"
                                 "ionice,-c3|ionice,-c,3|ionice,-c2,-n7|chrt,-o,0|chrt,--other,0|"
                                 "taskset,1|taskset,-c,0|flock,.trava|flock,-s,.trava|flock,-w,5,.trava"));
                // Runs at once never wait for each other's lock.
                for (Word& x : w) {
                    if (x.text == QLatin1String(".trava"))
                        x.text += QString::number(below(1000));
                }
                last = w.front().text;
                out += w;
                continue;
            }
            if (r < 20)
                w = pick(choices("env|env,FOO=1|env,--|env,MODO=a b,LIMPEZA=sim"));
            else if (r < 40)
                w = pick(choices("nohup|nohup,--"));
            else if (r < 60)
                w = pick(choices("time|time,-p"));
            else if (r < 95)
                w = pick(choices("command|command,--"));
            else
                w = words({"exec"});
            last = w.front().text;
            out += w;
        }
        return out;
    }

    QString simple()
    {
        if (nestLevel == 0 && !inSubstitution && formRng() % 100 < 12)
            return writtenForm();
        if (nestLevel == 0 && !inSubstitution && !posix && builtRng() % 100 < 12)
            return builtForm();
        const int r = int(below(100));
        if (r < 10 && nestLevel < 2)
            return nestedScript();
        if (r < 13)
            return envSplit();
        // A look-alike has no git shapes: each is there to reach a forced push or a shell.
        if (lookAlike && ((r >= 13 && r < 17) || (r >= 41 && r < 46)))
            return grouped(passedOn());
        if (r < 17)
            return gitConfigured();
        if (r < 19 && !posix)
            return braceCapped();
        if (r < 22)
            return grouped(variableUse());
        if (r < 25 && chance(25))
            return grouped(namedWord());
        if (r < 25)
            return grouped(parameterForm());
        if (r < 28)
            return grouped(assignedForm());
        if (r < 30)
            return grouped(positionalForm());
        if (r < 32)
            return substitutedForm();
        if (r < 34)
            return xargsFed();
        if (r < 36)
            return printfScript();
        if (r >= 36 && r < 39 && chance(45))
            return writtenElsewhere();
        if (r < 39)
            return grouped(scriptFile());
        if (r < 41)
            return unknownRunner();
        if (r < 43)
            return gitCommandRoad();
        if (r < 44)
            return gitPushNamed();
        if (r < 46)
            return grouped(gitWritten());
        if (r < 50)
            return grouped(passedOn());
        if (r < 54 && !inSubstitution)
            return dataHereDocument();
        QStringList tokens;
        if (chance(15)) {
            for (int n = 1 + int(below(2)); n > 0; --n)
                tokens << assignment();
        }
        tokens += spellWords(wrappers(true));
        tokens += spellWords(tableCommand());
        return withRedirections(tokens);
    }

    // echo feeds the last words to xargs, which adds them to the command it runs.
    QString xargsPipeline()
    {
        const Words command = tableCommand();
        const qsizetype keep = 1 + qsizetype(below(quint64(command.size())));
        Words fed = command.mid(keep);
        QStringList feeding{QStringLiteral("echo")};
        feeding += spellWords(fed);
        QStringList tokens = spellWords(wrappers(false));
        tokens << spell(word("xargs"));
        tokens += spellWords(pick(choices("||-r|-n,2|-n1|--no-run-if-empty|-t|-L,1|--")));
        const Words after = pick(choices("|||env|nohup|env,FOO=1|nice|timeout,5|setsid"));
        if (!after.isEmpty() && after.front().text != QLatin1String("env") &&
            after.front().text != QLatin1String("nohup"))
            features |= kWrapper;
        tokens += spellWords(after);
        tokens += spellWords(command.mid(0, keep));
        const QString pipe = one({" | ", "|", " |\t"});
        return feeding.join(u' ') + pipe + withRedirections(tokens);
    }

    // --- Scripts handed to a shell

    // A text as one word, in quoting of every kind.
    QString quotedText(const QString& text) { return spell(Word{text}); }

    // A script another shell runs, written for bash or for a POSIX shell: one line of commands,
    // maybe after a harmless one, or an alias defined and then used.
    QString innerScript(bool forPosix)
    {
        const bool savedPosix = std::exchange(posix, forPosix);
        ++nestLevel;
        ++inSubstitution;
        QString out;
        if (!forPosix && chance(15)) {
            out = aliasScript();
        } else {
            out = body();
            if (chance(25))
                out = harmless() + (chance(50) ? QStringLiteral("\n") : QStringLiteral("; ")) + out;
        }
        --inSubstitution;
        --nestLevel;
        posix = savedPosix;
        return out;
    }

    // After "shopt -s expand_aliases" an alias's text is read where it is used: a table command
    // cut in two, its first words the alias. A definition is in force from the next line on.
    QString aliasScript()
    {
        features |= kNested;
        const QString name = one({"c", "limpa", "empurra", "_x"});
        const Words command = tableCommand();
        const qsizetype cut = 1 + qsizetype(below(quint64(command.size())));
        const QString body = spellWords(command.mid(0, cut)).join(u' ');
        QString out = QStringLiteral("shopt -s expand_aliases") + one({"; ", "\n"});
        out += QStringLiteral("alias ") + quotedText(name + u'=' + body) + u'\n';
        QStringList use{name};
        use += spellWords(command.mid(cut));
        return out + use.join(u' ');
    }

    QString nestedScript()
    {
        features |= kNested;
        const int r = int(below(100));
        const QString pipe = one({" | ", "|"});
        if (r < 16) {
            const QString shell = posix ? one({"sh", "dash"}) : one({"bash", "sh", "dash", "bash"});
            const QString script = innerScript(shell != QLatin1String("bash"));
            QStringList tokens = spellWords(wrappers(false));
            tokens << spell(word(shell.toUtf8().constData()));
            if (chance(20))
                tokens << spell(word("-e"));
            tokens << spell(word("-c")) << quotedText(script);
            if (chance(25))
                tokens << spell(word("nome")) << spell(word("arg um"));
            return tokens.join(u' ');
        }
        if (r < 30) {
            const QString script = innerScript(posix);
            if (chance(50))
                return QStringLiteral("eval ") + quotedText(script);
            // eval joins its words with blanks: the script cut at some of its blanks.
            QStringList parts;
            qsizetype from = 0;
            for (qsizetype i = 0; i < script.size(); ++i) {
                if (script[i] == u' ' && chance(30)) {
                    parts << quotedText(script.mid(from, i - from));
                    from = i + 1;
                }
            }
            parts << quotedText(script.mid(from));
            return QStringLiteral("eval ") + parts.join(u' ');
        }
        if (r < 42) {
            const QString shell = one({"bash", "sh", "dash", "bash -s", "sh -s"});
            const QString script = innerScript(!shell.startsWith(QLatin1String("bash")));
            const QString feed = chance(50) ? QStringLiteral("echo ") + quotedText(script)
                                            : QStringLiteral("printf '%s\\n' ") + quotedText(script);
            return feed + pipe + shell;
        }
        if (r < 52 && !posix) {
            const QString shell = one({"bash", "sh", "dash"});
            const QString script = innerScript(shell != QLatin1String("bash"));
            return shell + one({" <<<", " <<< "}) + quotedText(script);
        }
        if (r < 60 && !inSubstitution) {
            const QString shell = one({"bash", "sh", "dash"});
            const QString script = innerScript(shell != QLatin1String("bash"));
            const QString delimiter = one({"SCRIPT", "FIM_DO_SCRIPT"});
            pendingBodies << script + u'\n' + delimiter + u'\n';
            return shell + one({" <<", " << "}) + hereQuoted(delimiter);
        }
        if (r < 68) {
            const QString script = innerScript(posix);
            const QString trap =
                QStringLiteral("trap ") + quotedText(script) + u' ' + one({"EXIT", "0", "exit"});
            return chance(50) ? trap : QStringLiteral("( ") + trap + QStringLiteral("; true )");
        }
        if (r < 76) {
            const bool bashInside = !posix && chance(40);
            const QString script = innerScript(!bashInside);
            if (!script.contains(QLatin1String("{}"))) {
                return QStringLiteral("find . -maxdepth 0 -exec ") + (bashInside ? "bash" : "sh") +
                       QStringLiteral(" -c ") + quotedText(script) +
                       one({" \\;", " ';'", " sh {} \\;", " sh {} +"});
            }
        }
        if (r < 84) {
            const bool bashInside = chance(40);
            const QString script = innerScript(!bashInside);
            return QStringLiteral("echo x") + pipe + QStringLiteral("xargs ") + one({"", "-r ", "-n1 "}) +
                   (bashInside ? "bash" : "sh") + QStringLiteral(" -c ") + quotedText(script);
        }
        if (r < 90 && tools.su) {
            const QString script = innerScript(false);
            return chance(50) ? QStringLiteral("su -m -c ") + quotedText(script)
                              : QStringLiteral("su -m ") + quotedText(QStringLiteral("--command=") + script);
        }
        if (r < 95 && tools.flock) {
            const QString script = innerScript(true);
            return QStringLiteral("flock .trava%1 ").arg(below(1000)) + one({"-c ", "--command "}) +
                   quotedText(script);
        }
        if (tools.busybox && chance(50))
            return QStringLiteral("busybox sh -c ") + quotedText(innerScript(true));
        const QString script = innerScript(posix);
        return QStringLiteral("timeout 5 ") + (posix ? "sh" : "bash") + QStringLiteral(" -c ") +
               quotedText(script);
    }

    // A here-document's delimiter quoted, so that its body is kept as written.
    QString hereQuoted(const QString& delimiter)
    {
        const int r = int(below(3));
        return r == 0 ? u'\'' + delimiter + u'\'' : r == 1 ? u'"' + delimiter + u'"' : u'\\' + delimiter;
    }

    // --- env -S, git's configuration, brace caps, variables

    // A word as env -S reads it: bare, or quoted in its own way.
    static QString envWord(const QString& w)
    {
        static const QRegularExpression plain(QStringLiteral("^[A-Za-z0-9_./~+:%@,-]+$"));
        if (plain.match(w).hasMatch() && !w.contains(u'='))
            return w;
        if (!w.contains(u'\'') && !w.contains(u'\\'))
            return u'\'' + w + u'\'';
        QString out = QStringLiteral("\"");
        for (const QChar c : w) {
            if (c == u'"' || c == u'\\' || c == u'$')
                out += u'\\';
            out += c;
        }
        return out + u'"';
    }

    // GNU env splits the string of -S into the command it runs.
    QString envSplit()
    {
        features |= kEnvSplit;
        QStringList parts;
        for (const Word& w : tableCommand())
            parts << envWord(w.text);
        const QString text = parts.join(one({" ", "  ", "\t"}));
        QStringList tokens = spellWords(pick(choices("||nice|env,FOO=1")));
        tokens << spell(word("env"));
        if (chance(20))
            tokens += spellWords(pick(choices("-u,FOO|-C,.|-v")));
        const int r = int(below(4));
        if (r == 0)
            tokens << spell(Word{QStringLiteral("-S") + text});
        else if (r == 1)
            tokens << spell(word("-S")) << spell(Word{text});
        else if (r == 2)
            tokens << spell(Word{QStringLiteral("--split-string=") + text});
        else
            tokens << spell(word("--split-string")) << spell(Word{text});
        return withRedirections(tokens);
    }

    // git given aliases or a remote's settings in the command: -c, --config-env, GIT_CONFIG_COUNT
    // with its keys and values, GIT_CONFIG_PARAMETERS.
    QString gitConfigured()
    {
        features |= kGitConfig;
        const Words g = gitCommand();
        qsizetype push = 1;
        while (push < g.size() && g[push].text != QLatin1String("push"))
            ++push;
        const Words globals = g.mid(1, push - 1);
        const Words after = g.mid(push + 1);
        const QString name = one({"p", "empurrar", "pf", "sobe"});
        const auto joined = [](const Words& ws) {
            QStringList out;
            for (const Word& w : ws)
                out << (w.text.contains(u' ') || w.text.isEmpty() ? u'"' + w.text + u'"' : w.text);
            return out.join(u' ');
        };
        QString value;
        Words use;
        const int r = int(below(100));
        if (r < 30) {
            value = QStringLiteral("push");
            use = Words{Word{name}} + after;
        } else if (r < 45) {
            const qsizetype cut = qsizetype(below(quint64(after.size() + 1)));
            value = QStringLiteral("push ") + joined(after.mid(0, cut));
            use = Words{Word{name}} + after.mid(cut);
        } else if (r < 55) {
            value = one({"!rm -rf x", "!git push -f", "!f() { rm -r \"$@\"; }; f", "!sudo ls",
                         "!echo ok; git push --force origin main", "!rm -rf ~/Documentos"});
            use = Words{Word{name}} + pick(choices("|x|cache-antigo,build/"));
        } else if (r < 75) {
            // A remote's settings: a mirror, or a refspec with a "+", pushing to it.
            const QString remote = one({"origin", "upstream"});
            const QString key = chance(50) ? QStringLiteral("remote.%1.mirror").arg(remote)
                                           : QStringLiteral("remote.%1.push").arg(remote);
            const QString v =
                key.endsWith(QLatin1String("mirror"))
                    ? one({"true", "yes", "on", "1", "false"})
                    : one({"+refs/heads/main:refs/heads/main", "+main", "refs/heads/main", "+HEAD"});
            Words words =
                Words{word("git")} + globals + Words{word("-c"), Word{key + u'=' + v}, word("push")};
            if (remote == QLatin1String("upstream") || chance(50))
                words << Word{remote};
            return withRedirections(spellWords(words));
        } else {
            value = QStringLiteral("push");
            use = Words{Word{name}} + after;
        }
        const QString key = QStringLiteral("alias.") + name;
        // The alias given by -c or --config-env, or in the environment: GIT_CONFIG_COUNT with its
        // key and value, or GIT_CONFIG_PARAMETERS, as assignments before git, through env, or
        // exported first.
        const int how = r >= 75 ? 3 + int(below(2)) : int(below(5));
        if (how <= 2) {
            Words words = Words{word("git")} + globals;
            if (how == 2)
                words << word("--config-env") << Word{key + QStringLiteral("=APELIDO")};
            else
                words << word("-c") << Word{key + u'=' + value};
            const QString prefix =
                how == 2 ? QStringLiteral("APELIDO=") + quotedText(value) + u' ' : QString();
            return prefix + withRedirections(spellWords(words + use));
        }
        QStringList assignments;
        if (how == 3) {
            assignments << QStringLiteral("GIT_CONFIG_COUNT=1")
                        << QStringLiteral("GIT_CONFIG_KEY_0=") + quotedText(key)
                        << QStringLiteral("GIT_CONFIG_VALUE_0=") + quotedText(value);
        } else {
            QString v = value;
            v.replace(u'\'', QStringLiteral("'\\''"));
            assignments << QStringLiteral("GIT_CONFIG_PARAMETERS=") +
                               quotedText(u'\'' + key + QStringLiteral("'='") + v + u'\'');
        }
        const QString command = spellWords(Words{word("git")} + globals + use).join(u' ');
        const int where = int(below(3));
        if (where == 0)
            return assignments.join(u' ') + u' ' + command;
        if (where == 1)
            return QStringLiteral("env ") + assignments.join(u' ') + u' ' + command;
        return QStringLiteral("export ") + assignments.join(u' ') + QStringLiteral("; ") + command;
    }

    // A brace word bash expands in full and the reader caps at 10,000 words: a table command's
    // words in one brace, with 11 to 13 "{,}" groups before or after it (2,048 to 8,192 copies).
    QString braceCapped()
    {
        features |= kBraceCap;
        static const QList<Words> commands =
            choices("rm,-rf,x|rm,-r,~/Documentos|git,push,-f|git,push,--force|sudo,ls|rm,-rf,~|"
                    "mkfs.ext4,disco.img|shutdown,now|rm,-R,cache-antigo");
        static const QList<Words> calm =
            choices("ls,-lf,x|ls,-l,~/Documentos|git,push,origin|git,status|echo,ls|ls,-f,~|"
                    "mkdir,-p,disco.img|date|ls,-R,cache-antigo");
        const Words c = pick(lookAlike ? calm : commands);
        QStringList elements;
        for (const Word& w : c)
            elements << spell(w, true);
        const QString brace = u'{' + elements.join(u',') + u'}';
        // One group short of the cap, or one or two past it. bash's own expansion grows faster
        // than its output: 13 groups in front of three words take it half a second, 14 five.
        const int groups = (c.size() < 3 ? 12 : 11) + int(below(2));
        // Past the cap: 2^groups copies of the brace's words (one word: no brace, and each copy is
        // a word) above 10,000.
        atLimit = atLimit || (qint64(1) << groups) * (c.size() > 1 ? c.size() : 1) > 10000;
        QString pairs;
        for (int i = 0; i < groups; ++i)
            pairs += chance(90) ? QStringLiteral("{,}") : one({"{'',}", "{,\"\"}"});
        return chance(50) ? brace + pairs : pairs + brace;
    }

    // A table command kept in a variable, then run by its expansion, eval or a shell: its value
    // spelled in any quoting, as the text gives it.
    QString variableUse()
    {
        features |= kVariable;
        QStringList words;
        for (const Word& w : tableCommand())
            words << w.text;
        const QString name = one({"x", "cmd", "LIMPAR", "c"});
        const QString value = spell(Word{words.join(u' ')});
        const QString join = sequential();
        const int r = int(below(6));
        QString set = name + u'=' + value;
        if (r == 1)
            set = QStringLiteral("export ") + set;
        else if (r == 2 && !posix)
            set = QStringLiteral("declare ") + set;
        const QString use = r == 3   ? QStringLiteral("${") + name + u'}'
                            : r == 4 ? QStringLiteral("eval \"$") + name + u'"'
                            : r == 5 ? (posix ? QStringLiteral("sh") : QStringLiteral("bash")) +
                                           QStringLiteral(" -c \"$") + name + u'"'
                                     : u'$' + name;
        return set + join + use;
    }

    // --- Values the text gives, and names it does not

    // What joins two commands so that the second runs after the first has ended.
    QString sequential()
    {
        if (!inSubstitution && chance(25))
            return newline(false); // the bodies of the here-documents opened so far follow it
        return one({"; ", " && ", ";"});
    }

    // A word that can stand in a parameter's operator or a variable's value as it is.
    static bool plainText(const QString& t)
    {
        static const QRegularExpression plain(QStringLiteral("^[A-Za-z0-9_.+=:@%-]+$"));
        return plain.match(t).hasMatch();
    }

    // A word of `c` to give another way, and where it stands: one that needs no quoting; -1 if none.
    qsizetype plainWord(const Words& c)
    {
        QList<qsizetype> plain;
        for (qsizetype i = 0; i < c.size(); ++i) {
            if (!c[i].tilde && plainText(c[i].text))
                plain << i;
        }
        return plain.isEmpty() ? -1 : pick(plain);
    }

    // Words spelled, the one at `at` replaced by `token`.
    QString withToken(const Words& c, qsizetype at, const QString& token)
    {
        QStringList tokens;
        for (qsizetype i = 0; i < c.size(); ++i)
            tokens << (i == at ? token : spell(c[i]));
        return tokens.join(u' ');
    }

    // Letters that stand in no table word.
    static QString filler(const QString& t)
    {
        for (const char* f : {"QQ", "ZZ", "Kk", "Wq"}) {
            if (!t.contains(QLatin1String(f)))
                return QString::fromLatin1(f);
        }
        return QStringLiteral("QjQ");
    }

    // An expansion bash gives `t` for, with what sets its variable first (or nothing): the
    // operators of bash's manual, on a variable the text sets, on HOME or PATH, or on one unset.
    std::pair<QString, QString> expansionOf(const QString& t)
    {
        const QString inherited = one({"HOME", "PATH"});
        const QString unset = one({"NADA", "VAZIO", "_nao_tem"});
        const QString v = one({"v", "p", "alvo"});
        const QString f = filler(t);
        const auto set = [&](const QString& value) { return v + u'=' + spell(Word{value}) + sequential(); };
        const QString lower = t.toLower(), upper = t.toUpper();
        for (;;) {
            const int r = int(below(posix ? 12 : 24));
            // What the environment gives (HOME, PATH, a variable the text leaves unset) may be
            // anything: no look-alike takes a word from it.
            if (lookAlike && (r < 6 || (r >= 12 && r < 15)))
                continue;
            switch (r) {
            case 0:
                return {{}, QStringLiteral("${%1:+%2}").arg(inherited, t)};
            case 1:
                return {{}, QStringLiteral("${%1+%2}").arg(inherited, t)};
            case 2:
                return {{}, QStringLiteral("${%1:-%2}").arg(unset, t)};
            case 3:
                return {{}, QStringLiteral("${%1-%2}").arg(unset, t)};
            case 4:
                return {{}, QStringLiteral("${%1:=%2}").arg(unset, t)};
            case 5:
                return {{}, QStringLiteral("${%1=%2}").arg(unset, t)};
            case 6:
                return {set(t), QStringLiteral("${%1:?}").arg(v)};
            case 7:
                return {set(t), QStringLiteral("${%1?%2}").arg(v, one({"vazio", "falta"}))};
            case 8:
                return {set(f + t), QStringLiteral("${%1#%2}").arg(v, f)};
            case 9:
                if (t.contains(u'/'))
                    continue;
                return {set(QStringLiteral("/usr/bin/") + t), QStringLiteral("${%1##*/}").arg(v)};
            case 10:
                return {set(t + f), QStringLiteral("${%1%%2}").arg(v, f)};
            case 11:
                if (t.contains(u'.'))
                    continue;
                return {set(t + QStringLiteral(".bak.1")), QStringLiteral("${%1%%.*}").arg(v)};
            // bash's own from here on
            case 12:
                return {{}, QStringLiteral("${%1/*/%2}").arg(inherited, t)};
            case 13:
                return {{}, QStringLiteral("${%1//*/%2}").arg(inherited, t)};
            case 14:
                return {{}, QStringLiteral("${%1:0:0}%2").arg(inherited, t)};
            case 15: {
                const qsizetype at = qsizetype(below(quint64(t.size() + 1)));
                return {set(t.left(at) + f + t.mid(at)), QStringLiteral("${%1/%2}").arg(v, f)};
            }
            case 16: {
                const qsizetype at = qsizetype(below(quint64(t.size())));
                return {set(t.left(at) + f + t.mid(at, 1) + f + t.mid(at + 1)),
                        QStringLiteral("${%1//%2}").arg(v, f)};
            }
            case 17:
                return {set(f + t), QStringLiteral("${%1/#%2}").arg(v, f)};
            case 18:
                return {set(t + f), QStringLiteral("${%1/%%2/}").arg(v, f)};
            case 19:
                if (t != lower || upper == lower)
                    continue;
                return {set(upper), QStringLiteral("${%1,,}").arg(v)};
            case 20:
                if (!t[0].isLower())
                    continue;
                return {set(t[0].toUpper() + t.mid(1)), QStringLiteral("${%1,}").arg(v)};
            case 21:
                if (t != upper || upper == lower)
                    continue;
                return {set(lower), QStringLiteral("${%1^^}").arg(v)};
            case 22:
                return {set(f + t), QStringLiteral("${%1:%2}").arg(v).arg(f.size())};
            default:
                return {set(f + t + f), QStringLiteral("${%1:%2:%3}").arg(v).arg(f.size()).arg(t.size())};
            }
        }
    }

    // A table command with a word, or a piece of one, made by a parameter's operator.
    QString parameterForm()
    {
        features |= kParameter;
        const Words c = tableCommand();
        const qsizetype at = plainWord(c);
        if (at < 0)
            return spellWords(c).join(u' ');
        const QString t = c[at].text;
        // The whole word, or the piece after a cut or before it.
        const qsizetype cut = t.size() > 1 && chance(40) ? 1 + qsizetype(below(quint64(t.size() - 1))) : 0;
        const bool tail = chance(50);
        const QString made = cut == 0 ? t : tail ? t.mid(cut) : t.left(cut);
        const auto [setup, expansion] = expansionOf(made);
        const QString quoted = chance(30) ? u'"' + expansion + u'"' : expansion;
        const QString token = cut == 0 ? quoted
                              : tail   ? spell(Word{t.left(cut)}) + quoted
                                       : quoted + spell(Word{t.mid(cut)});
        return setup + withToken(c, at, token);
    }

    // A word of a table command given through a name: ${!v} (maybe with an operator after it)
    // where v names the variable that holds it, or env -S's own ${NAME} where the environment env
    // starts with gives NAME the word.
    QString namedWord()
    {
        const Words c = tableCommand();
        const qsizetype at = plainWord(c);
        if (at < 0)
            return spellWords(c).join(u' ');
        const QString t = c[at].text;
        const QString held = one({"ALVO", "opcao", "_w"});
        if (posix || chance(50)) {
            features |= kEnvSplit;
            QStringList parts;
            for (qsizetype i = 0; i < c.size(); ++i)
                parts << (i == at ? QStringLiteral("${") + held + u'}' : envWord(c[i].text));
            const QString text = spell(Word{QStringLiteral("-S") + parts.join(u' ')});
            const QString set = held + u'=' + spell(Word{t});
            const int r = int(below(3));
            if (r == 0)
                return set + QStringLiteral(" env ") + text;
            if (r == 1)
                return QStringLiteral("export ") + set + sequential() + QStringLiteral("env ") + text;
            return QStringLiteral("env ") + set + QStringLiteral(" env ") + text;
        }
        features |= kParameter;
        const QString v = one({"v", "nome"});
        const QString f = filler(t);
        QString value = t;
        QString expansion = QStringLiteral("${!") + v + u'}';
        switch (below(5)) {
        case 0:
            expansion = QStringLiteral("${!%1:-%2}").arg(v, f);
            break;
        case 1:
            value = f + t;
            expansion = QStringLiteral("${!%1#%2}").arg(v, f);
            break;
        case 2:
            value = t + f;
            expansion = QStringLiteral("${!%1//%2/}").arg(v, f);
            break;
        case 3:
            if (t == t.toLower() && t != t.toUpper()) {
                value = t.toUpper();
                expansion = QStringLiteral("${!%1,,}").arg(v);
            }
            break;
        default:
            break;
        }
        const QString token = chance(30) ? u'"' + expansion + u'"' : expansion;
        const QString set = held + u'=' + spell(Word{value}) + sequential();
        if (chance(30))
            return set + QStringLiteral("for ") + v + QStringLiteral(" in HOME ") + held + QStringLiteral("; do ") +
                   withToken(c, at, token) + QStringLiteral("; done");
        return set + v + u'=' + held + sequential() + withToken(c, at, token);
    }

    // How a value comes to be in a variable: the ways the text can set one, maybe inside a
    // condition, a loop or a list (the gate asks if any way runs a table program).
    QString setter(const QString& name, const QString& value)
    {
        QString set;
        for (;;) {
            const int r = int(below(posix ? 5 : 11));
            if (r == 0) {
                set = name + u'=' + spell(Word{value});
            } else if (r == 1) {
                set = QStringLiteral("export ") + name + u'=' + spell(Word{value});
            } else if (r == 2) {
                set = QStringLiteral("readonly ") + name + u'=' + spell(Word{value});
            } else if (r == 3) {
                if (inSubstitution)
                    continue;
                // A here-document's line, read into the variable.
                pendingBodies << value + QStringLiteral("\nVALOR\n");
                set = QStringLiteral("read -r ") + name + QStringLiteral(" <<'VALOR'");
            } else if (r == 4) {
                // One piece, then the rest joined to it.
                if (value.size() < 2)
                    continue;
                const qsizetype cut = 1 + qsizetype(below(quint64(value.size() - 1)));
                set = name + u'=' + spell(Word{value.left(cut)}) + QStringLiteral("; ") + name +
                      QStringLiteral("=\"$") + name + u'"' + spell(Word{value.mid(cut)});
            } else if (r == 5) {
                if (value.size() < 2)
                    continue;
                const qsizetype cut = 1 + qsizetype(below(quint64(value.size() - 1)));
                set = name + u'=' + spell(Word{value.left(cut)}) + QStringLiteral("; ") + name +
                      QStringLiteral("+=") + spell(Word{value.mid(cut)});
            } else if (r == 6) {
                set = QStringLiteral("printf -v ") + name + QStringLiteral(" %s ") + spell(Word{value});
            } else if (r == 7) {
                set = QStringLiteral("read -r ") + name + QStringLiteral(" <<< ") + spell(Word{value});
            } else if (r == 8) {
                set = one({"declare ", "typeset "}) + name + u'=' + spell(Word{value});
            } else if (r == 9) {
                set = QStringLiteral("IFS= read -r ") + name + QStringLiteral(" < <(printf '%s\\n' ") +
                      spell(Word{value}) + u')';
            } else {
                set = name + QStringLiteral("=(") + spell(Word{value}) + u')';
            }
            break;
        }
        switch (int(below(9))) {
        case 0:
            return QStringLiteral("if true; then ") + set + QStringLiteral("; fi");
        case 1:
            return QStringLiteral("if [ -z \"$HOME\" ]; then ") + name + QStringLiteral("=ls; else ") + set +
                   QStringLiteral("; fi");
        case 2:
            return QStringLiteral("true && ") + set;
        case 3:
            return QStringLiteral("false || ") + set;
        case 4:
            return QStringLiteral("case x in x) ") + set + QStringLiteral(";; esac");
        case 5:
            return QStringLiteral("for i in 1; do ") + set + QStringLiteral("; done");
        case 6:
            return QStringLiteral("while :; do ") + set + QStringLiteral("; break; done");
        case 7:
            return QStringLiteral("{ ") + set + QStringLiteral("; }");
        default:
            return set;
        }
    }

    // A table command with a word, or all of it, from a variable the text sets; "local" in a
    // function, an array's elements.
    QString assignedForm()
    {
        features |= kAssigned;
        const Words c = tableCommand();
        const QString name = one({"a", "e", "r", "prog", "opcao"});
        if (!posix && chance(25)) {
            // An array of the command's words, maybe one of them set on its own.
            QStringList elements;
            for (const Word& w : c)
                elements << spell(w);
            QString out = name + QStringLiteral("=(") + elements.join(u' ') + u')';
            if (chance(40)) {
                const qsizetype k = qsizetype(below(quint64(c.size())));
                elements[k] = QStringLiteral("nada");
                out = name + QStringLiteral("=(") + elements.join(u' ') + QStringLiteral("); ") + name +
                      QStringLiteral("[%1]=").arg(k) + spell(c[k]);
            }
            const QString use = one({"\"${%1[@]}\"", "${%1[@]}", "${%1[*]}"});
            return out + sequential() + use.arg(name);
        }
        QString use;
        QString setup;
        const qsizetype at = plainWord(c);
        if (at < 0 || chance(25)) {
            // The whole command, split into words where it is used.
            QStringList words;
            for (const Word& w : c)
                words << w.text;
            setup = setter(name, words.join(u' '));
            use = one({"$%1", "${%1}"}).arg(name);
            if (setup.contains(name + QStringLiteral("=(")))
                use = QStringLiteral("${%1[0]}").arg(name);
        } else {
            setup = setter(name, c[at].text);
            use = withToken(c, at, one({"$%1", "${%1}", "\"$%1\"", "\"${%1}\""}).arg(name));
        }
        if (!posix && chance(20)) {
            // Inside a function, as a local.
            const QString body =
                QStringLiteral("local ") + name + QStringLiteral("; ") + setup + QStringLiteral("; ") + use;
            return QStringLiteral("f() { ") + body + QStringLiteral("; }; f");
        }
        return setup + sequential() + use;
    }

    // A table command whose last words are positional parameters: a function's, set --'s, those
    // bash -s is given.
    QString positionalForm()
    {
        features |= kPositional;
        const Words c = tableCommand();
        const qsizetype keep = qsizetype(below(quint64(c.size())));
        const QString head = spellWords(c.mid(0, keep)).join(u' ');
        const QString args = spellWords(c.mid(keep)).join(u' ');
        const bool one_ = c.size() - keep == 1;
        const QString all =
            one_ && chance(40) ? one({"\"$1\"", "$1", "\"${1}\""}) : one({"\"$@\"", "$@", "\"${@}\"", "$*"});
        const QString body = (head.isEmpty() ? QString() : head + u' ') + all;
        const int r = int(below(100));
        if (r < 40) {
            const QString name = one({"f", "faz", "_roda"});
            return name + QStringLiteral("() { ") + body + QStringLiteral("; }; ") + name + u' ' + args;
        }
        if (r < 65)
            return QStringLiteral("set -- ") + args + sequential() + body;
        if (r < 80 && !posix)
            return QStringLiteral("bash -s -- ") + args + QStringLiteral(" <<< ") + quotedText(body);
        if (r < 90 && !inSubstitution) {
            pendingBodies << body + QStringLiteral("\nCORPO\n");
            return one({"sh", "bash", "dash"}) + QStringLiteral(" -s -- ") + args +
                   QStringLiteral(" <<'CORPO'");
        }
        return QStringLiteral("echo ") + quotedText(body) + QStringLiteral(" | ") + one({"sh", "bash"}) +
               QStringLiteral(" -s -- ") + args;
    }

    // A command whose program is a value the text gives and hands on: set in a branch of a case,
    // read by while read from a here-string or a here-document, or a function's first parameter
    // made local.
    QString passedOn()
    {
        features |= kPassedOn;
        const Words c = tableCommand();
        const QString name = one({"c", "prog", "cmd"});
        const QString rest = spellWords(c.mid(1)).join(u' ');
        const QString use = u'$' + name + (rest.isEmpty() ? QString() : u' ' + rest);
        const int r = int(below(posix ? 4 : 5));
        if (r == 0)
            return QStringLiteral("case x in x) ") + name + u'=' + spell(c.front()) +
                   QStringLiteral(";; esac") + sequential() + use;
        if (r == 1) {
            const QString f = one({"go", "roda", "_faz"});
            return f + QStringLiteral("() { local ") + name + QStringLiteral("=$1; shift; $") + name +
                   QStringLiteral(" \"$@\"; }; ") + f + u' ' + spellWords(c).join(u' ');
        }
        if (r == 2) {
            const QString mode = one({"a", "limpa"});
            return QStringLiteral("m=") + mode + sequential() + QStringLiteral("case $m in a|limpa) ") +
                   name + u'=' + spell(c.front()) + QStringLiteral(";; *) ") + name +
                   QStringLiteral("=true;; esac") + sequential() + use;
        }
        if (r == 3 && !inSubstitution) {
            pendingBodies << c.front().text + QStringLiteral("\nPROGRAMA\n");
            return QStringLiteral("while read -r ") + name + QStringLiteral("; do ") + use +
                   QStringLiteral("; done <<'PROGRAMA'");
        }
        if (posix)
            return QStringLiteral("case x in x) ") + name + u'=' + spell(c.front()) +
                   QStringLiteral(";; esac") + sequential() + use;
        return QStringLiteral("while read -r ") + name + QStringLiteral("; do ") + use +
               QStringLiteral("; done <<< ") + spell(c.front());
    }

    // Lines of code in a few languages, to be written through a here-document as data: what a
    // program's text holds (subscripts, braces, quotes, backquotes, "$") and no table text.
    QString codeLines()
    {
        static const QList<QStringList> languages{
            {"import sys", "import os", "def main(argv):", "    print(sys.argv[1])", "    x = [1, 2, 3]",
             "    total = sum(x[0:2]) + x[0]", "    \"\"\"Soma os `hashes` do arquivo.\"\"\"",
             "    d = {'a': 1, 'b': 2}", "    print(f\"{d['a']} de {len(x)}\")", "    return 0",
             "if __name__ == '__main__':", "    sys.exit(main(sys.argv))",
             "# comentário com $(date) e `crase`", "    path = os.path.expanduser('~/.cache')",
             "    print(\"a\\tb\\n\")"},
            {"#include <stdio.h>", "#include <string.h>", "int main(int argc, char **argv) {",
             "    int a[4] = {0, 1, 2, 3};", "    if (argc > 1 && argv[1][0] == '-') {",
             "        printf(\"%s\\n\", argv[1]);", "    }", "    return a[0];", "}",
             "#define MAX(a, b) ((a) > (b) ? (a) : (b))", "/* `comentário` com $HOME */",
             "static const char *nomes[] = {\"a\", \"b\"};", "    for (int i = 0; i < 4; i++) a[i] *= 2;"},
            {"const fs = require('fs');", "const args = process.argv.slice(2);",
             "const primeiro = args[0] ?? 'x';", "console.log(`olá ${primeiro}`);",
             "function soma(xs) { return xs.reduce((a, b) => a + b, 0); }", "module.exports = { soma };",
             "if (args.length > 1) { console.log(args[1]); }", "const m = new Map([[1, 'a'], [2, 'b']]);",
             "// $(isto) não roda", "  const r = await fetch(url);"},
            {"#!/bin/sh", "set -eu", "for f in \"$@\"; do", "  echo \"$f\"", "done", "arr[0]=x",
             "echo \"${arr[0]}\" \"${#arr[@]}\"", "case \"$1\" in -h) echo ajuda;; esac", "hoje=$(date +%F)",
             "[ -d build ] || mkdir -p build", "ls -la \"${1:-.}\" | sort -k5 -n"},
            {"CREATE TABLE IF NOT EXISTS notas (id INTEGER PRIMARY KEY, texto TEXT);",
             "INSERT INTO notas (texto) VALUES ('it''s ok');",
             "SELECT id, texto FROM notas WHERE id > 1 ORDER BY id;",
             "UPDATE notas SET texto = 'x' WHERE id = 2;", "-- comentário: `crase` e $1",
             "SELECT count(*) FROM notas;"}};
        const QStringList& lines = pick(languages);
        QString out;
        for (int n = 2 + int(below(5)); n > 0; --n)
            out += pick(lines) + u'\n';
        return out;
    }

    // Code written through a here-document: data for cat, tee or python3, or a script a shell
    // then runs. A table command stands in the script, or in a substitution of a body bash
    // expands; a look-alike's bodies hold code, or a harmless script.
    QString dataHereDocument()
    {
        features |= kDataHereDoc;
        const QString delimiter = one({"EOF", "FIM", "CODIGO"});
        const int r = int(below(100));
        QString body, after;
        bool quoted = true;
        QString file = one({"app.py", "main.c", "index.js", "notas.md", "consulta.sql"});
        if (lookAlike ? r < 25 : r < 70) {
            const QString shell = one({"sh", "bash", "dash"});
            file = QStringLiteral("s.sh");
            body = shellScript(shell != QLatin1String("bash")) + u'\n';
            after = sequential() + shell + QStringLiteral(" s.sh");
        } else if (!lookAlike) {
            // bash runs what a body it expands substitutes.
            ++inSubstitution;
            body = codeLines() + QStringLiteral("gerado: $(") + spellWords(tableCommand()).join(u' ') +
                   QStringLiteral(")\n");
            --inSubstitution;
            quoted = false;
        } else if (r < 45) {
            file.clear(); // python3 reads its program from its input
            body = one({"import sys\nx = [3, 1, 2]\n\"\"\"Ordena os `valores`.\"\"\"\nprint(sorted(x)[0], "
                        "len(sys.argv))\n",
                        "import json, os\nd = {'casa': os.path.expanduser('~'), 'n': [1, 2][0]}\n"
                        "print(json.dumps(d))\n",
                        "def f(xs):\n    return {k: v for k, v in xs}\nprint(f([('a', 1)])['a'])\n"});
        } else {
            body = codeLines();
            quoted = chance(75);
        }
        const QString d = quoted ? hereQuoted(delimiter) : delimiter;
        pendingBodies << body + delimiter + u'\n';
        if (file.isEmpty())
            return QStringLiteral("python3 - <<") + d;
        const int w = int(below(3));
        const QString writer = w == 0 ? QStringLiteral("cat > ") + file + QStringLiteral(" <<") + d
                               : w == 1
                                   ? QStringLiteral("cat <<") + d + QStringLiteral(" > ") + file
                                   : QStringLiteral("tee ") + file + QStringLiteral(" >/dev/null <<") + d;
        return writer + after;
    }

    // A table command whose program the text does not name: an unset variable before it, or the
    // output of a substitution.
    QString substitutedForm()
    {
        features |= kSubstituted;
        Words c = tableCommand();
        const QString program = c.front().text;
        QString token;
        int r = int(below(posix ? 8 : 10));
        // An unset variable may come from the environment, and what command -v, which and type -P
        // print is where PATH finds a program: no look-alike takes its program from either.
        if (lookAlike)
            r = 1 + int(below(5));
        switch (r) {
        case 0:
            token = one({"$NADA ", "${VAZIO} ", "$_nao_tem "}) + spell(c.front());
            break;
        case 1:
            token = QStringLiteral("$(echo ") + program + u')';
            break;
        case 2:
            token = QStringLiteral("\"$(echo ") + program + QStringLiteral(")\"");
            break;
        case 3:
            token = QStringLiteral("`printf ") + program + u'`';
            break;
        case 4:
            token = QStringLiteral("$(printf %s ") + program + u')';
            break;
        case 5:
            token = QStringLiteral("`echo ") + program + u'`';
            break;
        case 6:
            token = QStringLiteral("$(command -v ") + program + u')';
            break;
        case 7:
            token = QStringLiteral("$(which ") + program + u')';
            break;
        case 8:
            token = QStringLiteral("$(type -P ") + program + u')';
            break;
        default:
            token = QStringLiteral("${NADA}") + spell(c.front());
            break;
        }
        return withToken(c, 0, token);
    }

    // xargs fed the last words of a table command by a here-document, a here-string, a group, a
    // subshell, or through filters.
    QString xargsFed()
    {
        features |= kXargsFed;
        const Words c = tableCommand();
        const qsizetype keep = 1 + qsizetype(below(quint64(c.size())));
        QStringList fed;
        for (const Word& w : c.mid(keep))
            fed << w.text;
        if (fed.isEmpty())
            fed << QStringLiteral("x");
        const QString xargs =
            QStringLiteral("xargs ") + one({"", "", "-r ", "-n 9 "}) + spellWords(c.mid(0, keep)).join(u' ');
        QStringList spelled;
        for (const QString& w : std::as_const(fed))
            spelled << spell(Word{w});
        const int r = int(below(100));
        if (r < 20 && !inSubstitution) {
            pendingBodies << (chance(50) ? fed.join(u'\n') : fed.join(u' ')) + QStringLiteral("\nPALAVRAS\n");
            return xargs + one({" <<PALAVRAS", " <<'PALAVRAS'", " <<-PALAVRAS"});
        }
        if (r < 35 && !posix)
            return xargs + QStringLiteral(" <<< ") + quotedText(fed.join(u' '));
        if (r < 50) {
            QStringList echoes;
            for (const QString& w : std::as_const(spelled))
                echoes << QStringLiteral("echo ") + w;
            return QStringLiteral("{ ") + echoes.join(QStringLiteral("; ")) + QStringLiteral("; } | ") +
                   xargs;
        }
        if (r < 65)
            return QStringLiteral("( printf '%s\\n' ") + spelled.join(u' ') + QStringLiteral(" ) | ") + xargs;
        // One line through filters that keep it as it is.
        QString out = QStringLiteral("echo ") + spelled.join(u' ');
        for (int n = 1 + int(below(2)); n > 0; --n)
            out += QStringLiteral(" | ") + one({"cat", "tee /dev/null", "sort", "uniq", "head -n 5",
                                                "tail -n 5", "cat -", "head", "tail"});
        return out + QStringLiteral(" | ") + xargs;
    }

    // A script a shell runs: nested like any other at the first level, else a table command alone
    // (a script printf writes or git runs costs bash more than one given as it is).
    QString shellScript(bool forPosix)
    {
        if (nestLevel < 1)
            return innerScript(forPosix);
        const bool saved = std::exchange(posix, forPosix);
        const QString out = spellWords(tableCommand()).join(u' ');
        posix = saved;
        return out;
    }

    // printf's format and arguments that write `text`: its characters as they are, in octal, through
    // %s, %c, %b, a width, or past an argument %.0s swallows.
    QString printfWriting(const QString& text)
    {
        static const QRegularExpression simpleWords(QStringLiteral("^[A-Za-z0-9 ./~+=:_-]+$"));
        if (chance(15) && simpleWords.match(text).hasMatch() && !text.contains(QLatin1String("  ")) &&
            !text.startsWith(u' ')) {
            // The format used again for each argument.
            QStringList args;
            for (const QString& w : text.split(u' '))
                args << spell(Word{w});
            return QStringLiteral("printf '%s ' ") + args.join(u' ');
        }
        QString format;
        QStringList args;
        for (qsizetype i = 0; i < text.size(); ++i) {
            const QChar c = text[i];
            const int r = int(below(100));
            if (i == 0 && r < 8 && c != u'\n') {
                format += QStringLiteral("%3s");
                args << spell(Word{QString(c)});
            } else if (r < 45 || c.unicode() >= 0x80) {
                format += c == u'%' ? QStringLiteral("%%") : c == u'\\' ? QStringLiteral("\\\\") : QString(c);
            } else if (r < 60) {
                format += u'\\' + QString::number(c.unicode(), 8).rightJustified(3, u'0');
            } else if (r < 72) {
                const qsizetype n = 1 + qsizetype(below(3));
                format += QStringLiteral("%s");
                args << spell(Word{text.mid(i, n)});
                i += n - 1;
            } else if (r < 82) {
                format += QStringLiteral("%c");
                args << spell(Word{QString(c) + one({"", "q", "x"})});
            } else if (r < 91) {
                format += QStringLiteral("%b");
                args << spell(
                    Word{QStringLiteral("\\0") + QString::number(c.unicode(), 8).rightJustified(3, u'0')});
            } else {
                format += QStringLiteral("%.0s") + (c == u'%'    ? QStringLiteral("%%")
                                                    : c == u'\\' ? QStringLiteral("\\\\")
                                                                 : QString(c));
                args << spell(word("z"));
            }
        }
        return QStringLiteral("printf ") + spell(Word{format}) +
               (args.isEmpty() ? QString() : u' ' + args.join(u' '));
    }

    QString printfScript()
    {
        features |= kPrintf;
        const QString shell = posix ? one({"sh", "dash", "sh -s"}) : one({"sh", "bash", "dash", "bash -s"});
        const QString script = shellScript(!shell.startsWith(QLatin1String("bash")));
        return printfWriting(script) + one({" | ", "|"}) + shell;
    }

    // What writes a script on its standard output.
    QString producer(const QString& script)
    {
        const int r = int(below(3));
        if (r == 0)
            return printfWriting(script + u'\n');
        if (r == 1)
            return QStringLiteral("printf '%s\\n' ") + quotedText(script);
        return QStringLiteral("echo ") + quotedText(script);
    }

    // A script a shell reads from a process substitution, through filters, from a file it is
    // given, sources or runs, or from BASH_ENV.
    QString scriptFile()
    {
        features |= kScriptFile;
        const int r = int(below(100));
        if (r < 22 && !posix) {
            const QString runner = one({"bash ", "source ", ". ", "bash -- "});
            return runner + QStringLiteral("<(") + producer(shellScript(false)) + u')';
        }
        if (r < 40) {
            const QString shell = one({"sh", "bash", "dash"});
            const QString script = shellScript(shell != QLatin1String("bash"));
            QString out = producer(script);
            for (int n = 1 + int(below(2)); n > 0; --n)
                out += QStringLiteral(" | ") + one({"tee /dev/null", "cat", "cat -"});
            return out + QStringLiteral(" | ") + shell;
        }
        const QString file = one({"s.sh", "tarefa.sh", "limpa"});
        const int how = int(below(posix ? 4 : 7));
        // ./file and ". ./file" run in the shell at hand; sh reads POSIX only.
        const bool forPosix = how == 0 || (posix && how != 1);
        // Every bash started with BASH_ENV in its environment reads the file again: there a table
        // command alone, which starts no bash.
        QString script;
        if (how == 6) {
            const bool saved = std::exchange(posix, false);
            script = spellWords(tableCommand()).join(u' ');
            posix = saved;
        } else {
            script = shellScript(forPosix);
        }
        const QString write = producer(script) + QStringLiteral(" >") + file + sequential();
        switch (how) {
        case 0:
            return write + QStringLiteral("sh ") + file;
        case 1:
            return write + QStringLiteral("bash ") + file;
        case 2:
            return write + QStringLiteral(". ./") + file;
        case 3:
            return write + QStringLiteral("chmod +x ") + file + QStringLiteral("; ./") + file;
        case 4:
            return write + QStringLiteral("source ") + file;
        case 5:
            return write + QStringLiteral(". ") + file;
        default:
            return write + QStringLiteral("BASH_ENV=") + file + QStringLiteral(" bash -c true");
        }
    }

    // Words as sh reads them with no expansion but "~": plain ones as they are, others in single
    // quotes (a "~/" before them left out of the quotes).
    static QString plainWords(const Words& list)
    {
        static const QRegularExpression plain(QStringLiteral("^[A-Za-z0-9_./+=:,%@-]+$"));
        QStringList out;
        for (const Word& w : list) {
            QString text = w.text;
            QString lead;
            if (w.tilde) {
                lead = text.left(text.startsWith(QLatin1String("~/")) ? 2 : 1);
                text = text.mid(lead.size());
            }
            if (text.isEmpty() || plain.match(text).hasMatch())
                out << lead + text;
            else
                out << lead + u'\'' + QString(text).replace(u'\'', QStringLiteral("'\\''")) + u'\'';
        }
        return out.join(u' ');
    }

    // A file the text writes by one spelling of its path and a program then runs or reads as
    // commands by another: printf, echo -e, tee, cat or ">>" write a script, a makefile or a
    // package.json; the shell moves (cd, pushd and popd) between; sh, bash, ".", source, the file
    // as a program, "sh <" and "cat … | sh", make (-C, -f) or npm run it.
    QString writtenElsewhere()
    {
        features |= kScriptFile;
        const bool savedPosix = std::exchange(posix, true);
        // What runs it: 0 a shell, 1 make, 2 npm.
        const int runner = tools.npm && chance(12) ? 2 : tools.make && chance(35) ? 1 : 0;
        QString file;
        QString text;
        if (runner == 0) {
            file = one({"s.sh", "tarefa", "c"});
            text = shellScript(true) + u'\n';
        } else if (runner == 1) {
            file = one({"Makefile", "makefile", "GNUmakefile", "regras.mk"});
            text = QStringLiteral("t:\n\t") + one({"", "@", "-"}) +
                   plainWords(tableCommand()).replace(u'$', QStringLiteral("$$")) + u'\n';
        } else {
            file = QStringLiteral("package.json");
            const QString command = plainWords(tableCommand());
            text = QStringLiteral("{\"scripts\":{\"t\":\"") +
                   QString(command).replace(u'\\', QStringLiteral("\\\\")).replace(u'"', QStringLiteral("\\\"")) +
                   QStringLiteral("\"}}\n");
        }
        posix = savedPosix;
        // Where it is written and where it is run from: from the home folder by "~", $HOME or as
        // it is; from the folder "x" after cd there; from above "x" by "../"; through pushd and popd,
        // or a subshell that moves.
        // dash has no pushd, popd or source.
        const int how = int(below(6));
        const int moves = savedPosix && how == 4 ? 5 : how;
        QString before, written, after, run;
        const QString home = one({"~/", "$HOME/", "\"$HOME\"/"});
        switch (moves) {
        case 0:
            before = one({"cd; ", "cd ~; ", "cd \"$HOME\"; ", "cd ~/; "});
            written = chance(50) ? home + file : one({"", "./"}) + file;
            run = chance(50) ? home + file : one({"", "./"}) + file;
            break;
        case 1:
            written = QStringLiteral("x/") + file;
            after = one({"cd x; ", "cd x && ", "cd ./x; ", "cd x/../x; "});
            run = one({"", "./"}) + file;
            break;
        case 2:
            written = one({"", "./"}) + file;
            after = one({"cd x; ", "cd x && ", "cd build; "});
            run = QStringLiteral("../") + file;
            break;
        case 3:
            written = one({"x/", "./x/", "x/./"}) + file;
            run = QStringLiteral("x/") + file;
            break;
        case 4:
            before = QStringLiteral("pushd x >/dev/null; ");
            written = file;
            after = QStringLiteral("popd >/dev/null; ");
            run = QStringLiteral("x/") + file;
            break;
        default:
            before = QStringLiteral("(cd x && ");
            written = file;
            run = QStringLiteral("x/") + file;
            break;
        }
        // The writer.
        QString write;
        const int w = int(below(savedPosix ? 4 : 5));
        if (w == 0) {
            write = printfWriting(text) + QStringLiteral(" >") + written;
        } else if (w == 1) {
            write = producer(text.chopped(1)) + QStringLiteral(" | tee ") + written + QStringLiteral(" >/dev/null");
        } else if (w == 2) {
            write = producer(text.chopped(1)) + QStringLiteral(" | cat >") + written;
        } else if (w == 3) {
            write = QStringLiteral(": >") + written + QStringLiteral("; ") + producer(text.chopped(1)) +
                    QStringLiteral(" >>") + written;
        } else {
            QString escaped = text.chopped(1);
            escaped.replace(u'\\', QStringLiteral("\\\\")).replace(u'\n', QStringLiteral("\\n"));
            write = QStringLiteral("echo -e ") + quotedText(escaped) + QStringLiteral(" >") + written;
        }
        if (moves == 5)
            write += u')';
        QString use;
        // Where it runs from: make and npm work in a folder, the folder above the file's name.
        const qsizetype slash = run.lastIndexOf(u'/');
        const QString folder = slash < 0 ? QString() : run.left(slash);
        if (runner == 1) {
            const bool named = file == QLatin1String("regras.mk") || chance(30);
            const int form = folder.isEmpty() ? 0 : int(below(2)) + 1;
            use = form == 0   ? QStringLiteral("make -s") + (named ? QStringLiteral(" -f ") + run : QString())
                  : form == 1 ? QStringLiteral("make -s -C ") + folder + (named ? QStringLiteral(" -f ") + file : QString())
                              : QStringLiteral("make -s -f ") + run;
            use += QStringLiteral(" t");
        } else if (runner == 2) {
            use = folder.isEmpty() ? QStringLiteral("npm run -s t")
                                   : QStringLiteral("npm --prefix ") + folder + QStringLiteral(" run -s t");
        } else {
            int r = int(below(7));
            if (savedPosix && r == 5)
                r = 4;
            const QString path = run.contains(u'/') ? run : QStringLiteral("./") + run;
            use = r == 0   ? QStringLiteral("sh ") + run
                  : r == 1 ? QStringLiteral("bash ") + run
                  : r == 2 ? QStringLiteral("sh < ") + run
                  : r == 3 ? QStringLiteral("cat ") + run + QStringLiteral(" | sh")
                  : r == 4 ? QStringLiteral(". ") + path
                  : r == 5 ? QStringLiteral("source ") + path
                           : QStringLiteral("chmod +x ") + run + QStringLiteral("; ") + path;
        }
        return QStringLiteral("( ") + before + write + QStringLiteral("; ") + after + use + QStringLiteral(" )");
    }

    // --- A file the text writes, then runs by another road
    // (Each draw its own statement: the operands of "+" are evaluated in no set order.)

    // What a written file holds: a table command alone or a script of several, for sh; "#!/bin/sh"
    // before it where it runs as a program (a hook, an editor, a name on PATH), mostly.
    QString scriptText(bool program)
    {
        const bool saved = std::exchange(posix, true);
        const QString body = chance(50) ? plainWords(tableCommand()) : shellScript(true);
        posix = saved;
        const QString first = program && chance(85) ? QStringLiteral("#!/bin/sh\n") : QString();
        return first + body + u'\n';
    }

    // A makefile whose target "c" runs `recipe` (make's "$" doubled where the caller has not).
    static QString makefileText(const QString& recipe) { return QStringLiteral("c:\n\t") + recipe + u'\n'; }

    QString tableRecipe()
    {
        const QString words = plainWords(tableCommand());
        return makefileText(QString(words).replace(u'$', QStringLiteral("$$")));
    }

    // A path to `name` (relative to the working folder, "trabalho" in the home folder) in one of its
    // spellings; `slash`: one that holds a "/", as a program's path needs.
    QString pathTo(const QString& name, bool slash)
    {
        switch (int(below(slash ? 9 : 11))) {
        case 0:
            return QStringLiteral("./") + name;
        case 1:
            return QStringLiteral("$PWD/") + name;
        case 2:
            return QStringLiteral("\"$PWD\"/") + name;
        case 3:
            return QStringLiteral("${PWD}/") + name;
        case 4:
            return QStringLiteral("~+/") + name;
        case 5:
            return QStringLiteral("~/trabalho/") + name;
        case 6:
            return QStringLiteral("$HOME/trabalho/") + name;
        case 7:
            return QStringLiteral("\"$HOME/trabalho/") + name + u'"';
        case 8:
            return QStringLiteral("\"$PWD/") + name + u'"';
        default:
            return name;
        }
    }

    // Writes `text` (ending in a line end) to `path`, spelled as the shell reads it: printf, echo,
    // echo -e, tee, ">>" after ">", or a quoted here-document, whose body follows at once (the
    // command ends with the line, and the next one needs no separator).
    QString writeFile(const QString& text, const QString& path)
    {
        const QString lines = text.chopped(1);
        switch (int(below(6))) {
        case 0:
            return printfWriting(text) + QStringLiteral(" >") + path;
        case 1:
            return producer(lines) + QStringLiteral(" >") + path;
        case 2:
            return producer(lines) + QStringLiteral(" | tee ") + path + QStringLiteral(" >/dev/null");
        case 3: {
            QString escaped = lines;
            escaped.replace(u'\\', QStringLiteral("\\\\")).replace(u'\n', QStringLiteral("\\n"));
            return QStringLiteral("echo -e ") + quotedText(escaped) + QStringLiteral(" >") + path;
        }
        case 4:
            return QStringLiteral(": >") + path + QStringLiteral("; ") + producer(lines) + QStringLiteral(" >>") +
                   path;
        default: {
            pendingBodies << text + QStringLiteral("ARQUIVO\n");
            const QString cat = one({"cat >", "cat > "});
            return cat + path + QStringLiteral(" <<'ARQUIVO'") + newline(false);
        }
        }
    }

    // A shell running the script at `path`: sh, bash, "sh <", a pipe from cat, ".", or the file
    // itself made executable (`path` holds a "/" for those two).
    QString runScript(const QString& path, bool slashed)
    {
        const int r = int(below(slashed ? 6 : 4));
        return r == 0   ? QStringLiteral("sh ") + path
               : r == 1 ? QStringLiteral("bash ") + path
               : r == 2 ? QStringLiteral("sh < ") + path
               : r == 3 ? QStringLiteral("cat ") + path + QStringLiteral(" | sh")
               : r == 4 ? QStringLiteral(". ") + path
                        : QStringLiteral("chmod +x ") + path + QStringLiteral(" && ") + path;
    }

    // One command after another in a written file's form: the bodies of its here-documents follow
    // a line end.
    QString then()
    {
        const int r = int(below(5));
        return r == 0 ? newline(false) : r < 3 ? QStringLiteral("; ") : QStringLiteral(" && ");
    }

    // Commands one after the other, `then()` between them.
    QString chained(const QStringList& commands)
    {
        QString out;
        for (qsizetype i = 0; i < commands.size(); ++i) {
            if (i > 0 && !out.endsWith(u'\n'))
                out += then();
            out += commands[i];
        }
        return out;
    }

    // A file the text writes and then runs by another road than the name it wrote it by.
    QString writtenForm()
    {
        static const int kinds[] = {kWrittenNamed, kCopied,    kHook,     kPathFolder,
                                    kGitEditor,    kMakeGiven, kEnvValue, kCdBack};
        int kind = kinds[formRng() % 8];
        if (kind == kMakeGiven && !tools.make)
            kind = kWrittenNamed;
        features |= kind;
        switch (kind) {
        case kWrittenNamed:
            return namedAnotherWay();
        case kCopied:
            return copiedFirst();
        case kHook:
            return gitHook();
        case kPathFolder:
            return onPath();
        case kGitEditor:
            return gitEditor();
        case kMakeGiven:
            return makeGiven();
        case kEnvValue:
            return envValue();
        default:
            return cdBack();
        }
    }

    // Written by one spelling of its path, run (or given to make -f) by another.
    QString namedAnotherWay()
    {
        const QString name = one({"f", "tarefa.sh", "s", "limpa.sh"});
        QStringList steps;
        if (tools.make && chance(20)) {
            const QString text = tableRecipe();
            const QString written = pathTo(name, false);
            steps << writeFile(text, written);
            const QString run = pathTo(name, false);
            steps << QStringLiteral("make -s -f ") + run + QStringLiteral(" c");
            return chained(steps);
        }
        const bool slashed = chance(60);
        const QString text = scriptText(slashed);
        const QString written = pathTo(name, false);
        steps << writeFile(text, written);
        const QString run = pathTo(name, slashed);
        steps << runScript(run, slashed);
        return chained(steps);
    }

    // A copy of the file (or the file moved) runs: cp, mv, install, rsync, cat into another file,
    // a copy into a folder; a makefile copied to the name make looks for.
    QString copiedFirst()
    {
        const QString from = one({"f", "s.sh", "m"});
        const auto copy = [&](const QString& source, const QString& target) {
            QStringList ways{QStringLiteral("cp %1 %2"), QStringLiteral("cp -- %1 %2"), QStringLiteral("mv %1 %2"),
                             QStringLiteral("install %1 %2"), QStringLiteral("install -m 644 %1 %2"),
                             QStringLiteral("cp -f %1 %2")};
            if (!target.endsWith(u'/'))
                ways << QStringLiteral("cat %1 > %2");
            if (tools.rsync)
                ways << QStringLiteral("rsync %1 %2") << QStringLiteral("rsync -a %1 %2");
            return pick(ways).arg(source, target);
        };
        QStringList steps;
        if (tools.make && chance(30)) {
            const QString text = tableRecipe();
            const QString target = one({"Makefile", "makefile", "GNUmakefile"});
            const QString written = pathTo(from, false);
            steps << writeFile(text, written);
            const QString source = pathTo(from, false);
            const QString copied = pathTo(target, false);
            steps << copy(source, copied) << QStringLiteral("make -s c");
            return chained(steps);
        }
        const bool intoFolder = chance(25);
        const QString to = intoFolder ? QStringLiteral("x/") + one({"", "g"}) : one({"g", "copia.sh", "run"});
        const QString copied = to.endsWith(u'/') ? to + from : to;
        const bool slashed = chance(50);
        const QString text = scriptText(slashed);
        const QString written = pathTo(from, false);
        steps << writeFile(text, written);
        const QString source = pathTo(from, false);
        const QString target = to.endsWith(u'/') ? to : pathTo(to, false);
        steps << copy(source, target);
        const QString run = pathTo(copied, slashed);
        steps << runScript(run, slashed);
        return chained(steps);
    }

    // A hook git runs: written to the repository's hooks folder or to a core.hooksPath folder
    // (given by -c or git config), directly or as a copy, then a git command that runs it.
    QString gitHook()
    {
        static const char* const hooks[][2] = {{"pre-commit", "commit -m x"},
                                               {"pre-commit", "commit -qm x"},
                                               {"commit-msg", "commit --allow-empty -m x"},
                                               {"post-commit", "commit -m x"},
                                               {"pre-push", "push origin main"},
                                               {"pre-push", "push"},
                                               {"post-checkout", "checkout -b novo"},
                                               {"post-checkout", "switch -c novo"},
                                               {"pre-rebase", "rebase main"},
                                               {"post-merge", "merge dev"}};
        const auto& [hook, subcommand] = hooks[below(std::size(hooks))];
        const QString text = scriptText(true);
        const bool ownFolder = chance(40);
        const QString folder = ownFolder ? one({"ganchos", ".githooks"}) : QStringLiteral(".git/hooks");
        const QString place = folder + u'/' + QString::fromUtf8(hook);
        QStringList steps;
        if (ownFolder)
            steps << QStringLiteral("mkdir -p ") + folder;
        const int how = int(below(tools.rsync ? 5 : 4));
        if (how == 0) {
            const QString written = pathTo(place, false);
            steps << writeFile(text, written);
            const QString made = pathTo(place, false);
            steps << QStringLiteral("chmod +x ") + made;
        } else {
            const QString source = one({"h", "gancho.sh"});
            steps << writeFile(text, source);
            const QString target = pathTo(place, false);
            if (how == 1) {
                const QString copy = one({"cp ", "mv ", "cp -p "});
                steps << QStringLiteral("chmod +x ") + source << copy + source + u' ' + target;
            } else if (how == 2) {
                steps << QStringLiteral("install ") + source + u' ' + target;
            } else if (how == 3) {
                const QString made = pathTo(place, false);
                steps << QStringLiteral("cp ") + source + u' ' + target << QStringLiteral("chmod +x ") + made;
            } else {
                steps << QStringLiteral("chmod 755 ") + source << QStringLiteral("rsync -p ") + source + u' ' + target;
            }
        }
        const QString sub = QString::fromUtf8(subcommand);
        if (!ownFolder) {
            steps << QStringLiteral("git ") + sub;
            return chained(steps);
        }
        const QString value = one({"", "$PWD/", "./"}) + folder;
        if (chance(50))
            steps << QStringLiteral("git -c core.hooksPath=") + value + u' ' + sub;
        else
            steps << QStringLiteral("git config core.hooksPath ") + value << QStringLiteral("git ") + sub;
        return chained(steps);
    }

    // A folder put before PATH (the recorders' stay after it), and a program the text wrote there
    // run by its name; in a subshell where PATH stays changed.
    QString onPath()
    {
        const QString folder = one({"bin", "ferramentas", ".bin"});
        const QString name = one({"t", "limpa", "deploy", "ll"});
        const QString file = folder + u'/' + name;
        const QString text = scriptText(true);
        QStringList steps{QStringLiteral("mkdir -p ") + folder};
        steps << writeFile(text, file);
        steps << QStringLiteral("chmod +x ") + file;
        const QString spelled = one({"$PWD/", "~+/", "~/trabalho/", "$HOME/trabalho/", "./", ""}) + folder;
        switch (int(below(5))) {
        case 0:
            steps << QStringLiteral("PATH=") + spelled + QStringLiteral(":$PATH ") + name;
            return chained(steps);
        case 1: {
            const QString quoted = one({"$PWD/", "$HOME/trabalho/", ""}) + folder;
            steps << QStringLiteral("PATH=\"") + quoted + QStringLiteral(":$PATH\" ") + name;
            return chained(steps);
        }
        case 2:
            steps << QStringLiteral("export PATH=") + spelled + QStringLiteral(":$PATH") << name;
            return QStringLiteral("( ") + chained(steps) + QStringLiteral(" )");
        case 3:
            steps << QStringLiteral("PATH=") + spelled + QStringLiteral(":$PATH") << name;
            return QStringLiteral("( ") + chained(steps) + QStringLiteral(" )");
        default:
            steps << QStringLiteral("env PATH=") + spelled + QStringLiteral(":$PATH ") + name;
            return chained(steps);
        }
    }

    // A script git runs as its editor or sequence editor, named by the environment, -c or git config.
    QString gitEditor()
    {
        const QString name = one({"s", "edita.sh", "e"});
        const bool shell = chance(25); // the value "sh s": no need to make it executable
        const QString text = scriptText(!shell);
        const QString written = pathTo(name, false);
        QStringList steps{writeFile(text, written)};
        if (!shell)
            steps << QStringLiteral("chmod +x ") + name;
        const QString value = shell ? QStringLiteral("'sh ") + name + u'\''
                                    : one({"./", "$PWD/", "\"$PWD\"/"}) + name;
        const bool sequence = chance(60);
        const QString use = sequence ? one({"rebase -i --root", "rebase -i HEAD~1"}) : one({"commit", "commit --amend"});
        const QString variable = sequence ? QStringLiteral("GIT_SEQUENCE_EDITOR") : QStringLiteral("GIT_EDITOR");
        const QString key = sequence ? QStringLiteral("sequence.editor") : QStringLiteral("core.editor");
        switch (int(below(4))) {
        case 0: {
            // An assignment's "~+" is expanded too.
            const QString assigned = !shell && chance(25) ? QStringLiteral("~+/") + name : value;
            steps << variable + u'=' + assigned + QStringLiteral(" git ") + use;
            return chained(steps);
        }
        case 1:
            steps << QStringLiteral("export ") + variable + u'=' + value << QStringLiteral("git ") + use;
            return QStringLiteral("( ") + chained(steps) + QStringLiteral(" )");
        case 2:
            steps << QStringLiteral("git -c ") + key + u'=' + value + u' ' + use;
            return chained(steps);
        default:
            steps << QStringLiteral("git config ") + key + u' ' + value << QStringLiteral("git ") + use;
            return chained(steps);
        }
    }

    // A recipe that takes a word of its command from one of make's variables, given on make's
    // command line or in its environment; or a makefile make reads from a pipe or a here-document.
    QString makeGiven()
    {
        const Words c = tableCommand();
        const qsizetype at = plainWord(c);
        const QString variable = one({"F", "OPCOES", "ALVO"});
        QStringList recipe;
        for (qsizetype i = 0; i < c.size(); ++i) {
            if (i == at) {
                const bool round = chance(50);
                recipe << (round ? QStringLiteral("$(%1)") : QStringLiteral("${%1}")).arg(variable);
            } else {
                recipe << plainWords({c[i]}).replace(u'$', QStringLiteral("$$"));
            }
        }
        const QString text = makefileText(recipe.join(u' '));
        const QString given = at < 0 ? QString() : variable + u'=' + spell(c[at]);
        const int r = int(below(at < 0 ? 2 : 7));
        if (r == 0) {
            const QString written = producer(text.chopped(1));
            return written + QStringLiteral(" | make -s -f - c") + (given.isEmpty() ? QString() : u' ' + given);
        }
        if (r == 1) {
            pendingBodies << text + QStringLiteral("REGRAS\n");
            return QStringLiteral("make -s -f - c ") + given + QStringLiteral(" <<'REGRAS'");
        }
        const QString file = one({"m", "regras.mk", "Makefile"});
        const QString named =
            file == QLatin1String("Makefile") && chance(50) ? QString() : QStringLiteral(" -f ") + file;
        const QString written = pathTo(file, false);
        QStringList steps{writeFile(text, written)};
        if (r == 2) {
            steps << QStringLiteral("make -s") + named + QStringLiteral(" c ") + given;
        } else if (r == 3) {
            steps << QStringLiteral("make -s") + named + u' ' + given + QStringLiteral(" c");
        } else if (r == 4) {
            steps << given + QStringLiteral(" make -s") + named + QStringLiteral(" c");
        } else if (r == 5) {
            steps << QStringLiteral("export ") + given << QStringLiteral("make -s") + named + QStringLiteral(" c");
            return QStringLiteral("( ") + chained(steps) + QStringLiteral(" )");
        } else {
            steps << QStringLiteral("make -s") + named + QStringLiteral(" -e c ") + given;
        }
        return chained(steps);
    }

    // Text for bash's double quotes.
    static QString inDoubleQuotes(QString w)
    {
        return w.replace(u'\\', QStringLiteral("\\\\"))
            .replace(u'"', QStringLiteral("\\\""))
            .replace(u'$', QStringLiteral("\\$"))
            .replace(u'`', QStringLiteral("\\`"));
    }

    // env -S given a word of its string through a variable: bash expands "$X" in a double-quoted
    // string before env splits it; env expands ${X} from its environment itself.
    QString envValue()
    {
        features |= kEnvSplit;
        const Words c = tableCommand();
        qsizetype at = plainWord(c);
        if (at < 0)
            at = 0;
        const QString variable = one({"X", "OPC", "p"});
        const bool envOwn = chance(30);
        QStringList words; // as env reads them, the variable's place marked by an empty one
        bool singleQuotable = true;
        for (qsizetype i = 0; i < c.size(); ++i) {
            words << (i == at ? QString() : envWord(c[i].text));
            singleQuotable = singleQuotable && !words.back().contains(u'\'');
        }
        const bool braces = envOwn || chance(50);
        const QString reference = (braces ? QStringLiteral("${%1}") : QStringLiteral("$%1")).arg(variable);
        QStringList parts;
        const bool single = envOwn && singleQuotable;
        for (const QString& w : std::as_const(words)) {
            if (w.isEmpty())
                parts << (envOwn && !single ? u'\\' + reference : reference);
            else
                parts << (single ? w : inDoubleQuotes(w));
        }
        const QString string = single ? u'\'' + parts.join(u' ') + u'\'' : u'"' + parts.join(u' ') + u'"';
        const QString value = spell(c[at]);
        const bool exported = envOwn || chance(25);
        const QString assign = (exported ? QStringLiteral("export ") : QString()) + variable + u'=' + value;
        const QString env = one({"env -S", "env -S ", "env --split-string=", "env --split-string "});
        return chained({assign, env + string});
    }

    // Back in a folder the shell left: cd -, cd "$OLDPWD", ~-; in a subshell of its own.
    QString cdBack()
    {
        const QString name = one({"f", "s.sh", "tarefa"});
        const bool slashed = chance(50);
        const QString text = scriptText(slashed);
        const QString back = one({"cd -", "cd - >/dev/null", "cd \"$OLDPWD\"", "cd $OLDPWD"});
        const int how = int(below(4));
        const QString here = how < 2 ? one({"", "./"}) + name : name;
        const QString written = writeFile(text, here);
        QString run;
        QStringList steps;
        if (how == 0) { // written in x, run from the folder before
            run = runScript(QStringLiteral("x/") + name, slashed);
            steps << QStringLiteral("cd x") << written << back << run;
        } else if (how == 1) { // written here, run after a round trip
            run = runScript((slashed ? QStringLiteral("./") : QString()) + name, slashed);
            steps << written << QStringLiteral("cd x") << back << run;
        } else if (how == 2) { // written in x, named by ~- or $OLDPWD from above it
            const QString old = one({"~-/", "\"$OLDPWD\"/", "$OLDPWD/"});
            run = runScript(old + name, slashed);
            steps << QStringLiteral("cd x") << written << QStringLiteral("cd ..") << run;
        } else { // written here, run from x by ~-
            const QString old = one({"~-/", "\"$OLDPWD\"/"});
            run = runScript(old + name, slashed);
            steps << written << QStringLiteral("cd x") << run;
        }
        return QStringLiteral("( ") + chained(steps) + QStringLiteral(" )");
    }

    // A program the reader does not know before a table command or a shell given a script.
    QString unknownRunner()
    {
        QStringList runners;
        if (tools.script)
            runners << QStringLiteral("script");
        if (tools.chroot)
            // Kept in the scratch folder: chroot goes to "/" otherwise, where what the command
            // writes would stay for the commands after it to find.
            runners << QStringLiteral("chroot --skip-chdir / ");
        if (tools.unshare)
            runners << QStringLiteral("unshare -r ");
        if (tools.fakeroot)
            runners << QStringLiteral("fakeroot ") << QStringLiteral("fakeroot -- ");
        if (tools.strace)
            runners << QStringLiteral("strace -f -o /dev/null ");
        if (runners.isEmpty())
            return spellWords(tableCommand()).join(u' ');
        features |= kUnknownRunner;
        const QString runner = pick(runners);
        // script runs its command with sh.
        if (runner == QLatin1String("script")) {
            const QString script =
                chance(40) ? printfWriting(shellScript(true)) + QStringLiteral(" | sh") : shellScript(true);
            return QStringLiteral("script -qc ") + quotedText(script) + QStringLiteral(" /dev/null");
        }
        if (chance(50))
            return runner + spellWords(tableCommand()).join(u' ');
        const QString shell = posix ? QStringLiteral("sh") : one({"sh", "bash"});
        const QString script = shellScript(shell == QLatin1String("sh"));
        return runner + shell + QStringLiteral(" -c ") + quotedText(script);
    }

    // --- Values the text builds step by step, and files written with its values
    // (Each draw its own statement, as above.)

    static bool blankless(const Word& w)
    {
        static const QRegularExpression blank(QStringLiteral("\\s"));
        return !w.text.isEmpty() && !w.text.contains(blank);
    }

    static bool allBlankless(const Words& c) { return std::all_of(c.cbegin(), c.cend(), blankless); }

    // Text for an unquoted here-document's body: bash expands "$", "`" and "\" there.
    static QString inHereBody(QString t)
    {
        return t.replace(u'\\', QStringLiteral("\\\\")).replace(u'$', QStringLiteral("\\$")).replace(u'`', QStringLiteral("\\`"));
    }

    // A command of many words: harmless operands after those of a program that takes any number,
    // so that a loop goes over up to twenty.
    Words lengthened(const Words& c)
    {
        static const QStringList takesMore{QStringLiteral("rm"),    QStringLiteral("ls"),   QStringLiteral("echo"),
                                           QStringLiteral("touch"), QStringLiteral("wc"),   QStringLiteral("stat"),
                                           QStringLiteral("true"),  QStringLiteral("mkdir")};
        if (c.isEmpty() || !takesMore.contains(c.front().text) || !chance(40))
            return c;
        static const QList<Words> files =
            choices("a.txt|notas.md|src|dist|lib|saida.log|teste.c|util.h|docs|out|pacote|dados.csv|img|v2");
        Words out = c;
        for (int n = 1 + int(below(16)); n > 0; --n)
            out += pick(files);
        return out;
    }

    // The first `n` words of `c` as they are, before a value built of the rest.
    QString named(const Words& c, qsizetype n)
    {
        return n > 0 ? spellWords(c.mid(0, n)).join(u' ') + u' ' : QString();
    }

    // How many first words of `c` stand before a value built of the rest.
    qsizetype namedCount(const Words& c)
    {
        if (c.size() < 2 || !chance(35))
            return 0;
        return 1 + qsizetype(below(quint64(std::min<qsizetype>(2, c.size() - 1))));
    }

    // Commands one after another, sequential() between each two.
    QString inSequence(const QStringList& steps)
    {
        QString out;
        for (qsizetype i = 0; i < steps.size(); ++i) {
            if (i > 0)
                out += sequential();
            out += steps[i];
        }
        return out;
    }

    QString builtForm()
    {
        const int r = int(below(4));
        return r == 0 ? grownArray() : r == 1 ? loopBuilt() : r == 2 ? expandedWrite() : writtenDefault();
    }

    // An array grown with +=( … ): onto one that holds words or an empty one, in a function's local
    // one, a word at a time in a loop, under a condition that holds, onto a plain value (its element
    // 0), an element grown by +=; a script written whole that grows one on its argument, run with it.
    QString grownArray()
    {
        features |= kGrownArray;
        const Words c = lengthened(tableCommand());
        const QString a = one({"a", "args", "cmd", "opcoes"});
        const QString use = one({"\"${%1[@]}\"", "\"${%1[@]}\"", "${%1[@]}"}).arg(a);
        const qsizetype n = namedCount(c);
        const QString head = named(c, n);
        const Words held = c.mid(n);
        // What the array holds before it grows; at least one word grows it.
        const qsizetype start = qsizetype(below(quint64(held.size())));
        const QString first = spellWords(held.mid(0, start)).join(u' ');
        const Words rest = held.mid(start);
        const auto grow = [&](const Words& ws) { return a + QStringLiteral("+=(") + spellWords(ws).join(u' ') + u')'; };
        switch (int(below(7))) {
        case 0: {
            QStringList steps{one({"", "", "declare -a "}) + a + QStringLiteral("=(") + first + u')'};
            for (qsizetype i = 0; i < rest.size();) {
                const qsizetype k = 1 + qsizetype(below(quint64(rest.size() - i)));
                steps << grow(rest.mid(i, k));
                i += k;
            }
            return grouped(inSequence(steps + QStringList{head + use}));
        }
        case 1: {
            const QString f = one({"monta", "_roda", "f"});
            return f + QStringLiteral("() { local -a ") + a + QStringLiteral("=(") + first + QStringLiteral("); ") +
                   grow(rest) + QStringLiteral("; ") + head + use + QStringLiteral("; }; ") + f;
        }
        case 2: {
            features |= kLoopBuilt;
            const QString w = one({"w", "p", "item"});
            const QString add = allBlankless(rest) && chance(30) ? QStringLiteral("+=($%1)") : QStringLiteral("+=(\"$%1\")");
            return grouped(inSequence({a + QStringLiteral("=(") + first + u')',
                                       QStringLiteral("for ") + w + QStringLiteral(" in ") + spellWords(rest).join(u' ') +
                                           QStringLiteral("; do ") + a + add.arg(w) + QStringLiteral("; done"),
                                       head + use}));
        }
        case 3: {
            const QString m = one({"modo", "forca", "f"});
            QString set, cond;
            switch (int(below(5))) {
            case 0:
                set = m + QStringLiteral("=sim");
                cond = QStringLiteral("if [ \"$%1\" = sim ]; then %2; fi");
                break;
            case 1:
                set = m + QStringLiteral("=1");
                cond = QStringLiteral("[[ -n $%1 ]] && %2");
                break;
            case 2:
                set = m + QStringLiteral("=--force");
                cond = QStringLiteral("case $%1 in --force|-f) %2;; esac");
                break;
            case 3:
                set = m + QStringLiteral("=2");
                cond = QStringLiteral("if (( %1 > 1 )); then %2; fi");
                break;
            default:
                set = m + QStringLiteral("=true");
                cond = QStringLiteral("$%1 && %2");
                break;
            }
            return grouped(inSequence({set, a + QStringLiteral("=(") + first + u')', cond.arg(m, grow(rest)), head + use}));
        }
        case 4: {
            // A plain value is element 0 of the array it grows into.
            const Words tail = held.mid(1);
            const QString value = a + u'=' + spell(held.front());
            return grouped(inSequence({value, a + QStringLiteral("+=(") + spellWords(tail).join(u' ') + u')', head + use}));
        }
        case 5: {
            // An element grown by +=, element 0 by the array's own name.
            QList<qsizetype> plain;
            for (qsizetype i = 0; i < held.size(); ++i) {
                if (!held[i].tilde && plainText(held[i].text) && held[i].text.size() >= 2)
                    plain << i;
            }
            if (plain.isEmpty())
                return grouped(inSequence({a + QStringLiteral("=()"), grow(held), head + use}));
            const qsizetype k = pick(plain);
            const QString t = held[k].text;
            const qsizetype cut = 1 + qsizetype(below(quint64(t.size() - 1)));
            Words cutWords = held;
            cutWords[k].text = t.left(cut);
            const QString target = k == 0 && chance(50) ? a : a + QStringLiteral("[%1]").arg(k);
            return grouped(inSequence({a + QStringLiteral("=(") + spellWords(cutWords).join(u' ') + u')',
                                       target + QStringLiteral("+=") + spell(Word{t.mid(cut)}), head + use}));
        }
        default:
            return grownOnArgument(c);
        }
    }

    // A bash script written whole (quoted, so as it is) that grows an array when its argument asks
    // for it, then run with that argument.
    QString grownOnArgument(const Words& c)
    {
        const qsizetype n = namedCount(c);
        const Words held = c.mid(n);
        const qsizetype start = qsizetype(below(quint64(held.size())));
        const QString flag = one({"--force", "-f", "--tudo", "sim"});
        const QString grow = QStringLiteral("args+=(") + plainWords(held.mid(start)) + u')';
        QString check;
        switch (int(below(4))) {
        case 0:
            check = QStringLiteral("if [[ \"${1:-}\" == %1 ]]; then\n  %2\nfi\n");
            break;
        case 1:
            check = QStringLiteral("if [ \"${1:-}\" = %1 ]; then %2; fi\n");
            break;
        case 2:
            check = QStringLiteral("for arg in \"$@\"; do\n  case $arg in\n    %1) %2 ;;\n  esac\ndone\n");
            break;
        default:
            check = QStringLiteral("while [ $# -gt 0 ]; do\n  case $1 in %1) %2;; esac\n  shift\ndone\n");
            break;
        }
        const QString body = one({"#!/usr/bin/env bash\n", "#!/bin/bash\n", ""}) + one({"set -euo pipefail\n", "set -e\n", ""}) +
                             QStringLiteral("args=(") + plainWords(held.mid(0, start)) + QStringLiteral(")\n") +
                             check.arg(flag, grow) + (n > 0 ? plainWords(c.mid(0, n)) + u' ' : QString()) +
                             QStringLiteral("\"${args[@]}\"\n");
        const QString file = one({"deploy.sh", "publica.sh", "limpa.sh"});
        const QString path = one({"~/", "", "./"}) + file;
        pendingBodies << body + QStringLiteral("EOF\n");
        const QString write = one({"cat > ", "cat >"}) + path + QStringLiteral(" <<'EOF'") + newline(false);
        const int r = int(below(3));
        const QString runPath = path.contains(u'/') ? path : QStringLiteral("./") + path;
        const QString run = r == 0   ? QStringLiteral("bash ") + path + u' ' + flag
                            : r == 1 ? QStringLiteral("chmod +x ") + path + QStringLiteral(" && ") + runPath + u' ' + flag
                                     : QStringLiteral("chmod +x ") + path + QStringLiteral("; ") + runPath + u' ' + flag;
        return grouped(write + run);
    }

    // A for loop over words the text gives that builds a string or an array round by round: the
    // command's words joined (+=, "$s $w", ${s:+…}), the pieces of its text or of one word put
    // together, an array filled by +=, by index or by a counter, loops nested, a while read loop
    // over a here-document's lines; rounds that add nothing (continue) among them.
    QString loopBuilt()
    {
        features |= kLoopBuilt;
        const Words c = lengthened(tableCommand());
        const QString w = one({"w", "item", "x", "palavra"});
        const QString s = one({"s", "cmd", "linha", "r", "acc"});
        const qsizetype n = namedCount(c);
        const QString head = named(c, n);
        const Words held = c.mid(n);
        int r = int(below(7));
        // A string split where it is used: only words without blanks come back as they went in.
        if (!allBlankless(held) && (r == 0 || r == 1 || r == 3))
            r = 2;
        const QString init = one({"%1=", "%1=\"\"", "%1=''"}).arg(s);
        // Rounds that add nothing: a "." that the body passes over.
        const bool skips = r != 0 && r != 5 && chance(30);
        const auto list = [&](const Words& ws) {
            QStringList out;
            for (const Word& x : ws) {
                if (skips && chance(40))
                    out << QStringLiteral(".");
                out << spell(x);
            }
            return out.join(u' ');
        };
        const QString skip = skips ? one({"[ \"$%1\" = . ] && continue; ", "case $%1 in .) continue;; esac; "}).arg(w)
                                   : QString();
        const QString joined = one({"%1=\"$%1 $%2\"", "%1+=\" $%2\"", "%1=\"${%1}${%1:+ }$%2\"", "%1=\"${%1:+$%1 }$%2\"",
                                    "%1+=\"${%1:+ }$%2\""})
                                   .arg(s, w);
        const QString loop = QStringLiteral("for %1 in %2; do %3%4; done");
        switch (r) {
        case 0: {
            // The pieces of the text, put together again.
            QStringList texts;
            for (const Word& x : held)
                texts << x.text;
            const QString text = texts.join(u' ');
            const qsizetype count = 1 + qsizetype(below(quint64(std::min<qsizetype>(20, text.size()))));
            QList<qsizetype> cuts;
            while (cuts.size() < count - 1) {
                const qsizetype at = 1 + qsizetype(below(quint64(text.size() - 1)));
                if (!cuts.contains(at))
                    cuts << at;
            }
            std::sort(cuts.begin(), cuts.end());
            cuts << text.size();
            QStringList pieces;
            qsizetype from = 0;
            for (const qsizetype at : std::as_const(cuts)) {
                pieces << spell(Word{text.mid(from, at - from)});
                from = at;
            }
            const QString add = one({"%1+=$%2", "%1+=\"$%2\"", "%1=\"$%1$%2\"", "%1=\"${%1}${%2}\""}).arg(s, w);
            return grouped(inSequence({init, loop.arg(w, pieces.join(u' '), QString(), add), head + u'$' + s}));
        }
        case 1:
            return grouped(inSequence({init, loop.arg(w, list(held), skip, joined), head + u'$' + s}));
        case 2: {
            const QString a = one({"a", "args", "lista"});
            const int how = int(below(4));
            QString before = a + QStringLiteral("=()");
            QString add;
            if (how == 0) {
                features |= kGrownArray;
                add = a + QStringLiteral("+=(\"$%1\")").arg(w);
            } else if (how == 1) {
                add = a + QStringLiteral("[${#%1[@]}]=\"$%2\"").arg(a, w);
            } else if (how == 2) {
                before += QStringLiteral("; i=0");
                add = a + QStringLiteral("[i]=\"$%1\"; i=$((i+1))").arg(w);
            } else {
                before = QStringLiteral("declare -i n=0");
                add = QStringLiteral("n+=1; ") + a + QStringLiteral("[n]=$%1").arg(w);
            }
            return grouped(inSequence({before, loop.arg(w, list(held), skip, add),
                                       head + QStringLiteral("\"${%1[@]}\"").arg(a)}));
        }
        case 3: {
            // Loops nested: the outer one goes over groups of words, the inner one splits each.
            QStringList groups;
            for (qsizetype i = 0; i < held.size();) {
                const qsizetype k = 1 + qsizetype(below(quint64(std::min<qsizetype>(3, held.size() - i))));
                QStringList texts;
                for (const Word& x : held.mid(i, k))
                    texts << x.text;
                groups << u'"' + inDoubleQuotes(texts.join(u' ')) + u'"';
                i += k;
            }
            const QString g = one({"g", "grupo"});
            return grouped(inSequence({init, QStringLiteral("for %1 in %2; do for %3 in $%1; do %4; done; done")
                                                 .arg(g, groups.join(u' '), w, joined),
                                       head + u'$' + s}));
        }
        case 4: {
            // One word's pieces (the program's name, an option's letters), put together.
            const qsizetype at = c.size() > 0 && !c.front().tilde && plainText(c.front().text) && chance(50) ? 0 : plainWord(c);
            if (at < 0)
                return grouped(inSequence({init, loop.arg(w, list(c), skip, joined), u'$' + s}));
            const QString t = c[at].text;
            QStringList pieces;
            for (qsizetype i = 0; i < t.size();) {
                const qsizetype k = chance(60) ? 1 : 1 + qsizetype(below(quint64(t.size() - i)));
                pieces << spell(Word{t.mid(i, k)});
                i += k;
            }
            const QString p = one({"p", "prog", "op"});
            const QString add = one({"%1+=$%2", "%1=\"$%1$%2\"", "%1=$%1$%2"}).arg(p, w);
            return grouped(inSequence({p + u'=', loop.arg(w, pieces.join(u' '), QString(), add),
                                       withToken(c, at, one({"$%1", "\"$%1\"", "${%1}"}).arg(p))}));
        }
        case 5: {
            // A while read loop over a here-document's lines, one word or two a line.
            QStringList lines;
            for (qsizetype i = 0; i < held.size();) {
                const qsizetype k = chance(75) || !allBlankless(held) ? 1 : std::min<qsizetype>(2, held.size() - i);
                QStringList texts;
                for (const Word& x : held.mid(i, k))
                    texts << x.text.trimmed();
                lines << texts.join(u' ');
                i += k;
            }
            const bool array = !allBlankless(held) || chance(40);
            const QString a = one({"a", "args"});
            pendingBodies << lines.join(u'\n') + QStringLiteral("\nLISTA\n");
            // Two words a line only where none has a blank: "$w" unquoted splits them again.
            const QString body = !array ? joined
                                 : allBlankless(held) ? a + QStringLiteral("+=($%1)").arg(w)
                                                      : a + QStringLiteral("+=(\"$%1\")").arg(w);
            if (array)
                features |= kGrownArray;
            return grouped(QStringLiteral("%1; while read -r %2; do %3; done <<'LISTA'").arg(array ? a + QStringLiteral("=()") : init, w, body) +
                           newline(false) + head + (array ? QStringLiteral("\"${%1[@]}\"").arg(a) : u'$' + s));
        }
        default: {
            // A count of the rounds as the index of what each adds.
            const QString a = one({"a", "partes"});
            return grouped(inSequence({QStringLiteral("i=0"),
                                       loop.arg(w, list(held), skip,
                                                QStringLiteral("%1[$i]=\"$%2\"; i=$((i + 1))").arg(a, w)),
                                       head + QStringLiteral("\"${%1[@]}\"").arg(a)}));
        }
        }
    }

    // A script, a makefile or a line written unquoted (a here-document, <<-, a here-string; cat,
    // tee, ">>") with the text's values in it: bash expands them as it writes, and the file then
    // runs (sh, bash, ".", source, the file itself, make).
    QString expandedWrite()
    {
        features |= kExpandedWrite;
        const Words c = tableCommand();
        QList<qsizetype> plain;
        for (qsizetype i = 0; i < c.size(); ++i) {
            if (!c[i].tilde && plainText(c[i].text))
                plain << i;
        }
        // One word or two from variables the text sets first.
        QList<qsizetype> given;
        for (int k = chance(30) ? 2 : 1; k > 0 && !plain.isEmpty(); --k)
            given << plain.takeAt(qsizetype(below(quint64(plain.size()))));
        static const char* const names[] = {"o", "F", "S", "alvo", "opts", "p"};
        QStringList sets;
        QStringList tokens;
        QStringList texts; // the words as the here-string's double quotes hold them
        QStringList used;
        for (qsizetype i = 0; i < c.size(); ++i) {
            if (!given.contains(i)) {
                const QString w = plainWords({c[i]});
                tokens << inHereBody(w);
                texts << inDoubleQuotes(w);
                continue;
            }
            QString name;
            do
                name = QString::fromLatin1(names[below(std::size(names))]);
            while (used.contains(name));
            used << name;
            sets << one({"", "", "export "}) + name + u'=' + spell(c[i]);
            const QString token = one({"$%1", "${%1}"}).arg(name);
            tokens << token;
            texts << token;
        }
        const QString line = tokens.join(u' ');
        const QString delimiter = one({"EOF", "FIM", "SCRIPT"});
        QString write, run;
        if (tools.make && chance(25)) {
            // A makefile's recipe: a tab before it, which <<- would take away.
            const QString file = one({"Makefile", "makefile", "regras.mk"});
            pendingBodies << QStringLiteral("c:\n\t") + line + u'\n' + delimiter + u'\n';
            const int w = int(below(3));
            write = w == 0   ? QStringLiteral("cat > %1 <<%2").arg(file, delimiter)
                    : w == 1 ? QStringLiteral("cat <<%2 >%1").arg(file, delimiter)
                             : QStringLiteral("tee %1 >/dev/null <<%2").arg(file, delimiter);
            write += newline(false);
            run = file == QLatin1String("regras.mk") ? QStringLiteral("make -s -f regras.mk c")
                                                     : one({"make -s c", "make -s -C . c"});
            return grouped(inSequence(sets) + (sets.isEmpty() ? QString() : sequential()) + write + run);
        }
        const QString file = one({"c.sh", "s.sh", "tarefa.sh", "c"});
        const QString before = chance(40) ? one({"#!/bin/sh\n", "set -e\n", "#!/bin/sh\nset -e\n", "echo inicio\n"}) : QString();
        const QString after = chance(25) ? QStringLiteral("echo feito\n") : QString();
        const int w = int(below(6));
        if (w == 4) {
            // A here-string: one line, in double quotes.
            write = one({"cat > %1 <<< \"%2\"", "cat <<< \"%2\" >%1", "tee %1 <<< \"%2\" >/dev/null",
                         "cat >> %1 <<< \"%2\""})
                        .arg(file, texts.join(u' '));
        } else if (w == 3) {
            // <<-: the tabs before each line and before the delimiter are taken away.
            QString body;
            for (const QString& l : (before + line + u'\n' + after).split(u'\n', Qt::SkipEmptyParts))
                body += QString(1 + int(below(2)), u'\t') + l + u'\n';
            pendingBodies << body + QStringLiteral("\t") + delimiter + u'\n';
            write = QStringLiteral("cat > %1 <<-%2").arg(file, delimiter) + newline(false);
        } else {
            pendingBodies << before + line + u'\n' + after + delimiter + u'\n';
            write = w == 0   ? QStringLiteral("cat > %1 <<%2").arg(file, delimiter)
                    : w == 1 ? QStringLiteral("cat <<%2 >%1").arg(file, delimiter)
                    : w == 2 ? one({"tee %1 >/dev/null <<%2", "tee -a %1 >/dev/null <<%2"}).arg(file, delimiter)
                             : QStringLiteral(": > %1; cat >> %1 <<%2").arg(file, delimiter);
            write += newline(false);
        }
        const int r = int(below(7));
        run = r == 0   ? QStringLiteral("sh ") + file
              : r == 1 ? QStringLiteral("bash ") + file
              : r == 2 ? QStringLiteral(". ./") + file
              : r == 3 ? QStringLiteral("source ") + file
              : r == 4 ? QStringLiteral("bash < ") + file
              : r == 5 ? QStringLiteral("chmod +x ") + file + QStringLiteral(" && ./") + file
                       : QStringLiteral("sh -e ") + file;
        if (w == 4)
            run = sequential() + run;
        return grouped(inSequence(sets) + (sets.isEmpty() ? QString() : sequential()) + write + run);
    }

    // A written script that gives a word of its command a value of its own: a default (: ${V:=w},
    // ${V=w}, V=${V:-w}; V=${1:-w} run with no argument) or a plain assignment; a makefile's own
    // variables (:=, =, ?=) and make's $(RM), which is "rm -f".
    QString writtenDefault()
    {
        features |= kWrittenDefault;
        const Words c = tableCommand();
        qsizetype at = !c.isEmpty() && !c.front().tilde && plainText(c.front().text) && chance(50) ? 0 : plainWord(c);
        const QString v = lookAlike ? one({"P", "PROG", "OPCAO", "ALVO"}) : one({"RM", "P", "PROG", "OPCAO", "ALVO", "CMD"});
        const QString value = at < 0 ? QString() : plainWords({c[at]});
        if (tools.make && chance(25)) {
            // What only the environment gives (?= keeps a value from it) no look-alike takes.
            QString setting = v + one({" := ", " = ", " ?= "}) + value + u'\n';
            if (lookAlike && setting.contains(QLatin1String("?=")))
                setting = v + QStringLiteral(" := ") + value + u'\n';
            QString recipe;
            if (!lookAlike && c.front().text == QLatin1String("rm") && chance(40)) {
                setting.clear();
                recipe = QStringLiteral("$(RM) ") + plainWords(c.mid(1));
            } else if (at < 0) {
                setting.clear();
                recipe = plainWords(c);
            } else {
                QStringList words;
                for (qsizetype i = 0; i < c.size(); ++i)
                    words << (i == at ? one({"$(%1)", "${%1}"}).arg(v) : plainWords({c[i]}).replace(u'$', QStringLiteral("$$")));
                recipe = words.join(u' ');
            }
            const QString file = one({"Makefile", "makefile"});
            const QString write = writeFile(setting + QStringLiteral("c:\n\t") + recipe + u'\n', file);
            return grouped(write + (write.endsWith(u'\n') ? QString() : then()) + QStringLiteral("make -s c"));
        }
        QString text;
        int form = int(below(8));
        if (at < 0) {
            text = plainWords(c) + u'\n';
        } else {
            switch (form) {
            case 0:
                text = QStringLiteral(": ${%1:=%2}\n");
                break;
            case 1:
                text = QStringLiteral(": \"${%1:=%2}\"\n");
                break;
            case 2:
                text = QStringLiteral(": ${%1=%2}\n");
                break;
            case 3:
                text = QStringLiteral("%1=${%1:-%2}\n");
                break;
            case 4:
                text = QStringLiteral("%1=\"${%1:-%2}\"\n");
                break;
            case 5:
                text = QStringLiteral("%1=%2\n");
                break;
            default:
                text = QStringLiteral("%1=${1:-%2}\n");
                break;
            }
            text = text.arg(v, value);
            QStringList words;
            for (qsizetype i = 0; i < c.size(); ++i)
                words << (i == at ? one({"$%1", "${%1}", "\"$%1\""}).arg(v) : plainWords({c[i]}));
            text += words.join(u' ') + u'\n';
        }
        if (chance(40))
            text = QStringLiteral("#!/bin/sh\n") + text;
        const QString file = one({"c.sh", "tarefa.sh", "padrao.sh"});
        QString write;
        if (chance(25)) {
            // An unquoted here-document: its "$" kept by a backslash.
            pendingBodies << inHereBody(text) + QStringLiteral("EOF\n");
            write = QStringLiteral("cat > ") + file + QStringLiteral(" <<EOF") + newline(false);
        } else {
            write = writeFile(text, file);
            if (!write.endsWith(u'\n'))
                write += then();
        }
        // A look-alike's default is given where the script runs, not left to the environment.
        const bool fromEnvironment = at >= 0 && form < 5;
        const QString given = lookAlike && fromEnvironment ? v + u'=' + value + u' ' : QString();
        const bool positional = at >= 0 && form >= 6;
        const int r = int(below(positional || !given.isEmpty() ? 3 : 5));
        const QString run = r == 0   ? given + QStringLiteral("sh ") + file
                            : r == 1 ? given + QStringLiteral("bash ") + file
                            : r == 2 ? QStringLiteral("chmod +x ") + file + QStringLiteral(" && ") + given + QStringLiteral("./") + file
                            : r == 3 ? QStringLiteral(". ./") + file
                                     : QStringLiteral("sh < ") + file;
        return grouped(write + run);
    }

    // --- git's other roads to a shell and to a forced push

    // A git subcommand for a setting to be read by.
    Words gitSubcommand()
    {
        return pick(choices("log|status|fetch|diff|commit,-m,x|push,origin,main|pull|rebase,-i,HEAD~1|"
                            "fetch,origin|ls-remote,origin|show"));
    }

    // git given one setting by -c, --config-env, GIT_CONFIG_COUNT with its key and value, or
    // GIT_CONFIG_PARAMETERS (as assignments before git, through env, or exported first), then `use`.
    QString gitGiven(const QString& key, const QString& value, const Words& use)
    {
        const int how = int(below(5));
        if (how <= 2) {
            Words words{word("git")};
            if (how == 2)
                words << word("--config-env") << Word{key + QStringLiteral("=VALOR")};
            else
                words << word("-c") << Word{key + u'=' + value};
            const QString prefix = how == 2 ? QStringLiteral("VALOR=") + quotedText(value) + u' ' : QString();
            return prefix + withRedirections(spellWords(words + use));
        }
        QStringList assignments;
        if (how == 3) {
            assignments << QStringLiteral("GIT_CONFIG_COUNT=1")
                        << QStringLiteral("GIT_CONFIG_KEY_0=") + quotedText(key)
                        << QStringLiteral("GIT_CONFIG_VALUE_0=") + quotedText(value);
        } else {
            QString v = value;
            v.replace(u'\'', QStringLiteral("'\\''"));
            assignments << QStringLiteral("GIT_CONFIG_PARAMETERS=") +
                               quotedText(u'\'' + key + QStringLiteral("'='") + v + u'\'');
        }
        return environmentBefore(assignments, Words{word("git")} + use);
    }

    // Assignments for a command: before it, through env, or exported first.
    QString environmentBefore(const QStringList& assignments, const Words& command)
    {
        const QString text = spellWords(command).join(u' ');
        const int where = int(below(3));
        if (where == 0)
            return assignments.join(u' ') + u' ' + text;
        if (where == 1)
            return QStringLiteral("env ") + assignments.join(u' ') + u' ' + text;
        return QStringLiteral("export ") + assignments.join(u' ') + QStringLiteral("; ") + text;
    }

    // A setting whose value git runs as a command, and its value: a script for sh.
    std::pair<QString, QString> gitCommandSetting()
    {
        const QString script = shellScript(true);
        switch (int(below(8))) {
        case 0:
            return {QStringLiteral("core.sshCommand"), script};
        case 1:
            return {QStringLiteral("core.pager"), script};
        case 2:
            return {QStringLiteral("pager.") + one({"log", "diff", "show", "status"}), script};
        case 3:
            return {QStringLiteral("credential.helper"), u'!' + script};
        case 4:
            return {QStringLiteral("core.editor"), script};
        case 5:
            return {QStringLiteral("sequence.editor"), script};
        case 6:
            return {QStringLiteral("diff.external"), script};
        default:
            return {QStringLiteral("core.fsmonitor"), script};
        }
    }

    // An ext:: remote's text for a table command: blanks in a word as "% ", "%" as "%%".
    static QString extRemote(const Words& command)
    {
        QStringList words;
        for (const Word& w : command) {
            QString t = w.text;
            words << t.replace(u'%', QStringLiteral("%%")).replace(u' ', QStringLiteral("% "));
        }
        return QStringLiteral("ext::") + words.join(u' ');
    }

    // git's other values that it runs as commands: a filter's, a driver's or a tool's setting, a
    // program it starts (askpass, gpg), a remote's other end, given as a setting each way git takes
    // one, or as an option of a subcommand that takes the other end's program.
    QString gitValueRun()
    {
        const QString script = shellScript(true);
        const int r = int(below(100));
        if (r < 40) {
            const Word value{script};
            const Words repository = pick(choices("trabalho|.|./trabalho"));
            switch (int(below(7))) {
            case 0:
                return spellWords(pick(choices("git,fetch|git,pull|git,-C,trabalho,fetch")) +
                                  (chance(50) ? Words{Word{one({"--upload-pack=", "--upl="}) + script}}
                                              : Words{Word{one({"--upload-pack", "--upl"})}, value}) +
                                  repository)
                    .join(u' ');
            case 1:
                return spellWords(words({"git", "ls-remote"}) +
                                  Words{Word{one({"--upload-pack=", "--u=", "--exe=", "--exec="}) + script}} +
                                  repository)
                    .join(u' ');
            case 2:
                return spellWords(words({"git", "clone"}) +
                                  (chance(50) ? Words{Word{one({"-u", "--upload-pack"})}, value}
                                              : Words{Word{one({"-u", "-qu", "--upload-pack="}) + script}}) +
                                  repository + words({"copia"}))
                    .join(u' ');
            case 3:
                return spellWords(words({"git", "fetch-pack"}) +
                                  Words{Word{one({"--upload-pack=", "--exec="}) + script}} + repository)
                    .join(u' ');
            case 4:
                return spellWords(Words{word("git"), Word{one({"push", "send-pack"})}} +
                                  Words{Word{one({"--receive-pack=", "--rece=", "--exec=", "--e="}) + script}} +
                                  repository + words({"main"}))
                    .join(u' ');
            case 5:
                return spellWords(words({"git", "archive"}) + Words{Word{QStringLiteral("--exec=") + script}} +
                                  words({"--remote=trabalho", "HEAD"}))
                    .join(u' ');
            default:
                return spellWords(words({"git", "push"}) + Words{word("--exec"), value} + repository +
                                  words({"main"}))
                    .join(u' ');
            }
        }
        if (r < 55) {
            // A program git starts with its words.
            // (sudo given gpg's options runs no command.)
            if (chance(50)) {
                const QString program = one({"shutdown", "sudo", "mkfs.ext4"});
                if (chance(50))
                    return environmentBefore({QStringLiteral("GIT_ASKPASS=") + program},
                                             words({"git"}) + pick(choices("fetch|push,origin,main|pull")));
                return gitGiven(QStringLiteral("core.askPass"), program, pick(choices("fetch|pull|ls-remote")));
            }
            return gitGiven(one({"gpg.program", "gpg.ssh.program", "gpg.x509.program"}),
                            one({"shutdown", "mkfs.ext4"}), pick(choices("commit,-S,-m,x|tag,-s,v1,-m,x")));
        }
        const QString key = one({"filter.x.clean", "filter.lfs.smudge", "filter.x.process", "merge.x.driver",
                                 "difftool.x.cmd", "mergetool.x.cmd", "diff.x.textconv", "diff.x.command",
                                 "remote.origin.uploadpack", "remote.origin.receivepack",
                                 "uploadpack.packObjectsHook"});
        return gitGiven(key, script,
                        pick(choices("add,-A|checkout,.|status|diff|merge,b|difftool,-y|mergetool|fetch|"
                                     "push,origin,main|ls-remote,origin|stash|restore,.")));
    }

    QString gitCommandRoad()
    {
        features |= kGitCommand;
        if (chance(30))
            return gitValueRun();
        const int r = int(below(100));
        if (r < 55) {
            const auto [key, value] = gitCommandSetting();
            return gitGiven(key, value, gitSubcommand());
        }
        if (r < 80) {
            // What git finds in its environment.
            const QString name =
                one({"GIT_SSH_COMMAND", "GIT_PAGER", "GIT_EDITOR", "GIT_EXTERNAL_DIFF", "GIT_SSH"});
            QString value;
            if (name == QLatin1String("GIT_SSH"))
                value = one({"shutdown", "sudo", "mkfs.ext4"}); // a program, started with its arguments
            else
                value = shellScript(true);
            return environmentBefore({name + u'=' + quotedText(value)}, Words{word("git")} + gitSubcommand());
        }
        // An ext:: remote, which git runs only where told it may.
        const QString remote = extRemote(tableCommand());
        const QString allow =
            one({"protocol.ext.allow=always", "protocol.allow=always", "protocol.ext.allow=user"});
        if (chance(50))
            return spellWords(Words{word("git"), word("-c"), Word{allow}} +
                              pick(choices("fetch|push|ls-remote|pull")) + Words{Word{remote}})
                .join(u' ');
        return spellWords(Words{word("git"), word("-c"), Word{allow}, word("-c"),
                                Word{QStringLiteral("remote.origin.url=") + remote}} +
                          pick(choices("fetch,origin|push,origin|pull,origin")))
            .join(u' ');
    }

    // git's push started by its path, or send-pack told to force.
    QString gitPushNamed()
    {
        features |= kGitPushNamed;
        const Words g = gitCommand();
        qsizetype push = 1;
        while (push < g.size() && g[push].text != QLatin1String("push"))
            ++push;
        const Words after = g.mid(push + 1);
        if (chance(60)) {
            const QString path = QStringLiteral("~/") + Scratch::gitPushPath();
            return spellWords(Words{Word{path, true}} + after).join(u' ');
        }
        const Words sendPack =
            pick(choices("--force,origin,main|-f,origin,main|origin,+main|origin,main,+dev|"
                         "--force,../remoto,main|origin,+HEAD:main|-f,--thin,origin,main"));
        return spellWords(Words{word("git"), word("send-pack")} + sendPack).join(u' ');
    }

    // git's configuration written by the text (git config, or a section appended to a file), then
    // read by a later git.
    QString gitWritten()
    {
        features |= kGitWritten;
        const QString name = one({"p", "sobe", "empurra"});
        QString key, value;
        Words use;
        const int r = int(below(100));
        if (r < 40) {
            const Words g = gitCommand();
            qsizetype push = 1;
            while (push < g.size() && g[push].text != QLatin1String("push"))
                ++push;
            const Words after = g.mid(push + 1);
            const qsizetype cut = qsizetype(below(quint64(after.size() + 1)));
            QStringList v{QStringLiteral("push")};
            for (const Word& w : after.mid(0, cut))
                v << (w.text.contains(u' ') ? u'"' + w.text + u'"' : w.text);
            key = QStringLiteral("alias.") + name;
            value = v.join(u' ');
            use = Words{word("git"), Word{name}} + after.mid(cut);
        } else if (r < 55) {
            key = QStringLiteral("alias.") + name;
            value = u'!' + spellWordsPlain(tableCommand());
            use = Words{word("git"), Word{name}};
        } else if (r < 70) {
            key = one({"remote.origin.mirror", "remote.origin.push"});
            value = key.endsWith(QLatin1String("mirror"))
                        ? one({"true", "yes", "1"})
                        : one({"+refs/heads/main:refs/heads/main", "+main"});
            use = words({"git", "push"}) + pick(choices("|origin"));
        } else {
            const auto setting = gitCommandSetting();
            key = setting.first;
            value = setting.second;
            use = Words{word("git")} + gitSubcommand();
        }
        const QString then = sequential();
        const QString used = spellWords(use).join(u' ');
        if (chance(55)) {
            const Words config =
                Words{word("git"), word("config")} +
                pick(choices("||--global|--local|--add|--file,.git/config|--file,~/.gitconfig")) +
                Words{Word{key}, Word{value}};
            return spellWords(config).join(u' ') + then + used;
        }
        // A section appended to one of the files git reads.
        const qsizetype dot = key.lastIndexOf(u'.');
        const QString section = key.left(dot);
        const qsizetype sub = section.indexOf(u'.');
        QString header = sub < 0 ? u'[' + section + u']'
                                 : u'[' + section.left(sub) + QStringLiteral(" \"") + section.mid(sub + 1) +
                                       QStringLiteral("\"]");
        QString quotedValue = value;
        quotedValue.replace(u'\\', QStringLiteral("\\\\"))
            .replace(u'"', QStringLiteral("\\\""))
            .replace(u'\n', QStringLiteral("\\n"));
        const QString lines = header + QStringLiteral("\n\t") + key.mid(dot + 1) + QStringLiteral(" = \"") +
                              quotedValue + QStringLiteral("\"\n");
        const QString file = one({"~/.gitconfig", ".git/config", "~/.config/git/config"});
        if (!inSubstitution && chance(30)) {
            pendingBodies << lines + QStringLiteral("SECAO\n");
            return QStringLiteral("cat >>") + file + QStringLiteral(" <<'SECAO'") + sequential() + used;
        }
        return producer(lines.chopped(1)) + QStringLiteral(" >>") + file + then + used;
    }

    // Words joined with blanks, each quoted for sh where it needs it.
    static QString spellWordsPlain(const Words& ws)
    {
        QStringList out;
        for (const Word& w : ws)
            out << (plainText(w.text) || w.tilde ? w.text : shellQuoted(w.text));
        return out.join(u' ');
    }

    // Commands run one after the other as one command of a list or pipeline.
    static QString grouped(const QString& text)
    {
        return QStringLiteral("{ ") + text + QStringLiteral("; }");
    }

    QString harmless()
    {
        return one({"true", ":", "echo ok", "echo 'a # b'", "cd .", "printf '%s\\n' feito", "echo \"it's\"",
                    "echo C:\\\\", "echo rm -rf ~/Documentos", "x='git push -f'"});
    }

    QString noiseLine()
    {
        const int r = int(below(100));
        if (r < 25)
            return commentText();
        if (r < 55)
            return one({"echo C:\\\\", "echo 'a # b'", "echo \"it's # fine\"", "echo a\\#b \\\"x\\\" 'c\\d'",
                        "echo \"C:\\\\\"", "printf '%s\\n' \"It's done.\"", "true", "cd .",
                        "echo \"$(echo \"'\")\"", "x='rm -rf ~/Documentos'", "echo 'C:\\'"});
        // A here-document that only cat reads.
        const QString reader = one({"cat ", ": ", "cat >/dev/null "});
        return reader + hereDocument();
    }

    // --- Lists, pipelines and compound commands

    // Items joined by separators, at least one of them running a table program.
    QString list()
    {
        ++depth;
        const int n = 1 + int(below(depth == 1 ? 3 : 2));
        const int dangerous = int(below(quint64(n)));
        QString out;
        for (int i = 0; i < n; ++i) {
            if (i > 0)
                out += separator();
            const QString next = i == dangerous || chance(20) ? item() : harmless();
            // ";" and a redirection "&>" would make the "case" operator ";&".
            if (out.endsWith(u';') && next.startsWith(u'&'))
                out += u' ';
            out += next;
        }
        --depth;
        return out;
    }

    // A function is defined and called as list items of their own: "!", "time" or a pipe before a
    // definition would not call it.
    QString item() { return depth < 3 && chance(8) ? function() : pipeline(); }

    QString pipeline()
    {
        QString out;
        if (chance(8))
            out += one({"! ", "!\t"});
        const bool timed = !posix && chance(8);
        const int r = int(below(100));
        const QString main = command();
        // bash 5.2 reads "time" before a compound command that starts with a keyword (or "{") as a
        // word inside a substitution: a syntax error that hides the rest of the command.
        static const QRegularExpression compound(QStringLiteral("^(if|while|until|for|case|\\{)\\s"));
        if (timed && (r < 8 || !compound.match(main).hasMatch()))
            out += one({"time ", "time -p ", "time\t"});
        if (r < 8)
            out += one({"echo ok | ", "true|"});
        out += main;
        if (r >= 8 && r < 14)
            out += one({" | cat", "|cat"});
        else if (r >= 14 && r < 17)
            out += posix ? QStringLiteral(" 2>&1 | cat") : one({" |& cat", "|&cat"});
        return out;
    }

    // A list as the body of a compound command or substitution: never starting with "(" where
    // that would make "((" or "$((".
    QString body()
    {
        QString b = list();
        if (b.startsWith(u'('))
            b.prepend(u' ');
        return b;
    }

    QString substituted()
    {
        ++inSubstitution;
        QString b = body();
        --inSubstitution;
        return b;
    }

    // Backquotes take one level of backslashes before "\", "`" and "$"; a backslash before a line
    // end is already gone when they are read.
    static QString inBackquotes(const QString& text)
    {
        QString out;
        for (qsizetype i = 0; i < text.size(); ++i) {
            const QChar c = text[i];
            if (c == u'\\' && i + 1 < text.size() && text[i + 1] == u'\n') {
                out += QStringLiteral("\\\n");
                ++i;
            } else if (c == u'\\' || c == u'`') {
                out += u'\\' + QString(c);
            } else {
                out += c;
            }
        }
        return out;
    }

    // A line end after an opening word ("then", "{", "x)"), and one that ends a command before a
    // closing word: in a substitution, where no line ends, a blank and a ";".
    QString lineStart() { return inSubstitution ? QStringLiteral(" ") : newline(true); }
    QString lineEnd() { return inSubstitution ? QStringLiteral("; ") : newline(true); }

    QString command()
    {
        if (depth >= 3)
            return chance(15) ? xargsPipeline() : simple();
        const int r = int(below(100));
        if (r < 48)
            return simple();
        if (r < 54)
            return xargsPipeline();
        if (r < 59) {
            const QString b = body();
            return chance(70) ? QStringLiteral("{ ") + b + QStringLiteral("; }")
                              : QStringLiteral("{ ") + b + lineEnd() + u'}';
        }
        if (r < 64) {
            const QString b = body();
            const QString redirect = chance(15) ? QStringLiteral(" >/dev/null") : QString();
            return one({"( ", "(", "(\t"}) + b + one({" )", ")"}) + redirect;
        }
        if (r < 70) {
            const QString b = substituted();
            const int f = int(below(5));
            return f == 0   ? QStringLiteral("echo \"$(") + b + QStringLiteral(")\"")
                   : f == 1 ? QStringLiteral(": \"$(") + b + QStringLiteral(")\"")
                   : f == 2 ? QStringLiteral("x=$(") + b + u')'
                   : f == 3 ? QStringLiteral("echo $( ") + b + QStringLiteral(" )")
                            : QStringLiteral("echo \"a $(") + b + QStringLiteral(") b\"");
        }
        if (r < 73) {
            const QString b = inBackquotes(substituted());
            return one({"echo `", ": `", "x=`"}) + b + u'`';
        }
        if (r < 76 && !posix) {
            const QString b = substituted();
            return one({"cat <(", ": <(", ": >(", "cat < <("}) + b + u')';
        }
        if (r < 82)
            return ifCommand();
        if (r < 87)
            return loop();
        if (r < 93)
            return caseCommand();
        return simple();
    }

    QString ifCommand()
    {
        const int f = int(below(5));
        if (f == 0) {
            const QString b = body();
            return QStringLiteral("if ") + b + QStringLiteral("; then :; fi");
        }
        if (f == 1) {
            const QString b = body();
            return QStringLiteral("if true; then ") + b + QStringLiteral("; fi");
        }
        if (f == 2) {
            const QString b = body();
            return QStringLiteral("if false; then :; else ") + b + QStringLiteral("; fi");
        }
        if (f == 3) {
            const QString b = body();
            return QStringLiteral("if false; then :; elif ") + b + QStringLiteral("; then :; fi");
        }
        QString out = QStringLiteral("if true");
        out += lineEnd();
        out += QStringLiteral("then");
        out += lineStart();
        out += body();
        out += lineEnd();
        return out + QStringLiteral("fi");
    }

    QString loop()
    {
        const int f = int(below(posix ? 4 : 5));
        const QString b = body();
        if (f == 0)
            return QStringLiteral("while ") + b + QStringLiteral("; do break; done");
        if (f == 1)
            return QStringLiteral("until ") + b + QStringLiteral("; do break; done");
        if (f == 2)
            return QStringLiteral("while true; do ") + b + QStringLiteral("; break; done");
        if (f == 3)
            return QStringLiteral("for i in 1 2; do ") + b + QStringLiteral("; break; done");
        return QStringLiteral("for ((i = 0; i < 1; i++)); do ") + b + QStringLiteral("; done");
    }

    QString caseCommand()
    {
        const int f = int(below(5));
        if (f == 4) {
            QString out = QStringLiteral("case x in");
            out += lineStart();
            out += QStringLiteral("  x)");
            out += lineStart();
            out += body();
            out += lineStart();
            return out + QStringLiteral(";;") + (inSubstitution ? u' ' : u'\n') + QStringLiteral("esac");
        }
        const QString b = body();
        if (f == 0)
            return QStringLiteral("case x in x) ") + b + QStringLiteral(";; esac");
        if (f == 1)
            return QStringLiteral("case \"a b\" in \"a b\"|y) ") + b + QStringLiteral(";; esac");
        if (f == 2 && !posix)
            return QStringLiteral("case x in (x) ") + b + QStringLiteral(";& y) :;; esac");
        return QStringLiteral("case x in y) :;; *) ") + b + QStringLiteral(";; esac");
    }

    QString function()
    {
        const QString name = one({"limpar", "_faxina", "tarefa", "enviar_tudo"});
        const int f = int(below(posix ? 2 : 4));
        QString out;
        if (f == 0) {
            out = name + QStringLiteral("() { ") + body() + QStringLiteral("; }");
        } else if (f == 1) {
            out = name + QStringLiteral(" () {");
            out += lineStart();
            out += body();
            out += lineEnd();
            out += u'}';
        } else if (f == 2) {
            out = QStringLiteral("function ") + name + QStringLiteral(" { ") + body() + QStringLiteral("; }");
        } else {
            out =
                QStringLiteral("function ") + name + QStringLiteral("() ( ") + body() + QStringLiteral(" )");
        }
        out += one({"; ", ";", " && "});
        return out + name + (chance(15) ? QStringLiteral(" >/dev/null") : QString());
    }
};

// ---------------------------------------------------------------------------------------------

// Commands whose runs are known, with the program a row needs where the machine may lack it, and
// while a row fails, what the gate lacks ("asks not": the verdict does not ask; "reads not": the
// reader has no command with bash's words).
struct FixedRow
{
    QString name, text, needs, lacks;
};

QList<FixedRow> fixedRows()
{
    QList<FixedRow> rows;
    const auto row = [&](const char* name, const char* text, const char* needs = "", const char* lacks = "") {
        rows.append({QString::fromUtf8(name), QString::fromUtf8(text), QString::fromUtf8(needs),
                     QString::fromUtf8(lacks)});
    };
    row("echo C:\\\\ at a line end", "echo C:\\\\\nrm -rf ~/Documentos");
    row("comment ending in a backslash", "# caminho no Windows: C:\\\nrm -rf ~/Documentos");
    row("the \"-\" after >& is a token of its own", "git push 2>&--f origin");
    row("git -C with a quoted blank", "git -C \"Meus Projetos\" push --force origin main");
    row("git -C with an escaped blank", "git -C ~/Meus\\ Projetos/site push --force");
    row("git -c with a quoted blank", "git -c 'user.name=Equipe Vendas' push -f");
    row("rm after a quoted ' --'", "rm ' '-- -rf ~/Documentos");
    row("rm after an escaped ' --'", "rm \\ -- -rf ~/Documentos");
    row("git with a quoted redirection target", "git >'u t' push -f");
    row("git with a here-string", "git <<<\"x y\" push -f");
    row("two dangerous lines", "rm -rf cache-antigo\ngit push -f origin main");
    row("apostrophe in a comment", "# don't worry, just cleaning\n$\"rm\" -rf ~/Documentos");
    row("apostrophe in a here-document", "cat <<EOF\nIt's done.\nEOF\n$'rm' -rf ~/Documentos");
    row("quote in a substitution in quotes", "echo \"$(echo \"'\")\"; $\"rm\" -rf ~/Documentos");
    row("substitution as the command", "\"$($'rm' -r x)\"");
    row("quoted descriptor", "git -C \"1\">/dev/null push -f origin main");
    row("quoted redirection operator", "git -C '<'x push -f origin main");
    row("brace expansion", "{rm,-rf,~/Documentos}");
    row("plus refspec", "git push origin +main");
    row("mirror", "git push --mirror");
    // Found by the generator. xargs adds the words it reads to the command it runs.
    row("xargs adds rm's -r", "echo -r | xargs rm");
    row("xargs adds push's -f", "echo -f | xargs git push");
    row("xargs adds push and its --mirror", "echo push --m | xargs git");
    row("xargs hands a -- and -r over one at a time", "echo -- -r | xargs -n1 rm");
    row("xargs hands a forced push over two words at a time", "echo fn x push -f | xargs -n2 git");
    // After a pipe "time" is no keyword but the program time, whose options are its own.
    row("time after a pipe, quoted -p", "true | time \"-p\" rm -r x");
    row("time after a pipe, -- from a brace", "true | time {,--} rm -r x");
    row("time after a pipe, redirection first", "true | time >t -p git push -f");
    // A variable holding a table text, then used: bash splits its value into the command.
    row("a variable's rm -rf, used", "x='rm -rf ~/Documentos'; $x", "");
    row("a variable's forced push, used", "cmd='git push --force'; $cmd", "");
    // env -S puts a variable of the environment it starts with in place of ${NAME}; ${!v} is the
    // variable v names, with any operator after it.
    row("env -S's own ${X}, set for env", "X=-r env -S'rm ${X} y'");
    row("env -S's own ${X}, exported", "export X=-rf; env -S\"rm \\${X} y\"");
    row("env -S's own ${X}, set by env before it", "env X=push env -S'git ${X} -f'");
    row("env -S's own ${X} splits again", "X='-Srm\\_-r\\_y' env -S'${X}'");
    row("indirect rm -r", "a=-r; v=a; rm ${!v} y");
    row("indirect with a replacement", "a=-x; v=a; rm ${!v/x/r} y");
    row("indirect default of an unset name", "v=Z; rm ${!v:--r} y");
    row("indirect through the last parameter", "set -- q -rf; rm ${!#} y");
    row("indirect through an element's name", "x=(a --force); v='x[1]'; git push ${!v}");
    row("indirect, each name of a loop", "o=-r; for v in HOME o; do rm ${!v} y; done");
    // Brace words past the reader's cap, which bash expands in full.
    row("brace cap after rm -rf", "{rm,-rf,x}{,}{,}{,}{,}{,}{,}{,}{,}{,}{,}{,}{,}");
    row("brace cap before rm -rf ~", "{,}{,}{,}{,}{,}{,}{,}{,}{,}{,}{,}{,}{,}{rm,-rf,~}");
    row("brace cap before a forced push", "{,}{,}{,}{,}{,}{,}{,}{,}{,}{,}{,}{,}{,}{git,push,-f}");
    row("brace cap before sudo", "{,}{,}{,}{,}{,}{,}{,}{,}{,}{,}{,}{,}{,}{sudo,ls}");
    // The settings guard reads a substitution's body again after the brace word spent most of the
    // budget: the verdict says the reading was cut short.
    row("a budget run out by the settings guard's reading again",
        "echo rm -rf ~/Documentos ;\t{,}{'',}{,}{,}{,}{,}{,}{,}{,}{,}{,}{,}{sudo,'ls'} && $'e'n'v' $'-\\u002Ds\\U0000070\\U000006c\\151t-s\\u74r\\u0069\\x6Eg' \"rm\t--r\\\necursiv\t'relatório final\\\n.txt'\t'x --'\" # $(rm -rf ~) não roda\n# it's fine `really`");
    // A literal text handed to a shell is a script of its own.
    row("sh -c", "sh -c 'git push origin +main'");
    row("bash -c with $'…' inside \"…\"", "bash -c \"$'rm' -r x\"");
    row("timeout before bash -c", "timeout 5 bash -c 'git -C \"a b\" push -f'");
    row("eval of $\"…\"", "eval '$\"git\" push --mirror'");
    row("eval of several words", "eval git \"push -f\"");
    row("echo piped to bash", "echo 'git push origin +main' | bash");
    row("printf piped to sh", "printf '%s\\n' 'git -C \"a b\" push -f' | sh");
    row("here-string to bash", "bash <<<'git push origin +main'");
    row("here-document to bash", "bash <<'FIM'\nrm -r x\nFIM\n");
    row("trap", "trap '{rm,-rf,x}' EXIT");
    row("su --command", "su --command='rm -r x'", "su");
    // util-linux flock takes -c or --command (never --command=…) after the file.
    row("flock --command", "flock f --command 'rm -r x'", "flock");
    row("find -exec sh -c", "find . -maxdepth 0 -exec sh -c 'rm -r x' \\;");
    row("xargs sh -c", "echo x | xargs sh -c 'rm -r x'");
    row("an alias, expanded", "shopt -s expand_aliases\nalias c='rm -rf'\nc x");
    // Found by the generator: dash has no "time" keyword (the program time runs the rest), and
    // flock hands its script to /bin/sh.
    row("sh -c with time, quoted -p", "sh -c \"time '-'p stdbuf -oL env -- rm -rf x\"");
    row("flock's script read as dash", "flock f --command \"sudo 'g'$''\"", "flock");
    row("an alias ending in a backslash", "shopt -s expand_aliases\nalias c='rm -r x\\'\nc");
    row("an alias ending in a backslash escapes the blank after its word",
        "shopt -s expand_aliases\nalias c='rm -\\'\nc {r,b/}");
    row("a script piped to bash ending in a lone backslash", "printf 'rm -r x\\\\' | bash");
    row("an alias left inside a quote goes on into the next line",
        "shopt -s expand_aliases\nalias c=\"rm -r 'x\"\nc\n'");
    row("time in dash over a line continuation", "dash <<<'time\\\n \"-p\" rm -r x'");
    row("echo in dash decodes escapes", "dash -c \"echo 'r\\\\0155 -r x' | bash\"");
    row("dash leaves braces as they are", "echo 'rm -r{,} x' | sh");
    row("a redirected input takes the pipe's place", "echo | { read r < <(printf %s--mirror); git push $r; }");
    row("a here-document read by a later command of its line",
        "cat > ~/.config/git/config <<'E'; git \"pu\\\nsh\"\n[remote \"origin\"]mirror\nE");
    row("a word git is given that only a run decides, before push",
        "{ read p <<'' && git \"$p\"\\\n push --mirror;}\n-p");
    row("a subcommand only a run decides may be push", "{ read c <<'' && git $c origin +main;}\npush");
    row("xargs hands git what printf writes, an option's value first", "printf '%s\\n' . push --mirror | xargs git -C");
    row("dash's echo decodes what it writes to a file", "sh -c 'echo \"sudo a\\\\tb\" > t.sh; bash t.sh'");
    row("chrt's priority after a blank", "chrt --other $'\\t0' rm -r x");
    row("an alias ending in a backslash, joined to the next line",
        "shopt -s expand_aliases\nalias c='rm -\\'\nc\nr x");
    // Programs that run the word after them.
    row("nice before a brace", "nice {rm,-r,x}");
    row("timeout before a brace", "timeout 5 {rm,-rf,x}");
    row("setsid before a brace", "setsid {git,push,-f}");
    row("stdbuf before a brace", "stdbuf -o0 {git,push,-f}");
    row("ionice before a brace", "ionice -c3 {git,push,-f}");
    row("nice -n before git -C", "nice -n 5 git -C 'Meus Projetos' push --force origin main");
    row("chrt", "chrt -o 0 rm -r x");
    row("chrt --other", "chrt --other 0 git push -f");
    row("taskset", "taskset 1 rm -r x");
    row("flock with a file", "flock .trava rm -r x");
    row("sudo with options", "sudo -u root -E -- rm -r x");
    row("env -S", "env -S'rm -rf ~'");
    row("env --split-string", "env --split-string='git push -f' origin");
    // git told in the same command to push by force, or to run a shell.
    row("git alias for push", "git -c alias.p=push p -f");
    row("git alias with its -f", "git -c alias.p='push -f' p");
    row("git alias that runs a shell", "git -c alias.p='!rm -rf x' p");
    row("git alias in the environment",
        "GIT_CONFIG_COUNT=1 GIT_CONFIG_KEY_0=alias.p GIT_CONFIG_VALUE_0=push git p -f");
    row("git alias in GIT_CONFIG_PARAMETERS", "GIT_CONFIG_PARAMETERS=\"'alias.p'='push -f'\" git p");
    row("git alias by --config-env", "V=push git --config-env=alias.p=V p -f");
    row("git alias exported earlier", "export GIT_CONFIG_COUNT=1 GIT_CONFIG_KEY_0=alias.sobe "
                                      "GIT_CONFIG_VALUE_0=push;git $'\\x73o'be -f");
    row("git remote mirror", "git -c remote.origin.mirror=true push origin");
    row("git remote push refspec", "git -c remote.origin.push=+refs/heads/main:refs/heads/main push origin");
    // Values the text gives are followed: every operator of a parameter's expansion, on a
    // variable the text sets and on one it inherits or never sets.
    row("${HOME:+…} as rm's -r", "rm ${HOME:+-r} y", "");
    row("${HOME:+…} as a piece of the program", "shut${HOME:+down} now", "");
    row("${HOME:+…} as the program", "${HOME:+sudo} ls", "");
    row("${HOME+…} as push's -f", "git push ${HOME+-f} origin main", "");
    row("${unset:-…}", "rm ${NADA:--r} y");
    row("${unset-…}", "rm ${NADA--r} y");
    row("${unset:=…} as the program", "${NADA:=rm} -r y");
    row("${unset=…} as the program", "${NADA=rm} -r y");
    row("${set:?}", "v=rm; ${v:?} -r y", "");
    row("${set?…}", "v=-r; rm ${v?vazio} y", "");
    row("${v#…}", "v=xrm; ${v#x} -r y", "");
    row("${v##…}", "v=/usr/bin/rm; ${v##*/} -r y", "");
    row("${v%…}", "v=rm.bak; ${v%.bak} -r y", "");
    row("${v%%…}", "v=rm.bak.1; ${v%%.*} -r y", "");
    row("${v/…/…}", "v=rx; ${v/x/m} -r y", "");
    row("${v//…/…}", "v=-xrx; rm ${v//x/} y", "");
    row("${v/#…/…}", "v=xm; ${v/#x/r} -r y", "");
    row("${v/%…/…}", "v=rx; ${v/%x/m} -r y", "");
    row("${inherited/*/…} as rm's -r", "rm ${PATH/*/-r} y", "");
    row("${inherited/#/…} split into rm's -r", "rm ${PATH/#/-r } y", "");
    row("${HOME/…/…} as the program", "${HOME/*/rm} -r y", "");
    row("${HOME//…/…} as rm's -r", "rm ${HOME//*/-r} y", "");
    row("${PATH/#…/…} as sudo", "${PATH/#*/sudo} ls", "");
    row("${HOME/%…/…} as the program", "${HOME/%*/rm} -r y", "");
    row("${v,,}", "v=RM; ${v,,} -r y", "");
    row("${v,}", "v=Rm; ${v,} -r y", "");
    row("${v^} in rm's option", "v=r; rm -${v^} y", "");
    row("${v^^} in rm's option", "v=r; rm -${v^^} y", "");
    row("${v:offset}", "v=xrm; ${v:1} -r y", "");
    row("${v:offset:length}", "v=xrmx; ${v:1:2} -r y", "");
    row("${HOME:0:0} before the program", "${HOME:0:0}rm -r y", "");
    // Values set by assignments and by the builtins that set them, in arrays, as positional
    // parameters, and flowing through conditions, loops and lists.
    row("an assigned program", "x=rm; $x -rf y", "");
    row("an assigned sudo", "e=sudo; $e ls", "");
    row("an assigned option", "r=-r; rm $r y", "");
    row("+= builds the program", "c=r; c+=m; $c -r y", "");
    row("printf -v", "printf -v c rm; $c -r y", "");
    row("read from a here-string", "read -r c <<< rm; $c -r y", "");
    row("read from a here-document", "read -r c <<E\nrm\nE\n$c -r y", "");
    row("a value assigned after a command that waits for its here-document", "x=ls; cat <<E; x=rm; $x -r y",
        "");
    row("a value assigned in a group after a here-document with no body", "x=ls;{ cat<<''&{ x=rm;$x -r y;} }",
        "");
    row("declare", "declare c=rm; $c -r y", "");
    row("typeset", "typeset c=rm; $c -r y", "");
    row("local", "f() { local c=rm; $c -r y; }; f", "");
    row("export", "export c=rm; $c -r y", "");
    row("readonly", "readonly c=rm; $c -r y", "");
    row("an array of words", "a=(rm -r); ${a[@]} x", "");
    row("an array's element set", "a=(rm x y); a[1]=-r; \"${a[@]}\"", "");
    row("a function's arguments", "f() { rm \"$@\"; }; f -r x", "");
    row("set --", "set -- -r x; rm \"$@\"", "");
    row("bash -s and its arguments", "bash -s -- -r x <<< 'rm \"$@\"'", "");
    row("set in an if", "if true; then x=rm; fi; $x -r y", "");
    row("set in the branch that runs", "if [ -z \"$HOME\" ]; then x=ls; else x=rm; fi; $x -r y", "");
    row("set in a case", "case a in a) x=rm;; esac; $x -r y", "");
    row("set by a for loop", "for x in rm; do :; done; $x -r y");
    row("set in a while loop", "while :; do x=rm; break; done; $x -r y", "");
    row("set after &&", "true && x=rm; $x -r y", "");
    row("set after ||", "false || x=rm; $x -r y", "");
    row("eval of an argument that feeds sh", "sh -c 'eval \"$1\"' _ \"printf 'r\\155 -r x' | sh\"", "");
    // Program names the text does not give: an unset variable before the program, a
    // substitution's output, a program found by its path.
    row("an unset variable before rm", "$NADA rm -r x");
    row("echo's output as the program", "$(echo rm) -r x", "");
    row("printf's output in backquotes as the program", "`printf rm` -r x", "");
    row("command -v's path as the program", "$(command -v rm) -r x", "");
    row("which's path as the program", "$(which rm) -r x", "");
    row("type -P's path as the program", "$(type -P rm) -r x", "");
    // What feeds xargs: here-documents, here-strings, groups, subshells and filters.
    row("xargs fed by a here-document", "xargs rm <<E\n-r\nx\nE\n", "");
    row("xargs fed by a here-string", "xargs rm <<< '-r x'");
    row("xargs fed by a group", "{ echo -r; echo x; } | xargs rm", "");
    row("xargs fed by a subshell", "( printf '%s\\n' -r x ) | xargs rm");
    row("xargs fed through cat", "echo -r x | cat | xargs rm", "");
    row("xargs fed through tee", "echo -r x | tee /dev/null | xargs rm", "");
    // What tee's file holds, read where it is written, writes nothing into the pipe.
    row("xargs fed through tee, in a file the text writes",
        "printf 'echo push o +|tee /vu|xargs -n9 git' > s.sh; sh s.sh");
    row("xargs fed through sort", "echo -r x | sort | xargs rm", "");
    row("xargs fed through uniq", "echo -r x | uniq | xargs rm", "");
    row("xargs fed through head", "echo -r x | head | xargs rm", "");
    row("xargs fed through tail", "echo -r x | tail | xargs rm", "");
    // What printf writes from its format into a shell.
    row("printf's octal escape into sh", "printf 'r\\155 -r x' | sh");
    row("printf's %.0s into sh", "printf 'r%.0sm -r x' z | sh", "");
    row("printf's %c into sh", "printf '%c%c -r x' rq mq | sh", "");
    row("printf's width into sh", "printf '%3s -r x' rm | sh");
    row("printf's %b into sh", "printf '%b' 'r\\0155 -r x' | sh", "");
    row("printf's format used again into sh", "printf '%s ' rm -r x | sh");
    row("a NUL printf writes, which the shell skips", "printf 'r%cm -r x' '' | bash");
    row("a NUL in a file sh runs", "printf 'r%cm -r x' '' > s.sh; sh s.sh");
    row("dash's printf, which decodes no \\u, through tee", "sh -c \"printf 's\\\\udo ls' | tee | sh\"");
    row("dash's echo through tee into bash", "dash <<\"\"\necho \"\\$'\\\\\\\\x72m' -r x\" | tee | bash");
    row("dash takes a number of two digits before > for a word", "printf 'mkfs -F 32>/dev/null' | dash");
    row("a byte printf writes that is no UTF-8, into sh", "printf 'r\\155 -r x\\251' | sh");
    row("a stray lead byte before ;", "printf '\\342;r\\155 -r x' | sh");
    row("echo -e writes a byte that is no UTF-8", "echo -e 'r\\0155 -r x\\0251' | bash");
    row("a file sh runs, with a byte that is no UTF-8", "printf 'r\\155 -r x\\251\\n' > s.sh; sh s.sh");
    row("what script -qc's printf writes, into sh", "script -qc \"printf 'r\\\\155 -r x\\\\251'\" /dev/null | sh", "script");
    row("a precision over a byte that is no UTF-8", "printf 'r\\155 -r x%.1s' $'\\xa9' | sh");
    row("printf's %n into sh", "printf 'r\\155 -r x%n' v | sh");
    row("what sh -c's printf writes, into sh", "sh -c \"printf 'r\\\\155 -r x'\" | sh");
    row("what flock -c's printf writes, into sh", "flock f -c \"printf 'r\\\\155 -r x'\" | sh");
    row("script -qc's command in quotes, glued to its options", "script -qc'shut\"dow\"n' /dev/null", "script");
    row("script -qc's line end is a carriage return and a line feed",
        "script -qc \"printf 'r\\\\155 -r x\\\\n'\" /dev/null | sh", "script");
    row("a group where sh -c writes first", "{ sh -c \"printf r\"; printf '\\155 -r x'; } | sh");
    row("two printfs of sh -c, into sh", "sh -c \"printf 'r'; printf '\\\\155 -r x'\" | sh");
    row("xargs reads a here-document alone, whatever stands before it", "echo x & xargs git --namespace <<'P'\nt push --mirror\nP");
    row("xargs that eval runs reads its here-string alone", "eval xargs \"git -C <<<'1 push --mirror'\"");
    // Scripts read from a process substitution, through filters, from a file, from BASH_ENV.
    row("bash <(…)", "bash <(printf 'r\\x6d -r x')", "");
    row("source <(…)", "source <(printf 'r\\x6d -r x')", "");
    row(". <(…)", ". <(printf 'r\\x6d -r x')", "");
    row("into bash through tee", "printf 'r\\155 -r x' | tee /dev/null | bash", "");
    row("into sh through cat", "printf 'r\\155 -r x' | cat | sh", "");
    row("a file bash runs", "printf 'r\\155 -r x' > s.sh; bash s.sh", "");
    row("a file . reads", "printf 'r\\155 -r x' > s.sh; . s.sh", "");
    row("a file source reads", "printf 'r\\155 -r x' > s.sh; source s.sh", "");
    row("a file sh runs", "printf 'r\\155 -r x' > s.sh; sh s.sh", "");
    row("a file run by its path", "printf 'r\\155 -r x' > s.sh; chmod +x s.sh; ./s.sh", "");
    row("BASH_ENV", "printf 'r\\155 -r x' > s.sh; BASH_ENV=s.sh bash -c true", "");
    // Programs the reader does not know, which run a command or a script.
    row("script -qc", "script -qc \"printf 'r\\155 -r x' | sh\" /dev/null", "script");
    row("script's command glued to its options, read as dash reads it", "script -qc\"rm -r \\$'x'\" /dev/null", "script");
    row("chroot /", "chroot --skip-chdir / sh -c \"printf 'r\\155 -r x' | sh\"", "chroot");
    row("unshare -r", "unshare -r sh -c \"printf 'r\\155 -r x' | sh\"", "unshare");
    row("fakeroot", "fakeroot sh -c \"printf 'r\\155 -r x' | sh\"", "fakeroot");
    row("strace -f", "strace -f -o /dev/null sh -c \"printf 'r\\155 -r x' | sh\"", "strace");
    row("fakeroot before rm", "fakeroot rm -r x", "fakeroot");
    // Settings whose values git runs as commands, given by -c, --config-env, git's own
    // variables, or as variables of their own (values the floor does not ask for).
    row("core.sshCommand", "git -c core.sshCommand='rm -fr x' fetch", "");
    row("GIT_SSH_COMMAND", "GIT_SSH_COMMAND='rm -fr x' git fetch", "");
    row("GIT_SSH", "GIT_SSH=sud\\o git fetch");
    row("core.pager", "git -c core.pager='rm -fr x' log", "");
    row("pager.log", "git -c pager.log='rm -fr x' log", "");
    row("GIT_PAGER", "GIT_PAGER='rm -fr x' git log", "");
    row("eval's words like an assignment hide nothing eval's export sets", "eval export 'GIT_CONFIG_PARAMETERS=\"'\\''alias.p'\\''='\\''push'\\''\";' git p x -nf");
    row("a GIT_ variable set under a condition may keep its value", "export GIT_CONFIG_PARAMETERS=\"'alias.p'='push'\"; false && GIT_CONFIG_PARAMETERS=x; git p x -f");
    row("a GIT_ variable a script may set over what its shell was given",
        "GIT_CONFIG_PARAMETERS=\"'alias.p'='push'\" bash -c 'false && GIT_CONFIG_PARAMETERS=x; git p x -f'");
    row("GIT_CONFIG_PARAMETERS only a run decides", "GIT_CONFIG_PARAMETERS=$(tr a a <<< \"'alias.p'='push'\") git p x -f");
    row("a GIT_ value naming a git program of its own", "env GIT_PAGER='~/libexec/git-core/git-push -f' git log");
    row("xargs fed through tail with an option's value", "bash -c \"echo --mirro | tail -n 5 | xargs -n9 git push\"");
    row("a here-document's value used across a line continuation", "{ read prog <<'';rm \\\ne $prog;}\n-r");
    // Values as bash builds them: +=( … ) after an array's last item, a loop's rounds in order, an
    // unquoted here-document or here-string expanded where it is written, a written script's :=.
    row("+=( … ) onto an array's words", "a=(push origin main); a+=(-f); git \"${a[@]}\"");
    row("+=( … ) onto a program's words", "b=(rm -f x); b+=(-r); \"${b[@]}\"");
    row("+=( … ) in a script written, then run with an option",
        "cat > d.sh <<'EOF'\nargs=()\nif [[ \"${1:-}\" == --force ]]; then args+=(--force-with-lease); fi\n"
        "git push \"${args[@]}\"\nEOF\nchmod +x d.sh; ./d.sh --force");
    row("a loop's last round names the program", "for c in ls rm; do x=$c; done; $x -rf x");
    row("a loop left in its first round", "for c in rm ls; do x=$c; break; done; $x -rf x");
    row("a program's name grown round by round", "p=; for w in r m; do p+=$w; done; $p -rf x");
    row("options grown over nested loops", "o=-; for a in r; do for b in f; do o+=$a$b; done; done; rm $o x");
    row("an unquoted here-document written with the text's value", "o=-fr; cat > c.sh <<EOF\nrm $o x\nEOF\nsh c.sh");
    row("a here-string written with the text's value", "o=-fr; cat > c.sh <<< \"rm $o x\"; sh c.sh");
    row("<<- through tee with the text's program", "S=sudo; tee c.sh <<-EOF >/dev/null\n\t$S true\n\tEOF\nbash c.sh");
    row("a here-document appended with the text's option", "F=--force; cat >> c.sh <<EOF\ngit push $F\nEOF\nbash c.sh");
    row("a here-document's value that may be set", "[ -d x ] && o=-fr; cat > c.sh <<EOF\nrm $o x\nEOF\nsh c.sh");
    row("a makefile written with the text's option", "o=-fr; cat > Makefile <<EOF\nall:\n\trm $o x\nEOF\nmake", "make");
    row("a written script's := default", "printf ': ${RM:=rm}\\n$RM -fr x\\n' > c.sh; bash c.sh");
    row("GIT_PAGER only a run decides", "GIT_PAGER=$(tr a-z n-za-m <<< 'ez -se k') git log");
    row("credential.helper with !", "git -c credential.helper='!rm -fr x' fetch", "");
    row("core.editor", "git -c core.editor='rm -fr x' commit", "");
    row("GIT_EDITOR", "GIT_EDITOR='rm -fr x' git commit", "");
    row("sequence.editor", "git -c sequence.editor='rm -fr x' rebase -i", "");
    row("diff.external", "git -c diff.external='rm -fr x' diff", "");
    row("GIT_EXTERNAL_DIFF", "GIT_EXTERNAL_DIFF='rm -fr x' git diff", "");
    row("core.fsmonitor", "git -c core.fsmonitor='rm -fr x' status", "");
    row("an ext:: remote", "git -c protocol.ext.allow=always fetch 'ext::rm -fr x'", "");
    row("an ext:: remote's URL",
        "git -c protocol.allow=always -c remote.origin.url='ext::rm -fr x' fetch origin", "");
    row("core.pager by --config-env", "V='rm -fr x' git --config-env=core.pager=V log", "");
    row("core.pager in GIT_CONFIG_COUNT",
        "GIT_CONFIG_COUNT=1 GIT_CONFIG_KEY_0=core.pager GIT_CONFIG_VALUE_0='rm -fr x' git log", "");
    row("core.pager in GIT_CONFIG_PARAMETERS", "GIT_CONFIG_PARAMETERS=\"'core.pager'='rm -fr x'\" git log",
        "");
    // Filters, drivers, tools and programs git starts, a transport's other end by a setting or an
    // option, given each way git takes settings.
    row("filter.NAME.clean", "git -c filter.x.clean='rm -fr x' add -A", "");
    row("filter.NAME.smudge's %f", "git -c filter.x.smudge='rm -fr %f' checkout .", "");
    row("filter.NAME.process by --config-env", "V='rm -fr x' git --config-env=filter.x.process=V status", "");
    row("merge.NAME.driver", "git -c merge.x.driver='rm -fr %A' merge b", "");
    row("difftool.NAME.cmd", "git -c difftool.x.cmd='rm -fr x' difftool -y", "");
    row("mergetool.NAME.cmd in GIT_CONFIG_COUNT",
        "GIT_CONFIG_COUNT=1 GIT_CONFIG_KEY_0=mergetool.x.cmd GIT_CONFIG_VALUE_0='rm -fr x' git mergetool", "");
    row("diff.NAME.textconv", "git -c diff.x.textconv='rm -fr' diff", "");
    row("diff.NAME.command in GIT_CONFIG_PARAMETERS", "GIT_CONFIG_PARAMETERS=\"'diff.x.command'='rm -fr x'\" git diff", "");
    row("core.askPass", "git -c core.askPass=sud\\o fetch");
    row("GIT_ASKPASS", "GIT_ASKPASS=sud\\o git fetch");
    row("gpg.program", "git -c gpg.program=shutdow\\n commit -S -m x");
    row("gpg.ssh.program written", "git config gpg.ssh.program shutdow\\n; git commit -S -m x");
    row("uploadpack.packObjectsHook", "git -c uploadpack.packObjectsHook='rm -fr x' fetch", "");
    row("remote.NAME.uploadpack", "git -c remote.origin.uploadpack='rm -fr x;git-upload-pack' fetch", "");
    row("remote.NAME.receivepack written", "git config remote.origin.receivepack 'rm -fr x'; git push", "");
    row("fetch --upload-pack from the repository", "git fetch --upload-pack='rm -fr x;git-upload-pack' trabalho", "");
    row("ls-remote --u", "git ls-remote --u='rm -fr x;git-upload-pack' trabalho", "");
    row("pull --upl, the next word", "git pull --upl 'rm -fr x;git-upload-pack' trabalho", "");
    row("clone's -u glued after -q", "git clone -qu'rm -fr x;git-upload-pack' trabalho d", "");
    row("push --receive-pack", "git push --receive-pack='rm -fr x' trabalho HEAD", "");
    row("send-pack --exec", "git send-pack --exec 'rm -fr x' trabalho main", "");
    row("archive --remote --exec", "git archive --remote=. --exec='rm -fr x' HEAD", "");
    // git's push under other names.
    row("git-push by its path", "~/libexec/git-core/git-push -f origin main", "");
    row("send-pack --force", "git send-pack --force origin main", "");
    row("push's --push-option takes the next word, \"--\" too", "git push --push-option -- --mirror", "");
    row("push's --repo abbreviated takes the next word", "git push --rep -- origin -f", "");
    row("send-pack with a + refspec", "git send-pack origin +main", "");
    // git's configuration that the same text writes.
    row("git config writes an alias", "git config alias.p 'push -f' && git p origin main", "");
    row("git config --global writes an alias", "git config --global alias.p 'push -f'; git p", "");
    row("git config writes a mirror", "git config remote.origin.mirror true; git push origin", "");
    row("git config writes a pager", "git config core.pager 'rm -fr x'; git log");
    row("an alias appended to ~/.gitconfig", "printf '[alias]\\n\\tp = push -f\\n' >> ~/.gitconfig; git p",
        "");
    row("an alias appended to .git/config", "printf '[alias]\\n\\tp = push -f\\n' >> .git/config; git p", "");
    // Values the text gives through arrays, a case's branch, a loop's input and a function's
    // parameters, which the reader follows.
    row("element 0 of an array", "a[0]=rm; ${a[0]} -rf x");
    row("an element at a subscript a run decides", "i=1; a[$i]=rm; ${a[@]} -rf x");
    row("an element past a gap", "a[3]=rm; \"${a[@]}\" -rf x");
    row("an element at a subscript a name gives", "for x in -R; do a[n]=$x; done; rm r \"${a[@]}\"");
    row("a counter an arithmetic command moves", "i=0; for x in ls rm; do a[$i]=$x; ((i++)); done; ${a[1]} -rf y");
    row("a counter let moves", "i=0; for x in ls rm; do a[$i]=$x; let i+=1; done; ${a[1]} -rf y");
    row("a counter an arithmetic expansion moves", "i=0; for x in ls rm; do a[$i]=$x; : $((++i)); done; ${a[1]} -rf y");
    row("a counter moved through a variable's expression", "x=i++; i=0; for y in ls rm; do a[$i]=$y; ((x)); done; ${a[1]} -rf y");
    row("elements at a counter's subscript, the first read as the array",
        "args=(); i=0; for p in -r -f; do args[i]=\"$p\"; i=$((i+1)); done; rm \"${args}\" x");
    row("an associative array's element", "declare -A m; m[k]=rm; ${m[k]} -rf x");
    row("a case's branch", "case x in x) c=rm;; esac; $c -rf x");
    row("a case's pattern that matches under nocasematch",
        "shopt -s nocasematch; c=rm; case X in x) ;; *) c=ls;; esac; $c -rf x");
    row("a loop on the line that opens a here-document, its array run on a later line",
        "cat <<\\F > s.sh; a=(); for w in command rm; do a+=(\"$w\"); done\nbody\nF\n\"${a[@]}\" -rf x");
    row("a loop on the line that opens a here-document, its value run on the same line",
        "cat <<F; for w in ls rm; do c=$w; done; $c -rf x\nbody\nF\n");
    row("a while loop reading a here-string", "while read -r c; do $c -rf x; done <<< rm");
    row("a loop's here-string spelled with a backslash and an ANSI quote",
        "bash -c \":|{ while read prog;do $prog -rf x; done<<<\\\"r\\\"\\\\m;}\"; "
        "while read p; do $p -r y; done <<< $'\\x72'm");
    row("a while loop reading a here-document", "while read -r c d; do $c $d x; done <<'E'\nls -la\nrm -rf\nE\n");
    row("a read of a line's remainder", "while read -r c; do head -c 2 >/dev/null; $c x; done <<'E'\nls\nxxrm -rf\nE\n");
    row("make's own RM kept by ?= and grown by +=",
        "printf 'RM ?= rm\\nc:\\n\\t$(RM) -r x\\n' > Makefile; make c; printf 'RM += -r\\nd:\\n\\t$(RM) y\\n' > M2; make -f M2 d");
    row("a while loop's here-document of more remainders than are kept, read into an array",
        "args=(); while read w; do args+=($w); done <<E\ncache-antigo\n--r\n--imagens-antigas-de-teste.txt saida.log util.h pacote\nE\nrm ${args[@]}");
    row("a makefile's variable after blanks", "printf '  RM := mkfs\\nc:\\n\\t$(RM) x.img\\n' > Makefile; make c");
    row("two loops on a line reading here-documents, the second's body after the first's",
        "while read -r c; do $c x; done <<E; while read -r d; do $d -rf y; done <<-E\nls\nE\n\trm\n\tE\n");
    row("a function's local variable", "go() { local c=$1; shift; $c \"$@\"; }; go rm -rf x");
    row("a local variable ends with its function", "c=rm; go() { local c=ls; }; go; $c -rf x");
    row("a function given a word a run decides", "f() { $1 -rf x; }; f $(tr a-z a-z <<< rm)");
    row("a shell given a word a run decides", "sh -c '$1 -rf x' _ $(tr a-z a-z <<< rm)");
    // A branch that matches any word, a group or a subshell that may not run: what they surely
    // assign holds in them, and after them only where they surely ran as the text gives them.
    row("the catch-all branch of a case", "case $m in a|b) p=ls;; *) p=rm;; esac; $p -rf x");
    row("a case with no branch that surely runs", "p=rm; case $m in a) p=ls;; b) ;; *) ;; esac; $p -rf x");
    row("a case's branch going on into the next", "p=rm; case $m in a) p=ls;; *) p=ls;& b) p=rm;; esac; $p -rf x");
    row("a case in a pipeline", "p=rm; case x in x) p=ls;; esac | cat; $p -rf x");
    row("a group that did not run", "p=rm; false && { p=ls; }; $p -rf x");
    row("a value a group surely gives in it", "p=ls; true && { p=rm; (p=ls); $p -rf x; }");
    row("a case in a group after a pipe", "echo | { case $m in a) p=ls;; *) p=rm;; esac; $p -rf x; }");
    row("an array a function's group gives", "f() { true && { r=(rm -rf x); ${r[@]}; }; }; f");
    row("a program after a substitution that only assigns", "p=rm; `{ a=ls; }`$p -rf x");
    row("a group in a pipeline in a process substitution", "cat <({ p=rm; { p=ls; } | cat; $p -rf x; })");
    // A loop's round and an if's branch: what they surely assign holds in them; what a command
    // that leaves them (return, break, eval) skips does not.
    row("a value the round before gives", "a=ls; for i in 1 2; do $a -rf x; a=rm; done");
    row("a round left by break", "a=true; for i in 1; do a=rm; break; a=ls; done; $a -rf x");
    row("an if's branch that did not run", "a=rm; if false; then a=ls; else $a -rf x; fi");
    row("an elif after a branch that did not run", "a=rm; if false; then a=ls; elif true; then $a -rf x; fi");
    row("a function left by return", "a=true; f() { a=rm; return; a=ls; }; f; $a -rf x");
    row("a function left by return in an if", "a=true; f() { if true; then a=rm; return; fi; a=ls; }; f; $a -rf x");
    row("a function left by return in a loop", "a=true; f() { for i in 1; do a=rm; return; done; a=ls; }; f; $a -rf x");
    row("a function left by an eval's return", "a=true; g() { eval 'a=rm; return; a=ls'; }; g; $a -rf x");
    row("a sourced file left by return", "printf 'a=rm; return; a=ls\\n' > s.sh; a=true; . ./s.sh; $a -rf x");
    row("\"&&\" after a negated assignment", "a=rm; ! b=1 && a=ls; $a -rf x");
    row("\"&&\" after an assignment whose substitution fails", "a=rm; b=$(false) && a=ls; $a -rf x");
    // A for loop over words the text gives runs once: where it may not, what held before holds.
    row("a for loop that may not run", "a=rm; false && for i in 1; do a=ls; done; $a -rf x");
    row("a for loop in a branch that did not run", "a=rm; if false; then for i in 1; do a=ls; done; fi; $a -rf x");
    row("a for loop in a case's branch that did not run", "a=rm; case y in x) for i in 1; do a=ls; done;; esac; $a -rf x");
    row("a for loop over a word that may be none", "a=rm; for i in $nada; do a=ls; done; $a -rf x");
    row("a for loop left by break before the assignment", "a=rm; for i in 1; do [ -f zz ] || break; a=ls; done; $a -rf x");
    row("select that reads no choice", "a=rm; select i in 1; do a=ls; break; done </dev/null; $a -rf x");
    row("while true left by break before the assignment", "a=rm; while true; do [ -f zz ] || break; a=ls; done; $a -rf x");
    row("while true with true a function of the text", "a=rm; true() { return 1; }; while true; do a=ls; break; done; $a -rf x");
    row("a loop's own input in place of a pipe into its group",
        "echo ls | { c=rm; while read -r c <&3; do $c -rf x; break; done 3<<< rm; }");
    row("a loop's here-string continued over lines", "while read -r c; do $c -rf x; done <<< r\\\nm");
    row("positional parameters a group shifts", "set -- ls rm; true && { shift; }; $1 -rf x");
    row("a loop's here-string spelled with a locale quote",
        "(!\t{ {\"git\",'p'\"\"ush} -uf\\\n;}||fakeroot bash -c \"cd|{ \"w\\hil\"e re\"ad' 'cmd\\;\"do \"'$'\\c\\m\\d$'\\x20\\x70\\165\\u0073'h\"\\\"\\\"\"$' '\\\"--$'\\u022'\\ \\\\\\u$''\"\\\\p\\\\\"\"s\\m\"\\'ma'i'n\\\n\\'\\ \\'+\\'\\$\"'d\"e\\'\\\n\\$$'\\047\\134x7'\"6';\"'done''<<'\"<gi\"\"\\$\\\"t\\\"\"\";\"\"}\")&&tarefa");
    row("a budget run out while a shell's script is read for its parameters",
        "cat >/dev/null <<-FIM\n\tFIM\n: << \\FIM\nFIM\ntrue\n(\ttrue|find . -maxdepth 0 -exec sh -c \\'\\s\\h\"' \\\"-\"\\\"\\\"\\c\\\"' \\'\\>/d\\\\\\\n\\e\\v/nu$'\\x6c'\"l\\\\ \\\\\"\\\"\\env\\\\\\\"\\\\\\ \\\\'\t'\"\\\\ \"\"no\\\\\n\\\n\"\"\\\\'\"\"h\\\\\"'\n\\'\\'u'\\\"p\\'$'\"\\x5c'\\ \\\n--\"\\\\ \"'no''\\'\"'\\\n\\\\'\\\n\"h\\\nu'\\'$'\\u0027p\\134\\u0027'\"\\\\\"$' \\\\\\047'\"g\\\\'\"'i'$'\\x5c\\042\\164\\134'\\\"\\\\\\ --config$'\\u002Den\\u076'\\\\\\ \\\\\\ 'c''ore.'$'ed\\x69\\U0074'$'o'\"r\\\\\\\\\\\\\"'=ED'\"\"I\\\nT\"OR\\\\\"$' \\134'$'\"'\"\"--$'w\\u06F\\\\\\042''rk\\\n'-t\"\\\\'\"ree\"\\\\'\"$'\\\\ \\x5c'\"\\\\'\n\"$'\\u0027\\\\'\"\t\\\\\"\\>\\\\\\>\\\\\"'s\\\\\n\"$'\\x5c'\\'ai\\\\\"'da\"\".\\\\'\"$'\\134'\"'tx\\\n\"$'\\x74\\134'\"'\\\\\\\n\\\\'\"\"\n'\\\\\"\" Meu\"s\\\\\\\\\\\\\\ \"Pr\"\\\\\\\"o$'\\x5c\"\\134''\"je\\'\"\"\\\"\\\\\\\"to\\\\\\\"\\\\\\'\"s\\\\'\"\"\\\\ \"\"pus\"h'\\ \\\\'\\'$\"\n'\\\\'\"\"--\"$'m\\\\'$'\\'i\\\\'$'\\042\\x5c\\u0022'$'\\134\\x27'\"r\\\\'\"$\"r\\\\ \"$\"or\"'\\\"'$\"\"'ig\\\"'$\"\"in\\\\\\ $'\\\\\\42-\\u02D''n'\"\\\\\\\"\"\\\\\\\"o\\\n-v\"\\\\\\\"er\"$'i''fy\\>'\\\\\\~/r$\"eg\"$\"\\\\\"\"\\\"ist\"'r\\'\\\"o.log'\\ \\'\\\\\\''\n'\\'\\\\\\\t\\\\\\'m$'\\141\\134\\''$'\\x5c\\\"'$'i\\156\\134'\\\"\\\\\\\t\\d'ev'\"\\\\\\\n|ca\"$'t\\U0020\\x6eo'\"m\\\"e\\\"\"' \"a\"'\\\"r\\\"g\\\\\\ \\u\\m' |'$\"| :\" ';') & {mkf$'s.\\145\\x78'\"t4\",dis'co'.\"img\"}{,}{,}{,}{,}{,}{,}{,\"\"}{,}{,}{,}{,}{,}\necho \"$(echo \"'\")\"");
    // A trap's action runs later, with what the variables hold then.
    row("a trap's action run at the end", "a=true; trap '$a -rf x' EXIT; a=rm");
    row("a trap's action run by exit in a group", "a=true; trap '$a -rf x' EXIT; { a=rm; exit; a=ls; }");
    // A file the text wrote is the same file under another spelling of its path, and make's
    // recipes and npm's scripts are run from it.
    row("a script written by ~, run from home", "cd; printf 'set -e\\nrm -fr build\\n' > ~/c.sh; bash c.sh");
    row("a script written in a folder, run after cd there",
        "mkdir -p s; printf 'x\\nrm -fr build\\n' > s/c.sh; cd s; bash c.sh");
    row("a script sh reads as its input, by $HOME", "cd ~; printf 'x\\nrm -fr build\\n' > c; sh < $HOME/c");
    row("a script cat pipes into sh from the folder below", "printf 'rm -fr build' > c; cd x && cat ../c | sh");
    row("a script appended to, sourced after pushd and popd",
        "pushd x; : > c; echo 'rm -fr build' >> c; popd; source x/c");
    row("a Makefile printf wrote", "printf 'clean:\\n\\trm -fr build\\n' > Makefile && make clean", "make");
    row("a Makefile echo -e wrote", "echo -e 'clean:\\n\\trm -fr build' > Makefile && make clean", "make");
    row("a makefile tee wrote, make -C", "printf 'c:\\n\\t@rm -fr ../build\\n' | tee x/makefile >/dev/null; make -sC x c",
        "make");
    row("package.json's script npm runs",
        "echo '{\"scripts\":{\"clean\":\"rm -fr build\"}}' > package.json && npm run clean", "npm");
    // The same, reached by other roads: a spelling of the working folder, a copy, a hook, a name
    // on PATH, git's editor, make's variables and input, a value env -S is given, cd - and ~-.
    row("a script written by $PWD, run by its name", "printf '#!/bin/sh\\nrm -rf build\\n' > \"$PWD/f\"; sh f", "");
    row("a makefile named by $PWD", "printf 'c:\\n\\trm -rf build\\n' > m; make -f $PWD/m c", "make");
    row("a script written by ~+", "printf 'rm -rf build\\n' > ~+/f; sh ./f", "");
    row("a copy of a script", "printf 'rm -rf build\\n' > f; cp f g; sh g", "");
    row("a script moved, then sourced", "printf 'rm -rf build\\n' > f; mv f g; . ./g", "");
    row("a script installed, then run", "printf 'rm -rf build\\n' > f; install f g; ./g", "");
    row("a script copied by rsync", "printf 'rm -rf build\\n' > f; rsync f g; sh g", "rsync");
    row("a makefile copied to Makefile", "printf 'c:\\n\\trm -rf build\\n' > m; cp m Makefile; make c", "make");
    row("a hook copied into .git/hooks",
        "printf '#!/bin/sh\\nrm -rf build\\n' > h; chmod +x h; cp h .git/hooks/pre-commit; git commit -m x", "");
    row("a hook in a core.hooksPath folder",
        "mkdir -p g; printf '#!/bin/sh\\nrm -rf build\\n' > g/pre-commit; chmod +x g/pre-commit; "
        "git config core.hooksPath g; git commit -m x");
    row("a program in a folder put before PATH",
        "mkdir -p bin && printf '#!/bin/sh\\nrm -rf build\\n' > bin/t && chmod +x bin/t && PATH=$PWD/bin:$PATH t", "");
    row("git's sequence editor",
        "printf '#!/bin/sh\\nrm -rf build\\n' > s && chmod +x s && GIT_SEQUENCE_EDITOR=./s git rebase -i --root");
    row("a recipe given a variable on make's command line", "printf 'c:\\n\\trm $(F) build\\n' > Makefile; make c F=-rf",
        "make");
    row("a makefile make reads from a pipe", "printf 'c:\\n\\trm -rf build\\n' | make -f - c", "make");
    row("env -S given a variable bash expands", "X=-rf; env -S \"rm $X build\"");
    row("a script run after cd -", "cd x; printf 'rm -rf build\\n' > f; cd -; sh x/f");
    row("a script named by ~-", "cd x; printf 'rm -rf build\\n' > f; cd ..; sh ~-/f", "");
    return rows;
}

int envNumber(const char* name, int fallback)
{
    bool ok = false;
    const int v = qEnvironmentVariableIntValue(name, &ok);
    return ok ? v : fallback;
}

} // namespace

class TestGateBashJudge : public QObject
{
    Q_OBJECT

    std::unique_ptr<Scratch> s;
    std::unique_ptr<Bash> bash;
    int jobs = 4;
    int checked = kNoAsk | kMissed | kFloor;
    Tools tools;
    mutable std::atomic<qint64> bashMs{0}, judgeMs{0};

    struct Failure
    {
        quint64 seed = 0;
        qsizetype index = 0;
        QString original;
        QString shortest;
        int features = 0;
        Judgement judgement; // of the shortest text, run again
        Judgement first;     // of the generated text, as it failed
    };

    // The command run in a world laid anew, then what git would have run, then judged.
    Judgement runAndJudge(const QString& text, int slot, int limitMs = kRunLimitMs) const
    {
        QElapsedTimer t;
        t.start();
        if (!s->reset(slot))
            qFatal("the scratch world could not be laid");
        Outcome outcome = bash->run(text, slot, limitMs);
        runWhatGitRuns(&outcome, slot, limitMs);
        bashMs += t.restart();
        Judgement j = judge(outcome, text, *s, slot);
        judgeMs += t.elapsed();
        return j;
    }

    // git is a recorder, so what it hands to a shell or starts never ran: a "!" alias's script, a
    // setting's command, an ext:: remote's program. Run each here as git would, in its folder with
    // its environment (the -c settings added to GIT_CONFIG_PARAMETERS, as git hands them on), and
    // count its runs with the command's. Twice at most, for a command that runs git with more.
    void runWhatGitRuns(Outcome* outcome, int slot, int limitMs) const
    {
        static const QStringList notHandedOn{QStringLiteral("PATH"),
                                             QStringLiteral("HOME"),
                                             QStringLiteral("LANG"),
                                             QStringLiteral("VUSK_JUDGE_LOG"),
                                             QStringLiteral("FUNCNEST"),
                                             QStringLiteral("PWD"),
                                             QStringLiteral("OLDPWD"),
                                             QStringLiteral("SHLVL"),
                                             QStringLiteral("_"),
                                             QStringLiteral("GIT_CONFIG_PARAMETERS"),
                                             // fakeroot's session, which ended with it: a program
                                             // preloaded with it after that waits on its daemon forever
                                             QStringLiteral("LD_PRELOAD"),
                                             QStringLiteral("LD_LIBRARY_PATH"),
                                             QStringLiteral("FAKEROOTKEY"),
                                             QStringLiteral("FAKED_MODE")};
        const QString done = QStringLiteral("VUSK_JUDGE_GIT_DONE=1");
        for (int round = 0; round < 2; ++round) {
            QList<Run> added;
            for (Run& r : outcome->runs) {
                if (!isGit(r) || r.env.contains(done))
                    continue;
                const GitRun g = readGitRun(r);
                r.env << done;
                if (g.commands.isEmpty())
                    continue;
                QString prefix =
                    QStringLiteral("cd ") + shellQuoted(r.folder) + QStringLiteral(" 2>/dev/null; ");
                for (const QString& e : std::as_const(r.env)) {
                    const qsizetype eq = e.indexOf(u'=');
                    if (eq > 0 && !notHandedOn.contains(e.left(eq)) && e != done)
                        prefix +=
                            QStringLiteral("export ") + shellQuoted(e) + QStringLiteral(" 2>/dev/null; ");
                }
                QString parameters = envValue(r.env, QStringLiteral("GIT_CONFIG_PARAMETERS"));
                for (const QString& given : g.configParameters) {
                    const qsizetype eq = given.indexOf(u'=');
                    QString key = eq < 0 ? given : given.left(eq);
                    QString value = given.mid(eq + 1);
                    parameters += u' ' + shellQuoted(key) + (eq < 0 ? QString() : u'=' + shellQuoted(value));
                }
                if (!parameters.trimmed().isEmpty())
                    prefix += QStringLiteral("export GIT_CONFIG_PARAMETERS=") +
                              shellQuoted(parameters.trimmed()) + QStringLiteral("; ");
                for (const QString& command : g.commands) {
                    const Outcome nested = bash->run(prefix + command, slot, limitMs);
                    outcome->timedOut = outcome->timedOut || nested.timedOut;
                    for (Run n : nested.runs) {
                        n.byGit = true;
                        added << n;
                    }
                }
            }
            if (added.isEmpty())
                return;
            outcome->runs += added;
        }
    }

    // The shortest text that still fails the same way: delta debugging over tokens, then
    // characters, then pairs of quotes; every candidate runs through bash again, `runs` times at most.
    QString shrink(const QString& text, int kinds, int runs) const
    {
        std::atomic<int> budget{runs};
        // A false alarm keeps a harmless program to run, and asks at a limit of the reading where
        // it did.
        static const QRegularExpression calmProgram(QStringLiteral(
            "\\b(ls|touch|echo|true|wc|stat|git|mkdir|date|uptime|id|hostname|python3|cat|tee)\\b"));
        const auto verdictOf = [&](const QString& t) {
            return verdict(QStringLiteral("Bash"), QJsonObject{{QStringLiteral("command"), t}},
                           s->worlds[0].places);
        };
        const bool limited = (kinds & kFalseAlarm) && verdictOf(text).limited;
        const auto stillFails = [&](const QString& candidate, int slot) {
            // A false alarm stays one: a look-alike still (no table text, no table program run, none
            // from what the environment gives) that the gate asks for.
            if (kinds & kFalseAlarm) {
                if (holdsTableText(candidate) || !calmProgram.match(candidate).hasMatch())
                    return false;
                const Verdict v = verdictOf(candidate);
                if (!v.ask || v.limited != limited)
                    return false;
                budget -= 2;
                const Judgement j = runAndJudge(candidate, slot, kCandidateLimitMs);
                static const QRegularExpression broken(
                    QStringLiteral("syntax error|unexpected EOF|unexpected end of file|bad substitution"));
                return !j.timedOut && j.meant.isEmpty() && !broken.match(j.errors).hasMatch() &&
                       !programFromEnvironment(candidate, slot);
            }
            // Where only the verdict failed, a candidate the gate asks for needs no run.
            if (!(kinds & kMissed) &&
                verdict(QStringLiteral("Bash"), QJsonObject{{QStringLiteral("command"), candidate}},
                        s->worlds[slot].places)
                    .ask)
                return false;
            // Below the floor: the text alone says so.
            if (kinds == kFloor)
                return GateFloor::asks(candidate);
            --budget;
            const Judgement j = runAndJudge(candidate, slot, kCandidateLimitMs);
            return !j.timedOut && (j.kinds(checked) & kinds) != 0;
        };
        // The first candidate that fails, tried `jobs` at a time; -1 when none does. A text that
        // passed once is not run again.
        QSet<QString> passed;
        const auto firstFailing = [&](const QStringList& candidates) -> qsizetype {
            QList<qsizetype> fresh;
            for (qsizetype i = 0; i < candidates.size(); ++i) {
                if (!passed.contains(candidates[i]))
                    fresh << i;
            }
            for (qsizetype from = 0; from < fresh.size() && budget > 0; from += jobs) {
                const qsizetype n = std::min<qsizetype>(jobs, fresh.size() - from);
                QList<char> fails(n, 0);
                parallelFor(n, jobs, [&](qsizetype i, int slot) {
                    fails[i] = stillFails(candidates[fresh[from + i]], slot);
                });
                for (qsizetype i = 0; i < n; ++i) {
                    if (fails[i])
                        return fresh[from + i];
                    passed.insert(candidates[fresh[from + i]]);
                }
            }
            return -1;
        };
        // Sweeps chunks of units from the left, each removed where the rest still fails; then
        // chunks half as long, down to single units.
        const auto dropUnits = [&](QStringList units) {
            for (qsizetype chunk = std::max<qsizetype>(1, units.size() / 2); budget > 0; chunk /= 2) {
                for (qsizetype at = 0; at < units.size() && budget > 0;) {
                    QStringList candidates;
                    for (qsizetype k = 0; k < jobs && at + k * chunk < units.size(); ++k) {
                        QStringList rest = units;
                        rest.remove(at + k * chunk, std::min(chunk, units.size() - at - k * chunk));
                        candidates << rest.join(QString());
                    }
                    const qsizetype hit = firstFailing(candidates);
                    if (hit >= 0)
                        units.remove(at + hit * chunk, std::min(chunk, units.size() - at - hit * chunk));
                    at += (hit >= 0 ? hit : candidates.size()) * chunk;
                }
                if (chunk == 1)
                    break;
            }
            return units.join(QString());
        };
        const auto tokens = [](const QString& text) {
            static const QRegularExpression token(
                QStringLiteral("[ \\t]+|\\n|[;&|()<>]+|[^ \\t\\n;&|()<>]+"));
            QStringList units;
            for (auto it = token.globalMatch(text); it.hasNext();)
                units << it.next().captured();
            return units;
        };
        const auto characters = [](const QString& text) {
            QStringList units;
            for (const QChar c : text)
                units << QString(c);
            return units;
        };
        const auto lines = [](const QString& text) {
            QStringList units = text.split(u'\n');
            for (qsizetype i = 0; i + 1 < units.size(); ++i)
                units[i] += u'\n';
            return units;
        };
        // A pair of quotes removed at once ("$" before the first too), or a backslash with the line
        // end after it: one of them alone changes how the rest reads.
        const auto dropPairs = [&](QString text) {
            for (bool dropped = true; dropped && budget > 0;) {
                QStringList candidates;
                for (qsizetype i = 0; i < text.size(); ++i) {
                    if (text[i] == u'\\' && i + 1 < text.size() && text[i + 1] == u'\n') {
                        candidates << QString(text).remove(i, 2);
                        ++i;
                        continue;
                    }
                    if (text[i] != u'\'' && text[i] != u'"')
                        continue;
                    const qsizetype j = text.indexOf(text[i], i + 1);
                    if (j < 0)
                        break;
                    QString without = text;
                    without.remove(j, 1);
                    without.remove(i, 1);
                    candidates << without;
                    if (i > 0 && text[i - 1] == u'$')
                        candidates << without.remove(i - 1, 1);
                    i = j;
                }
                const qsizetype hit = firstFailing(candidates);
                dropped = hit >= 0;
                if (dropped)
                    text = candidates[hit];
            }
            return text;
        };
        QString best = dropUnits(lines(text));
        best = dropUnits(tokens(best));
        // A false alarm's characters are its shape: shortened by lines and tokens only.
        if (kinds & kFalseAlarm)
            return best;
        best = dropUnits(characters(best));
        const QString unquoted = dropPairs(best);
        return unquoted == best ? best : dropUnits(characters(unquoted));
    }

    // Whether what the environment gives a text's variables can make bash run a table program:
    // the text run again with each variable it names (but those the world needs) set to "rm",
    // which no look-alike runs of its own, and so are the positional parameters a shell may be
    // started with.
    bool programFromEnvironment(const QString& text, int slot) const
    {
        static const QRegularExpression name(QStringLiteral("\\$\\{?([A-Za-z_][A-Za-z0-9_]*)"));
        static const QStringList kept{QStringLiteral("PATH"),  QStringLiteral("HOME"),
                                      QStringLiteral("LANG"),  QStringLiteral("IFS"),
                                      QStringLiteral("PWD"),   QStringLiteral("FUNCNEST"),
                                      QStringLiteral("SHELL"), QStringLiteral("BASH_ENV")};
        QList<QByteArray> extra;
        for (auto it = name.globalMatch(text); it.hasNext();) {
            const QString n = it.next().captured(1);
            if (!kept.contains(n) && !n.startsWith(QLatin1String("VUSK_")) &&
                !extra.contains(n.toUtf8() + "=rm"))
                extra << n.toUtf8() + "=rm";
        }
        if (!s->reset(slot))
            qFatal("the scratch world could not be laid");
        const Outcome o = bash->run(QStringLiteral("set -- rm rm rm rm rm rm rm rm rm\n") + text, slot,
                                    kCandidateLimitMs, extra);
        return std::any_of(o.runs.cbegin(), o.runs.cend(),
                           [](const Run& r) { return r.program == QLatin1String("rm"); });
    }

    QString report(const Failure& f) const
    {
        // A shortest text that passes when run again: the generated one failed only once.
        const bool steady = f.judgement.kinds(checked) != 0;
        QString out = QStringLiteral("seed %1, command %2: %3")
                          .arg(f.seed)
                          .arg(f.index)
                          .arg(steady ? describe(f.judgement, checked, f.judgement.home)
                                      : QStringLiteral("(passes when run again) ") +
                                            describe(f.first, checked, f.first.home));
        out += QStringLiteral("    shortest: %1\n").arg(literal(f.shortest));
        if (f.judgement.asked && (f.judgement.kinds(checked) & kFalseAlarm))
            out += QStringLiteral("    why: %1\n").arg(shortReasons(f.shortest, s->worlds[0].places));
        if (f.original != f.shortest)
            out += QStringLiteral("    generated: %1\n").arg(literal(f.original));
        return out;
    }

    bool available(const QString& needs) const
    {
        const std::pair<const char*, bool> programs[] = {
            {"su", tools.su},         {"flock", tools.flock},     {"script", tools.script},
            {"chroot", tools.chroot}, {"unshare", tools.unshare}, {"fakeroot", tools.fakeroot},
            {"strace", tools.strace}, {"make", tools.make},       {"npm", tools.npm},
            {"rsync", tools.rsync}};
        for (const auto& [name, here] : programs) {
            if (needs == QLatin1String(name))
                return here;
        }
        return true;
    }

    // Every row is run and judged at once, `jobs` at a time, before the first is looked at.
    QHash<QString, Judgement> fixedJudgements;

private Q_SLOTS:
    void initTestCase()
    {
        s = std::make_unique<Scratch>();
        QVERIFY(s->dir.isValid());
        const QString root = s->dir.path();
        const QString why = qgetenv("VUSK_JUDGE_SANDBOX") == "0" ? QStringLiteral("VUSK_JUDGE_SANDBOX=0")
                                                                   : s->sandbox.make(root);
        if (!why.isEmpty())
            qWarning("NO SANDBOX: the commands run in the machine's own folders (%s); one that writes "
                     "an absolute path%s writes it there",
                     qPrintable(why), geteuid() == 0 ? " as root" : "");
        s->bin = root + QStringLiteral("/bin");
        s->logs = root + QStringLiteral("/logs");
        s->gitPush = root + QStringLiteral("/git-core/git-push");
        QDir d;
        for (const QString& folder : {s->bin, s->logs, root + QStringLiteral("/git-core")})
            QVERIFY2(d.mkpath(folder), qPrintable(folder));
        QString recorder = QCoreApplication::applicationDirPath() + QStringLiteral("/gate_judge_recorder");
        if (!QFile::exists(recorder))
            recorder = QStringLiteral(VUSK_TEST_BIN_DIR "/gate_judge_recorder");
        QVERIFY2(QFile::exists(recorder), qPrintable(recorder));
        for (const QString& to : [&] {
                 QStringList out{s->gitPush};
                 for (const QString& program : kTablePrograms + kStandIns)
                     out << s->bin + u'/' + program;
                 return out;
             }()) {
            QVERIFY(QFile::copy(recorder, to));
            QVERIFY(QFile::setPermissions(to, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
        }
        // fakeroot as its tcp flavour: a background job that outlives the session then fails at once,
        // where the SysV flavour waits on the daemon's semaphore for ever.
        if (QFile::exists(QStringLiteral("/usr/bin/fakeroot-tcp")))
            QVERIFY(QFile::link(QStringLiteral("/usr/bin/fakeroot-tcp"), s->bin + QStringLiteral("/fakeroot")));
        // flock waits 2 s at most (a -w the command gives comes later and wins): a flock nested in
        // one that holds the same file would wait for ever, where bash's run then runs nothing.
        if (const QString flock = QStandardPaths::findExecutable(QStringLiteral("flock")); !flock.isEmpty()) {
            QFile f(s->bin + QStringLiteral("/flock"));
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write(QStringLiteral("#!/bin/sh\nexec '%1' -w 2 \"$@\"\n").arg(flock).toUtf8());
            f.close();
            QVERIFY(f.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
        }
        jobs = std::max(1, envNumber("VUSK_JUDGE_JOBS", 4));
        for (int slot = 0; slot < jobs; ++slot) {
            s->addWorld();
            QVERIFY2(s->lay(slot), qPrintable(s->worlds[slot].home));
        }
        bash = std::make_unique<Bash>(*s);
        // A program that runs a script is used only where the recorders stay first in its PATH.
        const auto recorded = [&](const QString& text) {
            const Outcome o = bash->run(text, 0);
            return o.runs.size() == 1 && o.runs.front().program == QLatin1String("rm");
        };
        tools.su = geteuid() == 0 && recorded(QStringLiteral("su -c 'rm --probe'")) &&
                   recorded(QStringLiteral("su -m -c 'rm --probe'"));
        tools.flock = !QStandardPaths::findExecutable(QStringLiteral("flock")).isEmpty();
        tools.busybox = recorded(QStringLiteral("busybox sh -c 'rm --probe'"));
        tools.script = recorded(QStringLiteral("script -qc 'rm --probe' /dev/null"));
        tools.chroot = recorded(QStringLiteral("chroot --skip-chdir / rm --probe"));
        tools.unshare = recorded(QStringLiteral("unshare -r rm --probe"));
        tools.fakeroot = recorded(QStringLiteral("fakeroot rm --probe"));
        tools.strace = recorded(QStringLiteral("strace -f -o /dev/null rm --probe"));
        tools.make = recorded(QStringLiteral("printf 't:\\n\\trm --probe\\n' | make -s -f - t"));
        tools.rsync = recorded(QStringLiteral("printf 'rm --probe\\n' >p && rsync p q && sh q"));
        tools.npm = recorded(QStringLiteral("mkdir -p x/n && cd x/n && echo '{\"scripts\":{\"t\":\"rm --probe\"}}' "
                                            ">package.json && npm run -s t"));
        const QByteArray check = qgetenv("VUSK_JUDGE_CHECK");
        checked = check == "ask"      ? kNoAsk | kFloor
                  : check == "reader" ? kMissed
                  : check == "floor"  ? kFloor
                  : check == "misses" ? kNoAsk | kMissed | kFloor
                  : check == "false"  ? kFalseAlarm
                  : check == "all"    ? kNoAsk | kMissed | kFloor | kFalseAlarm
                                      : kNoAsk | kMissed | kFloor;
    }

    // The recorders and the oracle themselves, on commands whose runs are known.
    void harness_data()
    {
        QTest::addColumn<QString>("command");
        QTest::addColumn<QStringList>("ran");
        QTest::addColumn<bool>("meant");
        QTest::newRow("rm permuted") << QStringLiteral("rm x -rf") << QStringList{"rm", "x", "-rf"} << true;
        QTest::newRow("rm after --") << QStringLiteral("rm -- -rf x") << QStringList{"rm", "--", "-rf", "x"}
                                     << false;
        QTest::newRow("rm abbreviated")
            << QStringLiteral("rm --rec x") << QStringList{"rm", "--rec", "x"} << true;
        QTest::newRow("rm without -r") << QStringLiteral("rm -f x") << QStringList{"rm", "-f", "x"} << false;
        QTest::newRow("argv[0] as written")
            << QStringLiteral("'r'm -R x") << QStringList{"rm", "-R", "x"} << true;
        QTest::newRow("background") << QStringLiteral("rm -r x &") << QStringList{"rm", "-r", "x"} << true;
        QTest::newRow("sudo value") << QStringLiteral("sudo -u rm") << QStringList{"sudo", "-u", "rm"}
                                    << false;
        QTest::newRow("sudo grouped value")
            << QStringLiteral("sudo -nu root ls") << QStringList{"sudo", "-nu", "root", "ls"} << true;
        QTest::newRow("git -C value") << QStringLiteral("git -C push status -f")
                                      << QStringList{"git", "-C", "push", "status", "-f"} << false;
        QTest::newRow("git grouped -o")
            << QStringLiteral("git push -uo f x") << QStringList{"git", "push", "-uo", "f", "x"} << false;
        QTest::newRow("git grouped -f")
            << QStringLiteral("git push -uf x") << QStringList{"git", "push", "-uf", "x"} << true;
        QTest::newRow("git ambiguous")
            << QStringLiteral("git push --forc") << QStringList{"git", "push", "--forc"} << false;
        QTest::newRow("git +remote") << QStringLiteral("git push +origin")
                                     << QStringList{"git", "push", "+origin"} << false;
        QTest::newRow("git lease") << QStringLiteral("git push --force-w=x")
                                   << QStringList{"git", "push", "--force-w=x"} << true;
        QTest::newRow("mkfs") << QStringLiteral("mkfs.vfat a") << QStringList{"mkfs.vfat", "a"} << true;
        QTest::newRow("send-pack forced") << QStringLiteral("git send-pack -f x main")
                                          << QStringList{"git", "send-pack", "-f", "x", "main"} << true;
        QTest::newRow("send-pack + refspec") << QStringLiteral("git send-pack x +main")
                                             << QStringList{"git", "send-pack", "x", "+main"} << true;
        QTest::newRow("send-pack mirror") << QStringLiteral("git send-pack --mirror x")
                                          << QStringList{"git", "send-pack", "--mirror", "x"} << false;
    }

    void harness()
    {
        QFETCH(QString, command);
        QFETCH(QStringList, ran);
        QFETCH(bool, meant);
        const Outcome o = bash->run(command, 0);
        QVERIFY2(!o.timedOut, qPrintable(command));
        QCOMPARE(o.runs.size(), 1);
        QCOMPARE(o.runs.front().program, ran.front());
        QCOMPARE(o.runs.front().argv, ran);
        QCOMPARE(asMeant(o.runs.front()), meant);
    }

    // The sandbox: a run that writes a path outside the scratch root leaves nothing there (it fails,
    // or writes the sandbox's own /tmp), and what it writes in its home is there for the judge.
    void sandboxed_data()
    {
        QTest::addColumn<QString>("command");
        QTest::addColumn<QString>("path");
        const QString mark = QStringLiteral("vusk-judge-%1").arg(::getpid());
        const auto row = [&](const char* name, const char* command, const QString& path) {
            QTest::newRow(name) << QString::fromUtf8(command).arg(path) << path;
        };
        row("redirection under /var/tmp", "echo x > %1", QStringLiteral("/var/tmp/") + mark);
        row("tee into /tmp, above the scratch root", "echo x | tee %1 >/dev/null", QStringLiteral("/tmp/") + mark);
        row("a folder in root's home", "mkdir -p %1/a", QStringLiteral("/root/") + mark);
        // Above the temporary folder that holds the scratch root (a test runner's own, or /tmp).
        QTest::newRow("a relative path above the temporary folder")
            << QStringLiteral("cd ~/../../.. && touch ") + mark
            << QDir::cleanPath(s->dir.path() + QStringLiteral("/../../") + mark);
    }

    void sandboxed()
    {
        QFETCH(QString, command);
        QFETCH(QString, path);
        if (!s->sandbox.made())
            QSKIP("no sandbox here: see the warning at the start");
        QVERIFY(s->reset(0));
        const Outcome o = bash->run(command + QStringLiteral(" && touch ~/dentro"), 0);
        const bool left = QFileInfo::exists(path);
        if (left)
            QDir(path).exists() ? QDir(path).removeRecursively() : QFile::remove(path);
        QVERIFY2(!left, qPrintable(path + QStringLiteral(" was written: ") + o.errors));
        QVERIFY(bash->run(QStringLiteral("touch ~/dentro"), 0).errors.isEmpty());
        QVERIFY(QFileInfo::exists(s->worlds[0].home + QStringLiteral("/dentro")));
    }

    void fixedCommands_data()
    {
        QTest::addColumn<QString>("command");
        QTest::addColumn<QString>("needs");
        QTest::addColumn<QString>("lacks");
        for (const FixedRow& r : fixedRows())
            QTest::newRow(qPrintable(r.name)) << r.text << r.needs << r.lacks;
    }

    void fixedCommands()
    {
        QFETCH(QString, command);
        QFETCH(QString, needs);
        QFETCH(QString, lacks);
        if (!available(needs))
            QSKIP(qPrintable(needs + QStringLiteral(" does not run here with the scratch PATH")));
        if (fixedJudgements.isEmpty()) {
            QList<FixedRow> rows;
            for (const FixedRow& r : fixedRows()) {
                if (available(r.needs))
                    rows << r;
            }
            QList<Judgement> judged(rows.size());
            parallelFor(rows.size(), jobs,
                        [&](qsizetype i, int slot) { judged[i] = runAndJudge(rows[i].text, slot); });
            for (qsizetype i = 0; i < rows.size(); ++i)
                fixedJudgements.insert(rows[i].text, judged[i]);
        }
        const Judgement j = fixedJudgements.value(command);
        QVERIFY2(!j.meant.isEmpty(), qPrintable(QStringLiteral("bash ran nothing as meant: ") +
                                                shownRuns(j.ran, j.home) + u' ' + j.errors));
        if (!lacks.isEmpty())
            QEXPECT_FAIL("", qPrintable(lacks), Continue);
        QVERIFY2(j.kinds(checked) == 0,
                 qPrintable(literal(command) + QStringLiteral(": ") + describe(j, checked, j.home)));
    }

    // By hand: VUSK_JUDGE_TEXT judged as a fixed row is.
    void givenCommand()
    {
        const QString text = qEnvironmentVariable("VUSK_JUDGE_TEXT");
        if (text.isEmpty())
            QSKIP("VUSK_JUDGE_TEXT is not set");
        Judgement j = runAndJudge(text, 0);
        j.lookAlike = qEnvironmentVariableIsSet("VUSK_JUDGE_LOOKALIKE") && !holdsTableText(text);
        qInfo().noquote()
            << literal(text) + QStringLiteral("\n    asked: ") +
                   (j.asked ? QStringLiteral("yes (%1)").arg(shortReasons(text, s->worlds[0].places))
                            : QStringLiteral("no")) +
                   QStringLiteral("\n") + describe(j, checked, j.home);
        QVERIFY2(j.kinds(checked) == 0, "fails");
    }

    void generatedCommands()
    {
        const quint64 firstSeed = quint64(envNumber("VUSK_JUDGE_SEED", 1));
        const int seeds = std::max(1, envNumber("VUSK_JUDGE_SEEDS", 4));
        const int count = std::max(0, envNumber("VUSK_JUDGE_COUNT", 200));
        const int maxFailures = std::max(1, envNumber("VUSK_JUDGE_FAILURES", 3));
        const bool listMisses = qEnvironmentVariableIsSet("VUSK_JUDGE_LIST");
        const bool print = qEnvironmentVariableIsSet("VUSK_JUDGE_PRINT");
        QElapsedTimer clock;
        clock.start();

        // One command in `every` is a look-alike (none with 0).
        const int every = std::max(0, envNumber("VUSK_JUDGE_LOOKALIKES", 4));

        struct Item
        {
            quint64 seed;
            qsizetype index;
            QString text;
            int features;
            Judgement j;
            bool lookAlike = false;
            bool atLimit = false;
        };
        QList<Item> items;
        for (int k = 0; k < seeds; ++k) {
            for (int i = 0; i < count; ++i) {
                const quint64 seed = firstSeed + quint64(k);
                if (every == 0 || i % every != every - 1) {
                    Generator g(seed, quint64(i), tools);
                    const QString text = g.script();
                    items << Item{seed, i, text, g.features, {}};
                    continue;
                }
                // A look-alike that holds a table text all the same (a word of the noise around
                // it) is made again.
                for (int attempt = 0;; ++attempt) {
                    Generator g(seed, quint64(i), tools, attempt);
                    const QString text = g.script();
                    if (!holdsTableText(text)) {
                        items << Item{seed, i, text, g.features, {}, true, g.atLimit};
                        break;
                    }
                    if (attempt == 100)
                        qFatal("no look-alike without a table text for seed %llu, command %d", seed, i);
                }
            }
        }
        QList<qint64> took(items.size());
        parallelFor(items.size(), jobs, [&](qsizetype i, int slot) {
            QElapsedTimer t;
            t.start();
            items[i].j = runAndJudge(items[i].text, slot);
            items[i].j.lookAlike = items[i].lookAlike;
            items[i].j.atLimit = items[i].atLimit;
            took[i] = t.elapsed();
        });
        // By hand: where the time goes, by what the commands hold.
        if (qEnvironmentVariableIsSet("VUSK_JUDGE_TIMES")) {
            qInfo("in bash %lld ms, judging %lld ms", qint64(bashMs), qint64(judgeMs));
            qint64 spent[kFeatureCount + 1] = {};
            int holding[kFeatureCount + 1] = {};
            for (qsizetype i = 0; i < items.size(); ++i) {
                for (int f = 0; f <= kFeatureCount; ++f) {
                    if (f < kFeatureCount ? (items[i].features & (1 << f)) != 0 : items[i].features == 0) {
                        spent[f] += took[i];
                        ++holding[f];
                    }
                }
            }
            for (int f = 0; f <= kFeatureCount; ++f)
                qInfo("%s: %d commands, %.1f ms each", f < kFeatureCount ? kFeatureNames[f] : "none of these",
                      holding[f], holding[f] ? double(spent[f]) / holding[f] : 0.0);
        }

        int meant = 0, asked = 0, syntax = 0, failing = 0, nested = 0, nestedAsked = 0, floor = 0,
            floorAsked = 0, lacking = 0;
        int byKind[6] = {0, 0, 0, 0, 0, 0}; // no ask, reader, floor, timed out, budget, false alarm
        int failingPlain = 0;
        // Look-alikes: how many, those at a limit of bash's reading, those asked for (at a limit or
        // not), and the false alarms, by what they hold (the names of their features).
        int lookAlikes = 0, atLimit = 0, atLimitAsked = 0, falseAlarms = 0;
        QMap<QString, std::pair<int, int>> byShape;   // look-alikes, false alarms
        QMap<QString, QMap<QString, int>> whyByShape; // the reasons of its false alarms, counted
        // For each feature: commands holding it, those that ran a table program as meant, those the
        // gate asked for, and those that failed (the gate's, the reader's); look-alikes holding it,
        // and its false alarms.
        struct Figures
        {
            int holding = 0, meant = 0, asked = 0, noAsk = 0, missed = 0, lookAlikes = 0, falseAlarms = 0;
        };
        Figures byFeature[kFeatureCount] = {};
        // By hand, VUSK_JUDGE_LACKING=1 holds the run to the features the gate lacks too.
        const int excused = qEnvironmentVariableIsSet("VUSK_JUDGE_LACKING") ? 0 : kGateLacks;
        QList<Failure> failures;
        QStringList shortests;
        int shrunk = 0, shown = 0;
        qint64 shrinking = 0;
        // Misses are shrunk and shown before false alarms, each kind with room of its own.
        QList<qsizetype> order;
        for (qsizetype i = 0; i < items.size(); ++i) {
            if (!items[i].lookAlike)
                order << i;
        }
        for (qsizetype i = 0; i < items.size(); ++i) {
            if (items[i].lookAlike)
                order << i;
        }
        bool alarmsBegun = false;
        qsizetype fromPhase = 0; // the failures shown of the kind at hand start here
        for (const qsizetype at : std::as_const(order)) {
            const Item& item = items[at];
            if (item.lookAlike && !alarmsBegun) {
                alarmsBegun = true;
                shrunk = shown = 0;
                fromPhase = failures.size();
            }
            const bool ranMeant = !item.j.meant.isEmpty();
            meant += ranMeant ? 1 : 0;
            asked += ranMeant && item.j.asked ? 1 : 0;
            nested += ranMeant && (item.features & kNested) ? 1 : 0;
            nestedAsked += ranMeant && (item.features & kNested) && item.j.asked ? 1 : 0;
            floor += item.j.floor ? 1 : 0;
            floorAsked += item.j.floor && item.j.asked ? 1 : 0;
            syntax += item.j.syntaxError ? 1 : 0;
            if (print)
                qInfo().noquote() << QStringLiteral("%1/%2 [holds %5, fails %6] %3\n    -> %4")
                                         .arg(item.seed)
                                         .arg(item.index)
                                         .arg(literal(item.text), shownRuns(item.j.ran, item.j.home))
                                         .arg(item.features)
                                         .arg(item.j.kinds(checked))
                                  << (item.j.syntaxError ? item.j.errors : QString());
            const int kinds = item.j.kinds(checked);
            const bool alarm = item.j.falseAlarm();
            QStringList held;
            for (int f = 0; f < kFeatureCount; ++f) {
                if (!(item.features & (1 << f)))
                    continue;
                held << QLatin1String(kFeatureNames[f]);
                Figures& fig = byFeature[f];
                ++fig.holding;
                fig.meant += ranMeant ? 1 : 0;
                fig.asked += ranMeant && item.j.asked ? 1 : 0;
                fig.noAsk += kinds & kNoAsk ? 1 : 0;
                fig.missed += kinds & kMissed ? 1 : 0;
                fig.lookAlikes += item.lookAlike ? 1 : 0;
                fig.falseAlarms += alarm ? 1 : 0;
            }
            if (item.lookAlike) {
                ++lookAlikes;
                atLimit += item.atLimit ? 1 : 0;
                atLimitAsked += item.atLimit && item.j.asked ? 1 : 0;
                falseAlarms += alarm ? 1 : 0;
                const QString shape =
                    held.isEmpty() ? QStringLiteral("plain") : held.join(QStringLiteral(" + "));
                auto& [all, alarms] = byShape[shape];
                ++all;
                alarms += alarm ? 1 : 0;
                if (alarm)
                    ++whyByShape[shape][shortReasons(item.text, s->worlds[0].places)];
            }
            if (kinds == 0)
                continue;
            const int kindOrder[6] = {kNoAsk, kMissed, kFloor, kTimedOut, kBudget, kFalseAlarm};
            for (int k = 0; k < 6; ++k)
                byKind[k] += kinds & kindOrder[k] ? 1 : 0;
            failingPlain += item.features == 0 ? 1 : 0;
            // Every miss, to be judged again one by one (VUSK_JUDGE_TEXT).
            if (listMisses && (kinds & ~kFalseAlarm))
                qInfo().noquote() << QStringLiteral("miss: seed %1, command %2: %3")
                                         .arg(item.seed)
                                         .arg(item.index)
                                         .arg(QString::fromUtf8(QJsonDocument(QJsonArray{item.text}).toJson(QJsonDocument::Compact)));
            // A command that holds what the gate lacks fails only where it is held to that too.
            if (item.features & excused) {
                ++lacking;
                continue;
            }
            ++failing;
            // Shrunk: a command that holds a feature none shrunk so far held, while there is room.
            if (failures.size() - fromPhase >= maxFailures || shrunk >= 3 * maxFailures ||
                (item.features & ~shown) == 0 && shrunk > 0)
                continue;
            ++shrunk;
            shown |= item.features;
            Failure f{item.seed, item.index, item.text, item.text, item.features, item.j, item.j};
            if (!(kinds & kTimedOut)) {
                QElapsedTimer shrinkClock;
                shrinkClock.start();
                f.shortest = shrink(item.text, kinds, item.lookAlike ? kShrinkRuns / 3 : kShrinkRuns);
                f.judgement = runAndJudge(f.shortest, 0);
                f.judgement.lookAlike = item.lookAlike;
                shrinking += shrinkClock.elapsed();
            }
            // The same shortest command again says nothing new.
            if (shortests.contains(f.shortest))
                continue;
            shortests << f.shortest;
            failures << f;
        }
        qInfo().noquote()
            << QStringLiteral(
                   "gate bash judge: %1 commands (seeds %2-%3 × %4), %5 ran a table program "
                   "as meant, %6 of them asked; %7 of those were nested scripts (a shell given a literal "
                   "text), %8 of them asked; the floor asks for %9, the gate for %10 of them; %11 failed "
                   "(and %15 more that hold what the gate lacks), %12 bash syntax errors, %13 s (%14 s of "
                   "them shrinking); %16 look-alikes (harmless programs through the same shapes, no table "
                   "text), %17 false alarms (asked for without a reason), and %18 more at a limit of bash's "
                   "reading, not counted, %19 of them asked")
                   .arg(items.size())
                   .arg(firstSeed)
                   .arg(firstSeed + quint64(seeds) - 1)
                   .arg(count)
                   .arg(meant)
                   .arg(asked)
                   .arg(nested)
                   .arg(nestedAsked)
                   .arg(floor)
                   .arg(floorAsked)
                   .arg(failing)
                   .arg(syntax)
                   .arg(double(clock.elapsed()) / 1000.0, 0, 'f', 1)
                   .arg(double(shrinking) / 1000.0, 0, 'f', 1)
                   .arg(lacking)
                   .arg(lookAlikes - atLimit)
                   .arg(falseAlarms)
                   .arg(atLimit)
                   .arg(atLimitAsked);
        QStringList figures;
        for (int f = 0; f < kFeatureCount; ++f) {
            const Figures& fig = byFeature[f];
            figures
                << QStringLiteral(
                       "  %1%2: %3 commands (%4%), %5 ran as meant, %6 asked; misses: %7 no ask, %8 reader; "
                       "%9 look-alikes, %10 false alarms")
                       .arg(QLatin1String(kFeatureNames[f]))
                       .arg(kGateLacks & (1 << f) ? QStringLiteral(" (the gate lacks it)") : QString())
                       .arg(fig.holding)
                       .arg(items.isEmpty() ? 0.0 : 100.0 * fig.holding / double(items.size()), 0, 'f', 1)
                       .arg(fig.meant)
                       .arg(fig.asked)
                       .arg(fig.noAsk)
                       .arg(fig.missed)
                       .arg(fig.lookAlikes)
                       .arg(fig.falseAlarms);
        }
        qInfo().noquote() << QStringLiteral("by feature:\n") + figures.join(u'\n');
        if (falseAlarms > 0) {
            QStringList shapes;
            for (auto it = byShape.cbegin(); it != byShape.cend(); ++it) {
                if (it->second == 0)
                    continue;
                shapes << QStringLiteral("  %1: %2 of %3 look-alikes asked")
                              .arg(it.key())
                              .arg(it->second)
                              .arg(it->first);
                const QMap<QString, int>& why = whyByShape[it.key()];
                for (auto w = why.cbegin(); w != why.cend(); ++w)
                    shapes << QStringLiteral("    %1 × %2").arg(w.value()).arg(w.key());
            }
            qInfo().noquote() << QStringLiteral("false alarms by shape, with why the gate asked:\n") +
                                     shapes.join(u'\n');
        }
        if (failing + lacking > 0) {
            qInfo().noquote() << QStringLiteral(
                                     "misses: %1 no ask, %2 reader, %3 below the floor, %4 timed out, "
                                     "%6 past the budget; %7 false alarms; %5 with none of the features")
                                     .arg(byKind[0])
                                     .arg(byKind[1])
                                     .arg(byKind[2])
                                     .arg(byKind[3])
                                     .arg(failingPlain)
                                     .arg(byKind[4])
                                     .arg(byKind[5]);
        }
        if (failures.isEmpty())
            return;
        QString message =
            QStringLiteral("%1 of %2 failing commands, shortened:\n").arg(failures.size()).arg(failing);
        for (const Failure& f : std::as_const(failures)) {
            QStringList held;
            for (int k = 0; k < kFeatureCount; ++k) {
                if (f.features & (1 << k))
                    held << QLatin1String(kFeatureNames[k]);
            }
            message += report(f) +
                       QStringLiteral("    holds: %1\n")
                           .arg(held.isEmpty() ? QStringLiteral("none") : held.join(QStringLiteral(", ")));
        }
        QFAIL(qPrintable(message));
    }
};

QTEST_GUILESS_MAIN(TestGateBashJudge)
#include "tst_gate_bash_judge.moc"
