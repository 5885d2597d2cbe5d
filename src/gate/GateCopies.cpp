// The settings guard's copies and unpacks: a copy, move, sync or link whose source lands on a guarded
// folder by its own name (`cp -r estagio/.config ~/`), the contents of a folder copied onto a folder
// above a guarded one when the folder holds a guarded path below it (`cp -a estagio/. ~/`, looked
// into on disk within the text's bounds; from another machine, not looked into: `rsync -a host:d/ ~/`),
// and an archive unpacked into a guarded folder or above one (`tar -xf casa.tar -C ~`), whose
// contents are not looked into. The words are made whole by the path judge here, which the
// removals and the work-tree writes share (GateTrees.cpp).

#include "GateSettingsParts.h"

#include <QDir>
#include <QFile>

#include <algorithm>
#include <cstring>
#include <unistd.h>

namespace ApprovalGate::settings {

PathJudge::PathJudge(CopyContext& c) : m_c(c) {}

QStringList PathJudge::absolute(QStringView word, const QStringList* from)
{
    QStringList out;
    bool cut = false;
    const QStringList forms = spelledForms(word, m_c.home, m_c.variables, &cut);
    for (const QString& form : forms) {
        if (form.startsWith(u'/')) {
            out << form;
            continue;
        }
        for (const QString& base : from ? *from : std::as_const(m_c.current))
            out << base + u'/' + form;
    }
    return out;
}

QStringList PathJudge::folders(const QString& form)
{
    if (isPattern(form)) {
        Glob glob(QDir::cleanPath(form), m_c.globs);
        QStringList out;
        for (const QStringList* list : {&m_c.g.folders, &m_c.g.files, &m_c.g.roots, &m_c.above}) {
            for (const QString& place : *list) {
                if (glob.matches(place, m_c.globSteps) == Glob::Match::yes)
                    out << place;
            }
        }
        *m_c.globSteps += form.size(); // charged once matched, as the word judge does
        return out;
    }
    const QString clean = form.startsWith(u'/') && isClean(form) ? form : QDir::cleanPath(form);
    QStringList out{clean};
    // Where it leads through its links, each folder on the way looked up once for the whole text.
    const std::optional<Leads::Place> lead = m_c.leads.of(clean, &clean, kMostLookups);
    const QString real = lead && lead->at.isEmpty() ? QStringLiteral("/") : lead ? lead->at : clean;
    if (real != clean)
        out << real;
    return out;
}

bool PathJudge::guardedOrAbove(const QString& path) const
{
    return guardedPath(path, m_c.g) || aboveGuarded(path, m_c.g);
}

bool PathJudge::reaches(QStringView word, const QStringList* from)
{
    for (const QString& form : absolute(word, from)) {
        for (const QString& folder : folders(form)) {
            if (guardedOrAbove(folder))
                return true;
        }
    }
    return false;
}

namespace {

enum class Kind { none, copy, move, sync, secure, link, install, tar, unzip, sevenZip, cpio };

Kind kindOf(QStringView program)
{
    const QStringView name = program.mid(program.lastIndexOf(u'/') + 1);
    static const std::pair<const char*, Kind> kinds[] = {
        {"cp", Kind::copy},         {"mv", Kind::move},     {"rsync", Kind::sync},   {"ln", Kind::link},
        {"install", Kind::install}, {"tar", Kind::tar},     {"bsdtar", Kind::tar},   {"gtar", Kind::tar},
        {"unzip", Kind::unzip},     {"7z", Kind::sevenZip}, {"7za", Kind::sevenZip}, {"7zr", Kind::sevenZip},
        {"cpio", Kind::cpio},       {"scp", Kind::secure},
    };
    for (const auto& [text, kind] : kinds) {
        if (sameName(name, text))
            return kind;
    }
    return Kind::none;
}

// The words of a copy-like command sorted out: what it copies and where to.
struct Operands
{
    QStringList sources;
    QString target;
    // The words they stand in (an option's value in the option's word).
    QList<const ShellWord*> sourceWords;
    const ShellWord* targetWord = nullptr;
    bool hasTarget = false;
    bool targetOption = false; // -t, --target-directory
    bool parents = false;      // cp --parents, rsync -R: each source lands by its whole path
    bool noTarget = false; // -T: the source takes the target's place
    bool unknown = false;  // the sources come from elsewhere (rsync --files-from)
    bool folders = false;  // install -d: only folders made, named by the words themselves
};

// The short options of each program that take a value, and its long ones that take the next word.
struct OptionShape
{
    const char* valued;
    QStringList longValued;
};

OptionShape shapeOf(Kind kind)
{
    switch (kind) {
    case Kind::install:
        return {"Stmog",
                {"--suffix", "--target-directory", "--mode", "--owner", "--group", "--strip-program"}};
    case Kind::sync:
        return {kRsyncValued, rsyncLongValued()};
    case Kind::secure:
        return {"cFiJloPSDX", {}};
    default:
        return {"St", {"--suffix", "--target-directory"}};
    }
}

Operands operandsOf(const ShellCommand& command, qsizetype program, Kind kind)
{
    const OptionShape shape = shapeOf(kind);
    Operands o;
    QStringList operands;
    QList<const ShellWord*> operandWords;
    bool options = true;
    for (qsizetype i = program + 1; i < command.words.size(); ++i) {
        const QString& w = command.words[i].text;
        const bool hasNext = i + 1 < command.words.size();
        if (!options || w.size() < 2 || !w.startsWith(u'-')) {
            operands << w;
            operandWords << &command.words[i];
            continue;
        }
        if (w == QLatin1String("--")) {
            options = false;
            continue;
        }
        if (w.startsWith(QLatin1String("--"))) {
            const qsizetype eq = w.indexOf(u'=');
            const QString name = eq < 0 ? w : w.left(eq);
            const QString value = eq < 0 ? (hasNext ? command.words[i + 1].text : QString()) : w.mid(eq + 1);
            if (name == QLatin1String("--no-target-directory"))
                o.noTarget = true;
            if (name == QLatin1String("--parents") ||
                (name == QLatin1String("--relative") && kind == Kind::sync))
                o.parents = true;
            if (name == QLatin1String("--files-from"))
                o.unknown = true;
            if (name == QLatin1String("--directory") && kind == Kind::install)
                o.folders = true;
            if (name == QLatin1String("--target-directory")) {
                o.target = value;
                o.targetWord = &command.words[eq < 0 && hasNext ? i + 1 : i];
                o.hasTarget = o.targetOption = true;
            }
            if (eq < 0 && shape.longValued.contains(name))
                ++i;
            continue;
        }
        for (qsizetype k = 1; k < w.size(); ++k) {
            const char c = char(w.at(k).unicode());
            if (c == 'T' && kind != Kind::sync && kind != Kind::secure)
                o.noTarget = true;
            if (c == 'd' && kind == Kind::install)
                o.folders = true;
            if (c == 'R' && kind == Kind::sync)
                o.parents = true;
            if (!std::strchr(shape.valued, c) || w.at(k).unicode() > 127)
                continue;
            const QString value =
                k + 1 < w.size() ? w.mid(k + 1) : (hasNext ? command.words[i + 1].text : QString());
            if (c == 't') {
                o.target = value;
                o.targetWord = &command.words[k + 1 == w.size() && hasNext ? i + 1 : i];
                o.hasTarget = o.targetOption = true;
            }
            if (k + 1 == w.size())
                ++i;
            break;
        }
    }
    if (!o.hasTarget && !operands.isEmpty()) {
        o.target = operands.takeLast();
        o.targetWord = operandWords.takeLast();
        o.hasTarget = !operands.isEmpty() || o.unknown;
    }
    o.sources = operands;
    o.sourceWords = operandWords;
    return o;
}

// An rsync or scp operand on another machine ("host:path", "scp://host/path").
bool remote(QStringView word)
{
    const qsizetype colon = word.indexOf(u':');
    return colon > 0 && !word.left(colon).contains(u'/');
}

// The path of an operand on another machine: what follows the host ("" for its home folder).
QStringView remotePath(QStringView word)
{
    if (word.startsWith(QLatin1String("scp://"))) {
        const qsizetype slash = word.indexOf(u'/', 6);
        return slash < 0 ? QStringView() : word.mid(slash + 1);
    }
    return word.mid(word.indexOf(u':') + 1);
}

class Judge : public PathJudge
{
public:
    using PathJudge::PathJudge;

