// What the commands of a text give the git commands after them, noted as the reader comes to each
// command (noteGit, called from Reader::nestedScripts as each command is read): the GIT_ variables the shell sets (assigned,
// exported), and the configuration the text writes (git config and its kin, a configuration file
// written by echo, printf, cat or tee, or by a command whose output only a run decides). Each git
// command points at what holds before it (its GitContext): the configuration written is one list
// that only grows, which each command reads up to where it stood; the environment is made again
// only where a variable changes. A script read inside a command starts from what holds there, with
// what the command passes it; what it writes or exports holds after it too (eval and source run in
// the same shell; for a child shell that is more than bash does, never less).
#include "ShellGit.h"
#include "ShellNested.h"

#include <QSet>

#include <algorithm>

namespace ApprovalGate::shell {

namespace {

// How deep configuration files include one another before the reader stops (git stops at 10).
constexpr int kMaxIncludes = 10;
// How many files written are kept for an include that may name them later; past it, an include
// of a file not kept counts as configuration the reader cannot read.
constexpr qsizetype kMaxFilesKept = 4096;

bool sameSettings(const QList<GitSetting>& a, const QList<GitSetting>& b)
{
    return std::equal(
        a.cbegin(), a.cend(), b.cbegin(), b.cend(), [](const GitSetting& x, const GitSetting& y) {
            return x.key == y.key && x.value == y.value && x.given == y.given && x.known == y.known;
        });
}

bool sameVars(const GitVars& a, const GitVars& b)
{
    if (a.size() != b.size())
        return false;
    for (auto it = a.cbegin(); it != a.cend(); ++it) {
        const auto other = b.constFind(it.key());
        if (other == b.cend() || other->value != it->value || other->known != it->known)
            return false;
    }
    return true;
}

// Text written to a file, or nothing where only a run decides it.
using Written = std::optional<QList<ShellWord>>;

bool unclear(const ShellWord& w)
{
    // Written configuration is read as text: an expansion left as written may hold anything.
    return w.open || w.text.contains(u'$') || w.text.contains(u'`');
}

} // namespace

struct GitNotes
{
    explicit GitNotes(const QString& home) : home(home) {}

    QString home;
    GitVars vars;        // the GIT_ variables the shell set
    quint64 version = 0; // bumped at each change of `vars`
    std::shared_ptr<GitSettings> written = std::make_shared<GitSettings>();
    std::shared_ptr<const GitEnvironment> base; // made from `vars` as of `baseVersion`
    quint64 baseVersion = ~quint64(0);

    // For each depth of scripts, the command noted last there: what it passes the scripts it gives
    // (its own GIT_ variables, the -c settings of the git it runs) and the environment they are
    // read with; and the command before it that feeds a pipe.
    struct Level
    {
        GitVars vars;
        QList<GitSetting> passed;
        QSet<QString> ran;                             // the scripts the git it runs gives
        std::shared_ptr<const GitEnvironment> scripts; // made as of `built`
        quint64 built = ~quint64(0);
        quint64 noted = ~quint64(0); // what `vars` stood at when the command was noted
        qsizetype length = -1;
        std::optional<ShellCommand> feeder;
    };
    std::vector<Level> levels;
    std::shared_ptr<const GitContext> context; // the last made, shared while nothing changes

    // What the text wrote into files not known (yet) as git's configuration, for an include that
    // names one later; nothing where only a run decides it.
    QHash<QString, QList<Written>> files;
    bool filesDropped = false; // a file written was not kept: past kMaxFilesKept
    QSet<QString> configFiles; // named by git config --file or an include

    ReadBudget* budget = nullptr;

    std::shared_ptr<const GitEnvironment> withOverlay(const std::shared_ptr<const GitEnvironment>& env,
                                                      const GitVars& own, const QList<GitSetting>& passed,
                                                      const QSet<QString>& ran)
    {
        if (own.isEmpty() && passed.isEmpty() && ran.isEmpty())
            return env;
        GitVars all = env->vars;
        for (auto it = own.cbegin(); it != own.cend(); ++it)
            all.insert(it.key(), it.value());
        return gitEnvironment(std::move(all), env->passed + passed, env->ran + ran, budget);
    }

