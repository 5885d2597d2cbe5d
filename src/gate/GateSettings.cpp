// The settings guard's places and files: which folders and files only the app writes (its
// settings, what they fall back on, its data), the folders they sit in, and whether a path, once
// its links are followed, is one of them or another name of one (a hard link).

#include "GateSettings.h"

#include "GateSettingsParts.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <climits>
#include <unistd.h>

namespace ApprovalGate {

namespace settings {

// Paths whose meaning depends on the process that opens them: "/proc/self" is the app here and
// the engine there, and so are the descriptors of "/dev/fd".
bool processRelative(const QString& path)
{
    if (path.size() < 5 || (path.at(1) != u'p' && path.at(1) != u'd'))
        return false;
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
std::optional<QString> followed(const QString& path, int* calls)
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

namespace {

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

} // namespace

// The guarded folders hold few files; a folder with more than this is taken as holding the one
// looked for.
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

bool guardedPath(QStringView path, const GuardedPlaces& g, bool roots)
{
    for (const QString& folder : g.folders) {
        if (path.size() >= folder.size() && path.startsWith(folder) &&
            (path.size() == folder.size() || path.at(folder.size()) == u'/'))
            return true;
    }
    return (roots && g.roots.contains(path)) || g.files.contains(path);
}

bool aboveGuarded(QStringView path, const GuardedPlaces& g)
{
    const auto below = [&](const QString& place) {
        return place.size() > path.size() && place.startsWith(path) &&
               (path == QLatin1String("/") || place.at(path.size()) == u'/');
    };
    return std::any_of(g.folders.cbegin(), g.folders.cend(), below) ||
           std::any_of(g.files.cbegin(), g.files.cend(), below) ||
           std::any_of(g.roots.cbegin(), g.roots.cend(), below);
}

// Whether QDir::cleanPath would leave the absolute `path` as it is: cleaning allocates, and most
// paths in a script are clean.
bool isClean(QStringView path)
{
    const qsizetype n = path.size();
    if (n > 1 && path.at(n - 1) == u'/')
        return false;
    // A part after a slash that is empty, "." or "..": one pass over the characters.
    const QChar* c = path.data();
    for (qsizetype i = 0; i + 1 < n; ++i) {
        if (c[i] != u'/')
            continue;
        qsizetype dots = 0;
        while (i + 1 + dots < n && dots < 3 && c[i + 1 + dots] == u'.')
            ++dots;
        const qsizetype after = i + 1 + dots;
        if (dots < 3 && (after == n || c[after] == u'/'))
            return false;
    }
    return true;
}

} // namespace settings

using namespace settings;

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
        QString system;
        if (info.fileName() == settings.fileName() && info.dir().dirName() == settings.dir().dirName()) {
            addFolder(info.absolutePath());
            system = QFileInfo(info.absolutePath()).absolutePath();
        } else {
            addFile(fallback);
            system = info.absolutePath();
        }
        addRoot(system);
        if (!g.systemFolders.contains(system))
            g.systemFolders << system;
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
