// The programs of the command table found among the commands bash runs: rm with -r (and -f),
// sudo, mkfs, shutdown and git pushing by force (git push, git send-pack and git's own git-push, read
// with the aliases and settings the reader found git runs with), also where a wrapper, sudo or
// xargs runs them, and xargs with the words it reads. The scripts git hands a shell are the
// reader's: their commands stand among the others.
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

// Where a git command (its words from the subcommand on) forces a push: push's or send-pack's -f
// (also grouped), --force, --force-with-lease, --mirror, a refspec that starts with "+", and
// send-pack's --stdin (its refspecs come from its input). -1 when it does not.
qsizetype gitPushForce(const QList<ShellWord>& words, int branches = 0)
{
    if (words.isEmpty())
        return -1;
    const bool sendPack = words[0].text == QLatin1String("send-pack");
    // A subcommand only a run decides may be push.
    if (!sendPack && words[0].text != QLatin1String("push") && !words[0].open)
        return -1;
    bool options = true;
    for (qsizetype i = 1; i < words.size(); ++i) {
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
                longOption(w, QLatin1String("mirror"), 1) || (sendPack && w == QLatin1String("--stdin")))
                return i;
            // An option that takes the next word as its value ("--push-option -- --mirror" is a
            // mirror). Any prefix git may take for one is read both ways: the next word as its
            // value, and as a word of its own. Past eight such options the push is taken to force.
            if (!w.contains(u'=') && i + 1 < words.size() &&
                (longOption(w, QLatin1String("push-option"), 1) || longOption(w, QLatin1String("repo"), 1) ||
                 longOption(w, QLatin1String("receive-pack"), 1) || longOption(w, QLatin1String("exec"), 1) ||
                 longOption(w, QLatin1String("recurse-submodules"), 1))) {
                if (branches >= 8)
                    return i;
                QList<ShellWord> taken = words;
                taken.removeAt(i + 1);
                if (const qsizetype k = gitPushForce(taken, branches + 1); k >= 0)
                    return k > i ? k + 1 : k;
            }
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

// Where git, read with the configuration it runs with (GitReading), pushes by force: the offset of
// the word that forces, or -1. A push forces by its options and refspecs (gitPushForce), or by a
// setting it runs with (remote.NAME.mirror true, a remote.NAME.push refspec with a leading "+"),
// which counts where the command gives it, else at git. A reading cut short forces: what it left
// out is not known. In what the text writes into a file (`written`), only what it gives counts:
// neither a reading cut short nor a subcommand only a run decides.
qsizetype gitForcedAt(const QList<GitReading>& readings, bool limited, const QList<ShellWord>& words, qsizetype git,
                      bool written)
{
    const qsizetype at = words[git].at;
    if (limited && !written)
        return at;
    for (const GitReading& r : readings) {
        if (written && !r.words.isEmpty() && r.words[0].open)
            continue;
        if (const qsizetype k = gitPushForce(r.words); k >= 0)
            return r.words[k].at;
        if (!r.words.isEmpty() && r.forcing &&
            (r.words[0].text == QLatin1String("push") || r.words[0].text == QLatin1String("send-pack"))) {
            const qsizetype given = r.forcing->at;
            return given >= at && given <= words.back().end ? given : at;
        }
    }
    return -1;
}

// The words of find (those from `from` on) that it may write into a pipe: its starting points,
// the format of -printf and the words of what -exec and its kin run. A test or an action that
// prints the paths it finds ("-name", "-print0") writes none of itself; with -ls, whose lines
// hold each file's mode, any word may stand in what it writes.
QList<ShellWord> findWrites(const QList<ShellWord>& words, qsizetype from)
{
    QList<ShellWord> out;
    bool expression = false;
    bool running = false; // inside an -exec (or kin), until its ";" or "+"
    for (qsizetype i = from; i < words.size(); ++i) {
        const QString& w = words[i].text;
        if (w == QLatin1String("-ls") || w == QLatin1String("-fls"))
            return words.mid(from);
        if (running) {
            running = w != QLatin1String(";") && w != QLatin1String("+");
            if (running)
                out << words[i];
        } else if (w == QLatin1String("-exec") || w == QLatin1String("-execdir") || w == QLatin1String("-ok") ||
                   w == QLatin1String("-okdir")) {
            running = expression = true;
        } else if (w == QLatin1String("-printf")) {
            expression = true;
            if (i + 1 < words.size())
                out << words[++i];
        } else if (w.startsWith(u'-') || w == QLatin1String("(") || w == QLatin1String("!")) {
            // -H, -L, -P, -D and -O before the starting points are options.
            expression = expression || !(w.size() >= 2 && QStringView(u"HLPDO").contains(w[1]) &&
                                         (w.size() == 2 || w[1] == u'O'));
        } else if (!expression) {
            out << words[i];
        }
    }
    return out;
}

// The words xargs reads from its input: parted by blanks and line ends, with quotes and backslashes
// as xargs takes them.
QStringList xargsWords(const QString& text)
{
    QStringList words;
    QString word;
    bool any = false;
    QChar quote;
    for (qsizetype i = 0; i < text.size() && words.size() < 4096; ++i) {
        const QChar c = text[i];
        if (quote.isNull() && (c == u' ' || c == u'\t' || c == u'\n')) {
            if (any)
                words << std::exchange(word, {});
            any = false;
            continue;
        }
        any = true;
        if (quote.isNull() && c == u'\\' && i + 1 < text.size())
            word += text[++i];
        else if (quote.isNull() && (c == u'\'' || c == u'"'))
            quote = c;
        else if (c == quote)
            quote = QChar();
        else
            word += c;
    }
    if (any)
        words << word;
    return words;
}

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

namespace {

constexpr std::uint8_t bitOf(Program rule) { return std::uint8_t(1u << unsigned(rule)); }

// Whether a program of the name `name` is the rule's (sudo: with a word after it, at `at` among
// `size` words).
bool named(Program rule, QStringView name, qsizetype at, qsizetype size)
{
    switch (rule) {
    case Program::rmRecursive:
    case Program::rmRecursiveForced:
        return sameName(name, QLatin1String("rm"));
    case Program::sudo:
        return sameName(name, QLatin1String("sudo")) && at + 1 < size;
    case Program::mkfs:
        return name.startsWith(QLatin1String("mkfs"), Qt::CaseInsensitive);
    case Program::gitPushForced: // git, or one of git's own programs by its name ("git-push")
        return sameName(name, QLatin1String("git")) ||
               (name.size() > 4 && name.left(4).compare(QLatin1String("git-"), Qt::CaseInsensitive) == 0);
    case Program::shutdown:
        return name.contains(QLatin1String("shutdown"), Qt::CaseInsensitive);
    default:
        return false;
    }
}

constexpr Program kProgramRules[] = {Program::rmRecursive, Program::rmRecursiveForced, Program::sudo,
                                     Program::mkfs,        Program::gitPushForced,     Program::shutdown};

// Where the command's program stands; `appends` whether xargs (also one sudo runs) hands it words.
qsizetype programAppended(const ShellCommand& command, bool& appends)
{
    appends = false;
    const qsizetype program = programIndex(command, &appends);
    const QList<ShellWord>& words = command.words;
    for (qsizetype at = program; at < words.size() && sameName(programName(words[at].text), QLatin1String("sudo"));) {
        bool more = false;
        at = programIndexFrom(words, sudoRuns(words, at), &more);
        appends = appends || more;
    }
    return program;
}

} // namespace

std::uint8_t programRules(const ShellCommand& command)
{
    // As programHits walks the command: the program, and through sudo the one it runs in turn.
    bool appends = false;
    const qsizetype program = programAppended(command, appends);
    if (appends)
        return 0xff;
    const QList<ShellWord>& words = command.words;
    std::uint8_t rules = 0;
    for (qsizetype at = program; at < words.size();) {
        const QStringView name = programName(words[at].text);
        for (const Program rule : kProgramRules) {
            if (named(rule, name, at, words.size()))
                rules |= bitOf(rule);
        }
        if (!sameName(name, QLatin1String("sudo")))
            break;
        at = programIndexFrom(words, sudoRuns(words, at));
    }
    return rules;
}

// Where the commands bash runs run the rule's program as the rule means it: each match from the
// program's word to the word that completes it, offsets in the read text. A program that xargs runs
// also gets the words of the command before it, which may be what feeds it ("echo -r | xargs rm").
QList<Hit> programHits(Program rule, const QList<ShellCommand>& commands, bool firstOnly,
                       const std::vector<std::uint8_t>* rules)
{
    QList<Hit> hits;
    const bool told = rules && qsizetype(rules->size()) == commands.size();
    for (qsizetype c = 0; c < commands.size(); ++c) {
        if (told && !((*rules)[size_t(c)] & bitOf(rule)))
            continue;
        bool appends = false;
        const qsizetype program = programAppended(commands[c], appends);
        const QList<ShellWord>* all = &commands[c].words;
        // Each way xargs's input may come: all its inputs joined, and where there are several (what
        // the command before writes, here-documents, here-strings), each alone: a here-document is
        // the whole input whatever stands before it. Past a few of them the call asks.
        QList<std::pair<QList<ShellWord>, qsizetype>> feeds; // the words, and where those xargs reads start
        if (appends && (c > 0 || !commands[c].fed.isEmpty())) {
            QList<QList<ShellWord>> sources;
            // The words of the command before it, unless what it writes into the pipe is known
            // (printf's format is none of what it writes).
            const QList<ShellWord>& input = commands[c].fed;
            const bool written = commands[c].fedByPipe && !input.isEmpty() &&
                                 std::none_of(input.cbegin(), input.cend(), [](const ShellWord& w) { return w.open; });
            if (c > 0 && !written) {
                QList<ShellWord> before;
                const QList<ShellWord>& words = commands[c - 1].words;
                const qsizetype from = programIndex(commands[c - 1]) + 1;
                const bool find = from <= words.size() && sameName(programName(words[from - 1].text), QLatin1String("find"));
                for (const ShellWord& w : find ? findWrites(words, from) : words.mid(from))
                    if (w.text != QLatin1String("--"))
                        before << w;
                sources << before;
            }
            // What the text feeds it: here-documents, here-strings, what a pipe brings. xargs may
            // hand the words over a few at a time ("-n1"): a "--" then ends one run's options.
            for (const ShellWord& in : input) {
                QList<ShellWord> words;
                for (QString& word : xargsWords(in.text)) {
                    if (word != QLatin1String("--"))
                        words << ShellWord{std::move(word), in.at, in.end, in.open};
                }
                sources << words;
            }
            const QList<ShellWord>& own = *all;
            QList<ShellWord> joined = own;
            for (const QList<ShellWord>& source : std::as_const(sources))
                joined << source;
            feeds.append({joined, own.size()});
            if (sources.size() > 1) {
                if (sources.size() > kMostXargsStarts && program < own.size()) {
                    hits << Hit{own[program].at, own[program].end};
                    if (firstOnly)
                        return hits;
                    continue;
                }
                for (const QList<ShellWord>& source : std::as_const(sources))
                    feeds.append({own + source, own.size()});
            }
        } else {
            feeds.append({*all, -1});
        }
        const auto match = [&](const QList<ShellWord>& words, qsizetype feederFrom) -> bool {
            // The program, and the one sudo runs in turn.
            for (qsizetype at = program; at < words.size();) {
                const QStringView name = programName(words[at].text);
                qsizetype completed = -1;
                qsizetype endAt = -1; // where the match ends, when no word of the command says
                // git, or one of git's own programs by its name ("git-push"): the reader reads it with
                // the configuration it runs with.
                const bool itsProgram = named(rule, name, at, words.size());
                if (rule == Program::gitPushForced && itsProgram) {
                    bool limited = false;
                    const QList<GitReading> readings = readGit(commands[c], words, at, &limited);
                    endAt = gitForcedAt(readings, limited, words, at, commands[c].written);
                    // xargs hands what it reads over a few words at a time when told ("-n2") or when
                    // they are many: a run of git may start at any "push" among them. Past a few such
                    // starts the call asks.
                    if (endAt < 0 && feederFrom > at) {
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
                            const QList<GitReading> fromThere = readGit(commands[c], run, at, &cut);
                            endAt = gitForcedAt(fromThere, cut, run, at, commands[c].written);
                        }
                    }
                }
                if (itsProgram && (rule == Program::rmRecursive || rule == Program::rmRecursiveForced))
                    completed = rmOptions(words, at + 1, rule == Program::rmRecursiveForced);
                else if (itsProgram && rule == Program::sudo)
                    completed = at + 1;
                else if (itsProgram && (rule == Program::mkfs || rule == Program::shutdown))
                    completed = at;
                if (completed >= 0)
                    endAt = words[completed].at;
                if (endAt >= 0) {
                    hits << Hit{words[at].at, std::max(words[at].at, endAt)};
                    if (firstOnly)
                        return true;
                }
                if (!sameName(name, QLatin1String("sudo")))
                    break;
                at = programIndexFrom(words, sudoRuns(words, at));
            }
            return false;
        };
        for (const auto& [words, feederFrom] : std::as_const(feeds)) {
            if (match(words, feederFrom))
                return hits;
        }
    }
    return hits;
}

} // namespace ApprovalGate
