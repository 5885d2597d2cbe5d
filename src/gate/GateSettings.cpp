#include "GateSettings.h"

#include "GateCommands.h"
#include "ShellReader.h"

#include <QBitArray>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QRegularExpression>

#include <algorithm>
#include <array>
#include <climits>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

namespace ApprovalGate {

namespace {

using Stat = struct stat;

// Paths whose meaning depends on the process that opens them: "/proc/self" is the app here and
// the engine there, and so are the descriptors of "/dev/fd".
bool processRelative(const QString& path)
{
    for (const QLatin1String root : {QLatin1String("/proc"), QLatin1String("/dev/fd")}) {
        if (path == root || (path.startsWith(root) && path.at(root.size()) == u'/'))
            return true;
    }
    return false;
}

// As many links as one path may pass through before the kernel gives up on it.
constexpr int kMostLinks = 40;

// Where the absolute `path` leads, following its links one at a time as the kernel does (a ".."
// after a link leaves the link's target), also a last link whose target does not exist yet (a write
// creates that target). None when the links loop or nest too deep, or when the way passes through
// a process-relative path. `calls`, when given, counts the calls it makes to the file system.
std::optional<QString> followed(const QString& path, int* calls = nullptr)
{
    QStringList todo = path.split(u'/', Qt::SkipEmptyParts);
    std::reverse(todo.begin(), todo.end());
    QString at; // empty: the root
    int links = 0;
    while (!todo.isEmpty()) {
        const QString part = todo.takeLast();
        if (part == QLatin1String("."))
            continue;
        if (part == QLatin1String("..")) {
            at.truncate(std::max<qsizetype>(0, at.lastIndexOf(u'/')));
            continue;
        }
        const QString next = at + u'/' + part;
        if (processRelative(next))
            return std::nullopt;
        const QByteArray encoded = QFile::encodeName(next);
        Stat st{};
        if (calls)
            *calls += 2;
        if (::lstat(encoded.constData(), &st) != 0 || !S_ISLNK(st.st_mode)) {
            at = next;
            continue;
        }
        if (++links > kMostLinks)
            return std::nullopt;
        QByteArray target(PATH_MAX, '\0');
        const ssize_t n = ::readlink(encoded.constData(), target.data(), size_t(target.size()));
        if (n <= 0 || n >= target.size())
            return std::nullopt;
        target.truncate(n);
        const QString to = QFile::decodeName(target);
        if (to.startsWith(u'/'))
            at.clear();
        const QStringList parts = to.split(u'/', Qt::SkipEmptyParts);
        for (auto it = parts.crbegin(); it != parts.crend(); ++it)
            todo << *it;
    }
    return at.isEmpty() ? QStringLiteral("/") : at;
}

// `path` cleaned and with its links followed; cleaned only where they cannot be.
QString realForm(const QString& path)
{
    return followed(path).value_or(QDir::cleanPath(path));
}

bool sameFile(const Stat& a, const QString& path)
{
    Stat b{};
    return ::stat(QFile::encodeName(path).constData(), &b) == 0 && a.st_dev == b.st_dev &&
           a.st_ino == b.st_ino;
}

// Whether a file with more than one name has one of them among the guarded places. Their folders
// hold few files; a folder with more than this is taken as holding it.
constexpr int kMostFilesCompared = 10000;

bool hardLinkedToGuarded(const Stat& st, const GuardedPlaces& g)
{
    for (const QString& file : g.files) {
        if (sameFile(st, file))
            return true;
    }
    int compared = 0;
    for (const QString& folder : g.folders) {
        QDirIterator it(folder, QDir::Files | QDir::Hidden | QDir::System | QDir::NoSymLinks,
                        QDirIterator::Subdirectories);
        while (it.hasNext()) {
            if (++compared > kMostFilesCompared || sameFile(st, it.next()))
                return true;
        }
    }
    return false;
}

QString userName()
{
    static const QString name = [] {
        const passwd* pw = ::getpwuid(::getuid());
        return pw && pw->pw_name ? QString::fromLocal8Bit(pw->pw_name) : QString();
    }();
    return name;
}

// The variables besides HOME that a path in a command is spelled out with.
constexpr const char* kSpelledVariables[] = {"XDG_CONFIG_HOME", "XDG_DATA_HOME"};

// A shell text, its quotes and backslashes already dropped, with the other spellings of a path that
// the shell makes the same undone: "~", "~user", $HOME, ${HOME} and the XDG folder variables
// expanded, repeated slashes and "/./" made one slash.
QString pathsSpelledOut(QString out, const QString& home)
{
    // Each step only where the text has what it undoes: a command is read line by line, and a
    // long one has hundreds of thousands of them.
    if (out.contains(u'$')) {
        QList<std::pair<QLatin1String, QString>> variables{{QLatin1String("HOME"), home}};
        for (const char* name : kSpelledVariables) {
            const QString value = qEnvironmentVariable(name);
            if (!value.isEmpty())
                variables.append({QLatin1String(name), value});
        }
        const auto nameGoesOn = [](QChar c) {
            return c == u'_' || (c.unicode() < 128 && c.isLetterOrNumber());
        };
        QString expanded;
        qsizetype last = 0;
        for (qsizetype at = out.indexOf(u'$'); at >= 0; at = out.indexOf(u'$', at + 1)) {
            const QStringView rest = QStringView(out).mid(at + 1);
            for (const auto& [name, value] : std::as_const(variables)) {
                qsizetype length = 0;
                if (rest.startsWith(u'{') && rest.mid(1).startsWith(name) &&
                    rest.mid(1 + name.size()).startsWith(u'}'))
                    length = name.size() + 3;
                else if (rest.startsWith(name) &&
                         (rest.size() == name.size() || !nameGoesOn(rest.at(name.size()))))
                    length = name.size() + 1;
                if (length == 0)
                    continue;
                expanded += QStringView(out).mid(last, at - last);
                expanded += value;
                last = at + length;
                at = last - 1;
                break;
            }
        }
        if (last > 0) {
            expanded += QStringView(out).mid(last);
            out = std::move(expanded);
        }
    }
    if (out.contains(u'~')) {
        // "~" or "~user" at the start of a word.
        static const QRegularExpression tilde(
            QStringLiteral("(^|[\\s=:;&|()`<>])~([A-Za-z0-9._-]*)(?=/|$|[\\s;&|()`<>])"));
        QString expanded;
        qsizetype last = 0;
        QRegularExpressionMatchIterator it = tilde.globalMatch(out);
        while (it.hasNext()) {
            const QRegularExpressionMatch m = it.next();
            const QString user = m.captured(2);
            if (!user.isEmpty() && user != userName())
                continue;
            expanded += QStringView(out).mid(last, m.capturedStart(2) - 1 - last);
            expanded += home;
            last = m.capturedEnd(2);
        }
        expanded += QStringView(out).mid(last);
        out = std::move(expanded);
    }
    if (out.contains(QLatin1String("//")) || out.contains(QLatin1String("/./"))) {
        static const QRegularExpression slashes(QStringLiteral("/(\\./)*/*"));
        out.replace(slashes, QStringLiteral("/"));
    }
    return out;
}

bool holdsName(const GuardedPlaces& g, QStringView text)
{
    return std::any_of(g.names.cbegin(), g.names.cend(),
                       [&](const QString& name) { return text.contains(name, Qt::CaseInsensitive); });
}

bool holdsNeedle(const GuardedPlaces& g, QStringView text)
{
    return std::any_of(g.needles.cbegin(), g.needles.cend(),
                       [&](const QString& needle) { return text.contains(needle); });
}

// Whether the cleaned absolute `path` is a guarded place, lies in one, or is one of the folders
// they sit in as a whole.
bool guardedPath(QStringView path, const GuardedPlaces& g)
{
    for (const QString& folder : g.folders) {
        if (path.size() >= folder.size() && path.startsWith(folder) &&
            (path.size() == folder.size() || path.at(folder.size()) == u'/'))
            return true;
    }
    return g.roots.contains(path) || g.files.contains(path);
}

// How many calls to the file system the words of one shell text may cost; past it a word is judged
// by its spelling alone. The last quarter is kept for the words most often written to
// (redirection targets, assignment values, a command's last word, an option's value).
constexpr int kMostLookups = 4096;
constexpr int kLookupsForAnyWord = 3072;
// A folder of more parts than this is followed without keeping what was learned of its parts.
constexpr int kMostKeptParts = 64;
// How many folders a relative word is taken from: the home folder and those a `cd` went to.
constexpr int kMostBases = 16;
// How many words with a pattern ("~/.conf*") are matched against the guarded places.
constexpr int kMostPatterns = 256;
// How many files with more than one name a command's words are compared with the guarded files.
constexpr int kMostHardLinks = 4;

// A path with "*", "?" and "[…]" as the shell matches it against file names: within one part, and
// a name that starts with "." only by a pattern that does too.
QRegularExpression globPattern(QStringView path)
{
    QString out = QStringLiteral("^");
    for (qsizetype i = 0; i < path.size(); ++i) {
        const QChar c = path.at(i);
        if ((i == 0 || path.at(i - 1) == u'/') && (c == u'*' || c == u'?' || c == u'['))
            out += QStringLiteral("(?!\\.)");
        if (c == u'*') {
            out += QStringLiteral("[^/]*");
        } else if (c == u'?') {
            out += QStringLiteral("[^/]");
        } else if (c == u'[') {
            // A class runs to the next "]" past its first character; without one "[" is itself.
            qsizetype end = i + 1;
            if (end < path.size() && (path.at(end) == u'!' || path.at(end) == u'^'))
                ++end;
            end = path.indexOf(u']', end + 1);
            if (end < 0 || path.mid(i, end - i).contains(u'/')) {
                out += QStringLiteral("\\[");
                continue;
            }
            QStringView body = path.mid(i + 1, end - i - 1);
            QString cls = QStringLiteral("[");
            if (body.startsWith(u'!') || body.startsWith(u'^')) {
                cls += u'^';
                body = body.mid(1);
            }
            for (const QChar b : body)
                cls += (b == u'\\' || b == u'[' || b == u']' || b == u'^') ? QString(u'\\') + b : QString(b);
            out += cls + u']';
            i = end;
        } else {
            out += QRegularExpression::escape(QString(c));
        }
    }
    return QRegularExpression(out + u'$');
}

// Whether QDir::cleanPath would leave the absolute `path` as it is: cleaning allocates, and most
// paths in a script are clean.
bool isClean(QStringView path)
{
    if (path.size() > 1 && path.endsWith(u'/'))
        return false;
    for (qsizetype i = path.indexOf(u'/'); i >= 0 && i + 1 < path.size(); i = path.indexOf(u'/', i + 1)) {
        const QStringView rest = path.mid(i + 1);
        if (rest.startsWith(u'/') || rest == QLatin1String(".") || rest == QLatin1String("..") ||
            rest.startsWith(QLatin1String("./")) || rest.startsWith(QLatin1String("../")))
            return false;
    }
    return true;
}

// Where the paths of one shell text lead through links, each folder looked up once: a long script
// names many paths in few folders, and nothing below a missing folder is a link.
class Leads
{
public:
    struct Place
    {
        QString at; // empty: the root
        bool there = true;
        bool known = true;
        // A file with other names (a hard link), which may be the settings under another name.
        std::optional<std::pair<dev_t, ino_t>> shared;
    };

