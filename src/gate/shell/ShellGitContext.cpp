// What the commands of a text give the git commands after them, noted as the reader comes to each
// command (noteGit, called from Reader::nestedScripts as each command is read): the GIT_ variables
// the shell sets (assigned, exported). Configuration written is no part of it: what git config and
// its kin write is judged at the command that writes it (gitScriptsOf), what a file the text writes
// holds where it is written (Reader::writtenScripts). Each git command points at the environment
// that holds before it, made again only where a variable changes. A script read inside a command
// starts from what holds there, with what the command passes it; what it exports holds after it
// too (eval and source run in the same shell; for a child shell that is more than bash does, never
// less).
#include "ShellGit.h"

#include <algorithm>

namespace ApprovalGate::shell {

namespace {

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

} // namespace

struct GitNotes
{
    GitVars vars;                               // the GIT_ variables the shell set
    quint64 version = 0;                        // bumped at each change of `vars`
    std::shared_ptr<const GitEnvironment> base; // made from `vars` as of `baseVersion`
    quint64 baseVersion = ~quint64(0);

    // For each depth of scripts, the command noted last there: what it passes the scripts it gives
    // (its own GIT_ variables, the -c settings of the git it runs) and the environment they are
    // read with.
    struct Level
    {
        GitVars vars;
        QList<GitSetting> passed;
        TextSet ran;                                   // the scripts the git it runs gives
        std::shared_ptr<const GitEnvironment> scripts; // made as of `built`
        quint64 built = ~quint64(0);
        quint64 noted = ~quint64(0); // what `vars` stood at when the command was noted
    };
    std::vector<Level> levels;

    ReadBudget* budget = nullptr;

    std::shared_ptr<const GitEnvironment> withOverlay(const std::shared_ptr<const GitEnvironment>& env,
                                                      const GitVars& own, const QList<GitSetting>& passed,
                                                      const TextSet& ran)
    {
        if (own.isEmpty() && passed.isEmpty() && ran.isEmpty())
            return env;
        GitVars all = env->vars;
        for (auto it = own.cbegin(); it != own.cend(); ++it)
            all.insert(it.key(), it.value());
        return gitEnvironment(std::move(all), env->passed + passed, env->ran.united(ran), budget);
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
};

bool noteGit(ShellCommand& command, ReadBudget& budget, bool sure)
{
    // Past the budget the call asks whatever git would do: nothing more is noted, and the commands
    // left take nothing from before (their scripts are not read either).
    if (budget.spent())
        return false;
    if (!budget.git)
        budget.git = std::make_shared<GitNotes>();
    GitNotes& n = *budget.git;
    n.budget = &budget;
    const int d = std::max(0, budget.scripts);
    // The readings deeper than this one are done.
    n.levels.resize(size_t(d + 1));
    GitNotes::Level& level = n.levels[size_t(d)];

    const qsizetype program = programIndex(command);
    const qsizetype git = gitProgram(command.words, program);
    // A command of assignments alone runs nothing they would be its own for: they are the shell's
    // (setVar below).
    const GitVars own = command.words.isEmpty() ? GitVars() : ownGitVars(command);
    QList<GitSetting> passed;
    TextSet ran;
    if (git >= 0) {
        command.git = n.withOverlay(n.environmentAt(d), own, {}, {});
        GitRead read;
        QList<ProgramScript> scripts;
        // A command git runs that only a run decides leaves the reading limited, as a program the
        // text does not name does (not where the script being read may be none).
        const bool unknown = gitScriptsAt(command, git, scripts, &read);
        passed = std::move(read.given);
        if (unknown && !budget.speculative)
            budget.limits.program = true;
        for (const ProgramScript& script : std::as_const(scripts))
            ran.insert(script.text);
    }
    // Variables the shell sets for the commands after: alone, or exported and declared.
    if (command.words.isEmpty()) {
        for (const ShellWord& a : command.assignments)
            n.setVar(a, d, sure);
    } else if (program < command.words.size()) {
        const QString& p = command.words.at(program).text;
        if (p == u"export" || p == u"declare" || p == u"typeset" || p == u"readonly" || p == u"local") {
            for (qsizetype k = program + 1; k < command.words.size(); ++k)
                n.setVar(command.words[k], d, sure);
        }
    }
    // What the scripts the command gives are read with: made when a script first needs it.
    if (level.noted == n.version && sameVars(level.vars, own) && sameSettings(level.passed, passed) &&
        level.ran == ran)
        return false;
    level.vars = own;
    level.passed = passed;
    level.ran = ran;
    level.scripts.reset();
    level.noted = n.version;
    return true;
}

} // namespace ApprovalGate::shell
