// The programs of the command table found among the commands bash runs: rm with -r (and -f),
// sudo, mkfs, shutdown and git pushing by force (with its aliases and settings given in the
// command), also where a wrapper, sudo or xargs runs them, and xargs with the words it reads.
#include "GateCommands.h"

#include <QHash>

#include <algorithm>

namespace ApprovalGate {

namespace {

// How many places among the words xargs reads a run of git is tried from.
constexpr int kMostXargsStarts = 16;

QStringView programName(QStringView path)
{
    return path.mid(path.lastIndexOf(u'/') + 1);
}

bool sameName(QStringView a, QLatin1String b)
{
    return a.compare(b, Qt::CaseInsensitive) == 0;
}

// A long option as written ("--recurs", "--force-with-lease=main") is `name` shortened to at least
// `shortest` characters.
bool longOption(QStringView word, QLatin1String name, qsizetype shortest)
{
    QStringView given = word.mid(2);
    if (const qsizetype eq = given.indexOf(u'='); eq >= 0)
        given = given.left(eq);
    return given.size() >= shortest && given.size() <= name.size() && name.startsWith(given);
}

// Where rm's options, read as GNU rm reads them (anywhere among the file names, up to "--"), are
// first all given: the recursive one and, with `forced`, the forcing one too. -1 when they are not.
qsizetype rmOptions(const QList<ShellWord>& words, qsizetype from, bool forced)
{
    bool recursive = false, force = !forced;
    for (qsizetype i = from; i < words.size(); ++i) {
        const QString& w = words[i].text;
        if (w == QLatin1String("--"))
            break;
        if (w.startsWith(QLatin1String("--"))) {
            recursive = recursive || longOption(w, QLatin1String("recursive"), 1);
            force = force || longOption(w, QLatin1String("force"), 1);
        } else if (w.size() > 1 && w.startsWith(u'-')) {
            recursive = recursive || w.contains(u'r') || w.contains(u'R');
            force = force || w.contains(u'f');
        }
        if (recursive && force)
            return i;
    }
    return -1;
}

// Where a git command, past git's own options, forces a push: -f (also grouped), --force,
// --force-with-lease, --mirror, or a refspec that starts with "+". -1 when it does not.
qsizetype gitPushForce(const QList<ShellWord>& words, qsizetype from)
{
    static const QStringList withValue{QStringLiteral("-C"),
                                       QStringLiteral("-c"),
                                       QStringLiteral("--git-dir"),
                                       QStringLiteral("--work-tree"),
                                       QStringLiteral("--namespace"),
                                       QStringLiteral("--config-env"),
                                       QStringLiteral("--super-prefix")};
    qsizetype i = from;
    for (; i < words.size() && words[i].text.startsWith(u'-'); ++i) {
        if (withValue.contains(words[i].text))
            ++i;
    }
    if (i >= words.size() || words[i].text != QLatin1String("push"))
        return -1;
    bool options = true;
    for (++i; i < words.size(); ++i) {
        const QString& w = words[i].text;
        if (!options || !w.startsWith(u'-') || w.size() == 1) {
            if (w.startsWith(u'+'))
                return i;
            continue;
        }
        if (w == QLatin1String("--")) {
            options = false;
        } else if (w.startsWith(QLatin1String("--"))) {
            if (longOption(w, QLatin1String("force"), 5) ||
                longOption(w, QLatin1String("force-with-lease"), 7) ||
                longOption(w, QLatin1String("mirror"), 1))
                return i;
        } else {
            // Short options grouped: "-o" takes the rest of the word, or the next word.
            const qsizetype value = w.indexOf(u'o');
            const qsizetype force = w.indexOf(u'f');
            if (force > 0 && (value < 0 || force < value))
                return i;
            if (value == w.size() - 1)
                ++i;
        }
    }
    return -1;
}

// Where git, read with the settings its command gives (GitReading), pushes by force: the offset of
// the word that forces, or -1. A push forces by its options and refspecs (gitPushForce), or by a
// setting given with it: remote.NAME.mirror true, or a remote.NAME.push refspec with a leading "+".
// A reading cut short forces: what it left out is not known.
qsizetype gitForcedAt(const QList<GitReading>& readings, bool limited, const ShellWord& git)
{
    if (limited)
        return git.at;
    for (const GitReading& r : readings) {
        if (r.words.isEmpty() || r.words[0].text != QLatin1String("push"))
            continue;
        if (const qsizetype k = gitPushForce(r.words, 0); k >= 0)
            return r.words[k].at;
        for (const GitSetting& setting : r.settings) {
            const qsizetype last = setting.key.lastIndexOf(u'.');
            if (!setting.key.startsWith(QLatin1String("remote.")) || last <= 6)
                continue;
            const QStringView name = QStringView(setting.key).mid(last + 1);
            if ((name == u"mirror" && gitSettingTrue(setting)) ||
                (name == u"push" && (!setting.known || setting.value.trimmed().startsWith(u'+'))))
                return setting.at;
        }
    }
    return -1;
}

// How deep "!" aliases are read inside the scripts of "!" aliases; deeper, one asks.
constexpr int kMaxAliasScripts = 4;


} // namespace

Program programOf(QLatin1String text)
{
    static const QHash<QLatin1String, Program> programs{
        {QLatin1String("rm -rf"), Program::rmRecursiveForced},
        {QLatin1String("rm -r"), Program::rmRecursive},
        {QLatin1String("sudo "), Program::sudo},
        {QLatin1String("mkfs"), Program::mkfs},
        {QLatin1String("git push --force"), Program::gitPushForced},
        {QLatin1String("shutdown"), Program::shutdown},
    };
    return programs.value(text, Program::none);
}

// Where the commands bash runs run the rule's program as the rule means it: each match from the
// program's word to the word that completes it, offsets in the read text. A program that xargs runs
// also gets the words of the command before it, which may be what feeds it ("echo -r | xargs rm").
// The script of a git "!" alias the command gives and uses is read for the rule too (`home` for
// its reading).
QList<Hit> programHits(Program rule, const QList<ShellCommand>& commands, bool firstOnly, const QString& home,
                       int depth)
{
    QList<Hit> hits;
    QList<ShellWord> fed;
    // git's settings set in the shell earlier ("export GIT_CONFIG_COUNT=1 …"), which every git the
    // script runs afterwards inherits.
    QList<ShellWord> inherited;
    auto gitSetting = [](const ShellWord& w) {
        return w.text.startsWith(QLatin1String("GIT_CONFIG")) && w.text.contains(u'=');
    };
    for (qsizetype c = 0; c < commands.size(); ++c) {
        bool appends = false;
        const qsizetype program = programIndex(commands[c], &appends);
        if (program >= commands[c].words.size()) {
            for (const ShellWord& a : commands[c].assignments)
                if (gitSetting(a))
                    inherited << a;
        } else if (const QString& p = commands[c].words[program].text;
                   p == QLatin1String("export") || p == QLatin1String("declare") || p == QLatin1String("typeset") ||
                   p == QLatin1String("readonly") || p == QLatin1String("local")) {
            for (const ShellWord& w : commands[c].words.mid(program + 1))
                if (gitSetting(w))
                    inherited << w;
        }
        const QList<ShellWord>* all = &commands[c].words;
        // An xargs that sudo runs appends too.
        for (qsizetype at = program;
             at < all->size() && sameName(programName((*all)[at].text), QLatin1String("sudo"));) {
            bool more = false;
            at = programIndexFrom(*all, sudoRuns(*all, at), &more);
            appends = appends || more;
        }
        qsizetype feederFrom = -1; // where the words xargs reads start among `fed`
        if (appends && c > 0) {
            // xargs may hand them over a few at a time ("-n1"): a "--" then ends one run's options.
            fed = *all;
            feederFrom = fed.size();
            const QList<ShellWord>& before = commands[c - 1].words;
            for (qsizetype k = programIndex(commands[c - 1]) + 1; k < before.size(); ++k)
                if (before[k].text != QLatin1String("--"))
                    fed << before[k];
            all = &fed;
        }
        const QList<ShellWord>& words = *all;
        // The program, and the one sudo runs in turn.
        for (qsizetype at = program; at < words.size();) {
            const QStringView name = programName(words[at].text);
            qsizetype completed = -1;
            qsizetype endAt = -1; // where the match ends, when no word of the command says
            if (sameName(name, QLatin1String("git"))) {
                bool limited = false;
                ShellCommand withInherited;
                if (!inherited.isEmpty()) {
                    withInherited = commands[c];
                    withInherited.assignments = inherited + withInherited.assignments;
                }
                const QList<GitReading> readings =
                    readGit(inherited.isEmpty() ? commands[c] : withInherited, words, at, &limited);
                if (rule == Program::gitPushForced)
                    endAt = gitForcedAt(readings, limited, words[at]);
                // xargs hands what it reads over a few words at a time when told ("-n2") or when
                // they are many: a run of git may start at any "push" among them. Past a few such
                // starts the call asks.
                if (endAt < 0 && rule == Program::gitPushForced && feederFrom > at) {
                    int starts = 0;
                    for (qsizetype k = feederFrom; k < words.size() && endAt < 0; ++k) {
                        if (words[k].text != QLatin1String("push"))
                            continue;
                        if (++starts > kMostXargsStarts) {
                            endAt = words[k].at;
                            break;
                        }
                        bool cut = false;
                        const QList<ShellWord> run = words.mid(0, feederFrom) + words.mid(k);
                        endAt = gitForcedAt(readGit(inherited.isEmpty() ? commands[c] : withInherited, run, at, &cut),
                                            cut, words[at]);
                    }
                }
                for (const GitReading& r : readings) {
                    if (endAt >= 0 || !r.words.isEmpty())
                        continue;
                    // Read here too (with the settings exported earlier, which the nested reading
                    // of the command alone does not see); a limit reached there asks.
                    ReadLimits reached;
                    if (depth >= kMaxAliasScripts) {
                        endAt = r.scriptAt;
                        continue;
                    }
                    const QList<ShellCommand> script = readShellEveryWay(r.script, home, &reached);
                    if (reached.any() || !programHits(rule, script, true, home, depth + 1).isEmpty())
                        endAt = r.scriptAt;
                }
            }
            switch (rule) {
            case Program::rmRecursive:
            case Program::rmRecursiveForced:
                if (sameName(name, QLatin1String("rm")))
                    completed = rmOptions(words, at + 1, rule == Program::rmRecursiveForced);
                break;
            case Program::sudo:
                if (sameName(name, QLatin1String("sudo")) && at + 1 < words.size())
                    completed = at + 1;
                break;
            case Program::mkfs:
                if (name.startsWith(QLatin1String("mkfs"), Qt::CaseInsensitive))
                    completed = at;
                break;
            case Program::shutdown:
                if (name.contains(QLatin1String("shutdown"), Qt::CaseInsensitive))
                    completed = at;
                break;
            default:
                break;
            }
            if (completed >= 0)
                endAt = words[completed].at;
            if (endAt >= 0) {
                hits << Hit{words[at].at, std::max(words[at].at, endAt)};
                if (firstOnly)
                    return hits;
            }
            if (!sameName(name, QLatin1String("sudo")))
                break;
            at = programIndexFrom(words, sudoRuns(words, at));
        }
    }
    return hits;
}

} // namespace ApprovalGate
