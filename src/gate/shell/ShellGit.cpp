// What a git command runs, read with the configuration it runs with: settings given by -c,
// --config-env, GIT_CONFIG_COUNT with GIT_CONFIG_KEY_n and GIT_CONFIG_VALUE_n, and
// GIT_CONFIG_PARAMETERS, read as git reads them, with the GIT_ variables the shell set before the
// command (its GitEnvironment); the aliases among them expanded where the subcommand names one (an
// alias of an alias too), a "!" alias's shell script with the words after it, and the other
// scripts git runs: the settings whose value it runs as a command, ext:: URLs, and what the
// configuration the command writes makes git do. Nothing here runs anything.
#include "ShellGit.h"

#include <algorithm>

namespace ApprovalGate {

namespace shell {

namespace {

// How deep aliases of aliases are followed (git stops at a loop), how many ways of reading one git
// command are kept when an alias is defined more than once, and how many steps make them: each
// step costs the words of the command, so a command costs a bounded multiple of its size.
constexpr int kMaxAliasDepth = 8;
constexpr qsizetype kMaxGitReadings = 8;
constexpr int kMaxSteps = 32;

// git itself, or one of its own programs run by name ("git-push", as git runs them from its
// exec path).
bool gitName(QStringView name)
{
    // "git" or "git-…" in any case: no character but "G", "I" and "T" folds to those letters.
    const auto folded = [&](qsizetype i) {
        const char16_t c = name[i].unicode();
        return c >= u'A' && c <= u'Z' ? char16_t(c + 32) : c;
    };
    if (name.size() < 3 || folded(0) != u'g' || folded(1) != u'i' || folded(2) != u't')
        return false;
    return name.size() == 3 || (name.size() > 4 && name[3] == u'-');
}

// "name=value" as -c gives it; no "=" gives a setting without a value (a boolean's true).
GitSetting settingOf(const ShellWord& word, QStringView text, qsizetype at, qsizetype end)
{
    GitSetting s;
    const qsizetype eq = text.indexOf(u'=');
    s.key = gitKey(eq < 0 ? text : text.left(eq));
    s.given = eq >= 0;
    if (eq >= 0)
        s.value = text.mid(eq + 1).toString();
    s.known = !word.open;
    s.at = at;
    s.end = end;
    return s;
}

struct Assignment
{
    QStringView name;
    QStringView value;
    qsizetype at;
    qsizetype end;
    bool open;
};

// The variables the command sets for git, whatever their names (--config-env may name any): its
// assignments, and NAME=value words before git (env's and sudo's).
QList<Assignment> assignmentsFor(const ShellCommand& command, const QList<ShellWord>& words, qsizetype gitAt)
{
    QList<Assignment> out;
    auto add = [&](const ShellWord& w) {
        const qsizetype eq = w.text.indexOf(u'=');
        if (eq <= 0 || w.text.startsWith(u'-'))
            return;
        QStringView name = QStringView(w.text).left(eq);
        if (name.endsWith(u'+'))
            name.chop(1);
        out.append({name, QStringView(w.text).mid(eq + 1), w.at, w.end, w.open});
    };
    for (const ShellWord& w : command.assignments)
        add(w);
    for (qsizetype i = 0; i < gitAt && i < words.size(); ++i)
        add(words[i]);
    return out;
}

bool optionWithValue(QStringView w)
{
    return w == u"-C" || w == u"-c" || w == u"--git-dir" || w == u"--work-tree" || w == u"--namespace" ||
           w == u"--config-env" || w == u"--super-prefix" || w == u"--attr-source";
}

// git's own commands that an alias never hides and that push.
bool pushes(QStringView subcommand)
{
    return subcommand == u"push" || subcommand == u"send-pack";
}

struct State
{
    QList<ShellWord> words;
    QList<GitSetting> settings; // given on the words so far
    int depth = 0;
};

// Each definition of `key` a git command runs with, in the order git reads them: its environment's,
// then what its words give; false past `most` of them (the rest left out).
bool definitions(const GitEnvironment& env, const QString& key, const QList<GitSetting>& given,
                 qsizetype most, QList<const GitSetting*>& into)
{
    const auto add = [&](const GitSetting& s) {
        if (into.size() > most)
            return false;
        into.append(&s);
        return true;
    };
    if (const auto found = env.settings.byKey.constFind(key); found != env.settings.byKey.cend()) {
        for (const qsizetype k : *found) {
            if (!add(env.settings.list[k]))
                return false;
        }
    }
    for (const GitSetting& s : given) {
        if (s.key == key && !add(s))
            return false;
    }
    return true;
}

// The first setting a git command runs with by which any push forces.
std::optional<GitSetting> forcing(const GitEnvironment& env, const QList<GitSetting>& given)
{
    if (!env.settings.forcing.isEmpty())
        return env.settings.list[env.settings.forcing.front()];
    for (const GitSetting& s : given) {
        if (settingForces(s))
            return s;
    }
    return std::nullopt;
}

// An option whose value git runs through a shell as the program at the other end of a transport
// (with the repository's path after it, for a local one): the subcommand that takes it, its long
// name, the shortest abbreviation git takes of it, and whether its value must be glued ("--x=v").
struct CommandOption
{
    QLatin1StringView subcommand;
    QLatin1StringView name;
    qsizetype shortest;
    bool glued;
};
constexpr CommandOption kCommandOptions[] = {
    {QLatin1StringView("fetch"), QLatin1StringView("upload-pack"), 3, false},
    {QLatin1StringView("pull"), QLatin1StringView("upload-pack"), 3, false},
    {QLatin1StringView("ls-remote"), QLatin1StringView("upload-pack"), 1, false},
    {QLatin1StringView("ls-remote"), QLatin1StringView("exec"), 3, false},
    {QLatin1StringView("clone"), QLatin1StringView("upload-pack"), 1, false},
    {QLatin1StringView("fetch-pack"), QLatin1StringView("upload-pack"), 11, true},
    {QLatin1StringView("fetch-pack"), QLatin1StringView("exec"), 4, true},
    {QLatin1StringView("push"), QLatin1StringView("receive-pack"), 4, false},
    {QLatin1StringView("push"), QLatin1StringView("exec"), 1, false},
    {QLatin1StringView("send-pack"), QLatin1StringView("receive-pack"), 4, false},
    {QLatin1StringView("send-pack"), QLatin1StringView("exec"), 1, false},
    {QLatin1StringView("archive"), QLatin1StringView("exec"), 4, false},
};

// clone's short options that take a value, which may be glued to them ("-uPROGRAM", "-qu PROGRAM").
bool cloneValued(QChar c)
{
    return c == u'u' || c == u'o' || c == u'b' || c == u'c' || c == u'j';
}

// The values a git subcommand's words give its options that git runs as a command, each called
// with the word that gives it (a glued value as a word of its own). Options end at "--".
template<typename Found>
void commandOptions(const QList<ShellWord>& w, Found&& found)
{
    if (w.isEmpty())
        return;
    const QString& sub = w.front().text;
    const bool clone = sub == u"clone";
    // archive runs its --exec only for a --remote.
    if (sub == u"archive" && std::none_of(w.cbegin() + 1, w.cend(), [](const ShellWord& x) {
            return x.text == u"--remote" || x.text.startsWith(QLatin1String("--remote="));
        }))
        return;
    for (qsizetype k = 1; k < w.size(); ++k) {
        const QString& o = w[k].text;
        if (o == u"--")
            return;
        if (clone && o.size() > 1 && o[0] == u'-' && o[1] != u'-') {
            // Short options bundled: the first that takes a value takes the rest, or the next word.
            for (qsizetype c = 1; c < o.size(); ++c) {
                if (!cloneValued(o[c]))
                    continue;
                if (c + 1 < o.size()) {
                    if (o[c] == u'u')
                        found(ShellWord{o.mid(c + 1), w[k].at, w[k].end, w[k].open});
                } else if (k + 1 < w.size()) {
                    if (o[c] == u'u')
                        found(w[k + 1]);
                    ++k;
                }
                break;
            }
            continue;
        }
        if (!o.startsWith(QLatin1String("--")))
            continue;
        const qsizetype eq = o.indexOf(u'=');
        const QStringView name = QStringView(o).mid(2, eq < 0 ? -1 : eq - 2);
        for (const CommandOption& option : kCommandOptions) {
            if (option.subcommand != sub || name.size() < option.shortest || !option.name.startsWith(name) ||
                (option.glued && eq < 0))
                continue;
            if (eq >= 0)
                found(ShellWord{o.mid(eq + 1), w[k].at, w[k].end, w[k].open});
            else if (k + 1 < w.size())
                found(w[++k]);
            break;
        }
    }
}

// The environment of a command that sets no GIT_ variable, made by no reader (nothing given).
std::shared_ptr<const GitEnvironment> ownEnvironment(const ShellCommand& command)
{
    static const std::shared_ptr<const GitEnvironment> empty = gitEnvironment({}, {}, {}, nullptr);
    GitVars vars = ownGitVars(command);
    return vars.isEmpty() ? empty : gitEnvironment(std::move(vars), {}, {}, nullptr);
}

} // namespace

QString gitKey(QStringView key)
{
    QString out = key.toString();
    const qsizetype first = out.indexOf(u'.');
    const qsizetype last = out.lastIndexOf(u'.');
    QChar* c = out.data();
    for (qsizetype i = 0, n = out.size(); i < n; ++i) {
        if (first >= 0 && i >= first && i <= last)
            continue;
        const char16_t u = c[i].unicode();
        if (u >= u'A' && u <= u'Z')
            c[i] = QChar(char16_t(u + 32));
        else if (u >= 128)
            c[i] = c[i].toLower();
    }
    return out;
}

QString gitQuoted(const QString& w)
{
    QString out = QStringLiteral("'");
    for (const QChar c : w) {
        if (c == u'\'')
            out += QStringLiteral("'\\''");
        else
            out += c;
    }
    return out + u'\'';
}

QList<QString> splitAlias(QStringView v)
{
    const auto space = [](QChar c) {
        const char16_t u = c.unicode();
        return u == u' ' || u == u'\t' || u == u'\n' || u == u'\v' || u == u'\f' || u == u'\r';
    };
    QList<QString> out{QString()};
    char16_t quoted = 0;
    for (qsizetype i = 0; i < v.size(); ++i) {
        const QChar c = v[i];
        if (!quoted && space(c)) {
            while (i + 1 < v.size() && space(v[i + 1]))
                ++i;
            out.append(QString());
        } else if (!quoted && (c == u'\'' || c == u'"')) {
            quoted = c.unicode();
        } else if (c.unicode() == quoted) {
            quoted = 0;
        } else {
            if (c == u'\\' && quoted != u'\'' && i + 1 < v.size())
                ++i;
            out.last().append(v[i]);
        }
    }
    return out;
}

GitVars ownGitVars(const ShellCommand& command)
{
    GitVars out;
    auto add = [&](const ShellWord& w) {
        if (!w.text.startsWith(QLatin1String("GIT_")))
            return;
        const qsizetype eq = w.text.indexOf(u'=');
        if (eq <= 4)
            return;
        QStringView name = QStringView(w.text).left(eq);
        if (name.endsWith(u'+'))
            name.chop(1);
        if (!std::all_of(name.begin(), name.end(), [](QChar c) { return nameChar(c.unicode()); }))
            return;
        out.insert(name.toString(), GitVar{w.text.mid(eq + 1), !w.open, w.at, w.end});
    };
    for (const ShellWord& w : command.assignments)
        add(w);
    // The words before the git the command runs ("env GIT_PAGER=… git"); a value that names a git
    // program of its own ("GIT_PAGER=~/bin/git-x") is no git run.
    const qsizetype git = gitProgram(command.words, programIndex(command));
    for (qsizetype k = 0; k < command.words.size() && (git < 0 || k < git); ++k)
        add(command.words[k]);
    return out;
}

qsizetype gitProgram(const QList<ShellWord>& words, qsizetype program)
{
    for (qsizetype at = program; at < words.size();) {
        const QStringView name = baseName(words[at].text);
        if (gitName(name))
            return at;
        if (name != u"sudo")
            break;
        at = programIndexFrom(words, sudoRuns(words, at));
    }
    return -1;
}

namespace {

GitRead parseGit(const ShellCommand& command, const QList<ShellWord>& words, qsizetype gitAt);

} // namespace

// A git command of thousands of words is read once in a call: the reader, the settings guard and the
// command texts each ask for it, on their own threads. It is kept with all it was read from.
struct KeptGitRead
{
    QList<ShellWord> words;
    QList<ShellWord> commandWords;
    QList<ShellWord> assignments;
    std::shared_ptr<const GitEnvironment> git;
    qsizetype gitAt = -1;
    GitRead read;
};

namespace {

// The same words at the same places (git's reading keeps their places).
bool sameList(const QList<ShellWord>& a, const QList<ShellWord>& b)
{
    if (a.size() != b.size())
        return false;
    if (a.isEmpty() || a.constData() == b.constData())
        return true;
    return std::equal(a.cbegin(), a.cend(), b.cbegin(), [](const ShellWord& x, const ShellWord& y) {
        return x.at == y.at && x.end == y.end && x.open == y.open && x.pattern == y.pattern &&
               x.unbounded == y.unbounded && x.text == y.text;
    });
}

bool keptFor(const KeptGitRead* k, const ShellCommand& command, const QList<ShellWord>& words, qsizetype gitAt)
{
    return k && k->gitAt == gitAt && k->git == command.git && sameList(k->words, words) &&
           sameList(k->commandWords, command.words) && sameList(k->assignments, command.assignments);
}

// The reader and each guard ask for a command's reading a few times in a row, each on its own
// thread: the last one read is kept there, until the call ends.
thread_local std::shared_ptr<const KeptGitRead> tLastGitRead;

// How git reads `words`: the reading kept on this thread when it is of the same, else read now and
// kept (and, for one of thousands of words, kept for the call, for the readers on other threads).
std::shared_ptr<const KeptGitRead> keptGitRead(const ShellCommand& command, const QList<ShellWord>& words,
                                               qsizetype gitAt)
{
    std::shared_ptr<const KeptGitRead>& last = tLastGitRead;
    if (keptFor(last.get(), command, words, gitAt))
        return last;
    constexpr qsizetype kKeptFrom = 256; // words
    const CallBudget::Handle call = words.size() < kKeptFrom ? nullptr : CallBudget::shared();
    if (call) {
        std::shared_ptr<const KeptGitRead> kept;
        {
            const std::lock_guard lock(call->gitLock);
            kept = call->gitKept;
        }
        if (keptFor(kept.get(), command, words, gitAt))
            return last = std::move(kept);
    }
    last = std::make_shared<const KeptGitRead>(KeptGitRead{words, command.words, command.assignments, command.git,
                                                           gitAt, parseGit(command, words, gitAt)});
    if (call) {
        const std::lock_guard lock(call->gitLock);
        call->gitKept = last;
    }
    return last;
}

// The scripts of the reading kept last on this thread, as gitScriptsOf gives them.
struct KeptGitScripts
{
    std::shared_ptr<const KeptGitRead> of;
    QList<ProgramScript> scripts;
    bool unknown = false;
};
thread_local KeptGitScripts tLastGitScripts;

} // namespace

void forgetLastGitRead()
{
    tLastGitRead.reset();
    tLastGitScripts = KeptGitScripts();
}

GitRead readGitWith(const ShellCommand& command, const QList<ShellWord>& words, qsizetype gitAt)
{
    return keptGitRead(command, words, gitAt)->read;
}

bool gitScriptsAt(const ShellCommand& command, qsizetype gitAt, QList<ProgramScript>& into, GitRead* read)
{
    std::shared_ptr<const KeptGitRead> kept = keptGitRead(command, command.words, gitAt);
    if (read)
        *read = kept->read;
    KeptGitScripts& last = tLastGitScripts;
    if (last.of != kept) {
        last.scripts.clear();
        last.unknown = gitScriptsOf(command, kept->read, last.scripts);
        last.of = std::move(kept);
    }
    into.append(last.scripts);
    return last.unknown;
}

namespace {

GitRead parseGit(const ShellCommand& command, const QList<ShellWord>& words, qsizetype gitAt)
{
    GitRead out;
    if (gitAt < 0 || gitAt >= words.size())
        return out;
    // Without what the reader noted before the command (a command made elsewhere), its own
    // variables are all git's environment.
    const std::shared_ptr<const GitEnvironment> own = command.git ? command.git : ownEnvironment(command);
    const GitEnvironment& env = *own;
    // Variables only a run decides may define any alias.
    bool cut = env.unknown;
    const QList<Assignment> vars = assignmentsFor(command, words, gitAt);
    QList<State> pending;
    const ShellWord& program = words[gitAt];
    const QStringView name = baseName(program.text);
    State first;
    if (name.size() > 4) {
        // git's own program of a subcommand: that subcommand, with no options of git's before it.
        first.words.append(ShellWord{name.mid(4).toString(), program.at, program.end, program.open});
    }
    if (first.words.isEmpty())
        first.words = words.sliced(gitAt + 1);
    else
        first.words.append(words.sliced(gitAt + 1));
    pending.append(std::move(first));
    for (int steps = 0; !pending.isEmpty(); ++steps) {
        if (steps == kMaxSteps) {
            cut = true;
            break;
        }
        State state = pending.takeLast();
        const QList<ShellWord>& w = state.words;
        // git's own options, the settings among them kept.
        qsizetype i = 0;
        for (; i < w.size() && w[i].text.startsWith(u'-'); ++i) {
            const QString& o = w[i].text;
            const bool glued = o.startsWith(QLatin1String("--config-env="));
            if (!glued && !optionWithValue(o))
                continue;
            if (!glued && ++i >= w.size())
                break;
            if (!glued && o != u"-c" && o != u"--config-env")
                continue;
            const QStringView given = glued ? QStringView(o).mid(13) : QStringView(w[i].text);
            GitSetting s = settingOf(w[i], given, glued ? w[i].at : w[i - 1].at, w[i].end);
            if (o != u"-c") {
                // --config-env name=VARIABLE: the value is that variable's, when the command or the
                // shell before it sets it.
                const QString variable = s.value;
                s.known = false;
                for (const Assignment& v : vars) {
                    if (v.name == variable) {
                        s.value = v.value.toString();
                        s.known = !v.open;
                    }
                }
                if (const auto set = env.vars.constFind(variable); !s.known && set != env.vars.cend()) {
                    s.value = set->value;
                    s.known = set->known;
                }
            }
            state.settings.append(s);
            out.given.append(s);
        }
        if (i >= w.size())
            continue;
        // A word only a run decides may be an option of git's own: the subcommand may come after it.
        if (w[i].open && i + 1 < w.size()) {
            if (out.readings.size() + pending.size() >= kMaxGitReadings)
                cut = true;
            else
                pending.append(State{w.sliced(i + 1), state.settings, state.depth});
        }
        // An alias never hides git's own push; any other word may name one.
        QList<const GitSetting*> aliases;
        aliases.reserve(4);
        if (!pushes(w[i].text) &&
            !definitions(env, gitKey(QStringLiteral("alias.") + w[i].text), state.settings, kMaxGitReadings, aliases))
            cut = true;
        aliases.erase(
            std::remove_if(aliases.begin(), aliases.end(), [](const GitSetting* s) { return !s->given; }),
            aliases.end());
        if (aliases.isEmpty() || state.depth >= kMaxAliasDepth) {
            cut = cut || !aliases.isEmpty();
            if (out.readings.size() >= kMaxGitReadings) {
                cut = true;
                continue;
            }
            // The words from the subcommand on: all of them as they stand, most often.
            QList<ShellWord> from = i == 0 ? std::move(state.words) : w.sliced(i);
            out.readings.append(GitReading{std::move(from), {}, 0, 0, forcing(env, state.settings)});
            continue;
        }
        for (const GitSetting* alias : aliases) {
            if (!alias->known) {
                cut = true;
                continue;
            }
            if (out.readings.size() + pending.size() >= kMaxGitReadings) {
                cut = true;
                break;
            }
            if (alias->value.startsWith(u'!')) {
                // A shell runs it, the words after the alias appended to it.
                GitReading script{
                    {}, alias->value.mid(1), alias->at, alias->end, forcing(env, state.settings)};
                for (qsizetype k = i + 1; k < w.size(); ++k)
                    script.script += u' ' + gitQuoted(w[k].text);
                out.readings.append(script);
                continue;
            }
            State next{{}, state.settings, state.depth + 1};
            const QList<QString> split = splitAlias(alias->value);
            next.words.reserve(split.size() + w.size() - i - 1);
            for (const QString& part : split)
                next.words.append(ShellWord{part, alias->at, alias->end});
            next.words.append(w.sliced(i + 1));
            pending.append(std::move(next));
        }
    }
    out.limited = cut;
    return out;
}

} // namespace

void gitScripts(const ShellCommand& command, qsizetype at, QList<ProgramScript>& into)
{
    if (at < 0 || at >= command.words.size() || !gitName(baseName(command.words[at].text)))
        return;
    gitScriptsAt(command, at, into);
}

bool gitScriptsOf(const ShellCommand& command, const GitRead& read, QList<ProgramScript>& into)
{
    const std::shared_ptr<const GitEnvironment> own = command.git ? command.git : ownEnvironment(command);
    const GitEnvironment* env = own.get();
    // The same script given twice (an alias and its setting both read) is read once, and one a git
    // around this command gave is read there.
    TextSet given;
    const auto add = [&](const QString& text, qsizetype from, qsizetype to) {
        if (!text.isEmpty() && !given.contains(text) && !env->ran.contains(text)) {
            given.insert(text);
            into.append({text, from, to});
        }
    };
    const auto addSetting = [&](const GitSetting& s) {
        if (const std::optional<QString> script = settingScript(s))
            add(*script, s.at, s.end);
    };
    // Variables git takes settings or commands from that only a run decides may give git any
    // command to run.
    bool unknown = env->unknown;
    QList<GitSetting> written;
    QList<ProgramScript> configured;
    for (const GitReading& r : read.readings) {
        if (r.words.isEmpty()) {
            add(r.script, r.scriptAt, r.scriptEnd);
            continue;
        }
        // The configuration it writes, judged here: what git run later may do by it.
        written.clear();
        configured.clear();
        gitWrites(r, written);
        configScripts(written, configured);
        for (const ProgramScript& script : std::as_const(configured))
            add(script.text, script.at, script.end);
        // A URL of git's ext:: transport, wherever a subcommand takes one (clone, fetch, push,
        // ls-remote, remote add, submodule add …).
        for (qsizetype k = 1; k < r.words.size(); ++k) {
            if (r.words[k].text.startsWith(QLatin1String("ext::")))
                add(extScript(r.words[k].text), r.words[k].at, r.words[k].end);
        }
        // The program at the other end of a transport, which git runs with the repository's path.
        commandOptions(r.words, [&](const ShellWord& value) {
            if (value.open)
                unknown = true;
            else if (!value.text.trimmed().isEmpty())
                add(value.text + QStringLiteral(" x"), value.at, value.end);
        });
    }
    // The settings whose value git runs as a command, whatever the subcommand: git may run a pager,
    // an editor or ssh for many of them.
    for (const qsizetype k : env->settings.scripts)
        addSetting(env->settings.list[k]);
    for (const ProgramScript& s : env->scripts)
        add(s.text, s.at, s.end);
    unknown = unknown || !env->settings.unknownScripts.isEmpty();
    for (const GitSetting& s : read.given) {
        addSetting(s);
        unknown = unknown || settingRunsUnknown(s);
    }
    return unknown;
}

} // namespace shell

using namespace shell;

QList<GitReading> readGit(const ShellCommand& command, const QList<ShellWord>& words, qsizetype gitAt,
                          bool* limited)
{
    GitRead read = readGitWith(command, words, gitAt);
    if (limited)
        *limited = read.limited;
    return std::move(read.readings);
}

bool gitSettingTrue(const GitSetting& s)
{
    if (!s.known || !s.given)
        return true;
    const QString v = s.value.trimmed().toLower();
    if (v.isEmpty() || v == u"false" || v == u"no" || v == u"off")
        return false;
    bool ok = false;
    const qlonglong n = v.toLongLong(&ok);
    return !ok || n != 0;
}

} // namespace ApprovalGate
