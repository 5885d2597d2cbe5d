// The settings guard's removals and tree writes. A program that removes, moves, or changes the
// mode, owner or attributes of a place takes the settings away (or out of the app's reach) when
// that place is a guarded one or a folder above one: `rm -rf ~`, `mv ~/.local ~/.l`, `chmod -R 000
// ~/.local`, `git clean -fdx` in the home folder. And a program that writes files whose names only a
// run decides into such a folder may write the settings without naming them: git's commands that
// write the work tree (checkout, reset --hard, pull, stash pop…) where the work tree is one, and
// patch in one. Each place is judged once it is made whole (from the folders the command may run
// in, "~", $HOME, "..", a pattern matched against the guarded places and the folders above them).

#include "GateSettingsParts.h"

#include <QDir>
#include <QFileInfo>
#include <QSet>

#include <algorithm>
#include <array>
#include <cstring>
#include <optional>

namespace ApprovalGate::settings {

namespace {

// The name of an option without its value ("--source=main" is "--source").
QStringView optionName(QStringView word)
{
    const qsizetype eq = word.indexOf(u'=');
    return eq < 0 ? word : word.left(eq);
}

// A program whose operands are the places it removes, moves or changes: its short options that
// take the next word as their value, its long ones that do, and whether its first operand is a
// mode or an owner rather than a place (unless --reference names a file to copy them from).
struct Changer
{
    const char* name;
    const char* valued;
    std::array<const char*, 6> longValued;
    bool firstIsValue;
};

const Changer kChangers[] = {
    {"rm", "", {}, false},
    {"rmdir", "", {}, false},
    {"unlink", "", {}, false},
    {"shred", "ns", {"--iterations", "--size", "--random-source"}, false},
    {"mv", "St", {"--suffix", "--target-directory"}, false},
    {"rename", "", {}, false},
    {"chmod", "", {}, true},
    {"chown", "", {}, true},
    {"chgrp", "", {}, true},
    {"chattr", "pv", {}, false},
    {"setfacl",
     "mMxX",
     {"--modify", "--modify-file", "--remove", "--remove-file", "--set", "--set-file"},
     false},
    {"trash-put", "", {"--trash-dir"}, false},
    {"trash", "", {"--trash-dir"}, false},
};

// chmod's mode written as an option ("-w", "-rwx,g+s"): its letters are a mode's, none an option's.
bool modeLike(QStringView word)
{
    return word.size() > 1 && std::all_of(word.begin() + 1, word.end(), [](QChar c) {
               return c.unicode() < 128 && std::strchr("rwxXstugoa,+-=01234567", char(c.unicode()));
           });
}

// The places a removing or changing program is given.
QList<QStringView> changedPlaces(const ShellCommand& command, qsizetype program, const Changer& changer)
{
    QList<QStringView> operands;
    bool options = true, reference = false, modeGiven = false, target = false;
    const QLatin1String name(changer.name);
    const bool mv = name == QLatin1String("mv");
    for (qsizetype i = program + 1; i < command.words.size(); ++i) {
        const QStringView w(command.words[i].text);
        if (!options || !isOption(w)) {
            // chattr's modes: "+i", "-a", "=e".
            if (options && name == QLatin1String("chattr") && (w.startsWith(u'+') || w.startsWith(u'=')))
                continue;
            operands << w;
            continue;
        }
        if (w == QLatin1String("--")) {
            options = false;
            continue;
        }
        if (w.startsWith(QLatin1String("--"))) {
            reference |= optionName(w) == QLatin1String("--reference");
            // mv takes --target-directory in any abbreviation ("--t" is none of its others).
            const bool toFolder = mv && optionName(w).size() >= 3 &&
                                  QLatin1String("--target-directory").startsWith(optionName(w));
            target |= toFolder;
            const bool valued =
                toFolder || std::any_of(changer.longValued.begin(), changer.longValued.end(),
                                        [&](const char* v) { return v && optionName(w) == QLatin1String(v); });
            if (valued && !w.contains(u'='))
                ++i;
            continue;
        }
        if (name == QLatin1String("chmod") && operands.isEmpty() && modeLike(w)) {
            modeGiven = true;
            continue;
        }
        for (qsizetype k = 1; k < w.size(); ++k) {
            if (w.at(k).unicode() < 128 && std::strchr(changer.valued, char(w.at(k).unicode()))) {
                target |= mv && w.at(k) == u't';
                if (k + 1 == w.size())
                    ++i;
                break;
            }
        }
    }
    if (changer.firstIsValue && !reference && !modeGiven && !operands.isEmpty())
        operands.removeFirst();
    // mv's last operand is where the others go (a copy's judgment): the others leave their place.
    // With a target folder given as an option, every operand leaves its place.
    if (mv && !target && operands.size() > 1)
        operands.removeLast();
    return operands;
}

class TreeJudge : public PathJudge
{
public:
    using PathJudge::PathJudge;

