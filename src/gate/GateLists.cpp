// The settings guard's lists: what a command prints that a writer may take as files, and whether it
// may name a guarded place. find and grep -r print what they find where they start, past their
// filters (GateSearches.cpp); ls prints what it is given or what a folder holds; echo, printf and
// their kin print their words; head, sort and their kin pass on what comes in; a shell what its
// script's commands print. What any other program prints only a run decides: the guard takes no
// more of it than the words the program is told, which it may print back.

#include "GateWordJudge.h"

#include <QDir>

#include <algorithm>

namespace ApprovalGate::settings {

namespace {

// How many files the text writes are kept for the lists read from them; past it, the reading
// reached a limit.
constexpr qsizetype kMostWritten = 256;
// How many writes into one file are kept apart.
constexpr qsizetype kMostWrites = 16;

bool composes(QStringView name);

// Programs that print what they read, or some of it: their list is their input's, or that of the
// files they read.
bool passesOn(QStringView name)
{
    return among(name, {"head", "tail", "sort", "uniq", "tac", "shuf", "cat", "cut", "nl", "rev", "column",
                        "paste", "join", "comm", "fold", "fmt", "expand", "unexpand"}) ||
           composes(name);
}

// Programs that print what a script of theirs makes of what they read: also text its script holds.
bool composes(QStringView name)
{
    return among(name, {"sed", "gsed", "awk", "gawk", "mawk", "nawk", "tr", "jq"});
}

// Programs that print no path, or nothing.
bool printsNoPath(QStringView name)
{
    return among(name,
                 {"seq",    "date",   "wc",      "nproc",     "id",       "whoami",  "hostname", "uname",
                  "expr",   "true",   "false",   ":",         "test",     "[",       "cd",       "pushd",
                  "popd",   "export", "declare", "local",     "readonly", "typeset", "set",      "shopt",
                  "unset",  "read",   "mapfile", "readarray", "sleep",    "kill",    "wait",     "exit",
                  "return", "shift",  "mkdir",   "touch",     "rm",       "cp",      "mv"});
}

} // namespace

// -- Places a search or list reaches ----------------------------------------------------------------

// Every folder above a guarded place or a folder they sit in.
const QStringList& WordJudge::above()
{
    if (!m_aboveMade) {
        m_aboveMade = true;
        for (const QStringList* list : {&m_g.folders, &m_g.files, &m_g.roots}) {
            for (QString at : *list) {
                while (at.lastIndexOf(u'/') > 0) {
                    at.truncate(at.lastIndexOf(u'/'));
                    if (!m_above.contains(at))
                        m_above << at;
                }
                if (!m_above.contains(QStringLiteral("/")))
                    m_above << QStringLiteral("/");
            }
        }
    }
    return m_above;
}

// Whether the clean absolute path is a guarded place, lies in one, is a folder they sit in or
// one above them.
bool WordJudge::placeReached(const QString& clean)
{
    return guardedPath(clean, m_g) || aboveGuarded(clean, m_g);
}

// Whether a pattern matches a guarded place, a folder they sit in or above them, or goes into a
// guarded folder.
bool WordJudge::patternReaches(const QString& clean)
{
    const Glob glob(clean, m_options);
    if (glob.unreadable())
        return false;
    bool reached = false;
    for (const QStringList* list : {&m_g.roots, &m_g.files, &m_g.folders, &above()}) {
        for (qsizetype i = 0; i < list->size() && !reached; ++i) {
            const QString& place = list->at(i);
            reached = (list == &m_g.folders ? glob.reaches(place, &m_steps) : glob.matches(place, &m_steps)) ==
                      Glob::Match::yes;
        }
    }
    m_steps += clean.size(); // charged once matched, as the word judge does
    return reached;
}

// Whether a word a list prints, taken as a path in each form it may take, from each folder the
// command may run in and through its links, reaches a guarded place or a folder above one.
bool WordJudge::reaches(const QString& word)
{
    bool cut = false;
    const QStringList forms = spelledForms(word, m_home, m_variables, &cut);
    for (const QString& form : forms) {
        if (form.isEmpty())
            continue;
        if (named(form))
            return true;
        const bool relative = !form.startsWith(u'/');
        for (const QString& base : relative ? m_current : QStringList{QString()}) {
            const QString clean = QDir::cleanPath(relative ? base + u'/' + form : form);
            if (isPattern(clean) ? patternReaches(clean) : placeReached(clean))
                return true;
            if (isPattern(clean))
                continue;
            const std::optional<Leads::Place> lead = m_leads.of(clean, &clean, kLookupsForAnyWord);
            if (lead && placeReached(lead->at))
                return true;
        }
    }
    return false;
}

Reach WordJudge::listOf(const ShellCommand& command, qsizetype program, qsizetype seen)
{
    const bool xargs =
        std::any_of(command.words.cbegin(), command.words.cbegin() + std::min(program, command.words.size()),
                    [](const ShellWord& w) { return w.text.endsWith(QLatin1String("xargs")); });
    if (program >= command.words.size())
        return xargs ? inputReach(command, seen) : Reach::no;
    const QStringView name = programName(command, program);
    const QList<ShellWord> operands = command.words.mid(program + 1);
    if (name == QLatin1String("find"))
        return searchReach(command, program, Wanted::list);
    if (among(name, {"grep", "egrep", "fgrep"}))
        return grepReach(command, program, seen);
    if (name == QLatin1String("ls"))
        return lsReach(command, program);
    if (among(name, {"dirname", "basename"})) {
        // The folder a path is in, or its last name (taken from the current folder): of a word
        // only a run decides, any.
        for (const ShellWord& w : operands) {
            if (isOption(w.text))
                continue;
            if (openWord(w)) {
                // The folder or name of a place a linked list names lies on the way to it.
                if (linkedReach(w, &command).value_or(Reach::no) == Reach::yes)
                    return Reach::yes;
                continue;
            }
            QString path = w.text;
            while (path.size() > 1 && path.endsWith(u'/'))
                path.chop(1);
            const qsizetype slash = path.lastIndexOf(u'/');
            const QString part = name == QLatin1String("basename") ? path.mid(slash + 1)
                                 : slash < 0                       ? QStringLiteral(".")
                                                                   : path.left(std::max<qsizetype>(1, slash));
            if (reaches(part))
                return Reach::yes;
        }
        return Reach::no;
    }
    if (among(name, {"echo", "printf", "realpath", "readlink", "mktemp"})) {
        QList<ShellWord> items;
        for (const ShellWord& w : operands) {
            if (!isOption(w.text) || !items.isEmpty())
                items << w;
        }
        return either(wordsReach(items, &command), xargs ? inputReach(command, seen) : Reach::no);
    }
    if (name == QLatin1String("pwd")) {
        return std::any_of(m_current.cbegin(), m_current.cend(),
                           [&](const QString& f) { return placeReached(f); })
                   ? Reach::yes
                   : Reach::no;
    }
    if (passesOn(name)) {
        // What comes in, and the files it reads (a word that is an option's value taken for one):
        // each a list the text wrote, or one only a run fills.
        Reach out = inputReach(command, seen);
        for (const ShellWord& w : operands) {
            if (!isOption(w.text) && w.text != QLatin1String("-"))
                out = either(out, fileReach(w, &command));
        }
        if (composes(name) && std::any_of(operands.cbegin(), operands.cend(),
                                          [&](const ShellWord& w) { return mentionsPlace(w.text); }))
            return Reach::yes;
        return out;
    }
    if (name == QLatin1String("tee"))
        return inputReach(command, seen);
    if (printsNoPath(name))
        return Reach::no;
    if (name == QLatin1String("sudo")) {
        const qsizetype runs = programIndexFrom(command.words, sudoRuns(command.words, program));
        return runs < command.words.size() ? listOf(command, runs, seen) : Reach::no;
    }
    if (name == QLatin1String("git"))
        return gitListReach(command, program);
    // A shell prints what the commands of its script print, which the reader reads as commands of
    // their own within its words.
    if (among(name, {"bash", "sh", "dash", "ash", "zsh", "ksh", "mksh", "eval", "source", "."})) {
        const auto [start, end] = extentOf(command);
        return rangeReach(start, end, &command).value_or(Reach::no);
    }
    // Any other program prints what only a run decides, as a file only a run fills holds: a list
    // that reaches nothing, but for the words it is told (which it may print back) and what xargs
    // hands it.
    QList<ShellWord> told;
    for (const ShellWord& w : operands) {
        if (!isOption(w.text))
            told << w;
    }
    return either(wordsReach(told, &command), xargs ? inputReach(command, seen) : Reach::no);
}

// git: the commands that list paths (files, folders, the repository's own), and the diffs and
// logs told to list their files, print places of its work tree, which may be guarded ones only
// where the work tree is one or above one; the rest (rev-parse of a revision, merge-base,
// rev-list, branch, tag…) print none.
Reach WordJudge::gitListReach(const ShellCommand& command, qsizetype program)
{
    CopyContext context{m_g, m_home, m_variables, m_options, m_current, m_leads, &m_steps, above(),
                        &m_repositoryMade, &m_repositories};
    // What a work tree holds is what only it decides, wherever it is.
    if (!m_anyName && !gitTreeReachesGuarded(command, program, context))
        return Reach::no;
    bool limited = false;
    const QList<GitReading> readings = readGit(command, command.words, program, &limited);
    if (limited)
        return Reach::yes;
    for (const GitReading& reading : readings) {
        if (reading.words.isEmpty())
            return Reach::yes; // a script runs
        const QString& subcommand = reading.words.first().text;
        if (among(subcommand, {"ls-files", "ls-tree", "status", "diff-tree", "diff-index", "diff-files",
                               "grep", "clean", "worktree", "submodule", "config", "format-patch", "archive",
                               "check-ignore", "check-attr", "mv", "rm", "add"}))
            return Reach::yes;
        for (const ShellWord& w : reading.words) {
            const QString& t = w.text;
            if (among(QStringView(t).left(t.indexOf(u'=') < 0 ? t.size() : t.indexOf(u'=')),
                      {"--name-only", "--name-status", "--stat", "--numstat", "--shortstat", "--raw",
                       "--no-prefix", "--dirstat", "--summary", "--compact-summary", "--relative", "--output",
                       "--git-dir", "--git-common-dir", "--absolute-git-dir", "--git-path",
                       "--resolve-git-dir", "--path-format", "--local-env-vars"}) ||
                t.startsWith(QLatin1String("--show-")) || t.startsWith(QLatin1String("--files-with")))
                return Reach::yes;
        }
    }
    return Reach::no;
}

// A file a list is read from: one the text wrote before (by a redirection or tee) holds what its
// writer printed; of another, what only a run decides, which may still be a search of the text's.
Reach WordJudge::fileReach(const ShellWord& word, const ShellCommand* except)
{
    if (openWord(word))
        return linkedReach(word, except).value_or(Reach::no);
    bool cut = false;
    for (const QString& form : spelledForms(word.text, m_home, m_variables, &cut)) {
        const bool relative = !form.startsWith(u'/');
        for (const QString& base : relative ? m_current : QStringList{QString()}) {
            const auto written = m_written.constFind(QDir::cleanPath(relative ? base + u'/' + form : form));
            if (written == m_written.cend())
                continue;
            Reach out = Reach::no;
            for (const Written& w : *written) {
                const qsizetype seen = w.seen - m_seenDropped;
                // A writer judged too long ago to be kept is not guessed at.
                const Reach kept = m_anyName ? w.listed : w.reach;
                out = either(out, w.seen < 0                                     ? kept
                                  : seen >= 0 && seen < qsizetype(m_seen.size()) ? seenReach(seen)
                                                                                 : Reach::no);
            }
            return out;
        }
    }
    return Reach::no;
}

// Keeps what a command writes into files, by a redirection, as tee's words or as find's list
// (-fprint and its kin), for a later command that reads a list from them.
void WordJudge::noteWritten(const ShellCommand& command, qsizetype program, qsizetype seen)
{
    // What it prints is judged only once a list is read from the file: by where it stands among
    // the commands judged last.
    QList<std::pair<const ShellWord*, Written>> files;
    for (const ShellWord& r : command.redirections) {
        if (redirectionWrites(r, m_text) && !openWord(r))
            files << std::pair{&r, Written{Reach::no, m_seenDropped + seen}};
    }
    const QStringView name = program < command.words.size() ? programName(command, program) : QStringView();
    for (qsizetype i = program + 1; name == QLatin1String("tee") && i < command.words.size(); ++i) {
        if (!isOption(command.words[i].text) && !openWord(command.words[i]))
            files << std::pair{&command.words[i], Written{inputReach(command, seen), -1,
                                                          asList([&] { return inputReach(command, seen); })}};
    }
    if (name == QLatin1String("find")) {
        // What it writes there is what it would print in the file's place.
        for (qsizetype i = program + 1; i + 1 < command.words.size(); ++i) {
            if (among(command.words[i].text, {"-fprint", "-fprint0", "-fprintf", "-fls"})) {
                const ShellCommand printing = findPrinting(command);
                files << std::pair{&command.words[i + 1],
                                   Written{searchReach(printing, program, Wanted::list), -1, asList([&] {
                                               return searchReach(printing, program, Wanted::list);
                                           })}};
                break;
            }
        }
    }
    for (const auto& [file, printed] : std::as_const(files)) {
        bool cut = false;
        for (const QString& form : spelledForms(file->text, m_home, m_variables, &cut)) {
            const bool relative = !form.startsWith(u'/');
            for (const QString& base : relative ? m_current : QStringList{QString()}) {
                const QString at = QDir::cleanPath(relative ? base + u'/' + form : form);
                if (m_written.size() >= kMostWritten && !m_written.contains(at))
                    continue;
                QList<Written>& into = m_written[at];
                if (into.size() < kMostWrites)
                    into << printed;
                else
                    into.first().reach = into.first().listed = Reach::yes; // written too often: any list
            }
        }
        }
}

// find with the lists it writes into files (-fprint and its kin) printed instead.
ShellCommand findPrinting(const ShellCommand& command)
{
    ShellCommand out = command;
    for (qsizetype i = 0; i + 1 < out.words.size(); ++i) {
        const QString& w = out.words[i].text;
        if (among(w, {"-fprint", "-fprint0", "-fprintf", "-fls"})) {
            out.words[i].text =
                w == QLatin1String("-fprintf") ? QStringLiteral("-printf") : QStringLiteral("-print");
            out.words.removeAt(i + 1);
        }
    }
    return out;
}

// Whether a script's text names a guarded place, a folder they sit in or one above them (but the
// root), as a path or relative to the home folder: what it prints may be made of it.
bool WordJudge::mentionsPlace(const QString& text)
{
    bool cut = false;
    for (const QString& form : spelledForms(text, m_home, m_variables, &cut)) {
        if (named(form) || holdsNeedle(m_g, form))
            return true;
        for (const QStringList* list : {&m_g.roots, &m_g.folders, &m_g.files, &above()}) {
            for (const QString& place : *list) {
                if (place == QLatin1String("/"))
                    continue;
                if (form.contains(place) || (place.startsWith(m_home + u'/') &&
                                             form.contains(QStringView(place).mid(m_home.size() + 1))))
                    return true;
            }
        }
    }
    return false;
}

// ls prints what it is given, or what a folder it is given holds (its hidden names with -a or -A
// only).
Reach WordJudge::lsReach(const ShellCommand& command, qsizetype program)
{
    bool folders = false, hidden = false;
    QList<ShellWord> operands;
    for (qsizetype i = program + 1; i < command.words.size(); ++i) {
        const QString& w = command.words[i].text;
        if (isOption(w) && operands.isEmpty()) {
            const bool longOption = w.startsWith(QLatin1String("--"));
            folders |= longOption ? w == QLatin1String("--directory") : w.contains(u'd');
            hidden |= longOption ? among(w, {"--all", "--almost-all"})
                                 : (w.contains(u'a') || w.contains(u'A') || w.contains(u'f'));
            continue;
        }
        operands << command.words[i];
    }
    if (operands.isEmpty())
        operands << ShellWord{QStringLiteral("."), 0, 0, false};
    // What a folder holds is what only the folder decides; with -d, the words it is given.
    if (m_anyName)
        return folders ? wordsReach(operands, &command) : Reach::yes;
    Reach out = Reach::no;
    for (const ShellWord& w : std::as_const(operands)) {
        if (openWord(w)) {
            out = either(out, linkedReach(w, &command).value_or(Reach::no));
            continue;
        }
        bool cut = false;
        for (const QString& form : spelledForms(w.text, m_home, m_variables, &cut)) {
            const bool relative = !form.startsWith(u'/');
            for (const QString& base : relative ? m_current : QStringList{QString()}) {
                const QString clean = QDir::cleanPath(relative ? base + u'/' + form : form);
                if (isPattern(clean)) {
                    if (patternReaches(clean))
                        return Reach::yes;
                    continue;
                }
                const std::optional<Leads::Place> lead = m_leads.of(clean, &clean, kLookupsForAnyWord);
                const QString at = lead ? lead->at : clean;
                if (guardedPath(at, m_g) || guardedPath(clean, m_g))
                    return Reach::yes;
                if (!aboveGuarded(at, m_g) && !aboveGuarded(clean, m_g))
                    continue;
                if (folders)
                    return Reach::yes;
                // The names it prints of a folder above a guarded place: the first below it on
                // the way to one, unless hidden.
                for (const QStringList* list : {&m_g.folders, &m_g.files, &m_g.roots}) {
                    for (const QString& place : *list) {
                        for (const QString& folder : {at, clean}) {
                            const QString prefix = folder == QLatin1String("/") ? folder : folder + u'/';
                            if (!place.startsWith(prefix))
                                continue;
                            const QString first = place.mid(prefix.size()).section(u'/', 0, 0);
                            if (hidden || !first.startsWith(u'.'))
                                return Reach::yes;
                        }
                    }
                }
            }
        }
        }
    return out;
}

Reach WordJudge::grepReach(const ShellCommand& command, qsizetype program, qsizetype seen)
{
    const GrepReading r = readGrep(command.words, program);
    QList<ShellWord> operands;
    for (const qsizetype i : r.operands)
        operands << command.words[i];
    if (!r.recursive) {
        // The names of the files it is given, or lines or parts of lines of what comes in or of
        // those files: a list the text wrote, or what only a run decides.
        if (r.listsFiles)
            return wordsReach(operands, &command);
        if (!r.content && !r.transforms)
            return Reach::no;
        Reach out = operands.isEmpty() ? inputReach(command, seen) : Reach::no;
        for (const ShellWord& w : std::as_const(operands))
            out = either(out, fileReach(w, &command));
        return out;
    }
    // Searched through folders, each line it prints starts with the path of a file it found.
    if (m_anyName)
        return Reach::yes;
    if (operands.isEmpty())
        operands << ShellWord{QStringLiteral("."), 0, 0, false};
    for (const ShellWord& w : std::as_const(operands)) {
        for (const SearchRoot& root : rootsOf(w)) {
            for (const Found& place : foundUnder(root, m_g, m_holdings)) {
                if (r.passes(place, &m_steps) != Tri::no)
                    return Reach::yes;
            }
        }
    }
    return Reach::no;
}

// Where a search starts, from one of its words: in each form it may take, from each folder the
// command may run in, and where its links lead; a pattern by the places it matches. None where only
// a run decides it: the guard does not guess.
QList<SearchRoot> WordJudge::rootsOf(const ShellWord& word)
{
    if (openWord(word))
        return {};
    QList<SearchRoot> out;
    bool cut = false;
    for (const QString& form : spelledForms(word.text, m_home, m_variables, &cut)) {
        if (form.isEmpty())
            continue;
        const bool relative = !form.startsWith(u'/');
        for (const QString& base : relative ? m_current : QStringList{QString()}) {
            const QString clean = QDir::cleanPath(relative ? base + u'/' + form : form);
            if (isPattern(clean)) {
                const Glob glob(clean, m_options);
                for (const QStringList* list : {&m_g.folders, &m_g.files, &m_g.roots, &above()}) {
                    for (const QString& place : *list) {
                        if (glob.matches(place, &m_steps) == Glob::Match::yes)
                            out << SearchRoot{place, place};
                    }
                }
                continue;
            }
            out << SearchRoot{form, clean};
            const std::optional<Leads::Place> lead = m_leads.of(clean, &clean, kLookupsForAnyWord);
            if (lead && lead->at != clean)
                out << SearchRoot{form, lead->at};
        }
    }
    return out;
}

// find: what it writes or prints of the places it may find, past its filters.
Reach WordJudge::searchReach(const ShellCommand& command, qsizetype program, Wanted wanted)
{
    const QList<ShellWord>& words = command.words;
    const qsizetype rootsFrom = findRootsFrom(words, program);
    const qsizetype from = findExpressionFrom(words, rootsFrom);
    const auto writes = [&](qsizetype at, qsizetype end) {
        ShellCommand run;
        run.words = words.mid(at, end - at);
        const qsizetype runs = programIndex(run);
        return runs < run.words.size() && handedRole(run, runs, u"{}", m_within) == Role::other;
    };
    const FindExpression expression(words, from, writes);
    if (expression.refused())
        return Reach::no;
    // A predicate it does not know may be an action that writes, or take words that are.
    if (!expression.known())
        return Reach::yes;
    // What it finds is what only the folders it searches decide: any name it prints.
    if (m_anyName && wanted == Wanted::list)
        return expression.reach(Found{QString(), QString(), {}, -1, '?', true}, &m_steps).listed ? Reach::yes
                                                                                                 : Reach::no;
    if (wanted == Wanted::write && !expression.writes())
        return Reach::no;
    // Roots read from a file (-files0-from) are what only a run decides: none.
    QList<SearchRoot> roots;
    for (qsizetype i = rootsFrom; i < from; ++i)
        roots << rootsOf(words[i]);
    if (rootsFrom == from && !expression.rootsUnknown())
        roots << rootsOf(ShellWord{QStringLiteral("."), 0, 0, false});
    for (const SearchRoot& root : std::as_const(roots)) {
        for (const Found& place : foundUnder(root, m_g, m_holdings)) {
            const FindExpression::Reach r = expression.reach(place, &m_steps);
            if ((wanted != Wanted::list && r.write) || (wanted != Wanted::write && r.listed))
                return Reach::yes;
        }
    }
    return Reach::no;
}

} // namespace ApprovalGate::settings