    // Whether the source's own last name, put in `folder`, lands on a guarded place or above one.
    bool ownNameLands(const QString& sourceForm, const QString& folder)
    {
        QStringView source(sourceForm);
        while (source.size() > 1 && source.endsWith(u'/'))
            source.chop(1);
        const QStringView name = source.mid(source.lastIndexOf(u'/') + 1);
        if (name.isEmpty() || name == QLatin1String(".") || name == QLatin1String(".."))
            return false;
        const QString landed = (folder == QLatin1String("/") ? QString() : folder) + u'/' + name.toString();
        const QStringList at = folders(landed);
        return std::any_of(at.cbegin(), at.cend(), [&](const QString& p) { return guardedOrAbove(p); });
    }

    // Whether the folder `source` holds, below it, the path a guarded place has below `target`
    // (or a link on the way to it); a source that cannot be looked into holds it.
    bool holdsGuarded(const QString& source, const QString& target)
    {
        if (isPattern(source) || source.contains(u'$') || source.contains(u'`'))
            return true;
        QStringList below;
        const QString prefix = target == QLatin1String("/") ? QStringLiteral("/") : target + u'/';
        for (const QStringList* list : {&m_c.g.folders, &m_c.g.files, &m_c.g.roots}) {
            for (const QString& place : *list) {
                if (place.startsWith(prefix) && place.size() > prefix.size())
                    below << place.mid(prefix.size());
            }
        }
        if (below.isEmpty())
            return false;
        const QString folder = QDir::cleanPath(source);
        Stat st{};
        int* calls = m_c.leads.calls();
        if (++*calls > kMostLookups)
            return false; // past the text's bound on look-ups the guard does not guess
        if (::stat(QFile::encodeName(folder).constData(), &st) != 0 || !S_ISDIR(st.st_mode) ||
            ::access(QFile::encodeName(folder).constData(), R_OK | X_OK) != 0)
            return true;
        for (const QString& rel : std::as_const(below)) {
            QString at = folder;
            bool all = true;
            for (const QStringView part : QStringView(rel).split(u'/', Qt::SkipEmptyParts)) {
                at += u'/';
                at += part;
                if (++*calls > kMostLookups)
                    return false;
                if (::lstat(QFile::encodeName(at).constData(), &st) != 0) {
                    all = false;
                    break;
                }
                if (S_ISLNK(st.st_mode))
                    return true;
            }
            if (all)
                return true;
        }
        return false;
    }

