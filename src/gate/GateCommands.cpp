#include "GateCommands.h"

#include <QHash>

#include <algorithm>
#include <thread>
#include <utility>
#include <vector>

namespace ApprovalGate {

// An option and its other spellings: its letters, alone or grouped behind one "-", and its long
// names behind "--", each also shortened to at least `shortest` letters as the program accepts.
struct CommandOption
{
    QLatin1String letters;
    QList<std::pair<QLatin1String, int>> longNames;
};

// A command whose options all have to be given: "rm -rf" is rm with both of its options.
struct CommandWithOptions
{
    QLatin1String program;
    QLatin1String subcommand;
    QList<CommandOption> options;
    QLatin1String lettersWithArgument;
    QList<QLatin1String> globalOptionsWithArgument;
};

namespace {

const CommandOption kRmRecursive{QLatin1String("r"), {{QLatin1String("recursive"), 1}}};
const CommandOption kRmForce{QLatin1String("f"), {{QLatin1String("force"), 1}}};
const CommandOption kPushForce{
    QLatin1String("f"),
    {{QLatin1String("force"), 5}, {QLatin1String("force-with-lease"), 7}, {QLatin1String("mirror"), 1}}};

const QHash<QLatin1String, CommandWithOptions>& commandsWithOptions()
{
    static const QHash<QLatin1String, CommandWithOptions> table{
        {QLatin1String("rm -rf"), {QLatin1String("rm"), {}, {kRmRecursive, kRmForce}, {}, {}}},
        {QLatin1String("rm -r"), {QLatin1String("rm"), {}, {kRmRecursive}, {}, {}}},
        {QLatin1String("git push --force"),
         {QLatin1String("git"),
          QLatin1String("push"),
          {kPushForce},
          QLatin1String("o"),
          // Lower-cased like the whole command, so "-c" stands for git's -C as well.
          {QLatin1String("-c"), QLatin1String("--git-dir"), QLatin1String("--work-tree"),
           QLatin1String("--namespace"), QLatin1String("--config-env")}}},
    };
    return table;
}

// A text made of words: matched where a word starts, any white space standing for a blank.
QRegularExpression phrasePattern(const QString& text)
{
    QStringList words;
    for (const QString& w : text.split(u' ', Qt::SkipEmptyParts))
        words << QRegularExpression::escape(w);
    QString pattern = words.join(QStringLiteral("\\s+"));
    if (text.endsWith(u' '))
        pattern += QStringLiteral("\\s");
    if (text.front().isLetterOrNumber())
        pattern.prepend(QStringLiteral("(?<!\\w)"));
    return QRegularExpression(pattern);
}

// Whether the word before a redirection operator is the number (or bash's {name}) it is written
// on, as the shell reads it: the whole word, so "-r2>x" is the word "-r2" and ">x".
bool descriptorWord(const char16_t* w, qsizetype size)
{
    auto digit = [](char16_t c) { return c >= u'0' && c <= u'9'; };
    if (size > 0 && std::all_of(w, w + size, digit))
        return true;
    if (size < 3 || w[0] != u'{' || w[size - 1] != u'}' || digit(w[1]))
        return false;
    return std::all_of(w + 1, w + size - 1,
                       [&](char16_t c) { return (c >= u'a' && c <= u'z') || digit(c) || c == u'_'; });
}

// The redirections of a scanned text: their operators made blanks, their numbers and target words
// marked. "&>", ">&" and "<&" belong to a redirection, "&", "&&", "|&" and "|" part commands;
// "<(" and ">(" open a process substitution, whose commands are read as any others, and the "$"
// of "$(" goes too. Whether any number or target was found.
bool readRedirections(QString& text, QByteArray& marks)
{
    char16_t* t = reinterpret_cast<char16_t*>(text.data());
    char* m = marks.data();
    const qsizetype n = text.size();
    auto endsWord = [](char16_t c) { return blank(c) || separator(c) || c == u'<' || c == u'>'; };
    bool any = false;
    qsizetype word = -1; // where the word being read starts
    for (qsizetype i = 0; i < n;) {
        const char16_t c = t[i];
        const char16_t next = i + 1 < n ? t[i + 1] : 0;
        qsizetype length = 0;
        bool numbered = true;
        if (c == u'&' && next == u'>') {
            length = i + 2 < n && t[i + 2] == u'>' ? 3 : 2;
            numbered = false;
        } else if (c == u'&' || c == u'|') {
            i += next == u'&' || (c == u'|' && next == u'|') ? 2 : 1;
            word = -1;
            continue;
        } else if ((c == u'<' || c == u'>' || c == u'$') && next == u'(') {
            t[i++] = u' ';
            word = -1;
            continue;
        } else if (c == u'<') {
            const char16_t third = i + 2 < n ? t[i + 2] : 0;
            length = next == u'<'                   ? (third == u'<' || third == u'-' ? 3 : 2)
                     : next == u'&' || next == u'>' ? 2
                                                    : 1;
        } else if (c == u'>') {
            length = next == u'>' || next == u'&' || next == u'|' ? 2 : 1;
        } else {
            if (endsWord(c))
                word = -1;
            else if (word < 0)
                word = i;
            ++i;
            continue;
        }
        if (numbered && word >= 0 && descriptorWord(t + word, i - word)) {
            std::fill(m + word, m + i, char(kDescriptor));
            any = true;
        }
        std::fill(t + i, t + i + length, u' ');
        i += length;
        word = -1;
        while (i < n && blank(t[i]))
            ++i;
        for (; i < n && !endsWord(t[i]); ++i) {
            m[i] |= kTarget;
            any = true;
        }
    }
    return any;
}

// The simple commands of a script: separated by ; & | and line feeds, their words by runs of the
// white space the shell reads as blanks; the number a redirection is written on is no word. The
// commands inside ( ) and ` ` are commands of their own, and the command around them goes on
// after them, read as if they gave nothing ("rm $(true) -rf"). A separator in quotes parts no
// commands: the quoted text may be an argument ("rm ';' -rf"), or a script a shell runs, whose
// commands are all found in the one they make up. The reading that starts at `second` is read on
// its own.
QList<SimpleCommand> simpleCommands(const QString& text, const QByteArray& marks, qsizetype second)
{
    QList<SimpleCommand> out;
    SimpleCommand current;
    // The commands around the open parentheses and backquotes: how deep each stands, only those
    // with words kept; and the kind of each opening.
    QList<std::pair<qsizetype, SimpleCommand>> around;
    QByteArray openings;
    auto finish = [&] {
        if (!current.words.isEmpty())
            out << std::exchange(current, {});
    };
    auto open = [&](char kind) {
        if (!current.words.isEmpty())
            around.append({openings.size(), std::exchange(current, {})});
        openings.append(kind);
    };
    auto flush = [&] {
        finish();
        while (!around.isEmpty()) {
            current = around.takeLast().second;
            finish();
        }
        openings.clear();
    };
    auto close = [&] {
        finish();
        openings.chop(1);
        if (!around.isEmpty() && around.last().first == openings.size())
            current = around.takeLast().second;
    };
    const char16_t* t = reinterpret_cast<const char16_t*>(text.utf16());
    const char* m = marks.constData();
    const qsizetype n = text.size();
    auto ends = [&](qsizetype i) { return separator(t[i]) || blank(t[i]); };
    for (qsizetype i = 0; i < n;) {
        const char16_t c = t[i];
        if (!ends(i)) {
            const qsizetype from = i;
            while (i < n && !ends(i))
                ++i;
            if (m[from] & kDescriptor)
                continue;
            current.words << QStringView(t + from, i - from);
            current.at << from;
            continue;
        }
        ++i;
        if (blank(c) || (m[i - 1] & kQuoted))
            continue;
        if (i == second) {
            flush(); // the second reading starts afresh
            continue;
        }
        const char last = openings.isEmpty() ? 0 : openings.back();
        if (c == u'(')
            open('(');
        else if ((c == u')' && last == '(') || (c == u'`' && last == '`'))
            close();
        else if (c == u'`')
            open('`');
        else
            finish();
    }
    flush();
    return out;
}

// Where the commands run the rule's program with all of its options. A redirection's target is
// read as one of the command's words (in quotes it may be one), but it does not end the options
// and is passed over where the subcommand or an option's value is looked for.
//
// Each command is read once from its end: for every word, where the options read from it on are
// each first given, and where the search for the subcommand from it stops. A program is then
// looked up at once, however many words follow it.
QList<Hit> optionHits(const QList<SimpleCommand>& commands, const CommandWithOptions& rule, bool firstOnly,
                      const QByteArray& marks)
{
    QList<Hit> hits;
    const qsizetype options = rule.options.size();
    const qsizetype p = rule.program.size();
    // The program by its name or by a path that ends in it.
    auto program = [&](QStringView w) {
        return w.endsWith(rule.program) && (w.size() == p || w[w.size() - p - 1] == u'/');
    };
    std::vector<qsizetype> first;    // per word and option: where it is first given, or -1
    std::vector<qsizetype> stop;     // per word: the word the search for the subcommand stops at
    std::vector<qsizetype> unmarked; // per word: the first word from it on that is no target
    for (const SimpleCommand& command : commands) {
        const QList<QStringView>& words = command.words;
        const qsizetype size = words.size();
        if (std::none_of(words.cbegin(), words.cend(), program))
            continue;
        auto target = [&](qsizetype k) { return (marks[command.at[k]] & kTarget) != 0; };
        first.assign((size + 1) * options, -1);
        for (qsizetype i = size - 1; i >= 0; --i) {
            const QStringView arg = words[i];
            const bool redirected = target(i);
            if (!redirected && arg == QLatin1String("--"))
                continue; // the options end here
            quint32 given = 0;
            qsizetype next = i + 1;
            if (arg.startsWith(QLatin1String("--"))) {
                QStringView name = arg.mid(2);
                if (const qsizetype eq = name.indexOf(u'='); eq >= 0)
                    name = name.left(eq);
                for (qsizetype o = 0; o < options; ++o) {
                    for (const auto& [longName, shortest] : rule.options[o].longNames) {
                        if (name.size() >= shortest && longName.startsWith(name))
                            given |= 1u << o;
                    }
                }
            } else if (arg.size() > 1 && arg.startsWith(u'-')) {
                for (qsizetype k = 1; k < arg.size(); ++k) {
                    if (rule.lettersWithArgument.contains(arg[k])) {
                        // The rest of the word, or else the next word, is that option's value.
                        if (k == arg.size() - 1 && !redirected)
                            next = std::min(size, i + 2);
                        break;
                    }
                    for (qsizetype o = 0; o < options; ++o) {
                        if (rule.options[o].letters.contains(arg[k]))
                            given |= 1u << o;
                    }
                }
            }
            for (qsizetype o = 0; o < options; ++o)
                first[i * options + o] = given & (1u << o) ? i : first[next * options + o];
        }
        if (!rule.subcommand.isEmpty()) {
            stop.assign(size + 1, size);
            unmarked.assign(size + 1, size);
            for (qsizetype i = size - 1; i >= 0; --i) {
                unmarked[i] = target(i) ? unmarked[i + 1] : i;
                if (target(i))
                    stop[i] = words[i] == rule.subcommand ? i : stop[i + 1];
                else if (!words[i].startsWith(u'-'))
                    stop[i] = i;
                else if (rule.globalOptionsWithArgument.contains(words[i]))
                    stop[i] = stop[std::min(size, unmarked[i + 1] + 1)];
                else
                    stop[i] = stop[i + 1];
            }
        }
        for (qsizetype at = 0; at < size; ++at) {
            if (!program(words[at]))
                continue;
            qsizetype from = at + 1;
            if (!rule.subcommand.isEmpty()) {
                const qsizetype k = stop[from];
                if (k >= size || words[k] != rule.subcommand)
                    continue;
                from = k + 1;
            }
            qsizetype completed = options == 0 ? at : -1;
            for (qsizetype o = 0; o < options && (o == 0 || completed >= 0); ++o) {
                const qsizetype f = first[from * options + o];
                completed = f < 0 ? -1 : std::max(completed, f);
            }
            if (completed < 0)
                continue;
            hits << Hit{command.at[at], command.at[completed]};
            if (firstOnly)
                return hits;
        }
    }
    return hits;
}

// How many places among the words xargs reads a run of git is tried from.
constexpr int kMostXargsStarts = 16;
constexpr qsizetype kReadApart = 65536; // a longer text is read on a thread of its own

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

// Where the commands bash runs run the rule's program as the rule means it: each match from the
// program's word to the word that completes it, offsets in the read text. A program that xargs runs
// also gets the words of the command before it, which may be what feeds it ("echo -r | xargs rm").
// The script of a git "!" alias the command gives and uses is read for the rule too (`home` for
// its reading).
QList<Hit> programHits(Program rule, const QList<ShellCommand>& commands, bool firstOnly, const QString& home,
                       int depth = 0)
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

// Where the command text matches in the scanned text, offsets in the scan: up to `limit` places
// of each reading.
QList<Hit> scannedHits(const CommandText& rule, Scan& scan, qsizetype limit)
{
    if (rule.options)
        return optionHits(scan.simple(), *rule.options, limit == 1, scan.marks);
    auto hit = [](const QRegularExpressionMatch& m) {
        return Hit{m.capturedStart(), std::max(m.capturedStart(), m.capturedEnd() - 1)};
    };
    // A phrase of more than one word is read with the redirections' numbers and targets and
    // without them (a word alone is never put together by taking them out).
    const qsizetype space = rule.text.indexOf(u' ');
    const bool words = space >= 0 && space < rule.text.size() - 1;
    const QString* texts[] = {
        &scan.text, !words || scan.withoutRedirections.isEmpty() ? nullptr : &scan.withoutRedirections};
    QList<Hit> hits;
    for (const QString* t : texts) {
        if (!t)
            continue;
        for (int part = 0; part < (scan.decoded < 0 ? 1 : 2); ++part) {
            const qsizetype from = part ? scan.decoded : 0;
            const qsizetype to = part || scan.decoded < 0 ? t->size() : scan.decoded;
            QRegularExpressionMatchIterator it = rule.phrase.globalMatch(*t, from);
            for (qsizetype k = 0; k < limit && it.hasNext(); ++k) {
                const QRegularExpressionMatch m = it.next();
                if (m.capturedStart() >= to)
                    break;
                hits << hit(m);
                if (limit == 1)
                    return hits;
            }
        }
    }
    return hits;
}

} // namespace

const QList<CommandText>& commandTexts()
{
    static const QList<CommandText> table = [] {
        static const char* texts[] = {"rm -rf",       "rm -r",       "sudo ",
                                      "mkfs",         "drop table",  "git push --force",
                                      "shutdown",     "empty trash", "esvaziar a lixeira",
                                      "send message", "delete ",     "keystroke return",
                                      "key code 36",  "://send",     "mailto:",
                                      "sms:",         "whatsapp:"};
        QList<CommandText> out;
        for (const char* t : texts) {
            const QLatin1String text(t);
            const auto rule = commandsWithOptions().constFind(text);
            out << CommandText{text, rule != commandsWithOptions().cend() ? &*rule : nullptr,
                               phrasePattern(QString(text)), programOf(text)};
        }
        return out;
    }();
    return table;
}

Scan::Scan(QStringView original, bool withOrigin, const QString& home) : original(original), home(home)
{
    if (original.size() > kReadApart)
        reading = std::async(std::launch::async, [original, home] {
            ReadLimits reached;
            QList<ShellCommand> commands = readShellEveryWay(original, home, &reached);
            return std::pair{std::move(commands), reached};
        }).share();
    // The two readings are parted by a separator that is no blank, so that neither a phrase nor a
    // command runs from one into the other.
    text = unquoted(original, u';', withOrigin ? &origin : nullptr, &marks, &decoded);
    lowerInPlace(text);
    if (readRedirections(text, marks)) {
        withoutRedirections = text;
        char16_t* t = reinterpret_cast<char16_t*>(withoutRedirections.data());
        for (qsizetype i = 0; i < marks.size(); ++i) {
            if (marks[i] & (kDescriptor | kTarget))
                t[i] = u' ';
        }
    }
}

const QList<SimpleCommand>& Scan::simple()
{
    if (!commands)
        commands = simpleCommands(text, marks, decoded);
    return *commands;
}

const QList<ShellCommand>& Scan::commandsRun()
{
    if (!shell) {
        if (reading.valid()) {
            const auto& [commands, reached] = reading.get();
            shell = commands;
            limits.add(reached);
        } else {
            shell = readShellEveryWay(original, home, &limits);
        }
    }
    return *shell;
}

void Scan::prepare()
{
    (void)simple();
    (void)lowerCased();
    (void)commandsRun();
}

void inParallel(qsizetype n, const std::function<void(qsizetype)>& f)
{
    const qsizetype used = std::min<qsizetype>(std::clamp(int(std::thread::hardware_concurrency()), 1, 4), n);
    std::vector<std::future<void>> others;
    for (qsizetype t = 1; t < used; ++t) {
        others.push_back(std::async(std::launch::async, [&f, n, t, used] {
            for (qsizetype i = t; i < n; i += used)
                f(i);
        }));
    }
    for (qsizetype i = 0; i < n; i += std::max<qsizetype>(used, 1))
        f(i);
    for (std::future<void>& o : others)
        o.get();
}

const QString& Scan::lowerCased()
{
    if (!lowered)
        lowered = original.toString().toLower();
    return *lowered;
}

QList<Hit> plainHits(const CommandText& rule, Scan& scan, qsizetype limit)
{
    QList<Hit> hits;
    const QString& text = scan.lowerCased();
    // Lower-casing keeps the length of nearly every text; where it did not, places are only near.
    const qsizetype last = std::max<qsizetype>(0, scan.original.size() - 1);
    const bool letterFirst = rule.text.size() > 0 && QChar(rule.text.front()).isLetter();
    for (qsizetype at = text.indexOf(rule.text); at >= 0 && hits.size() < limit;
         at = text.indexOf(rule.text, at + 1)) {
        if (letterFirst && at > 0) {
            char32_t before = text[at - 1].unicode();
            if (QChar::isLowSurrogate(before) && at > 1 && text[at - 2].isHighSurrogate())
                before = QChar::surrogateToUcs4(text[at - 2], text[at - 1]);
            if (QChar::isLetter(before) || QChar::isDigit(before))
                continue;
        }
        hits << Hit{std::min(at, last), std::min(at + rule.text.size() - 1, last)};
    }
    return hits;
}

QList<Hit> commandHits(const CommandText& rule, Scan& scan, qsizetype limit)
{
    if (limit <= 0)
        return {};
    // The text as written first: nothing reads it as asking less.
    QList<Hit> hits = plainHits(rule, scan, limit);
    if (limit == 1 && !hits.isEmpty())
        return hits;
    // The scanned text's matches, in offsets of the original.
    QList<Hit> scanned = scannedHits(rule, scan, limit);
    if (limit == 1 && !scanned.isEmpty())
        return scanned.mid(0, 1);
    if (!scan.origin.isEmpty()) {
        for (Hit& h : scanned)
            h = Hit{scan.originOf(h.start), scan.originOf(h.end)};
    }
    hits << scanned;
    if (rule.program != Program::none)
        hits << programHits(rule.program, scan.commandsRun(), limit == 1, scan.home);
    // The readings of a command find a match more than once: in the order of the original, each
    // place is kept once.
    std::stable_sort(hits.begin(), hits.end(), [](const Hit& a, const Hit& b) { return a.start < b.start; });
    hits.erase(
        std::unique(hits.begin(), hits.end(), [](const Hit& a, const Hit& b) { return a.start == b.start; }),
        hits.end());
    if (hits.size() > limit)
        hits.resize(limit);
    return hits;
}

} // namespace ApprovalGate