    // The environment of the commands at depth `d`.
    std::shared_ptr<const GitEnvironment> environmentAt(int d)
    {
        if (d <= 0 || d > int(levels.size())) {
            if (baseVersion != version || !base) {
                base = gitEnvironment(vars, {}, {}, budget);
                baseVersion = version;
            }
            return base;
        }
        Level& up = levels[size_t(d - 1)];
        if (up.built != version || !up.scripts) {
            up.scripts = withOverlay(environmentAt(d - 1), up.vars, up.passed, up.ran);
            up.built = version;
        }
        return up.scripts;
    }

    // A variable set at `depth`: there and deeper it holds over what the commands that gave the
    // scripts passed them (a word that only looked like an assignment of theirs among them). Not
    // `sure` to be set, where it held another value: only a run decides which.
    void setVar(const ShellWord& w, int depth, bool sure)
    {
        const qsizetype eq = w.text.indexOf(u'=');
        if (eq <= 4 || !w.text.startsWith(QLatin1String("GIT_")))
            return;
        QStringView name = QStringView(w.text).left(eq);
        const bool appends = name.endsWith(u'+');
        if (appends)
            name.chop(1);
        if (!std::all_of(name.begin(), name.end(), [](QChar c) { return nameChar(c.unicode()); }))
            return;
        // Changing what an environment made before still shares costs a copy.
        if (!vars.isDetached() && !budget->spend(vars.size(), 0))
            return;
        GitVar var{w.text.mid(eq + 1), !w.open, w.at, w.end};
        const QString key = name.toString();
        if (!sure) {
            // What it held there: what the deepest command giving the scripts passed, else the
            // shell's own.
            const GitVar* old = nullptr;
            for (int d = std::min(depth, int(levels.size())) - 1; d >= 0 && !old; --d) {
                if (const auto passed = levels[size_t(d)].vars.constFind(key); passed != levels[size_t(d)].vars.cend())
                    old = &*passed;
            }
            if (const auto own = vars.constFind(key); !old && own != vars.cend())
                old = &*own;
            if (old && old->value != var.value)
                var.known = false;
        }
        if (appends) {
            if (const auto old = vars.constFind(key); old != vars.cend()) {
                var.value.prepend(old->value);
                var.known = var.known && old->known;
            }
        }
        vars.insert(key, std::move(var));
        for (int d = 0; d < depth && d < int(levels.size()); ++d)
            levels[size_t(d)].vars.remove(key);
        ++version;
    }

    void addSetting(const GitSetting& s, int includes)
    {
        if (!budget->spend(1, s.key.size() + s.value.size()))
            return;
        written->add(s);
        const qsizetype first = s.key.indexOf(u'.');
        const QStringView section = QStringView(s.key).left(first);
        if (s.key.endsWith(QLatin1String(".path")) && (section == u"include" || section == u"includeif")) {
            if (!s.known || s.value.contains(u'$'))
                written->addUnknown(s.at, s.end);
            else
                nameConfigFile(s.value, includes + 1, s.at, s.end);
        }
    }

    void addText(const Written& text, qsizetype at, qsizetype end, int includes)
    {
        if (!text) {
            written->addUnknown(at, end);
            return;
        }
        for (const ShellWord& piece : *text) {
            QList<GitSetting> settings;
            if (!budget->spend(0, piece.text.size()))
                return;
            parseGitConfig(piece.text, piece.at, piece.end, settings);
            for (const GitSetting& s : std::as_const(settings))
                addSetting(s, includes);
        }
    }

    // A file becomes one of git's configuration files: what the text wrote into it before counts.
    void nameConfigFile(QString path, int includes, qsizetype at, qsizetype end)
    {
        if (includes > kMaxIncludes) {
            written->addUnknown(at, end);
            return;
        }
        if (path.startsWith(QLatin1String("~/")))
            path.replace(0, 1, home);
        if (configFiles.contains(path))
            return;
        configFiles.insert(path);
        // A relative path is relative to a folder only a run knows (the including file's): any
        // file of that name counts, as does a file written by a relative name.
        const QStringView name = baseName(path);
        QList<Written> texts;
        for (auto it = files.cbegin(); it != files.cend(); ++it) {
            if (it.key() == path ||
                ((!path.startsWith(u'/') || !it.key().startsWith(u'/')) && baseName(it.key()) == name))
                texts.append(*it);
        }
        if (texts.isEmpty() && filesDropped)
            written->addUnknown(at, end);
        for (const Written& text : std::as_const(texts))
            addText(text, at, end, includes);
    }