    // Whether a word's value is what a search, a list or a glob of the text decides: an item find
    // or xargs hands in its placeholder's place, or a value only a run gives that comes from one.
    // Where it lands as a name of its own, in `names`, those it lands on a guarded place or above
    // one by.
    bool decided(const ShellWord& w, const QStringList& names = {})
    {
        if (!m_c.handed.isEmpty() && w.text.contains(m_c.handed))
            return m_c.handedListed && m_c.handedListed(names);
        return m_c.listed && m_c.listed(w);
    }

    // The names by which something put in the folder `target` lands on a guarded place or on the
    // way to one: the first part of each below it.
    QStringList namesBelow(const QStringList& targets) const
    {
        QStringList out;
        for (const QString& target : targets) {
            const QString prefix = target == QLatin1String("/") ? target : target + u'/';
            for (const QStringList* list : {&m_c.g.folders, &m_c.g.files, &m_c.g.roots}) {
                for (const QString& place : *list) {
                    if (place.startsWith(prefix) && place.size() > prefix.size())
                        out << place.mid(prefix.size()).section(u'/', 0, 0);
                }
            }
        }
        out.removeDuplicates();
        return out;
    }

    // Whether a target whose name a list decides lands in a guarded folder or above one by the
    // folder the word gives before its first part only a run decides ("~/$f": the home folder,
    // or below it). One that gives none ("$f.orig") lands where the list's names do, which the
    // lists' own judgment follows.
    bool decidedTargetReaches(const ShellWord& w)
    {
        // An option's value, in the option's word: "--target-directory=…", "-t…".
        QStringView text(w.text);
        if (text.startsWith(QLatin1String("--")))
            text = text.mid(text.indexOf(u'=') + 1);
        else if (text.startsWith(QLatin1String("-t")))
            text = text.mid(2);
        qsizetype cut = text.size();
        for (const QString& mark : {QStringLiteral("$"), QStringLiteral("`"), m_c.handed}) {
            const qsizetype at = mark.isEmpty() ? -1 : text.indexOf(mark);
            if (at >= 0)
                cut = std::min(cut, at);
        }
        const qsizetype slash = cut > 0 ? text.lastIndexOf(u'/', cut - 1) : -1;
        if (slash < 0)
            return false;
        return reaches(slash == 0 ? QStringView(u"/") : text.left(slash));
    }