    // Where the absolute `path` leads, "." and ".." taken as the kernel takes them; none when that
    // cannot be told (links in a loop, a way through a process-relative path, the calls spent).
    // `whole`, when given, is `path` as a string of its own.
    std::optional<Place> of(QStringView path, const QString* whole, int limit)
    {
        if (path.size() >= PATH_MAX)
            return std::nullopt; // no file is opened by it
        const qsizetype slash = path.lastIndexOf(u'/');
        const Place& above = folderOf(path.left(std::max<qsizetype>(0, slash)), limit);
        const QStringView name = path.mid(slash + 1);
        // Nothing is asked of the file system below a folder that is not there, and a path only
        // once.
        if (above.known && above.there && !name.isEmpty() && name != QLatin1String(".") &&
            name != QLatin1String("..")) {
            const QString key = whole ? *whole : path.toString();
            auto known = m_ends.constFind(key);
            if (known == m_ends.cend()) {
                const Place end = step(above, name, limit);
                if (!end.known)
                    return std::nullopt;
                known = m_ends.insert(key, end);
            }
            return *known;
        }
        Place end = step(above, name, limit);
        if (!end.known)
            return std::nullopt;
        if (end.at.isEmpty())
            end.at = QStringLiteral("/");
        return end;
    }

    // Whether the absolute folder `path` is known not to be there: then nothing in it is a link.
    bool missing(QStringView path, int limit)
    {
        const Place& place = folderOf(path, limit);
        return place.known && !place.there;
    }

private:
    Place step(const Place& from, QStringView part, int limit)
    {
        if (!from.known || part.isEmpty() || part == QLatin1String("."))
            return from;
        if (part == QLatin1String(".."))
            return Place{from.at.left(std::max<qsizetype>(0, from.at.lastIndexOf(u'/'))), from.there, true};
        QString next = from.at + u'/' + part.toString();
        if (!from.there)
            return Place{std::move(next), false, true};
        if (processRelative(next) || m_calls >= limit)
            return Place{std::move(next), true, false};
        ++m_calls;
        const QByteArray encoded = QFile::encodeName(next);
        Stat st{};
        if (::lstat(encoded.constData(), &st) != 0)
            return Place{std::move(next), false, true};
        if (!S_ISLNK(st.st_mode))
            return Place{std::move(next), true, true, sharedFile(st)};
        const std::optional<QString> to = followed(next, &m_calls);
        if (!to)
            return Place{std::move(next), true, false};
        ++m_calls;
        const bool there = ::stat(QFile::encodeName(*to).constData(), &st) == 0;
        return Place{*to, there, true, there ? sharedFile(st) : std::nullopt};
    }