    bool changed(const ShellCommand& command, qsizetype program, const Changer& changer)
    {
        QSet<QStringView> judged; // a word given again names the same place
        for (const QStringView place : changedPlaces(command, program, changer)) {
            if (judged.contains(place))
                continue;
            judged.insert(place);
            if (reaches(place))
                return true;
        }
        return false;
    }

    // gio's commands that remove, move or change what they are given.
    bool gio(const ShellCommand& command, qsizetype program)
    {
        qsizetype at = program + 1;
        while (at < command.words.size() && isOption(command.words[at].text))
            ++at;
        if (at >= command.words.size() ||
            !among(command.words[at].text, {"trash", "remove", "move", "rename", "set"}))
            return false;
        for (qsizetype i = at + 1; i < command.words.size(); ++i) {
            if (!isOption(command.words[i].text) && reaches(command.words[i].text))
                return true;
        }
        return false;
    }

    // patch writes the files its patch names, in the folder -d gives or the one it runs in; one
    // given a file, told to write elsewhere, or only trying, writes none of them there.
    bool patch(const ShellCommand& command, qsizetype program)
    {
        static const char* valued = "BDFVYdgioprz";
        static const std::initializer_list<const char*> longValued{
            "--directory", "--input",  "--output",        "--strip",           "--reject-file",
            "--prefix",    "--ifdef",  "--fuzz",          "--version-control", "--basename-prefix",
            "--get",       "--suffix", "--quoting-style", "--reject-format"};
        QString folder = QStringLiteral(".");
        bool options = true;
        for (qsizetype i = program + 1; i < command.words.size(); ++i) {
            const QString& w = command.words[i].text;
            const QString next = i + 1 < command.words.size() ? command.words[i + 1].text : QString();
            if (!options || !isOption(w))
                return false; // the file it patches, named: judged as a word
            if (w == QLatin1String("--")) {
                options = false;
                continue;
            }
            if (w.startsWith(QLatin1String("--"))) {
                const QStringView option = optionName(w);
                const QString value = w.contains(u'=') ? w.mid(w.indexOf(u'=') + 1) : next;
                if (option == QLatin1String("--dry-run") || option == QLatin1String("--output"))
                    return false;
                if (option == QLatin1String("--directory"))
                    folder = value;
                if (!w.contains(u'=') &&
                    std::any_of(longValued.begin(), longValued.end(),
                                [&](const char* v) { return option == QLatin1String(v); }))
                    ++i;
                continue;
            }
            for (qsizetype k = 1; k < w.size(); ++k) {
                const QChar c = w.at(k);
                if (c.unicode() >= 128 || !std::strchr(valued, char(c.unicode())))
                    continue;
                const QString value = k + 1 < w.size() ? w.mid(k + 1) : next;
                if (c == u'o')
                    return false;
                if (c == u'd')
                    folder = value;
                if (k + 1 == w.size())
                    ++i;
                break;
            }
        }
        return reaches(folder);
    }

    QStringList workTrees(const ShellCommand& command, qsizetype program, QStringList* ranIn = nullptr);
    bool git(const ShellCommand& command, qsizetype program);
    bool treeReached(const QStringList& trees)
    {
        for (const QString& tree : trees) {
            for (const QString& folder : folders(tree)) {
                if (guardedOrAbove(folder))
                    return true;
            }
        }
        return false;
    }

private:

