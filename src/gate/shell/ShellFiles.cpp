// The files the text wrote, found by the paths commands name wherever the shell works: paths made
// whole against the working folder that cd, pushd and popd move, and the files that make, npm (and
// yarn, pnpm) and git read as commands: a makefile's recipes, package.json's scripts, git's hooks.
#include "ShellNested.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QSet>

namespace ApprovalGate::shell {

namespace {

// How many folders the shell may be working in are followed; more, and where it works is left to
// a run.
constexpr qsizetype kMaxFolders = 8;
// How many folders pushd's stack keeps before it is left to a run.
constexpr qsizetype kMaxStack = 32;
// How many files the text wrote one path may name, where it is compared by how it ends.
constexpr qsizetype kMaxMatches = 16;

// A process substitution's file goes by the text that makes it, which no path names.
bool substitution(QStringView path)
{
    return path.startsWith(u"<(") || path.startsWith(u">(");
}

bool relative(QStringView path)
{
    return !path.startsWith(u'/') && !substitution(path);
}

// Whether `whole` (a path, whole or not) ends in the relative path `tail`, its leading ".." left
// out: where the working folder is only a run's, the two may name one file.
bool endsIn(QStringView whole, QStringView tail)
{
    while (tail.startsWith(u"../"))
        tail = tail.mid(3);
    if (tail.isEmpty() || tail == u"." || tail == u"..")
        return false;
    return whole == tail || (whole.endsWith(tail) && whole[whole.size() - tail.size() - 1] == u'/');
}

// Whether two keys of files may name one file.
bool maySame(QStringView a, QStringView b)
{
    if (a == b)
        return true;
    if (substitution(a) || substitution(b))
        return false;
    return (relative(a) && endsIn(b, a)) || (relative(b) && endsIn(a, b));
}

// A shell word's text, or none where only a run decides it.
std::optional<QString> known(const ShellWord& w)
{
    if (w.open)
        return std::nullopt;
    return w.text;
}

} // namespace

QString wholePath(QStringView folder, QStringView path)
{
    const bool absolute = path.startsWith(u'/') || (!folder.isEmpty() && folder.startsWith(u'/'));
    QList<QStringView> parts;
    const auto add = [&](QStringView text) {
        for (const QStringView part : text.split(u'/')) {
            if (part.isEmpty() || part == u".")
                continue;
            if (part == u"..") {
                if (!parts.isEmpty() && parts.last() != u"..")
                    parts.removeLast();
                else if (!absolute)
                    parts.append(part); // above the root there is the root
                continue;
            }
            parts.append(part);
        }
    };
    if (!path.startsWith(u'/'))
        add(folder);
    add(path);
    QString out;
    for (const QStringView part : std::as_const(parts)) {
        if (absolute || !out.isEmpty())
            out += u'/';
        out += part;
    }
    if (out.isEmpty())
        out = absolute ? QStringLiteral("/") : QStringLiteral(".");
    return out;
}

QStringList workingFolders(const Environment& env, const QString& home, bool* unknown)
{
    *unknown = false;
    QStringList out;
    const auto addHome = [&] {
        if (home.isEmpty())
            *unknown = true;
        else if (!out.contains(home))
            out.append(home);
    };
    const auto v = env.variables.constFind(workingFolderName());
    if (v == env.variables.cend()) {
        addHome();
        return out;
    }
    if (v->unset || v->inherited)
        addHome();
    *unknown = *unknown || v->overflow;
    for (const Value& value : v->values) {
        if (value.open || value.items.isEmpty())
            *unknown = true;
        else if (!out.contains(value.items.front()))
            out.append(value.items.front());
    }
    return out;
}

QStringList filePaths(QStringView path, const Environment& env, const QString& home)
{
    if (path.isEmpty())
        return {};
    if (substitution(path))
        return {path.toString()};
    if (path.startsWith(u'/'))
        return {wholePath({}, path)};
    bool unknown = false;
    QStringList out;
    for (const QString& folder : workingFolders(env, home, &unknown)) {
        QString whole = wholePath(folder, path);
        if (!out.contains(whole))
            out.append(std::move(whole));
    }
    if (unknown) {
        QString asWritten = wholePath({}, path);
        if (!out.contains(asWritten))
            out.append(std::move(asWritten));
    }
    return out;
}

QStringList writtenFiles(QStringView path, const Environment& env, const QString& home, ReadBudget* budget)
{
    if (env.files.isEmpty())
        return {};
    const QStringList keys = filePaths(path, env, home);
    QStringList out;
    for (const QString& key : keys) {
        if (env.files.contains(key) && !out.contains(key))
            out.append(key);
    }
    const bool byEnd = env.relativeFiles ||
                       std::any_of(keys.cbegin(), keys.cend(), [](const QString& k) { return relative(k); });
    if (!byEnd)
        return out;
    // Two paths one of which ends in the other end in the same name.
    QSet<QString> found(out.cbegin(), out.cend());
    for (const QString& key : keys) {
        const QStringList& named = env.filesByName.value(baseName(key).toString());
        if (budget && !budget->scan(named.size()))
            return out;
        for (const QString& file : named) {
            if (!maySame(key, file) || found.contains(file))
                continue;
            // More files than are followed: the reading stops short of what a run does.
            if (out.size() >= kMaxMatches) {
                if (budget)
                    budget->limits.braces = true;
                return out;
            }
            found.insert(file);
            out.append(file);
        }
    }
    return out;
}

QList<Value> movedFolders(const ShellCommand& c, qsizetype program, const Environment& env,
                          const QString& home)
{
    const QList<ShellWord>& w = c.words;
    if (program >= w.size())
        return {};
    const QStringView name = baseName(w[program].text);
    qsizetype i = program + 1;
    for (; i < w.size(); ++i) {
        const QString& word = w[i].text;
        if (w[i].open)
            return {openValue()};
        if (word == u"--") {
            ++i;
            break;
        }
        if (word.size() < 2 || (word[0] != u'-' && word[0] != u'+'))
            break;
        // cd's options change how it follows links, not where it goes; pushd's and popd's
        // ("-n", "+N", "-N") turn its stack in ways a run keeps.
        if (name != u"cd" || word[0] == u'+' || !std::all_of(word.cbegin() + 1, word.cend(), [](QChar ch) {
                return QStringView(u"LPe@").contains(ch);
            }))
            return {openValue()};
    }
    std::optional<QString> operand;
    // "cd -" goes where OLDPWD says, and names no folder of its own.
    QStringList back;
    bool backUnknown = false;
    if (i < w.size() && name == u"cd" && !w[i].open && w[i].text == u"-") {
        const auto old = env.variables.constFind(QStringLiteral("OLDPWD"));
        backUnknown = old == env.variables.cend() || old->inherited || old->overflow;
        if (old != env.variables.cend()) {
            for (const Value& value : old->values) {
                if (value.open || value.items.isEmpty())
                    backUnknown = true;
                else if (!back.contains(value.items.front()))
                    back.append(value.items.front());
            }
        }
        if (backUnknown && back.isEmpty())
            return {openValue()};
        if (back.isEmpty())
            return {}; // OLDPWD unset: cd fails, and the shell stays
    } else if (i < w.size()) {
        operand = known(w[i]);
        if (!operand || *operand == u"-")
            return {openValue()};
        // CDPATH, set by the text, may lead a plain name elsewhere.
        if (name != u"popd" && env.variables.contains(QStringLiteral("CDPATH")) &&
            !operand->startsWith(u'/') && !operand->startsWith(u'.'))
            return {openValue()};
    }
    if (name == u"popd" && operand)
        return {openValue()};
    // What it may hold now: its values, and the home folder where it may be where the shell began.
    QList<Value> now;
    const auto v = env.variables.constFind(workingFolderName());
    if (v == env.variables.cend() || v->unset || v->inherited)
        now.append(home.isEmpty() ? openValue() : Value{{home}, false});
    if (v != env.variables.cend()) {
        now += v->values;
        if (v->overflow)
            now.append(openValue());
    }
    if (now.size() > kMaxFolders)
        return {openValue()};
    QList<Value> out;
    if (backUnknown)
        out.append(openValue());
    for (const Value& was : std::as_const(now)) {
        Value moved = was;
        if (was.open || was.items.isEmpty()) {
            moved = openValue();
        } else if (name == u"cd" && !back.isEmpty()) {
            for (const QString& folder : std::as_const(back)) {
                moved.items.front() = folder;
                if (!out.contains(moved))
                    out.append(moved);
            }
            continue;
        } else if (name == u"cd") {
            if (!operand && home.isEmpty())
                moved = openValue();
            else
                moved.items.front() = operand ? wholePath(was.items.front(), *operand) : home;
        } else if (name == u"pushd") {
            if (operand)
                moved.items.prepend(wholePath(was.items.front(), *operand));
            else if (moved.items.size() > 1)
                moved.items.swapItemsAt(0, 1);
        } else if (moved.items.size() > 1) { // popd
            moved.items.removeFirst();
        }
        if (moved.items.size() > kMaxStack)
            moved = openValue();
        if (!out.contains(moved))
            out.append(std::move(moved));
    }
    return out;
}

namespace {

// What the files the keys name may hold, each text once.
QStringList contentsOf(const QStringList& keys, const Environment& env, ReadBudget* budget)
{
    QStringList out;
    for (const QString& key : keys) {
        if (env.lostFiles.contains(key) && budget)
            budget->limits.braces = true;
        for (const Value& v : env.files.value(key)) {
            if (v.items.isEmpty() || v.items.front().isEmpty() || out.contains(v.items.front()))
                continue;
            // Each text is looked through (a makefile's lines, package.json) at each command.
            if (budget && !budget->scan(v.items.front().size()))
                return out;
            out.append(v.items.front());
        }
    }
    return out;
}

// Where the make reference "$(" or "${" at `at` of `text` closes, its parentheses (or braces)
// nested inside counted; -1 where it does not.
qsizetype referenceEnd(QStringView text, qsizetype at)
{
    const QChar open = text[at + 1];
    const QChar close = open == u'(' ? u')' : u'}';
    int depth = 0;
    for (qsizetype i = at + 1; i < text.size(); ++i) {
        if (text[i] == open)
            ++depth;
        else if (text[i] == close && --depth == 0)
            return i;
    }
    return -1;
}

// A makefile's text as the shell gets it: "$$" as "$", $(RM) as its default, $(shell CMD) as the
// command substitution it is, any other variable or function as nothing (a name of a file, a
// value the makefile gives). A $(shell …) nested deeper than kMaxScripts is left out.
QString makeExpanded(QStringView text, int depth = 0)
{
    QString out;
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (text[i] != u'$' || i + 1 >= text.size()) {
            out += text[i];
            continue;
        }
        const QChar next = text[i + 1];
        if (next == u'$') {
            out += u'$';
            ++i;
        } else if (next == u'(' || next == u'{') {
            const qsizetype close = referenceEnd(text, i);
            if (close < 0) {
                out += text.mid(i);
                break;
            }
            const QStringView inner = text.mid(i + 2, close - i - 2);
            if (inner == u"RM")
                out += QLatin1StringView("rm -f");
            else if (inner.startsWith(u"shell ") && depth < kMaxScripts)
                out += QLatin1StringView("$(") + makeExpanded(inner.mid(6), depth + 1) + u')';
            i = close;
        } else {
            ++i; // "$@", "$<" and their kin: a name of a file
        }
    }
    return out;
}

// The shell lines of a makefile: each recipe line (led by a tab, or after ";" on a rule's line),
// with the "@", "-" and "+" make reads before it taken off; and the commands make runs as it reads
// the makefile: $(shell CMD) anywhere, the value of "VAR != CMD".
QString recipeLines(QStringView makefile)
{
    QString out;
    bool continued = false;
    for (QStringView line : makefile.split(u'\n')) {
        QStringView command;
        if (continued) {
            command = line.startsWith(u'\t') ? line.mid(1) : line;
        } else if (line.startsWith(u'\t')) {
            command = line.mid(1);
        } else if (!line.trimmed().startsWith(u'#')) {
            const qsizetype colon = line.indexOf(u':');
            const qsizetype semicolon = colon < 0 ? -1 : line.indexOf(u';', colon);
            const qsizetype equals = line.indexOf(u'=');
            const qsizetype bang = line.indexOf(QLatin1StringView("!="));
            if (bang >= 0 && (colon < 0 || bang < colon)) {
                command = line.mid(bang + 2);
            } else if (semicolon >= 0 && (equals < 0 || equals > colon)) {
                command = line.mid(semicolon + 1);
            } else {
                // Only what $(shell …) runs, where the line holds one.
                for (qsizetype at = line.indexOf(QLatin1StringView("$(shell ")); at >= 0;
                     at = line.indexOf(QLatin1StringView("$(shell "), at + 1)) {
                    const qsizetype close = referenceEnd(line, at);
                    out += makeExpanded(line.mid(at + 8, close < 0 ? -1 : close - at - 8)) + u'\n';
                }
                continue;
            }
        } else {
            continue;
        }
        if (!continued) {
            while (!command.isEmpty() && QStringView(u"@-+ \t").contains(command.front()))
                command = command.mid(1);
        }
        continued = command.endsWith(u'\\');
        out += makeExpanded(command) + u'\n';
    }
    return out;
}

// make's option at `i` of `w` (moving `i` past a value it takes): -C DIR moves it, -f FILE names
// a makefile; either may stand last in a group of short options ("-sC dir"), its value the rest
// of the word or the next one. A value only a run decides leaves the folder to a run.
void makeOption(const QList<ShellWord>& w, qsizetype& i, std::optional<QString>& folder,
                QStringList& makefiles, bool& openFolder)
{
    const QString& word = w[i].text;
    const auto next = [&]() -> std::optional<QString> {
        if (i + 1 >= w.size())
            return std::nullopt;
        ++i;
        return w[i].open ? QString() : w[i].text;
    };
    QChar option;
    std::optional<QString> value;
    if (word.startsWith(QLatin1StringView("--"))) {
        const qsizetype eq = word.indexOf(u'=');
        const QStringView name = QStringView(word).left(eq < 0 ? word.size() : eq);
        if (name == u"--directory")
            option = u'C';
        else if (name == u"--file" || name == u"--makefile")
            option = u'f';
        else if (name == u"--include-dir" || name == u"--old-file" || name == u"--assume-old" ||
                 name == u"--what-if" || name == u"--new-file" || name == u"--assume-new")
            option = u'o';
        if (option.isNull())
            return;
        value = eq >= 0 ? std::optional<QString>(word.mid(eq + 1)) : next();
    } else if (word.size() > 1 && word.startsWith(u'-')) {
        for (qsizetype k = 1; k < word.size(); ++k) {
            if (!QStringView(u"CfIoW").contains(word[k]))
                continue;
            option = word[k];
            value = k + 1 < word.size() ? std::optional<QString>(word.mid(k + 1)) : next();
            break;
        }
    }
    if (!value || (option != u'C' && option != u'f'))
        return;
    if (value->isNull()) {
        openFolder = true;
    } else if (option == u'C') {
        folder = folder ? wholePath(*folder, *value) : wholePath({}, *value);
    } else {
        makefiles.append(*value);
    }
}

// The options of npm, yarn and pnpm that name the folder they work in.
bool folderOption(const QString& word, const ShellWord* next, std::optional<QString>& folder, bool& skipNext,
                  bool& openFolder)
{
    const QStringList names{QStringLiteral("-C"), QStringLiteral("--prefix"), QStringLiteral("--cwd"),
                            QStringLiteral("--dir")};
    for (const QString& n : std::as_const(names)) {
        std::optional<QString> value;
        if (word == n) {
            skipNext = true;
            if (!next || next->open) {
                openFolder = true;
                return true;
            }
            value = next->text;
        } else if (n.startsWith(QLatin1StringView("--")) && word.startsWith(n + u'=')) {
            value = word.mid(n.size() + 1);
        } else if (n.size() == 2 && word.startsWith(n) && word.size() > 2) {
            value = word.mid(2);
        } else {
            continue;
        }
        folder = folder ? wholePath(*folder, *value) : wholePath({}, *value);
        return true;
    }
    return false;
}

QString inFolder(const std::optional<QString>& folder, const QString& name)
{
    return folder ? wholePath(*folder, name) : name;
}

// The words of `list`, parted by blanks.
QStringList words(const char* list)
{
    return QString::fromLatin1(list).split(u' ');
}

// The lifecycle scripts npm runs for a command that installs, or packs and publishes.
const QStringList& installScripts()
{
    static const QStringList names =
        words("preinstall install postinstall prepublish preprepare prepare postprepare dependencies");
    return names;
}

const QStringList& packScripts()
{
    static const QStringList names =
        words("prepack prepare postpack prepublishOnly publish postpublish prepublish preprepare postprepare "
              "preversion version postversion");
    return names;
}

// The names of the scripts of package.json a command of npm, yarn or pnpm runs, given its first
// two words that are no options: none where it runs none, and `all` set where any may run.
QStringList packageScripts(QStringView program, const QList<const ShellWord*>& operands, bool& all)
{
    const auto withSides = [](const QString& name) {
        return QStringList{QStringLiteral("pre") + name, name, QStringLiteral("post") + name};
    };
    if (operands.isEmpty())
        return program == u"yarn" ? installScripts() : QStringList();
    if (operands[0]->open) {
        all = true;
        return {};
    }
    const QString& command = operands[0]->text;
    static const QStringList runs = words("run run-script rum urn");
    static const QStringList installs =
        words("install i in ins inst insta instal isnt isnta isntal isntall add ci clean-install ic "
              "install-clean isntall-clean install-test it install-ci-test cit rebuild rb");
    static const QStringList packs = words("pack publish version");
    // yarn's and pnpm's own commands, which run no script of the package's by their name.
    static const QStringList own = words(
        "init info config cache global why link unlink list ls outdated login logout versions workspace "
        "workspaces dlx exec bin create node remove rm upgrade up update audit licenses owner tag import "
        "policies set plugin patch store env setup root prune dedupe fetch deploy help search view doctor x");
    if (runs.contains(command)) {
        if (operands.size() < 2)
            return {};
        if (operands[1]->open) {
            all = true;
            return {};
        }
        return withSides(operands[1]->text);
    }
    if (command == u"t" || command == u"tst" || command == u"test")
        return withSides(QStringLiteral("test"));
    if (command == u"start" || command == u"stop")
        return withSides(command);
    if (command == u"restart")
        return withSides(QStringLiteral("restart")) + withSides(QStringLiteral("stop")) +
               withSides(QStringLiteral("start"));
    if (installs.contains(command)) {
        QStringList names = installScripts();
        if (command.contains(QLatin1StringView("test")) || command == u"it" || command == u"cit")
            names += withSides(QStringLiteral("test"));
        return names;
    }
    if (packs.contains(command))
        return packScripts();
    if (program != u"npm" && !own.contains(command))
        return withSides(command);
    return {};
}

// The hooks git runs by their names.
bool hookName(QStringView name)
{
    static const QStringList hooks =
        words("applypatch-msg pre-applypatch post-applypatch pre-commit pre-merge-commit prepare-commit-msg "
              "commit-msg post-commit pre-rebase post-checkout post-merge pre-push pre-receive update "
              "proc-receive post-receive post-update reference-transaction push-to-checkout pre-auto-gc "
              "post-rewrite sendemail-validate fsmonitor-watchman p4-changelist p4-prepare-changelist "
              "p4-post-changelist p4-pre-submit post-index-change");
    return hooks.contains(name);
}

} // namespace