    bool copy(const Operands& o, Kind kind)
    {
        const bool network = kind == Kind::sync || kind == Kind::secure;
        if (o.folders || (o.hasTarget && network && remote(o.target)))
            return false;
        // Files a search or a list decides, given a name one decides: wherever those land.
        if (o.targetWord && decided(*o.targetWord, {}) && decidedTargetReaches(*o.targetWord))
            return true;
        if (!o.hasTarget)
            return false;
        QStringList targets;
        for (const QString& form : absolute(o.target))
            targets << folders(form);
        targets.removeDuplicates();
        // Only a folder above a guarded place is judged here; one that is guarded itself is named
        // as a word already.
        const bool above = std::any_of(targets.cbegin(), targets.cend(),
                                       [&](const QString& t) { return guardedOrAbove(t); });
        if (!above)
            return false;
        // What it puts there is what a search, a list or a glob decides (or a file of names):
        // anything, the settings among them. By its own name it lands on one only by a name of
        // those below there (which a search's filters may rule out); by its whole path, or in a
        // guarded folder, by any.
        const bool within = std::any_of(targets.cbegin(), targets.cend(),
                                        [&](const QString& t) { return guardedPath(t, m_c.g, false); });
        const QStringList names = o.parents || within ? QStringList() : namesBelow(targets);
        if (o.unknown || (m_c.handedAfter && o.targetOption && m_c.handedListed && m_c.handedListed(names)) ||
            std::any_of(o.sourceWords.cbegin(), o.sourceWords.cend(),
                        [&](const ShellWord* w) { return decided(*w, names); }))
            return true;
        for (const QString& sourceWord : o.sources) {
            // A folder on another machine cannot be looked into: its contents copied above a
            // guarded place may hold one; by its own name it lands where its last name says.
            if (network && remote(sourceWord)) {
                const QStringView path = remotePath(sourceWord);
                const bool contents = path.isEmpty() || path.endsWith(u'/') || path == u'.' ||
                                      path.endsWith(QLatin1String("/.")) || path == u'~';
                for (const QString& target : std::as_const(targets)) {
                    if (contents ? aboveGuarded(target, m_c.g)
                                 : guardedOrAbove(target) && ownNameLands(path.toString(), target))
                        return true;
                }
                continue;
            }
            // cp copies a folder's contents for "src/." (or "src/./"), rsync also for "src/": else
            // the folder goes in by its own name.
            QStringView written(sourceWord);
            const bool slash = written.endsWith(u'/');
            while (written.size() > 1 && written.endsWith(u'/'))
                written.chop(1);
            const bool dot = written == QLatin1String(".") || written.endsWith(QLatin1String("/."));
            for (const QString& source : absolute(sourceWord)) {
                const bool contents = o.noTarget || dot || source.endsWith(QLatin1String("/.")) ||
                                      (network && (slash || source.endsWith(u'/')));
                for (const QString& target : std::as_const(targets)) {
                    if (!guardedOrAbove(target))
                        continue;
                    if (!contents && !o.noTarget && ownNameLands(source, target))
                        return true;
                    if (contents && kind != Kind::link && aboveGuarded(target, m_c.g) &&
                        holdsGuarded(source, target))
                        return true;
                }
            }
        }
        return false;
    }