    // Whether a file written is one named a configuration file: by the same path, or by its name
    // where either path is relative.
    bool namedConfigFile(const QString& path) const
    {
        if (configFiles.isEmpty())
            return false;
        if (configFiles.contains(path))
            return true;
        const QStringView name = baseName(path);
        return std::any_of(configFiles.cbegin(), configFiles.cend(), [&](const QString& named) {
            return (!path.startsWith(u'/') || !named.startsWith(u'/')) && baseName(named) == name;
        });
    }

    void writeFile(const QString& path, const Written& text, qsizetype at, qsizetype end)
    {
        // A device takes what is written and keeps nothing; /dev/shm holds files like any folder.
        if (path.isEmpty() || path == u"-" ||
            (path.startsWith(QLatin1String("/dev/")) && !path.startsWith(QLatin1String("/dev/shm/"))) ||
            std::all_of(path.cbegin(), path.cend(), [](QChar c) { return c.isDigit(); }))
            return;
        if (gitConfigPath(path) || namedConfigFile(path)) {
            addText(text, at, end, 0);
            return;
        }
        // Kept for an include that may name it later: only a text that may hold a section.
        const bool section = !text || std::any_of(text->cbegin(), text->cend(),
                                                  [](const ShellWord& w) { return w.text.contains(u'['); });
        if (!section)
            return;
        if (files.size() >= kMaxFilesKept && !files.contains(path)) {
            filesDropped = true;
            return;
        }
        files[path].append(text);
    }

    // What the command at `program` writes to its standard output, as far as the text tells.
    Written output(const ShellCommand& c, qsizetype program, const ShellCommand* feeder)
    {
        const QList<ShellWord>& w = c.words;
        if (program >= w.size())
            return QList<ShellWord>{};
        const QStringView name = baseName(w[program].text);
        QList<ShellWord> out;
        if (name == u":" || name == u"true" || name == u"false")
            return out;
        const qsizetype from = program + 1;
        const qsizetype at = from < w.size() ? w[from].at : w[program].end;
        const qsizetype end = w.back().end;
        if (name == u"echo" || name == u"printf") {
            if (std::any_of(w.cbegin() + from, w.cend(), unclear))
                return std::nullopt;
            if (from >= w.size())
                return out;
            if (name == u"printf") {
                QString written = printfOutput(w, from);
                if (written.isNull())
                    return std::nullopt;
                out.append({std::move(written), at, end});
                return out;
            }
            QString joined;
            for (qsizetype k = from; k < w.size(); ++k)
                joined += (k > from ? QStringLiteral(" ") : QString()) + w[k].text;
            out.append({joined, at, end});
            if (QString decoded = echoOutput(w, from); !decoded.isEmpty())
                out.append({std::move(decoded), at, end});
            return out;
        }
        if (name != u"cat" && name != u"tee")
            return std::nullopt;
        // cat given files writes what only a run knows; cat and tee otherwise write their input.
        if (name == u"cat") {
            for (qsizetype k = from; k < w.size(); ++k) {
                if (w[k].text != u"-" && !w[k].text.startsWith(u'-'))
                    return std::nullopt;
            }
        }
        for (const ShellWord& fed : c.fed) {
            if (unclear(fed))
                return std::nullopt;
            out.append(fed);
        }
        if (c.fedByPipe) {
            if (!feeder)
                return std::nullopt;
            Written fed = output(*feeder, programIndex(*feeder), nullptr);
            if (!fed)
                return std::nullopt;
            out.append(*fed);
        }
        return out;
    }