    static std::optional<std::pair<dev_t, ino_t>> sharedFile(const Stat& st)
    {
        if (S_ISREG(st.st_mode) && st.st_nlink > 1)
            return std::pair{st.st_dev, st.st_ino};
        return std::nullopt;
    }

    const Place& folderOf(QStringView above, int limit)
    {
        for (const Recent& recent : m_recent) {
            if (recent.used && recent.text == above)
                return recent.place;
        }
        const QString key = above.toString();
        auto known = m_parents.constFind(key);
        if (known == m_parents.cend())
            known = m_parents.insert(key, folder(key, limit));
        Recent& slot = m_recent[size_t(m_nextRecent++ % qsizetype(m_recent.size()))];
        slot = Recent{key, *known, true};
        return slot.place;
    }

    Place folder(const QString& path, int limit)
    {
        const QList<QStringView> parts = QStringView(path).split(u'/', Qt::SkipEmptyParts);
        Place at;
        if (parts.size() > kMostKeptParts) {
            for (const QStringView part : parts)
                at = step(at, part, limit);
            return at;
        }
        QString key;
        for (const QStringView part : parts) {
            key += u'/';
            key += part;
            const auto known = m_folders.constFind(key);
            if (known != m_folders.cend()) {
                at = *known;
                continue;
            }
            at = step(at, part, limit);
            if (at.known)
                m_folders.insert(key, at);
        }
        return at;
    }

