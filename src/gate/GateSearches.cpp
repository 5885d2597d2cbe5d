// The settings guard's searches: the places find and grep -r may find of the guarded ones, and how
// their words read. A search reaches the guarded places when it starts at one of them or above one:
// then it may find the folders on the way, the guarded places, and what the guarded folders hold
// (looked into once for a text, within a bound; past it, the rest of a folder is any name). Its
// filters then decide (GateFindExpression.cpp, and grep's --include and kin here), each place
// judged three ways: no, yes, or maybe where it cannot be told.

#include "GateSettingsParts.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSet>

#include <algorithm>

namespace ApprovalGate::settings {

namespace {

// How many entries of the guarded folders a text looks into in all.
constexpr int kMostHeld = 256;

// find's tests that take no word, then those that take one; -fprintf takes two.
const char* const kNoWord[] = {"-daystart",
                               "-depth",
                               "-d",
                               "-follow",
                               "-ignore_readdir_race",
                               "-mount",
                               "-noignore_readdir_race",
                               "-noleaf",
                               "-xdev",
                               "-warn",
                               "-nowarn",
                               "-empty",
                               "-executable",
                               "-false",
                               "-nogroup",
                               "-nouser",
                               "-readable",
                               "-true",
                               "-writable",
                               "-delete",
                               "-ls",
                               "-print",
                               "-print0",
                               "-prune",
                               "-quit"};
// The -newerXY forms are not listed here, as newerXY knows them by their shape. A predicate
// missing from both lists gets -1 from findArity.
const char* const kOneWord[] = {
    "-maxdepth", "-mindepth", "-regextype", "-files0-from", "-amin",       "-anewer", "-atime",
    "-cmin",     "-cnewer",   "-ctime",     "-fstype",      "-gid",        "-group",  "-ilname",
    "-iname",    "-inum",     "-ipath",     "-iregex",      "-iwholename", "-links",  "-lname",
    "-mmin",     "-mtime",    "-name",      "-newer",       "-path",       "-perm",   "-regex",
    "-samefile", "-size",     "-type",      "-uid",         "-used",       "-user",   "-wholename",
    "-xtype",    "-context",  "-fls",       "-fprint",      "-fprint0",    "-printf"};

// Accepts exactly eight characters: "-newer" and two letters of aBcmt, as in -newermt. Plain
// -newer has six and is found in kOneWord instead. The size is tested first, which keeps at(6) and
// at(7) in range.
bool newerXY(QStringView word)
{
    return word.size() == 8 && word.startsWith(QLatin1String("-newer")) &&
           QStringView(u"aBcmt").contains(word.at(6)) && QStringView(u"aBcmt").contains(word.at(7));
}

} // namespace

// The way to a place below the one a search shows as `shown`, as it prints it.
QString joined(const QString& shown, QStringView part)
{
    // An empty shown form stays empty at every level below; adding the part would make it read as
    // a path from the root, such as "/part".
    if (shown.isEmpty())
        return QString();
    return shown.endsWith(u'/') ? shown + part.toString() : shown + u'/' + part.toString();
}

namespace {

char typeOf(const QString& path)
{
    // The link test comes first because isDir follows links and would call a link to a folder 'd'.
    // A link with no target is still 'l', while '?' is left for a path where nothing is found.
    const QFileInfo info(path);
    if (info.isSymLink())
        return 'l';
    if (info.isDir())
        return 'd';
    return info.exists() ? 'f' : '?';
}

Tri fromMatch(Glob::Match m)
{
    return m == Glob::Match::yes ? Tri::yes : m == Glob::Match::no ? Tri::no : Tri::maybe;
}

} // namespace

// How many words the predicate takes after it, or -1 when it is in no list. The -exec family and
// operators such as "(" or -o give -1 too; isFindExec recognises the former, and findExecEnd finds
// where their command stops.
int findArity(QStringView predicate)
{
    if (std::any_of(std::begin(kNoWord), std::end(kNoWord),
                    [&](const char* p) { return predicate == QLatin1String(p); }))
        return 0;
    if (newerXY(predicate) || std::any_of(std::begin(kOneWord), std::end(kOneWord),
                                          [&](const char* p) { return predicate == QLatin1String(p); }))
        return 1;
    return predicate == QLatin1String("-fprintf") ? 2 : -1;
}

bool isFindExec(QStringView word)
{
    return among(word, {"-exec", "-execdir", "-ok", "-okdir"});
}

// Index of the first word after find's leading options. In "find -L -D tree /etc" with find at 0,
// -L moves the index to 2 and -D with its value to 4, where /etc stops the loop. A bare "-O" is
// not taken as an option.
qsizetype findRootsFrom(const QList<ShellWord>& words, qsizetype program)
{
    qsizetype i = program + 1;
    while (i < words.size()) {
        const QString& w = words[i].text;
        if (w == QLatin1String("-H") || w == QLatin1String("-L") || w == QLatin1String("-P") ||
            (w.startsWith(QLatin1String("-O")) && w.size() > 2)) {
            ++i;
        } else if (w == QLatin1String("-D")) {
            i += 2;
        } else {
            break;
        }
    }
    // A -D that is the last word steps one past the end, so the result is brought back to the
    // size.
    return std::min(i, words.size());
}

// The roots are the words from rootsFrom up to the index returned; the two are equal when no root
// is written. A lone "-" counts as a root, and without an expression the result is the number of
// words.
qsizetype findExpressionFrom(const QList<ShellWord>& words, qsizetype rootsFrom)
{
    qsizetype i = rootsFrom;
    while (i < words.size()) {
        const QString& w = words[i].text;
        if ((w.startsWith(u'-') && w.size() > 1) || w == QLatin1String("(") || w == QLatin1String("!") ||
            w == QLatin1String(","))
            break;
        ++i;
    }
    return i;
}

qsizetype findExecEnd(const QList<ShellWord>& words, qsizetype at)
{
    for (qsizetype i = at + 1; i < words.size(); ++i) {
        if (words[i].text == QLatin1String(";"))
            return i;
        // A "+" closes the command only right after "{}", and only when a word stands between
        // -exec and the "{}". With -exec at 3, "rm {} +" ends at 6 since 5 > 4, but "{} +" does
        // not end at 5 since 4 > 4 fails. A command that is never closed runs to the end of the
        // words.
        if (words[i].text == QLatin1String("+") && words[i - 1].text == QLatin1String("{}") && i - 1 > at + 1)
            return i;
    }
    return words.size();
}

// -- What a search may list --------------------------------------------------------------------------

const QList<Holdings::Entry>& Holdings::of(const QString& folder, bool* cut)
{
    // Each folder is walked once and its list kept together with whether it was cut short, so
    // later calls give the same answer even if the disk has changed. The reference returned points
    // into m_held, which a call for another folder may add to.
    auto known = m_held.constFind(folder);
    if (known == m_held.cend()) {
        QList<Entry> entries;
        bool stopped = false;
        QDirIterator it(folder, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                        QDirIterator::Subdirectories);
        while (it.hasNext()) {
            // m_listed runs on across folders: after one with 200 entries, the next gets 56 before
            // it is cut. The bound is tested only when another entry is waiting, so a folder that
            // just fits is not marked as cut.
            if (m_listed >= kMostHeld) {
                stopped = true;
                break;
            }
            ++m_listed;
            const QString path = it.next();
            const QFileInfo info = it.fileInfo();
            // The stored path is relative: for the folder "/a/b", "/a/b/c/d" becomes "c/d". This
            // relies on a folder name without a closing slash. Links are told apart first, as in
            // typeOf.
            entries << Entry{path.mid(folder.size() + 1), info.isSymLink() ? 'l' : info.isDir() ? 'd' : 'f'};
        }
        // A folder that cannot be read holds what the guard cannot tell.
        stopped |= QFileInfo(folder).isDir() && !QFileInfo(folder).isReadable();
        known = m_held.insert(folder, {entries, stopped});
    }
    *cut = known->second;
    return known->first;
}

namespace {

// A place in the folder `parent`, found by the same search.
Found inside(const Found& parent, const QString& name, char type)
{
    // A depth of -1 means unknown and stays so on every level below.
    Found f{
        joined(parent.shown, name), name, parent.way, parent.depth < 0 ? -1 : parent.depth + 1, type, false};
    // The way holds the folders between the root and the place, without either. From a root at
    // depth 0, "x" in ".config" has the way {.config}, and "y" in that "x" has {.config, x}.
    // GrepReading::passes tests --exclude-dir against these names.
    if (parent.depth != 0 && !parent.name.isEmpty())
        f.way << parent.name;
    return f;
}

} // namespace

bool Holdings::there(const QString& place)
{
    auto known = m_there.constFind(place);
    if (known == m_there.cend()) {
        // lstat looks at the name itself, so a link whose target is gone still counts as there.
        Stat st{};
        known = m_there.insert(place, ::lstat(QFile::encodeName(place).constData(), &st) == 0);
    }
    return *known;
}

QList<Found> foundUnder(const SearchRoot& root, const GuardedPlaces& g, Holdings& holdings)
{
    QList<Found> out;
    QSet<QString> seen;
    const auto add = [&](const Found& f) {
        // Guarded places often share the folders above them, and each should be listed once. The
        // '+' keeps the entry for a folder's unlisted rest apart from the folder itself, whose
        // other fields are the same.
        const QString key = f.shown + u'\n' + f.way.join(u'/') + u'/' + f.name + (f.below ? u'+' : u' ') +
                            QString::number(f.depth);
        if (!seen.contains(key)) {
            seen.insert(key);
            out << f;
        }
    };
    // What a guarded folder holds, below the place found for it.
    const auto holdingsOf = [&](const QString& folder, const Found& at) {
        bool cut = false;
        for (const Holdings::Entry& e : holdings.of(folder, &cut)) {
            Found f = at;
            // The entry is rebuilt one part at a time from the guarded folder, so that its way and
            // depth come out right. For "c/d", c is passed through as a folder and only d is added
            // here, c having an entry of its own.
            const QStringList parts = e.path.split(u'/');
            for (qsizetype k = 0; k < parts.size(); ++k)
                f = inside(f, parts[k], k + 1 == parts.size() ? e.type : 'd');
            add(f);
        }
        // One entry marked `below` stands for whatever was not listed; its name is the folder's,
        // not that of a place in it.
        if (cut) {
            Found rest = at;
            rest.below = true;
            add(rest);
        }
    };
    // For "/" the base is empty, so that base + "/" does not become "//" and the cut below keeps
    // whole parts: "/etc/x" gives etc and x. With the root "/etc" it gives only x.
    const QString base = root.at == QLatin1String("/") ? QString() : root.at;
    const QString rootName =
        QFileInfo(root.shown).fileName().isEmpty() ? root.shown : QFileInfo(root.shown).fileName();
    for (const QStringList* list : {&g.folders, &g.files}) {
        for (const QString& place : *list) {
            if (!holdings.there(place))
                continue;
            const bool folder = list == &g.folders;
            if (place == root.at || place.startsWith(base + u'/')) {
                Found at{root.shown, rootName, {}, 0, 'd', false};
                const QStringList parts =
                    QStringView(place).mid(base.size()).toString().split(u'/', Qt::SkipEmptyParts);
                // With no parts left the root is the guarded place itself, which may be a file or
                // a link. Otherwise it has something below it and stays 'd'.
                if (parts.isEmpty())
                    at.type = typeOf(place);
                add(at);
                // Each step down is added, since a search may list the folders on the way too.
                // From "." at /h, the place /h/.config/app gives ".", "./.config" and
                // "./.config/app", the last with its type on disk.
                for (qsizetype k = 0; k < parts.size(); ++k) {
                    at = inside(at, parts[k], k + 1 == parts.size() ? typeOf(place) : 'd');
                    add(at);
                }
                if (folder)
                    holdingsOf(place, at);
            } else if (folder && root.at.startsWith(place + u'/')) {
                // The search starts inside a guarded folder: all it finds is guarded.
                add(Found{root.shown, rootName, {}, 0, typeOf(root.at), false});
                // Nothing is listed in this case, so it uses up none of the bound on entries.
                add(Found{root.shown, rootName, {}, 0, 'd', true});
            }
        }
    }
    return out;
}

// -- grep --------------------------------------------------------------------------------------------

GrepReading readGrep(const QList<ShellWord>& words, qsizetype program)
{
    GrepReading r;
    // These take the next word as their value when written without "=". If one were missing, its
    // value would be read as the pattern or as an operand.
    static const QStringList valuedLong{
        "--regexp",      "--file",         "--max-count", "--after-context", "--before-context",
        "--context",     "--directories",  "--devices",   "--include",       "--exclude",
        "--exclude-dir", "--exclude-from", "--label",     "--binary-files",  "--group-separator"};
    bool patternGiven = false, dashes = false, patternTaken = false;
    const auto option = [&](const QString& name, const QString& value) {
        if (name == QLatin1String("--include"))
            r.include << value;
        else if (name == QLatin1String("--exclude"))
            r.exclude << value;
        else if (name == QLatin1String("--exclude-dir"))
            r.excludeDir << value;
        else if (name == QLatin1String("--exclude-from"))
            r.excludeFrom = true;
        else if (name == QLatin1String("--regexp") || name == QLatin1String("--file"))
            patternGiven = true;
        else if ((name == QLatin1String("--directories") && value == QLatin1String("recurse")))
            r.recursive = true;
    };
    for (qsizetype i = program + 1; i < words.size(); ++i) {
        const QString& w = words[i].text;
        // A lone "-" is a plain word here, as is everything after "--". The first plain word is
        // the pattern unless an option has already given one; later ones are operands, kept as
        // indexes into `words`.
        if (dashes || w.size() < 2 || !w.startsWith(u'-')) {
            if (!patternGiven && !patternTaken)
                patternTaken = true;
            else
                r.operands << i;
            continue;
        }
        if (w == QLatin1String("--")) {
            dashes = true;
            continue;
        }
        if (w.startsWith(QLatin1String("--"))) {
            const qsizetype eq = w.indexOf(u'=');
            const QString name = eq < 0 ? w : w.left(eq);
            r.recursive |= among(name, {"--recursive", "--dereference-recursive"});
            r.listsFiles |= among(name, {"--files-with-matches", "--files-without-match"});
            // Once cleared, content stays cleared: these options print names, counts or nothing in
            // place of the matching lines.
            r.content &= !among(
                name, {"--files-with-matches", "--files-without-match", "--count", "--quiet", "--silent"});
            r.transforms |= name == QLatin1String("--only-matching");
            if (eq > 0) {
                option(name, w.mid(eq + 1));
            } else if (valuedLong.contains(name)) {
                option(name, i + 1 < words.size() ? words[i + 1].text : QString());
                ++i;
            }
            continue;
        }
        // Short options may be run together. In "-rlefoo", r and l set their flags, then e takes
        // "foo" as its value and ends the word; reading on would take the "o" for --only-matching.
        for (qsizetype k = 1; k < w.size(); ++k) {
            const QChar c = w.at(k);
            r.recursive |= c == u'r' || c == u'R';
            r.listsFiles |= c == u'l' || c == u'L';
            r.content &= !(c == u'l' || c == u'L' || c == u'c' || c == u'q');
            r.transforms |= c == u'o';
            if (!QStringView(u"efmABCdD").contains(c))
                continue;
            const bool apart = k + 1 == w.size();
            const QString value =
                apart ? (i + 1 < words.size() ? words[i + 1].text : QString()) : w.mid(k + 1);
            if (c == u'e' || c == u'f')
                patternGiven = true;
            if (c == u'd' && value == QLatin1String("recurse"))
                r.recursive = true;
            if (apart)
                ++i;
            break;
        }
    }
    return r;
}

Tri GrepReading::passes(const Found& place, qint64* steps) const
{
    // The patterns are in a file that is not read here, so no place can be told in or out.
    if (excludeFrom)
        return Tri::maybe;
    if (!place.below && place.type == 'd')
        return Tri::no; // grep -r lists files only
    Tri out = Tri::yes;
    // A sure match wins at once; failing that, one uncertain pattern makes the whole list
    // uncertain. An empty list gives no.
    const auto any = [&](const QStringList& patterns, QStringView name) {
        Tri t = Tri::no;
        for (const QString& p : patterns) {
            const Tri m = fromMatch(Wildcard(p, false).matches(name, steps));
            if (m == Tri::yes)
                return Tri::yes;
            if (m == Tri::maybe)
                t = Tri::maybe;
        }
        return t;
    };
    // The names below are not known, so a filter of any kind leaves the answer open.
    if (place.below)
        return include.isEmpty() && exclude.isEmpty() && excludeDir.isEmpty() ? Tri::yes : Tri::maybe;
    if (!include.isEmpty()) {
        const Tri in = any(include, place.name);
        if (in == Tri::no)
            return Tri::no;
        if (in == Tri::maybe)
            out = Tri::maybe;
    }
    const Tri out1 = any(exclude, place.name);
    if (out1 == Tri::yes)
        return Tri::no;
    for (const QString& folder : place.way) {
        if (any(excludeDir, folder) == Tri::yes)
            return Tri::no;
    }
    // Doubt on either side is kept: a name that surely matches an --include but only maybe an
    // --exclude comes out as maybe.
    return out1 == Tri::maybe ? Tri::maybe : out;
}

} // namespace ApprovalGate::settings
