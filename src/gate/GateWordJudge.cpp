// The settings guard's word judge: the words of a shell text's commands judged as paths, each in
// every form it may take, taken from every folder it may be relative to, cleaned and through its
// links, against the guarded places and the folders they sit in. A word a program only reads, or
// that is only a message, names nothing it could change (GateRoles.cpp). Its work is bounded per
// text: the file system's calls, the hard links searched and the patterns' steps. Past a bound it
// looks no further and does not guess: what it did not look at asks for nothing.

#include "GateSettings.h"

#include "GateQuoting.h"
#include "GateWordJudge.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>

#include <algorithm>
#include <sys/stat.h>
#include <unistd.h>

namespace ApprovalGate {

namespace settings {

namespace {

// How many folders a relative word is taken from: the home folder and those a `cd` went to. Past
// them, none.
constexpr int kMostBases = 16;
constexpr qsizetype kMostQuietFolders = 512;
// How many plain names judged to name nothing are kept for each folder words are taken from.
constexpr qsizetype kMostQuietNames = 4096;
// How many files with more than one name a command's words are compared with the guarded files.
constexpr int kMostHardLinks = 4;

} // namespace

std::pair<qsizetype, qsizetype> extentOf(const ShellCommand& command)
{
    qsizetype start = -1, end = -1;
    for (const QList<ShellWord>* list : {&command.words, &command.assignments, &command.redirections}) {
        for (const ShellWord& w : *list) {
            start = start < 0 ? w.at : std::min(start, w.at);
            end = std::max(end, w.end);
        }
    }
    return {start, end};
}

WordJudge::WordJudge(const GuardedPlaces& g, const Places& places, QStringView text,
                     const GlobOptions& options, bool names, QSet<QString> loopVariables)
    : m_g(g), m_home(places.home), m_text(text), m_options(options), m_starts(128), m_keepQuiet(names),
      m_within(text), m_loopVariables(std::move(loopVariables))
{
    m_bases << QDir::cleanPath(places.home);
    m_variables.configFolders = g.systemFolders;
    for (const QString& name : g.names) {
        const QChar first = name.isEmpty() ? QChar() : name.at(0);
        for (const QChar c : {first.toLower(), first.toUpper()}) {
            if (c.unicode() < 128)
                m_starts.setBit(c.unicode());
        }
    }
}

QSet<QString> WordJudge::loopVariablesOf(QStringView text)
{
    // A loop's variable stands for its words, which the reader puts in its place; a word that holds
    // a substitution is what only a run decides.
    static const QRegularExpression loop(
        QStringLiteral("\\b(?:for|select)\\s+([A-Za-z_][A-Za-z0-9_]*)\\s+in\\b([^;\\n]*)"));
    QSet<QString> out;
    if (text.contains(QLatin1String("for")) || text.contains(QLatin1String("select"))) {
        for (auto it = loop.globalMatch(text); it.hasNext();) {
            const QRegularExpressionMatch m = it.next();
            if (!m.captured(2).contains(QLatin1String("$(")) && !m.captured(2).contains(u'`'))
                out.insert(m.captured(1));
        }
    }
    return out;
}

bool WordJudge::names(const ShellCommand& command, const QList<ShellCommand>* all)
{
    bool appends = false;
    const qsizetype program = programIndex(command, &appends);
    remember(command, program);
    m_current = currentFolders(command);
    const QList<Role> roles = wordRoles(command, program, m_text);
    if (m_keepQuiet) {
        // A body cat or tee only stores (or shows) is text: the app's name in it is no more than
        // in a message. One any other program reads may be its script, and the name may be a path.
        const QStringView name = program < command.words.size() ? programName(command, program) : QStringView();
        const bool stored = !command.piped && (name == QLatin1String("cat") || name == QLatin1String("tee"));
        for (const ShellWord& body : command.fed)
            (stored ? m_quietWords : m_fedBodies) << std::pair{body.at, body.end};
    }
    // A repository put in place by other means than git's own (a copy, a move, an unpack named by
    // its ".git", a "gitdir:" file written) makes one as git init does.
    const auto repository = [](const ShellWord& w) {
        return w.text.indexOf(u'.') >= 0 && w.text.contains(u".git") &&
               (w.text == u".git" || w.text.endsWith(u"/.git") || w.text.endsWith(u"/.git/") ||
                w.text.contains(u"/.git/"));
    };
    m_repositoryMade = m_repositoryMade || std::any_of(command.words.cbegin(), command.words.cend(), repository) ||
                       std::any_of(command.redirections.cbegin(), command.redirections.cend(), repository);
    CopyContext context{m_g, m_home, m_variables, m_options, m_current, m_leads, &m_steps, above(),
                        &m_repositoryMade, &m_repositories};
    context.listed = [&](const ShellWord& w) { return listedWord(command, w); };
    // xargs hands its program the lines it reads: what it writes where is judged from its words.
    std::optional<XargsItems> items;
    if (appends) {
        items = xargsItems(command, program);
        context.handed = items->placeholder;
        context.handedAfter = items->placeholder.isEmpty();
        context.handedListed = [&](const QStringList&) {
            return asList([&] {
                       return items->fromFile ? fileReach(*items->fromFile, &command)
                                              : inputReach(command, -1);
                   }) == Reach::yes;
        };
    }
    // The program sudo runs, past its options: each step goes further along the words.
    qsizetype runs = program;
    while (runs < command.words.size() && programName(command, runs) == QLatin1String("sudo"))
        runs = programIndexFrom(command.words, sudoRuns(command.words, runs));
    const bool found =
        redirectionsName(command) || assignmentsName(command) || wordsName(command, program, roles) ||
        (runs < command.words.size() &&
         (copyReachesGuarded(command, runs, context) || treeReachesGuarded(command, runs, context))) ||
        handedWrites(command, program, context) || fed(command, program, appends, roles);
    noteRead(command, program, all);
    const auto [start, end] = extentOf(command);
    m_seen.push_back(Seen{&command, program, start, end});
    if (m_seen.size() > 512) {
        m_seen.pop_front();
        ++m_seenDropped;
    }
    noteWritten(command, program, qsizetype(m_seen.size()) - 1);
    track(command, program, m_current);
    return found;
}

// The values the command's assignments give, to spell out the later words that use them: before
// the program ("d=~/.config") and as the words of export, declare and their kin.
void WordJudge::remember(const ShellCommand& command, qsizetype program)
{
    const auto assign = [&](const QString& text) {
        const qsizetype eq = text.indexOf(u'=');
        if (eq <= 0)
            return;
        const QString name = text.left(eq);
        if (!std::all_of(name.cbegin(), name.cend(),
                         [](QChar c) { return c == u'_' || (c.unicode() < 128 && c.isLetterOrNumber()); }))
            return;
        bool cut = false;
        m_variables.assign(name, spelledForms(QStringView(text).mid(eq + 1), m_home, m_variables, &cut));
    };
    for (const ShellWord& a : command.assignments)
        assign(a.text);
    if (program >= command.words.size())
        return;
    static const char* declarers[] = {"export", "declare", "local", "readonly", "typeset"};
    const QStringView name = programName(command, program);
    if (std::none_of(std::begin(declarers), std::end(declarers),
                     [&](const char* d) { return sameName(name, d); }))
        return;
    for (qsizetype i = program + 1; i < command.words.size(); ++i)
        assign(command.words[i].text);
}

// The folders the command runs in: those a `cd` just before it went to when it runs only once that
// `cd` succeeded ("cd x && tar -xf a.tar"), else any of the folders the text went to.
QStringList WordJudge::currentFolders(const ShellCommand& command) const
{
    const qsizetype start = extentOf(command).first;
    if (!m_previousCd || m_previousEnd < 0 || start < m_previousEnd || start > m_text.size())
        return m_bases;
    if (m_text.mid(m_previousEnd, start - m_previousEnd).trimmed() != QLatin1String("&&"))
        return m_bases;
    return m_cdTargets;
}

bool WordJudge::redirectionsName(const ShellCommand& command)
{
    for (const ShellWord& target : command.redirections) {
        if (word(target.text, true))
            return true;
    }
    return false;
}

bool WordJudge::assignmentsName(const ShellCommand& command)
{
    for (const ShellWord& assignment : command.assignments) {
        if (named(assignment.text))
            return true;
        const qsizetype eq = assignment.text.indexOf(u'=');
        if (eq >= 0 && path(QStringView(assignment.text).mid(eq + 1), nullptr, true))
            return true;
    }
    return false;
}

// The words as paths, those the program only reads or that are only a message left out: they
// change nothing, whatever they name. A program that opens no file its words name has them judged
// by the names they hold only.
bool WordJudge::wordsName(const ShellCommand& command, qsizetype program, const QList<Role>& roles)
{
    const bool noFiles = program < command.words.size() && opensNoFile(command, program);
    // The words most often written to go first when the file system's calls run short: the last,
    // and one after an option ("tar -C x", "cp -t x").
    for (qsizetype i = 0; i < command.words.size(); ++i) {
        const ShellWord& w = command.words[i];
        if (roles[i] != Role::other) {
            if (m_keepQuiet)
                m_quietWords << std::pair{w.at, w.end};
            continue;
        }
        if (noFiles && i > program) {
            if (named(w.text))
                return true;
            continue;
        }
        const bool target =
            i + 1 == command.words.size() || (i > 0 && command.words[i - 1].text.startsWith(u'-'));
        if (word(w.text, target))
            return true;
    }
    return false;
}

// What the command leaves for those after it: where a `cd` went, where it ended. A command that
// ran only where a `cd` went hands that on to one joined to it by "&&" ("cd x && git init && git
// clean -fdx"): it runs only once the `cd` succeeded too.
void WordJudge::track(const ShellCommand& command, qsizetype program, const QStringList& current)
{
    const QStringView name = program < command.words.size() ? programName(command, program) : QStringView();
    const bool cd = name == QLatin1String("cd") || name == QLatin1String("pushd");
    const bool afterCd = m_previousCd && current == m_cdTargets && current != m_bases;
    if (cd) {
        wentTo(command, program, current);
        // A text that starts by going to a folder that is there goes nowhere else if it fails:
        // what follows runs there, not also where the engine started.
        if (m_seen.size() == 1 && surelyWent(command, program))
            m_bases = m_cdTargets;
    }
    else if (name == QLatin1String("popd"))
        m_cdTargets = m_bases;
    m_previousEnd = extentOf(command).second;
    m_previousCd = cd || name == QLatin1String("popd") || afterCd;
}

// Whether a word holds a name, asked in full only of words with a letter a name starts with.
bool WordJudge::named(QStringView text) const
{
    for (const QChar c : text) {
        if (c.unicode() >= 128 || m_starts.testBit(c.unicode()))
            return holdsName(m_g, text);
    }
    return false;
}

bool WordJudge::word(const QString& text, bool target)
{
    if (named(text))
        return true;
    const QStringView view(text);
    const qsizetype eq = view.indexOf(u'=');
    // An option names a path only by its value: "--file=x", "-Cx"; a number is a count or a signal
    // ("-9", "-n100").
    if (view.startsWith(u'-')) {
        if (eq > 0)
            return path(view.mid(eq + 1), nullptr, true);
        const QStringView value = view.mid(2);
        return view.size() > 2 && view.at(1) != u'-' &&
               !std::all_of(value.begin(), value.end(), [](QChar c) { return c.isDigit(); }) &&
               path(value, nullptr, true);
    }
    // "of=x" is a path to dd, "a=x" one to many a program.
    return path(view, &text, target) || (eq > 0 && path(view.mid(eq + 1), nullptr, true));
}

// `text`, or `*whole` when it is all of it, in each form it may take.
bool WordJudge::path(QStringView text, const QString* whole, bool target)
{
    if (text.isEmpty())
        return false;
    if (!m_g.spellingNeeded && std::none_of(text.begin(), text.end(), [](QChar c) {
            return c == u'$' || c == u'~' || c == u'`';
        }))
        return judged(text, whole, target);
    bool cut = false;
    const QStringList forms = spelledForms(text, m_home, m_variables, &cut);
    for (const QString& form : forms) {
        if (m_g.spellingNeeded && holdsNeedle(m_g, form))
            return true;
        if (judged(form, &form, target))
            return true;
    }
    return false;
}

// One form of a word, taken from every folder it may be relative to.
bool WordJudge::judged(QStringView text, const QString* whole, bool target)
{
    QString spelled;
    // The folders a process's own entries in /proc stand for, in the shell that opens them.
    bool relative = !text.startsWith(u'/');
    if (!relative && text.startsWith(QLatin1String("/proc/"))) {
        static const QRegularExpression own(
            QStringLiteral("^/proc/(?:self|thread-self)/(?:task/[0-9]+/)?(cwd|root)(?=/|$)"));
        const QRegularExpressionMatch m = own.match(text);
        if (m.hasMatch()) {
            relative = m.captured(1) == QLatin1String("cwd");
            spelled =
                (relative ? QStringLiteral(".") : QStringLiteral("/")) + text.mid(m.capturedEnd()).toString();
            whole = &spelled;
            text = spelled;
        }
    }
    const int limit = target ? kMostLookups : kLookupsForAnyWord;
    const bool pattern = isPattern(text);
    // A plain name in a folder: its folder is the base itself, asked about before any path is put
    // together.
    const bool inBase = relative && !pattern && !text.contains(u'/') && text != u'.' && text != u"..";
    for (qsizetype b = 0; b < (relative ? m_bases.size() : 1); ++b) {
        if (inBase && isClean(m_bases.at(b)) && quietFolder(m_bases.at(b), limit))
            continue;
        // A plain name judged there before to name nothing; or one once the file system is asked
        // no more, and that no path looked up before ends in: guarded only by the name itself
        // (nothing below tells more of it).
        const bool plain = inBase && m_bases.at(b).size() > 1 && isClean(m_bases.at(b));
        if (plain) {
            const BaseGuard& in = baseGuard(m_bases.at(b));
            if (in.quiet.contains(text))
                continue;
            if (m_leads.spent(limit) && !m_leads.mayKnowEnd(text) && !in.inside && !in.names.contains(text))
                continue;
        }
        QString joined;
        if (relative) {
            joined.reserve(m_bases.at(b).size() + 1 + text.size());
            joined.append(m_bases.at(b)).append(u'/').append(text);
        }
        const QString* owner = relative ? &joined : whole;
        const QStringView full = relative ? QStringView(joined) : text;
        const bool clean = isClean(full);
        const QString cleaned = clean ? QString() : QDir::cleanPath(full.toString());
        const QStringView form = clean ? full : QStringView(cleaned);
        if (clean && !pattern && quietFolder(full.left(full.lastIndexOf(u'/')), limit))
            continue;
        if (guardedPath(form, m_g) || (pattern && matchesGuarded(form.toString())))
            return true;
        // A pattern under a link: its literal folders followed, the rest matched there.
        if (pattern) {
            qsizetype wild = 0;
            while (wild < form.size() && !isPattern(form.mid(wild, 1)))
                ++wild;
            const qsizetype slash = form.lastIndexOf(u'/', std::max<qsizetype>(0, wild));
            if (slash <= 0)
                continue;
            const QString folder = form.left(slash).toString();
            const std::optional<Leads::Place> lead = m_leads.of(folder, &folder, limit);
            if (lead && lead->at != folder && matchesGuarded(lead->at + form.mid(slash).toString()))
                return true;
            continue;
        }
        const std::optional<Leads::Place> lead = m_leads.of(full, owner, limit);
        if (lead && guardedPath(lead->at, m_g))
            return true;
        // A hard link made beforehand: the settings under another name. Finding its other names
        // walks the guarded folders, so only a few are looked for.
        if (lead && lead->shared) {
            if (m_hardLinks++ >= kMostHardLinks)
                continue;
            Stat st{};
            st.st_dev = lead->shared->first;
            st.st_ino = lead->shared->second;
            if (hardLinkedToGuarded(st, m_g))
                return true;
        } else if (plain && lead) {
            BaseGuard& in = baseGuard(m_bases.at(b));
            if (in.quiet.size() < kMostQuietNames) {
                in.keptQuiet << text.toString();
                in.quiet.insert(QStringView(in.keptQuiet.constLast()));
            }
        }
    }
    return false;
}

WordJudge::BaseGuard& WordJudge::baseGuard(const QString& base)
{
    for (BaseGuard& known : m_baseGuards) {
        if (known.base == base)
            return known;
    }
    if (m_baseGuards.size() >= kMostQuietFolders)
        m_baseGuards.clear();
    BaseGuard made{base};
    // As guardedPath takes base + "/" + a name.
    for (const QString& folder : m_g.folders) {
        if (base.startsWith(folder) && (base.size() == folder.size() || base.at(folder.size()) == u'/'))
            made.inside = true;
    }
    const auto right = [&](const QString& place) {
        if (place.size() > base.size() + 1 && place.startsWith(base) && place.at(base.size()) == u'/' &&
            place.indexOf(u'/', base.size() + 1) < 0)
            made.names << place.mid(base.size() + 1);
    };
    for (const QStringList* list : {&m_g.folders, &m_g.roots, &m_g.files}) {
        for (const QString& place : *list)
            right(place);
    }
    m_baseGuards.append(std::move(made));
    return m_baseGuards.last();
}

// Whether nothing in the absolute folder `path` can be a guarded place: nothing guarded lies in it
// or around it, and it is not there, so that nothing in it is a link. Most paths of a long script
// are in a few such folders.
bool WordJudge::quietFolder(QStringView path, int limit)
{
    if (m_lastQuietKnown && m_lastQuiet == path)
        return m_lastQuietAnswer;
    const QString key = path.toString();
    const auto known = m_quiet.constFind(key);
    if (known != m_quiet.cend()) {
        m_lastQuiet = key;
        m_lastQuietAnswer = *known;
        m_lastQuietKnown = true;
        return *known;
    }
    const auto near = [&](const QString& place) {
        const QStringView shorter = place.size() < path.size() ? QStringView(place) : path;
        const QStringView longer = place.size() < path.size() ? path : QStringView(place);
        return longer.startsWith(shorter) &&
               (longer.size() == shorter.size() || longer.at(shorter.size()) == u'/' || shorter.isEmpty());
    };
    const bool quiet = std::none_of(m_g.folders.cbegin(), m_g.folders.cend(), near) &&
                       std::none_of(m_g.roots.cbegin(), m_g.roots.cend(), near) &&
                       std::none_of(m_g.files.cbegin(), m_g.files.cend(), near) &&
                       m_leads.missing(path, limit);
    if (m_quiet.size() >= kMostQuietFolders)
        m_quiet.clear();
    m_quiet.insert(key, quiet);
    m_lastQuiet = key;
    m_lastQuietAnswer = quiet;
    m_lastQuietKnown = true;
    return quiet;
}

// A word the shell matches against the files there (unquoted "*", "?" or "[…]" in it; quoted ones
// are taken as patterns too): whether it can match a guarded place, a folder they sit in, or the
// way into one.
bool WordJudge::matchesGuarded(const QString& clean)
{
    if (m_judgedPatterns.contains(clean))
        return false;
    m_judgedPatterns.insert(clean);
    if (m_steps > kMostGlobSteps)
        return false;
    // Its length is charged once it is matched: stars in a row match as one, so a long pattern
    // may match at little cost.
    const Glob glob(clean, m_options);
    const auto matched = [&] {
        if (glob.unreadable())
            return false;
        for (const QStringList* list : {&m_g.roots, &m_g.files}) {
            for (const QString& place : *list) {
                if (glob.matches(place, &m_steps) == Glob::Match::yes)
                    return true;
            }
        }
        // Inside a guarded folder: the pattern's first parts match the folder.
        return std::any_of(m_g.folders.cbegin(), m_g.folders.cend(), [&](const QString& folder) {
            return glob.reaches(folder, &m_steps) == Glob::Match::yes;
        });
    }();
    m_steps += clean.size();
    return matched;
}

// Whether the `cd` at the start of the text surely succeeds: it opens the text (nothing ran before
// it, nothing is defined that could stand for it), is followed by ";", a line end or "&&", and
// goes to one folder the text gives whole (absolute once spelled out, or from "./" or "../", which
// CDPATH does not redirect) that is there and may be entered.
bool WordJudge::surelyWent(const ShellCommand& command, qsizetype program)
{
    if (program != 0 || command.words.size() != 2 || !command.assignments.isEmpty() ||
        !command.redirections.isEmpty() || command.piped || command.fedByPipe ||
        command.written || programName(command, program) != QLatin1String("cd"))
        return false;
    const ShellWord& to = command.words[1];
    if (to.open || to.pattern || to.text.startsWith(u'-') || m_cdTargets.size() != 1)
        return false;
    const auto [start, end] = extentOf(command);
    if (start < 0 || end > m_text.size() || !m_text.left(start).trimmed().isEmpty() ||
        m_text.mid(start, 2) != QLatin1String("cd"))
        return false;
    qsizetype k = end;
    while (k < m_text.size() && (m_text[k] == u' ' || m_text[k] == u'\t'))
        ++k;
    if (k < m_text.size() && m_text[k] == u'#') {
        while (k < m_text.size() && m_text[k] != u'\n')
            ++k;
    }
    const QStringView after = m_text.mid(k);
    if (!after.isEmpty() && !after.startsWith(u'\n') && !after.startsWith(QLatin1String("&&")) &&
        !(after.startsWith(u';') && !after.startsWith(QLatin1String(";;")) && !after.startsWith(QLatin1String(";&"))))
        return false;
    bool cut = false;
    const QStringList forms = spelledForms(to.text, m_home, m_variables, &cut);
    if (cut || forms.size() != 1)
        return false;
    const QString& form = forms.front();
    if (!form.startsWith(u'/') && !form.startsWith(QLatin1String("./")) && !form.startsWith(QLatin1String("../")))
        return false;
    struct stat st;
    const QByteArray path = QFile::encodeName(m_cdTargets.front());
    return ::stat(path.constData(), &st) == 0 && S_ISDIR(st.st_mode) && ::access(path.constData(), X_OK) == 0;
}

// The folder a `cd` goes to, taken from each it may be relative to: bash cleans its ".." away
// before it goes there.
void WordJudge::wentTo(const ShellCommand& command, qsizetype program, const QStringList& current)
{
    QString to = m_home;
    for (qsizetype i = program + 1; i < command.words.size(); ++i) {
        const QString& w = command.words[i].text;
        if (w == QLatin1String("--")) {
            if (i + 1 < command.words.size())
                to = command.words[i + 1].text;
            break;
        }
        if (w.size() > 1 && w.startsWith(u'-'))
            continue;
        to = w;
        break;
    }
    // "cd -" (and "~-" kept as OLDPWD's text) goes back where the last cd came from: one of the
    // folders the text went to, or the one it began in.
    if (to == QLatin1String("-") || to == QLatin1String("$OLDPWD") || to.isEmpty()) {
        const QString began = QDir::cleanPath(m_home);
        if (!m_home.isEmpty() && !m_bases.contains(began))
            m_bases << began;
        m_cdTargets = m_bases;
        return;
    }
    bool cut = false, lost = false;
    QStringList targets;
    for (const QString& spelled : spelledForms(to, m_home, m_variables, &cut)) {
        const bool absolute = spelled.startsWith(u'/');
        for (const QString& base : absolute ? QStringList{QString()} : m_bases) {
            const QString folder = QDir::cleanPath(base.isEmpty() ? spelled : base + u'/' + spelled);
            if (m_bases.contains(folder))
                continue;
            if (m_bases.size() < kMostBases)
                m_bases << folder;
            else
                lost = true;
        }
        for (const QString& base : absolute ? QStringList{QString()} : current)
            targets << QDir::cleanPath(base.isEmpty() ? spelled : base + u'/' + spelled);
    }
    targets.removeDuplicates();
    m_cdTargets = targets;
    // Past the folders it follows, the guard cannot tell where the text is: a relative word is then
    // taken from no folder until a `cd` names one whole, rather than from some of them.
    if (lost) {
        m_bases.clear();
    }
}

bool WordJudge::strayName(const QString& unquoted, const QList<qsizetype>& origin)
{
    const auto sorted = [](QList<std::pair<qsizetype, qsizetype>>& ranges) {
        std::sort(ranges.begin(), ranges.end());
        QList<std::pair<qsizetype, qsizetype>> merged;
        for (const auto& r : std::as_const(ranges)) {
            if (!merged.isEmpty() && r.first <= merged.last().second)
                merged.last().second = std::max(merged.last().second, r.second);
            else
                merged << r;
        }
        ranges = merged;
    };
    sorted(m_quietWords);
    sorted(m_fedBodies);
    // The merged range that starts last at or before `from`, whether it holds [from, to).
    const auto within = [](const QList<std::pair<qsizetype, qsizetype>>& ranges, qsizetype from,
                           qsizetype to) {
        auto it = std::upper_bound(ranges.cbegin(), ranges.cend(),
                                   std::pair{from, std::numeric_limits<qsizetype>::max()});
        return it != ranges.cbegin() && (it - 1)->second >= to;
    };
    const auto overlaps = [](const QList<std::pair<qsizetype, qsizetype>>& ranges, qsizetype from,
                             qsizetype to) {
        auto it = std::lower_bound(ranges.cbegin(), ranges.cend(), std::pair{to, qsizetype(0)});
        return it != ranges.cbegin() && (it - 1)->second > from;
    };
    for (const QString& name : m_g.names) {
        for (qsizetype at = unquoted.indexOf(name, 0, Qt::CaseInsensitive); at >= 0;
             at = unquoted.indexOf(name, at + 1, Qt::CaseInsensitive)) {
            const qsizetype last = at + name.size() - 1;
            if (last >= origin.size())
                return true;
            const qsizetype from = origin[at], to = origin[last] + 1;
            if (!within(m_quietWords, from, to) || overlaps(m_fedBodies, from, to))
                return true;
        }
    }
    return false;
}

namespace {

// The pattern options a script turns on: by their names in its text, or as the words of its
// shopt and set commands once their quoting is undone.
GlobOptions globOptions(QStringView text, const QList<ShellCommand>& commands)
{
    GlobOptions o = GlobOptions::of(text);
    for (const ShellCommand& command : commands) {
        for (const ShellWord& a : command.assignments)
            o.dotglob |= a.text.startsWith(QLatin1String("GLOBIGNORE="));
        const qsizetype program = programIndex(command);
        if (program >= command.words.size())
            continue;
        const QStringView name = programName(command, program);
        if (name != QLatin1String("shopt") && name != QLatin1String("set"))
            continue;
        for (qsizetype i = program + 1; i < command.words.size(); ++i) {
            const GlobOptions named = GlobOptions::of(command.words[i].text);
            o.dotglob |= named.dotglob;
            o.globstar |= named.globstar;
            o.nocase |= named.nocase;
            o.extglob |= named.extglob;
        }
    }
    return o;
}

} // namespace

} // namespace settings

using namespace settings;

bool holdsGuardedName(QStringView text, const GuardedPlaces& g, const Places& places)
{
    // The names alone, in any case, wherever they stand: a command may reach the file from any
    // folder, by a relative path or a name put together.
    const QString unquoted = withoutQuoting(text.toString());
    return holdsName(g, unquoted) ||
           (g.spellingNeeded && holdsNeedle(g, pathsSpelledOut(unquoted, places.home)));
}

namespace {

// What the text alone tells the guard: its words unquoted, whether a guarded place's name stands
// in them, and whether one does once the paths are spelled out (which answers alone).
struct TextTold
{
    QString unquoted;
    bool nameHeld = false;
    bool needleHeld = false;
};

TextTold toldByText(QStringView text, const GuardedPlaces& g, const Places& places)
{
    TextTold t;
    t.unquoted = ApprovalGate::unquoted(text, u'\n', nullptr, nullptr, nullptr);
    t.nameHeld = holdsName(g, t.unquoted);
    t.needleHeld = g.spellingNeeded && holdsNeedle(g, pathsSpelledOut(t.unquoted, places.home));
    return t;
}

// The commands judged one by one (see namesGuarded).
bool commandsName(QStringView text, const GuardedPlaces& g, const Places& places, const TextTold& told,
                  const QList<ShellCommand>& words, QSet<QString> loops, QList<qsizetype>* ends)
{
    WordJudge judge(g, places, text, globOptions(text, words), told.nameHeld, std::move(loops));
    bool named = false;
    for (const ShellCommand& command : words) {
        // What the text writes into a file is judged only for the table's programs.
        if (command.written || !judge.names(command, &words))
            continue;
        named = true;
        if (!ends)
            break;
        *ends << extentOf(command).second;
    }
    // A name outside the words that are only read or a message answers alone. Where each unquoted
    // character came from (a number per character) is made only for a text that holds a name.
    if (told.needleHeld || (told.nameHeld && named))
        return true;
    if (told.nameHeld) {
        QList<qsizetype> origin;
        (void)ApprovalGate::unquoted(text, u'\n', &origin, nullptr, nullptr);
        if (judge.strayName(told.unquoted, origin))
            return true;
    }
    return named;
}

} // namespace

bool namesGuarded(QStringView text, const GuardedPlaces& g, const Places& places,
                  const QList<ShellCommand>* commands, QList<qsizetype>* ends)
{
    // A name stands anywhere a command may reach the file from; where the words it stands in are
    // only read or a message, they change nothing. A place found only once the paths are spelled
    // out is not placed in a word, and answers alone.
    const TextTold told = toldByText(text, g, places);
    if (told.needleHeld && !ends)
        return true;
    // The words bash passes: what the reading above takes otherwise (a quote in a comment, a $'…'
    // escape after it), paths cleaned and through their links, and the folders the settings sit
    // in, which name no settings.
    ReadLimits reached;
    const QList<ShellCommand> read =
        commands ? QList<ShellCommand>() : readShell(text, places.home, &reached);
    const bool named = commandsName(text, g, places, told, commands ? *commands : read,
                                    WordJudge::loopVariablesOf(text), ends);
    // A text the guard read itself and the reader could not read in full may reach the settings
    // in what was not read (a caller that reads the text itself is told of that by its reading).
    return named || reached.any();
}

bool namesGuarded(QStringView text, const GuardedPlaces& g, const Places& places,
                  const std::function<const QList<ShellCommand>*()>& read, QList<qsizetype>* ends)
{
    const TextTold told = toldByText(text, g, places);
    QSet<QString> loops = WordJudge::loopVariablesOf(text);
    const QList<ShellCommand>* commands = read();
    if (!commands)
        return false;
    if (told.needleHeld && !ends)
        return true;
    return commandsName(text, g, places, told, *commands, std::move(loops), ends);
}

} // namespace ApprovalGate