    QHash<QString, Place> m_folders; // by its parts, one slash between each
    QHash<QString, Place> m_parents; // by the folder part of a path as written
    QHash<QString, Place> m_ends;    // a path in a folder that is there, as written
    // The folder parts looked up last: paths in a script come in runs under a few folders.
    struct Recent
    {
        QString text;
        Place place;
        bool used = false;
    };
    std::array<Recent, 4> m_recent;
    qsizetype m_nextRecent = 0;
    int m_calls = 0;
};

// The words of a shell text's commands judged as paths: each as written and taken from every
// folder it may be relative to, cleaned and through its links, against the guarded places and
// the folders they sit in.
class WordJudge
{
public:
    WordJudge(const GuardedPlaces& g, const Places& places) : m_g(g), m_home(places.home), m_starts(128)
    {
        m_bases << QDir::cleanPath(places.home);
        for (const QString& name : g.names) {
            const QChar first = name.isEmpty() ? QChar() : name.at(0);
            for (const QChar c : {first.toLower(), first.toUpper()}) {
                if (c.unicode() < 128)
                    m_starts.setBit(c.unicode());
            }
        }
    }

    bool names(const ShellCommand& command)
    {
        for (const ShellWord& target : command.redirections) {
            if (word(target.text, true))
                return true;
        }
        for (const ShellWord& assignment : command.assignments) {
            if (named(assignment.text))
                return true;
            const qsizetype eq = assignment.text.indexOf(u'=');
            if (eq >= 0 && path(QStringView(assignment.text).mid(eq + 1), nullptr, true))
                return true;
        }
        // The words most often written to go first when the file system's calls run short: the
        // last, and one after an option ("tar -C x", "cp -t x").
        for (qsizetype i = 0; i < command.words.size(); ++i) {
            const bool target =
                i + 1 == command.words.size() || (i > 0 && command.words[i - 1].text.startsWith(u'-'));
            if (word(command.words[i].text, target))
                return true;
        }
        const qsizetype program = programIndex(command);
        if (program < command.words.size()) {
            const QString& name = command.words[program].text;
            if (name == QLatin1String("cd") || name == QLatin1String("pushd"))
                wentTo(command, program);
        }
        return false;
    }

private:
    // Whether a word holds a name, asked in full only of words with a letter a name starts with.
    bool named(QStringView text) const
    {
        for (const QChar c : text) {
            if (c.unicode() >= 128 || m_starts.testBit(c.unicode()))
                return holdsName(m_g, text);
        }
        return false;
    }