    // A pathspec names the place it is made whole to, unless git matches it as a pattern or by its
    // magic (":/"), which may reach anything in the work tree.
    bool pathspecsReach(const QList<QStringView>& pathspecs, const QStringList& from,
                        const QStringList& trees)
    {
        for (const QStringView pathspec : pathspecs) {
            if (pathspec.startsWith(u':') || isPattern(pathspec)) {
                if (treeReached(trees))
                    return true;
                continue;
            }
            if (reaches(pathspec, &from))
                return true;
        }
        return false;
    }

    // Whole paths, cleaned.
    QStringList whole(QStringView word, const QStringList& from)
    {
        QStringList out;
        for (const QString& form : absolute(word, &from))
            out << QDir::cleanPath(form);
        out.removeDuplicates();
        return out;
    }
};

// The work tree a git command reads or writes: the folder it runs in (after each -C), or the one
// --work-tree, GIT_WORK_TREE or core.worktree names. `ranIn`, when given, gets the folders it runs
// in, which its pathspecs are taken from.
QStringList TreeJudge::workTrees(const ShellCommand& command, qsizetype program, QStringList* ranIn)
{
    QStringList dirs = m_c.current;
    QStringList treeWords;
    bool gitDir = m_c.variables.values.contains(QStringLiteral("GIT_DIR"));
    const auto environment = [&](const QString& word) {
        if (word.startsWith(QLatin1String("GIT_WORK_TREE=")))
            treeWords = QStringList{word.mid(14)};
        gitDir = gitDir || word.startsWith(QLatin1String("GIT_DIR="));
    };
    for (const QString& form : m_c.variables.values.value(QStringLiteral("GIT_WORK_TREE")))
        treeWords << form;
    for (const ShellWord& a : command.assignments)
        environment(a.text);
    for (qsizetype i = 0; i < program; ++i)
        environment(command.words[i].text);
    if (!programName(command, program).startsWith(QLatin1String("git-"))) {
        for (qsizetype i = program + 1; i < command.words.size() && isOption(command.words[i].text); ++i) {
            const QString& w = command.words[i].text;
            const bool hasNext = i + 1 < command.words.size();
            const QStringView option = optionName(w);
            const QString value = w.contains(u'=') && w.startsWith(QLatin1String("--"))
                                      ? w.mid(w.indexOf(u'=') + 1)
                                      : (hasNext ? command.words[i + 1].text : QString());
            const bool apart = !(w.contains(u'=') && w.startsWith(QLatin1String("--")));
            if (w == QLatin1String("-C")) {
                if (!value.isEmpty())
                    dirs = whole(value, dirs);
            } else if (w == QLatin1String("-c")) {
                const qsizetype eq = value.indexOf(u'=');
                if (eq > 0 &&
                    value.left(eq).compare(QLatin1String("core.worktree"), Qt::CaseInsensitive) == 0)
                    treeWords = QStringList{value.mid(eq + 1)};
            } else if (option == QLatin1String("--work-tree")) {
                treeWords = QStringList{value};
            } else if (option == QLatin1String("--git-dir")) {
                gitDir = true;
            } else if (!among(option, {"--namespace", "--super-prefix", "--config-env"})) {
                continue;
            }
            if (apart)
                ++i;
        }
    }
    QStringList trees;
    for (const QString& word : std::as_const(treeWords))
        trees << whole(word, dirs);
    if (ranIn)
        *ranIn = dirs;
    if (!treeWords.isEmpty())
        return trees;
    // git looks for its repository from where it runs up to "/": where none is there on disk,
    // and the text neither makes one (git init, git clone) nor names one (--git-dir, GIT_DIR),
    // it stops before writing anything.
    if (gitDir || (m_c.repositoryMade && *m_c.repositoryMade))
        return dirs;
    // Asked of the disk once for each folder in a text: its git commands mostly run in one.
    const auto inRepository = [this](const QString& dir) {
        const QString clean = QDir::cleanPath(dir);
        if (m_c.repositories) {
            if (const auto known = m_c.repositories->constFind(clean); known != m_c.repositories->cend())
                return *known;
        }
        bool found = false;
        for (QString folder = clean; folder.startsWith(u'/'); folder = QFileInfo(folder).path()) {
            if (QFileInfo::exists(folder + QStringLiteral("/.git"))) {
                found = true;
                break;
            }
            if (folder == u"/")
                break;
        }
        if (m_c.repositories)
            m_c.repositories->insert(clean, found);
        return found;
    };
    QStringList found;
    for (const QString& dir : std::as_const(dirs)) {
        if (!dir.startsWith(u'/') || !guardedOrAbove(QDir::cleanPath(dir)) || inRepository(dir))
            found << dir;
    }
    return found;
}

// Which of git's commands write the work tree, each narrowed to the pathspecs it is given where it
// takes them.
bool TreeJudge::git(const ShellCommand& command, qsizetype program)
{
    bool limited = false;
    const QList<GitReading> readings = readGit(command, command.words, program, &limited);
    // The work trees and the folders git runs in, told once a subcommand needs them.
    std::optional<QStringList> treesTold;
    QStringList dirsTold;
    const auto trees = [&]() -> const QStringList& {
        if (!treesTold)
            treesTold = workTrees(command, program, &dirsTold);
        return *treesTold;
    };
    const auto dirs = [&]() -> const QStringList& {
        (void)trees();
        return dirsTold;
    };
    if (limited)
        return treeReached(trees());
    for (const GitReading& reading : readings) {
        if (reading.words.isEmpty())
            continue; // a script, read as one
        const QList<ShellWord>& words = reading.words;
        const QString& sub = words.first().text;
        if ((sub == QLatin1String("init") || sub == QLatin1String("clone")) && m_c.repositoryMade)
            *m_c.repositoryMade = true;
        // The words after the subcommand: options (and the values of those that take the next
        // word) apart from the operands, and those after "--".
        QList<QStringView> operands, afterDashes;
        QList<QStringView> options;
        bool dashes = false;
        const auto valued = [&](QStringView option) {
            return among(option, {"-s", "--source", "-e", "--exclude", "-b", "-B", "--orphan", "--reason",
                                  "-m", "--message", "-X", "--strategy-option", "--strategy", "--directory"});
        };
        // The value of a long option: "--name=value" or "--name value"; empty when not given.
        const auto valueOf = [&](QLatin1String name) {
            QString out;
            for (qsizetype i = 1; i < words.size() && words[i].text != QLatin1String("--"); ++i) {
                const QString& w = words[i].text;
                if (w.startsWith(name + u'='))
                    out = w.mid(name.size() + 1);
                else if (w == name && i + 1 < words.size())
                    out = words[i + 1].text;
            }
            return out;
        };
        // The folders a prefix put before each path names ("--prefix=../", "--prefix=$HOME/x-"):
        // from each of `bases`, what comes before its last slash.
        const auto prefixed = [&](const QString& prefix, const QStringList& bases) {
            const qsizetype slash = prefix.lastIndexOf(u'/');
            const QString folder = slash < 0    ? QStringLiteral(".")
                                   : slash == 0 ? QStringLiteral("/")
                                                : prefix.left(slash);
            QStringList out;
            for (const QString& base : bases)
                out << whole(folder, {base});
            return out;
        };
        for (qsizetype i = 1; i < words.size(); ++i) {
            const QStringView w(words[i].text);
            if (dashes) {
                afterDashes << w;
                operands << w;
            } else if (w == QLatin1String("--")) {
                dashes = true;
            } else if (isOption(w)) {
                options << w;
                if (!w.contains(u'=') && valued(w))
                    ++i;
            } else {
                operands << w;
            }
        }
        const auto has = [&](std::initializer_list<const char*> longNames, const char* letters) {
            for (const QStringView o : std::as_const(options)) {
                if (among(optionName(o), longNames))
                    return true;
                if (letters && !o.startsWith(QLatin1String("--")) &&
                    std::any_of(o.begin() + 1, o.end(), [&](QChar c) {
                        return c.unicode() < 128 && std::strchr(letters, char(c.unicode()));
                    }))
                    return true;
            }
            return false;
        };
        if (has({"--pathspec-from-file"}, nullptr)) {
            if (treeReached(trees()))
                return true;
            continue;
        }
        bool writes = false;
        // checkout-index with a prefix writes the index's files below it (taken from the top of
        // the work tree, or the folder git runs in), wherever the work tree is.
        const QString prefix = valueOf(QLatin1String("--prefix"));
        if (sub == QLatin1String("checkout-index") && !prefix.isEmpty()) {
            if (treeReached(prefixed(prefix, trees() + dirs())))
                return true;
            continue;
        }
        if (among(sub, {"checkout", "switch", "pull", "merge", "rebase", "am", "cherry-pick", "revert",
                        "checkout-index", "sparse-checkout"})) {
            if (sub == QLatin1String("checkout") && dashes && !afterDashes.isEmpty()) {
                if (pathspecsReach(afterDashes, dirs(), trees()))
                    return true;
                continue;
            }
            // A branch made where HEAD stands (no start point) leaves every file as it is.
            if ((sub == QLatin1String("checkout") && has({}, "bB") && operands.isEmpty()) ||
                (sub == QLatin1String("switch") && has({"--create", "--force-create"}, "cC") &&
                 operands.size() <= 1))
                continue;
            writes = true;
        } else if (sub == QLatin1String("reset")) {
            writes = has({"--hard", "--merge", "--keep"}, nullptr);
        } else if (sub == QLatin1String("read-tree")) {
            if (has({}, "u") && treeReached(prefix.isEmpty() ? trees() : prefixed(prefix, trees())))
                return true;
            continue;
        } else if (sub == QLatin1String("apply")) {
            // Outside a repository git apply patches as patch does, in the folder it runs in (or
            // below --directory).
            if (has({"--cached", "--check", "--stat", "--numstat", "--summary"}, nullptr) &&
                !has({"--index", "--apply"}, nullptr))
                continue;
            const QString directory = valueOf(QLatin1String("--directory"));
            const QStringList into = trees() + dirs();
            if (treeReached(directory.isEmpty() ? into : prefixed(directory + u'/', into)))
                return true;
            continue;
        } else if (sub == QLatin1String("stash")) {
            writes = operands.isEmpty() ||
                     !among(operands.first(), {"list", "show", "drop", "clear", "create", "store"});
        } else if (sub == QLatin1String("restore")) {
            // Only the index with --staged alone; the pathspecs say what is written.
            if (has({"--staged"}, "S") && !has({"--worktree"}, "W"))
                continue;
            if (pathspecsReach(operands, dirs(), trees()))
                return true;
            continue;
        } else if (sub == QLatin1String("clean") || sub == QLatin1String("rm")) {
            if (has({"--dry-run", "--cached"}, "n"))
                continue;
            if (sub == QLatin1String("rm") || !operands.isEmpty()) {
                if (pathspecsReach(operands, dirs(), trees()))
                    return true;
                continue;
            }
            writes = true;
        } else if (sub == QLatin1String("mv")) {
            if (pathspecsReach(operands.mid(0, std::max<qsizetype>(0, operands.size() - 1)), dirs(), trees()))
                return true;
            continue;
        } else if (sub == QLatin1String("worktree")) {
            if (operands.size() > 1 && operands.first() == QLatin1String("add") &&
                reaches(operands.at(1), &dirs()))
                return true;
            continue;
        }
        if (writes && treeReached(trees()))
            return true;
    }
    return false;
}

} // namespace

bool treeReachesGuarded(const ShellCommand& command, qsizetype program, CopyContext& context)
{
    if (program >= command.words.size())
        return false;
    const QStringView name = programName(command, program);
    const Changer* changer = nullptr;
    for (const Changer& c : kChangers) {
        if (sameName(name, c.name))
            changer = &c;
    }
    const bool git = name == QLatin1String("git") || name.startsWith(QLatin1String("git-"));
    if (!changer && !git && name != QLatin1String("patch") && name != QLatin1String("gio"))
        return false;
    TreeJudge judge(context);
    if (changer)
        return judge.changed(command, program, *changer);
    if (name == QLatin1String("patch"))
        return judge.patch(command, program);
    if (name == QLatin1String("gio"))
        return judge.gio(command, program);
    return judge.git(command, program);
}

bool gitTreeReachesGuarded(const ShellCommand& command, qsizetype program, CopyContext& context)
{
    TreeJudge judge(context);
    return judge.treeReached(judge.workTrees(command, program));
}

} // namespace ApprovalGate::settings