    // Whether an unpack writes into a guarded folder or above one; `into` are the folders it
    // writes in (the current ones when none is given).
    bool unpack(const QStringList& into)
    {
        QStringList words = into;
        if (words.isEmpty())
            words << QStringLiteral(".");
        for (const QString& word : std::as_const(words)) {
            for (const QString& form : absolute(word)) {
                for (const QString& folder : folders(form)) {
                    if (guardedOrAbove(folder))
                        return true;
                }
            }
        }
        return false;
    }
};

// The folders tar, unzip, 7z or cpio unpack into, and whether the command unpacks at all (or
// writes anywhere: tar's -P keeps absolute names).
struct Unpack
{
    bool writes = false;
    bool anywhere = false;
    bool toOutput = false; // tar -O: the files go to the standard output
    QStringList into;
};

Unpack unpackOf(const ShellCommand& command, qsizetype program, Kind kind)
{
    Unpack u;
    bool first = true;
    for (qsizetype i = program + 1; i < command.words.size(); ++i) {
        const QString& w = command.words[i].text;
        const QString next = i + 1 < command.words.size() ? command.words[i + 1].text : QString();
        const bool dash = w.startsWith(u'-') && !w.startsWith(QLatin1String("--"));
        const bool isFirst = first;
        first = false;
        switch (kind) {
        case Kind::tar:
            if (w == QLatin1String("--extract") || w == QLatin1String("--get"))
                u.writes = true;
            if (w == QLatin1String("--absolute-names"))
                u.anywhere = true;
            if (w == QLatin1String("--to-stdout"))
                u.toOutput = true;
            if (w.startsWith(QLatin1String("--directory=")))
                u.into << w.mid(12);
            if (w == QLatin1String("--directory"))
                u.into << next;
            // Short options bundled, with a dash or, first, without one ("xpf").
            if (dash || (isFirst && !w.startsWith(u'-'))) {
                for (qsizetype k = dash ? 1 : 0; k < w.size(); ++k) {
                    if (w.at(k) == u'x')
                        u.writes = true;
                    if (w.at(k) == u'P')
                        u.anywhere = true;
                    if (w.at(k) == u'O')
                        u.toOutput = true;
                    if (w.at(k) == u'C' && dash) {
                        u.into << (k + 1 < w.size() ? w.mid(k + 1) : next);
                        break;
                    }
                }
            }
            break;
        case Kind::unzip:
            u.writes = true;
            if (dash) {
                for (const char c : {'l', 't', 'z', 'Z', 'p', 'c', 'v'}) {
                    if (w.contains(QLatin1Char(c)) && !w.startsWith(QLatin1String("-d")))
                        return Unpack{};
                }
                if (w.startsWith(QLatin1String("-d")))
                    u.into << (w.size() > 2 ? w.mid(2) : next);
            }
            break;
        case Kind::sevenZip:
            if (!w.startsWith(u'-') && u.into.isEmpty() && !u.writes &&
                (w == QLatin1String("x") || w == QLatin1String("e")))
                u.writes = true;
            if (w.startsWith(QLatin1String("-o")))
                u.into << w.mid(2);
            break;
        case Kind::cpio:
            if (w == QLatin1String("--extract") || (dash && (w.contains(u'i') || w.contains(u'p'))))
                u.writes = true;
            if (w.startsWith(QLatin1String("--directory=")))
                u.into << w.mid(12);
            if (w == QLatin1String("-D") || w == QLatin1String("--directory"))
                u.into << next;
            if (dash && w.contains(u'p') && i + 1 == command.words.size() - 1)
                u.into << next;
            break;
        default:
            break;
        }
    }
    return u;
}

} // namespace

bool copyReachesGuarded(const ShellCommand& command, qsizetype program, CopyContext& context)
{
    if (program >= command.words.size())
        return false;
    const Kind kind = kindOf(command.words[program].text);
    if (kind == Kind::none)
        return false;
    Judge judge(context);
    switch (kind) {
    case Kind::tar:
    case Kind::unzip:
    case Kind::sevenZip:
    case Kind::cpio: {
        const Unpack u = unpackOf(command, program, kind);
        if (!u.writes || u.toOutput)
            return false;
        return u.anywhere || judge.unpack(u.into);
    }
    default:
        return judge.copy(operandsOf(command, program, kind), kind);
    }
}

const QStringList& rsyncLongValued()
{
    static const QStringList names{"--exclude",
                                   "--include",
                                   "--filter",
                                   "--exclude-from",
                                   "--include-from",
                                   "--rsh",
                                   "--rsync-path",
                                   "--log-file",
                                   "--partial-dir",
                                   "--temp-dir",
                                   "--compare-dest",
                                   "--copy-dest",
                                   "--link-dest",
                                   "--backup-dir",
                                   "--suffix",
                                   "--chmod",
                                   "--chown",
                                   "--usermap",
                                   "--groupmap",
                                   "--timeout",
                                   "--contimeout",
                                   "--port",
                                   "--password-file",
                                   "--bwlimit",
                                   "--max-size",
                                   "--min-size",
                                   "--modify-window",
                                   "--out-format",
                                   "--info",
                                   "--debug",
                                   "--protocol",
                                   "--iconv",
                                   "--checksum-choice",
                                   "--compress-choice",
                                   "--skip-compress",
                                   "--sockopts",
                                   "--outbuf",
                                   "--max-delete",
                                   "--block-size",
                                   "--remote-option",
                                   "--files-from"};
    return names;
}

} // namespace ApprovalGate::settings