    bool word(const QString& text, bool target)
    {
        if (named(text))
            return true;
        const QStringView view(text);
        const qsizetype eq = view.indexOf(u'=');
        // An option names a path only by its value: "--file=x", "-Cx".
        if (view.startsWith(u'-')) {
            if (eq > 0)
                return path(view.mid(eq + 1), nullptr, true);
            return view.size() > 2 && view.at(1) != u'-' && path(view.mid(2), nullptr, true);
        }
        // "of=x" is a path to dd, "a=x" one to many a program.
        return path(view, &text, target) || (eq > 0 && path(view.mid(eq + 1), nullptr, true));
    }

    // `text`, or `*whole` when it is all of it: most words are judged without a copy.
    bool path(QStringView text, const QString* whole, bool target)
    {
        if (text.isEmpty())
            return false;
        QString spelled;
        if (m_g.spellingNeeded || text.contains(u'$') || text.contains(u'~')) {
            spelled = pathsSpelledOut(text.toString(), m_home);
            if (m_g.spellingNeeded && holdsNeedle(m_g, spelled))
                return true;
            whole = &spelled;
            text = spelled;
        }
        // The folders a process's own entries in /proc stand for, in the shell that opens them.
        bool relative = !text.startsWith(u'/');
        if (!relative && text.startsWith(QLatin1String("/proc/"))) {
            static const QRegularExpression own(
                QStringLiteral("^/proc/(?:self|thread-self)/(?:task/[0-9]+/)?(cwd|root)(?=/|$)"));
            const QRegularExpressionMatch m = own.match(text);
            if (m.hasMatch()) {
                relative = m.captured(1) == QLatin1String("cwd");
                spelled = (relative ? QStringLiteral(".") : QStringLiteral("/")) +
                          text.mid(m.capturedEnd()).toString();
                whole = &spelled;
                text = spelled;
            }
        }
        const int limit = target ? kMostLookups : kLookupsForAnyWord;
        const bool pattern = text.contains(u'*') || text.contains(u'?') || text.contains(u'[');
        // A word the shell gives as it is, alone: its result stands for every later one like it
        // until a `cd` adds a folder it is taken from.
        if (relative && !text.contains(u'/') && !pattern) {
            qsizetype& judged = m_bare[text.toString()];
            if (judged == m_bases.size())
                return false;
            judged = m_bases.size();
        }
        for (qsizetype b = 0; b < (relative ? m_bases.size() : 1); ++b) {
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
            const std::optional<Leads::Place> lead = m_leads.of(full, owner, limit);
            if (lead && guardedPath(lead->at, m_g))
                return true;
            // A hard link made beforehand: the settings under another name. Finding its other
            // names walks the guarded folders, so only a few are looked for.
            if (lead && lead->shared && m_hardLinks++ < kMostHardLinks) {
                Stat st{};
                st.st_dev = lead->shared->first;
                st.st_ino = lead->shared->second;
                if (hardLinkedToGuarded(st, m_g))
                    return true;
            }
        }
        return false;
    }