void writtenFileRuns(const ShellCommand& c, const Environment& env, const QString& home, ReadBudget* budget,
                     QList<GivenScript>& into)
{
    if (env.files.isEmpty())
        return;
    const qsizetype p = programIndex(c);
    const QList<ShellWord>& w = c.words;
    if (p >= w.size())
        return;
    const QStringView program = baseName(w[p].text);
    const bool make = program == u"make" || program == u"gmake";
    const bool packages = program == u"npm" || program == u"yarn" || program == u"pnpm";
    const bool git = program == u"git";
    if (!make && !packages && !git)
        return;
    const qsizetype at = w[p].at;
    const qsizetype end = w.back().end;
    const auto give = [&](const QString& text, bool posix) {
        if (text.trimmed().isEmpty())
            return;
        GivenScript script{text, at, end};
        script.posix = posix;
        into.append(std::move(script));
    };
    std::optional<QString> folder;
    bool openFolder = false;
    QStringList makefiles;
    QList<const ShellWord*> operands;
    for (qsizetype i = p + 1; i < w.size(); ++i) {
        const QString& word = w[i].text;
        if (git) {
            // git's own options before its command: -C moves it; the rest do not matter here.
            if (word == u"-C" && i + 1 < w.size()) {
                if (w[i + 1].open)
                    openFolder = true;
                else
                    folder = folder ? wholePath(*folder, w[i + 1].text) : wholePath({}, w[i + 1].text);
                ++i;
                continue;
            }
            if (word == u"-c" || word == u"--exec-path" || word == u"--namespace") {
                ++i;
                continue;
            }
            if (word.startsWith(u'-'))
                continue;
            break;
        }
        if (make) {
            makeOption(w, i, folder, makefiles, openFolder);
            continue;
        }
        bool skipNext = false;
        if (folderOption(word, i + 1 < w.size() ? &w[i + 1] : nullptr, folder, skipNext, openFolder)) {
            i += skipNext ? 1 : 0;
            continue;
        }
        if (word.size() > 1 && word.startsWith(u'-'))
            continue;
        if (operands.size() < 2)
            operands.append(&w[i]);
    }
    // Where it works is left to a run: any file the text wrote by the name it reads may be the one.
    const auto find = [&](const QString& path) {
        if (!openFolder)
            return writtenFiles(inFolder(folder, path), env, home, budget);
        QStringList keys;
        if (budget && !budget->scan(env.files.size()))
            return keys;
        const QStringView name = baseName(path);
        for (auto it = env.files.cbegin(); it != env.files.cend(); ++it) {
            if (baseName(it.key()) == name)
                keys.append(it.key());
        }
        return keys;
    };
    if (make) {
        if (makefiles.isEmpty())
            makefiles = {QStringLiteral("GNUmakefile"), QStringLiteral("makefile"),
                         QStringLiteral("Makefile")};
        for (const QString& name : std::as_const(makefiles)) {
            for (const QString& text : contentsOf(find(name), env, budget))
                give(recipeLines(text), true);
        }
        return;
    }
    // The folders it may work in, for the deepest of which each folder above is looked in too.
    bool unknown = false;
    qsizetype depth = 1;
    for (const QString& f : workingFolders(env, home, &unknown))
        depth = std::max(depth, wholePath(f, folder.value_or(QStringLiteral("."))).count(u'/'));
    if (packages) {
        bool all = false;
        const QStringList names = packageScripts(program, operands, all);
        if (names.isEmpty() && !all)
            return;
        QStringList keys;
        QString up;
        for (qsizetype k = 0; k <= depth; ++k, up += QLatin1StringView("../")) {
            for (const QString& key : find(up + QStringLiteral("package.json"))) {
                if (!keys.contains(key))
                    keys.append(key);
            }
        }
        for (const QString& text : contentsOf(keys, env, budget)) {
            const QJsonObject scripts = QJsonDocument::fromJson(text.toUtf8())
                                            .object()
                                            .value(QLatin1StringView("scripts"))
                                            .toObject();
            for (auto s = scripts.constBegin(); s != scripts.constEnd(); ++s) {
                if (all || names.contains(s.key()))
                    give(s.value().toString(), true);
            }
        }
        return;
    }
    // git: the hooks the text wrote into the repository it works in (its folder or one above),
    // or anywhere else (core.hooksPath may name any folder).
    if (budget && !budget->scan(env.files.size()))
        return;
    QStringList folders;
    for (const QString& f : workingFolders(env, home, &unknown))
        folders.append(folder ? wholePath(f, *folder) : f);
    unknown = unknown || openFolder;
    QStringList keys;
    for (auto it = env.files.cbegin(); it != env.files.cend(); ++it) {
        const QString& key = it.key();
        if (!hookName(baseName(key)))
            continue;
        const qsizetype hooks = key.lastIndexOf(QLatin1StringView(".git/hooks/"));
        const QString root = hooks < 0 ? QString() : key.left(std::max<qsizetype>(hooks - 1, 0));
        const bool inRepository = hooks < 0 || unknown || root.isEmpty() || relative(root) ||
                                  std::any_of(folders.cbegin(), folders.cend(), [&](const QString& f) {
                                      return f == root || f.startsWith(root + u'/') || root == u"/";
                                  });
        if (inRepository)
            keys.append(key);
    }
    for (const QString& text : contentsOf(keys, env, budget))
        give(text, false);
}

} // namespace ApprovalGate::shell