    // The files the command writes: its redirections' targets (read or written: both count), and
    // tee's files.
    void writes(const ShellCommand& c, qsizetype program, const ShellCommand* feeder, const Environment* env)
    {
        QList<const ShellWord*> targets;
        for (const ShellWord& r : c.redirections)
            targets.append(&r);
        const QList<ShellWord>& w = c.words;
        if (program < w.size() && baseName(w[program].text) == u"tee") {
            for (qsizetype k = program + 1; k < w.size(); ++k) {
                if (!w[k].text.startsWith(u'-'))
                    targets.append(&w[k]);
            }
        }
        std::optional<Written> text;
        for (const ShellWord* t : targets) {
            if (!text)
                text = output(c, program, feeder);
            // The path made whole against the folder the shell works in may name one of git's
            // configuration files where the path as written does not (".git/config" from inside
            // .git): that one is written then.
            QString path = t->text;
            if (env && !gitConfigPath(path) && !namedConfigFile(path)) {
                for (const QString& whole : filePaths(path, *env, home)) {
                    if (gitConfigPath(whole) || namedConfigFile(whole)) {
                        path = whole;
                        break;
                    }
                }
            }
            writeFile(path, *text, t->at, t->end);
        }
    }
};

bool noteGit(ShellCommand& command, const QString& home, ReadBudget& budget, bool sure, const Environment* env)
{
    // Past the budget the call asks whatever git would do: nothing more is noted, and the commands
    // left take nothing from before (their scripts are not read either).
    if (budget.spent())
        return false;
    if (!budget.git)
        budget.git = std::make_shared<GitNotes>(home);
    GitNotes& n = *budget.git;
    n.budget = &budget;
    const int d = std::max(0, budget.scripts);
    // The readings deeper than this one are done.
    n.levels.resize(size_t(d + 1));
    GitNotes::Level& level = n.levels[size_t(d)];

    const qsizetype program = programIndex(command);
    const qsizetype git = gitProgram(command.words, program);
    const GitVars own = ownGitVars(command);
    QList<GitSetting> passed;
    QSet<QString> ran;
    if (git >= 0) {
        const std::shared_ptr<const GitEnvironment> env = n.withOverlay(n.environmentAt(d), own, {}, {});
        // The files GIT_CONFIG_GLOBAL and GIT_CONFIG_SYSTEM name are git's configuration: what the
        // text wrote there counts.
        for (const QString& name : {QStringLiteral("GIT_CONFIG_GLOBAL"), QStringLiteral("GIT_CONFIG_SYSTEM")}) {
            const auto named = env->vars.constFind(name);
            if (named != env->vars.cend() && named->known && !named->value.isEmpty())
                n.nameConfigFile(named->value, 0, named->at, named->end);
        }
        const qsizetype length = n.written->list.size();
        if (!n.context || n.context->length != length || n.context->environment != env)
            n.context = std::make_shared<const GitContext>(GitContext{n.written, length, env});
        command.git = n.context;
        const GitRead read = readGitWith(command, command.words, git);
        passed = read.given;
        QList<ProgramScript> scripts;
        // A command git runs that only a run decides leaves the reading limited, as a program the
        // text does not name does (not where the script being read may be none).
        if (gitScriptsOf(command, read, scripts) && !budget.speculative)
            budget.limits.program = true;
        for (const ProgramScript& script : std::as_const(scripts))
            ran.insert(script.text);
        for (const GitReading& r : read.readings) {
            GitWrites writes;
            gitWrites(r, writes);
            for (const QString& file : std::as_const(writes.files))
                n.nameConfigFile(file, 0, writes.at, writes.end);
            for (const GitSetting& s : std::as_const(writes.settings))
                n.addSetting(s, 0);
            // Configuration only a run decides counts where bash runs the command: in a script
            // that may be none, it is made of values the script does not give.
            if (writes.unknown && !budget.speculative)
                n.written->addUnknown(writes.at, writes.end);
        }
    }
    // Variables the shell sets for the commands after: alone, or exported and declared.
    if (command.words.isEmpty()) {
        for (const ShellWord& a : command.assignments)
            n.setVar(a, d, sure);
    } else if (program < command.words.size()) {
        const QString& p = command.words[program].text;
        if (p == u"export" || p == u"declare" || p == u"typeset" || p == u"readonly" || p == u"local") {
            for (qsizetype k = program + 1; k < command.words.size(); ++k)
                n.setVar(command.words[k], d, sure);
        }
    }
    n.writes(command, program, command.fedByPipe && level.feeder ? &*level.feeder : nullptr, env);
    if (command.piped)
        level.feeder = command;
    else
        level.feeder.reset();

    // What the scripts the command gives are read with: made when a script first needs it.
    const qsizetype length = n.written->list.size();
    const bool same = level.noted == n.version && sameVars(level.vars, own) &&
                      sameSettings(level.passed, passed) && level.ran == ran;
    const bool changed = !same || length != level.length;
    if (!same) {
        level.vars = own;
        level.passed = passed;
        level.ran = ran;
        level.scripts.reset();
        level.noted = n.version;
    }
    level.length = length;
    return changed;
}

} // namespace ApprovalGate::shell