    // Whether nothing in the absolute folder `path` can be a guarded place: nothing guarded lies in
    // it or around it, and it is not there, so that nothing in it is a link. Most paths of a long
    // script are in a few such folders.
    bool quietFolder(QStringView path, int limit)
    {
        for (const QuietFolder& known : m_quiet) {
            if (known.used && known.text == path)
                return known.quiet;
        }
        const auto near = [&](const QString& place) {
            const QStringView shorter = place.size() < path.size() ? QStringView(place) : path;
            const QStringView longer = place.size() < path.size() ? path : QStringView(place);
            return longer.startsWith(shorter) && (longer.size() == shorter.size() ||
                                                  longer.at(shorter.size()) == u'/' || shorter.isEmpty());
        };
        const bool quiet = std::none_of(m_g.folders.cbegin(), m_g.folders.cend(), near) &&
                           std::none_of(m_g.roots.cbegin(), m_g.roots.cend(), near) &&
                           std::none_of(m_g.files.cbegin(), m_g.files.cend(), near) &&
                           m_leads.missing(path, limit);
        m_quiet[size_t(m_nextQuiet++ % qsizetype(m_quiet.size()))] =
            QuietFolder{path.toString(), quiet, true};
        return quiet;
    }

    // A word the shell matches against the files there (unquoted "*", "?" or "[…]" in it; quoted
    // ones are taken as patterns too): whether it can match a guarded place, a folder they sit in,
    // or the way into one.
    bool matchesGuarded(const QString& clean)
    {
        if (++m_patterns > kMostPatterns)
            return false;
        const QRegularExpression pattern = globPattern(clean);
        const auto matches = [&](const QString& place) { return pattern.match(place).hasMatch(); };
        if (std::any_of(m_g.roots.cbegin(), m_g.roots.cend(), matches) ||
            std::any_of(m_g.files.cbegin(), m_g.files.cend(), matches))
            return true;
        // Inside a guarded folder: the pattern's first parts match the folder.
        const qsizetype parts = clean.count(u'/');
        for (const QString& folder : m_g.folders) {
            const qsizetype depth = folder.count(u'/');
            if (depth > parts)
                continue;
            qsizetype end = 0;
            for (qsizetype k = 0; k < depth && end >= 0; ++k)
                end = clean.indexOf(u'/', end + 1);
            if (globPattern(end < 0 ? QStringView(clean) : QStringView(clean).left(end))
                    .match(folder)
                    .hasMatch())
                return true;
        }
        return false;
    }

    // The folder a `cd` goes to, taken from each it may be relative to: bash cleans its ".." away
    // before it goes there.
    void wentTo(const ShellCommand& command, qsizetype program)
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
        if (to == QLatin1String("-") || to.isEmpty())
            return;
        const QString spelled = pathsSpelledOut(to, m_home);
        const QStringList from = spelled.startsWith(u'/') ? QStringList{QString()} : m_bases;
        for (const QString& base : from) {
            const QString folder = QDir::cleanPath(base.isEmpty() ? spelled : base + u'/' + spelled);
            if (m_bases.size() >= kMostBases)
                break;
            if (!m_bases.contains(folder))
                m_bases << folder;
        }
    }

    const GuardedPlaces& m_g;
    const QString m_home;
    QStringList m_bases;
    Leads m_leads;
    QHash<QString, qsizetype> m_bare; // words without a slash, and how many folders they were taken from
    struct QuietFolder
    {
        QString text;
        bool quiet = false;
        bool used = false;
    };
    std::array<QuietFolder, 4> m_quiet;
    qsizetype m_nextQuiet = 0;
    int m_hardLinks = 0;
    QBitArray m_starts; // the ASCII letters a name starts with, in either case
    int m_patterns = 0;
};

} // namespace

GuardedPlaces guardedPlaces(const Places& places)
{
    const QString& settingsFile = places.settingsFile;
    const QFileInfo settings(settingsFile);
    // The data folder's parent is named for the maker, as the settings folder is: both are ours.
    const QString dataParent = QFileInfo(places.dataFolder).absolutePath();
    GuardedPlaces g;
    const QStringList homes{QDir::cleanPath(places.home), realForm(places.home)};
    const auto addFolder = [&](const QString& folder) {
        for (const QString& form : {QDir::cleanPath(folder), realForm(folder)}) {
            if (form.isEmpty() || form == QLatin1String("/") || g.folders.contains(form))
                continue;
            g.folders << form;
            g.needles << form;
            for (const QString& home : homes) {
                if (form.startsWith(home + u'/'))
                    g.needles << form.mid(home.size() + 1);
            }
        }
    };
    const auto addFile = [&](const QString& file) {
        for (const QString& form : {QDir::cleanPath(file), realForm(file)}) {
            if (!g.files.contains(form))
                g.files << form;
        }
    };
    // The folders the places sit in, and those above one that a command would make on the way.
    const auto addRoot = [&](const QString& folder) {
        const auto add = [&](const QString& place) {
            for (const QString& form : {place, realForm(place)}) {
                if (!form.isEmpty() && form != QLatin1String("/") && !g.roots.contains(form))
                    g.roots << form;
            }
        };
        QString at = QDir::cleanPath(folder);
        add(at);
        for (Stat st{}; at.lastIndexOf(u'/') > 0;) {
            at.truncate(at.lastIndexOf(u'/'));
            if (::lstat(QFile::encodeName(at).constData(), &st) == 0)
                break;
            add(at);
        }
    };
    addFolder(settings.absolutePath());
    addFolder(dataParent);
    addFile(settings.absolutePath() + QStringLiteral(".conf"));
    addRoot(QFileInfo(settings.absolutePath()).absolutePath());
    addRoot(QFileInfo(dataParent).absolutePath());
    // What the settings fall back on under the system configuration folders: a folder named for
    // the maker there is ours as the user's is, and so is a maker-wide file.
    for (const QString& fallback : places.settingsFallbacks) {
        const QFileInfo info(fallback);
        if (info.fileName() == settings.fileName() && info.dir().dirName() == settings.dir().dirName()) {
            addFolder(info.absolutePath());
            addRoot(QFileInfo(info.absolutePath()).absolutePath());
        } else {
            addFile(fallback);
            addRoot(info.absolutePath());
        }
    }
    g.needles << settings.dir().dirName() + u'/' + settings.fileName() << g.files;
    g.needles.removeDuplicates();
    g.names << settings.fileName() << settings.dir().dirName() << QFileInfo(dataParent).fileName();
    g.names.removeAll(QString());
    g.names.removeDuplicates();
    // A needle that holds a name is found only in a text that holds the name too, unless a value
    // the spelling out puts in holds one: then the names alone decide.
    const auto named = [&](const QString& text) { return holdsName(g, text); };
    QStringList spelledIn{places.home};
    for (const char* name : kSpelledVariables)
        spelledIn << qEnvironmentVariable(name);
    g.spellingNeeded = !std::all_of(g.needles.cbegin(), g.needles.cend(), named) ||
                       std::any_of(spelledIn.cbegin(), spelledIn.cend(), named);
    return g;
}

bool insideGuarded(const QString& path, const GuardedPlaces& g)
{
    // A ".." is taken both ways: as written (what a tool that cleans the path first opens) and
    // after the link before it (what the kernel opens).
    const QString clean = QDir::cleanPath(path);
    const std::optional<QString> real = followed(clean);
    const std::optional<QString> opened = followed(path);
    if (!real || !opened)
        return true;
    for (const QString& form : {clean, *real, *opened}) {
        for (const QString& folder : g.folders) {
            if (form == folder || form.startsWith(folder + u'/'))
                return true;
        }
        if (g.files.contains(form))
            return true;
    }
    // The same file under another name: a hard link made beforehand.
    Stat st{};
    for (const QString& form : {*real, *opened}) {
        if (::stat(QFile::encodeName(form).constData(), &st) == 0 && S_ISREG(st.st_mode) && st.st_nlink > 1 &&
            hardLinkedToGuarded(st, g))
            return true;
    }
    return false;
}

// The file a write or edit by the engine's tools lands in, as an absolute path (its ".." kept): "~"
// is the home folder, which is also the folder a relative path starts from.
std::optional<QString> writtenFile(const QString& shortName, const std::optional<QJsonObject>& input,
                                   const Places& places)
{
    static const QStringList writers{QStringLiteral("Write"), QStringLiteral("Edit"),
                                     QStringLiteral("MultiEdit"), QStringLiteral("NotebookEdit")};
    if (!input || !writers.contains(shortName))
        return std::nullopt;
    for (const char* key : {"file_path", "notebook_path"}) {
        const QJsonValue v = input->value(QLatin1String(key));
        if (!v.isString() || v.toString().isEmpty())
            continue;
        QString p = v.toString();
        if (p == QLatin1String("~") || p.startsWith(QLatin1String("~/")))
            p = places.home + p.mid(1);
        return p.startsWith(u'/') ? p : places.home + u'/' + p;
    }
    return std::nullopt;
}

bool namesGuarded(QStringView text, const GuardedPlaces& g, const Places& places,
                  const QList<ShellCommand>* commands, ReadLimits* limits)
{
    // The names alone, in any case, wherever they stand: a command may reach the file from any
    // folder, by a relative path or a name put together.
    const QString unquoted = withoutQuoting(text.toString());
    if (holdsName(g, unquoted))
        return true;
    if (g.spellingNeeded && holdsNeedle(g, pathsSpelledOut(unquoted, places.home)))
        return true;
    // The words bash passes, in every way the text can be read: what the reading above takes
    // otherwise (a quote in a comment, a $'…' escape after it), paths cleaned and through their
    // links, and the folders the settings sit in, which name no settings.
    WordJudge judge(g, places);
    const QList<ShellCommand> read = commands ? QList<ShellCommand>() : readShellEveryWay(text, places.home);
    const QList<ShellCommand>& words = commands ? *commands : read;
    return std::any_of(words.cbegin(), words.cend(),
                       [&](const ShellCommand& command) { return judge.names(command); });
}

// Where in a line a guarded place is named, roughly: the first of their names, in any case.
qsizetype guardedNameAt(QStringView line, const GuardedPlaces& g)
{
    qsizetype best = -1;
    for (const QString& name : g.names) {
        const qsizetype at = line.indexOf(name, 0, Qt::CaseInsensitive);
        if (at >= 0 && (best < 0 || at < best))
            best = at;
    }
    return std::max<qsizetype>(best, 0);
}

} // namespace ApprovalGate
