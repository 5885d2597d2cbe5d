#include "GateSettings.h"

#include "GateCommands.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

#include <algorithm>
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
// a process-relative path.
std::optional<QString> followed(const QString& path)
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
        QList<std::pair<QString, QString>> variables{{QStringLiteral("HOME"), home}};
        for (const char* name : kSpelledVariables) {
            const QString value = qEnvironmentVariable(name);
            if (!value.isEmpty())
                variables.append({QString::fromLatin1(name), value});
        }
        for (const auto& [name, value] : variables) {
            out.replace(QStringLiteral("${") + name + u'}', value);
            out.replace(QRegularExpression(QStringLiteral("\\$") + name + QStringLiteral("(?![A-Za-z0-9_])")),
                        value);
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
    addFolder(settings.absolutePath());
    addFolder(dataParent);
    addFile(settings.absolutePath() + QStringLiteral(".conf"));
    // What the settings fall back on under the system configuration folders: a folder named for
    // the maker there is ours as the user's is, and so is a maker-wide file.
    for (const QString& fallback : places.settingsFallbacks) {
        const QFileInfo info(fallback);
        if (info.fileName() == settings.fileName() && info.dir().dirName() == settings.dir().dirName())
            addFolder(info.absolutePath());
        else
            addFile(fallback);
    }
    g.needles << settings.dir().dirName() + u'/' + settings.fileName() << g.files;
    g.needles.removeDuplicates();
    g.names << settings.fileName() << settings.dir().dirName() << QFileInfo(dataParent).fileName();
    g.names.removeAll(QString());
    g.names.removeDuplicates();
    // A needle that holds a name is found only in a text that holds the name too, unless a value
    // the spelling out puts in holds one: then the names alone decide.
    auto holdsName = [&](const QString& text) {
        return std::any_of(g.names.cbegin(), g.names.cend(),
                           [&](const QString& name) { return text.contains(name, Qt::CaseInsensitive); });
    };
    QStringList spelledIn{places.home};
    for (const char* name : kSpelledVariables)
        spelledIn << qEnvironmentVariable(name);
    g.spellingNeeded = !std::all_of(g.needles.cbegin(), g.needles.cend(), holdsName) ||
                       std::any_of(spelledIn.cbegin(), spelledIn.cend(), holdsName);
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

bool namesGuarded(QStringView text, const GuardedPlaces& g, const Places& places)
{
    // The names alone, in any case, wherever they stand: a command may reach the file from any
    // folder, by a relative path or a name put together.
    const QString unquoted = withoutQuoting(text.toString());
    if (std::any_of(g.names.cbegin(), g.names.cend(),
                    [&](const QString& name) { return unquoted.contains(name, Qt::CaseInsensitive); }))
        return true;
    if (!g.spellingNeeded)
        return false;
    const QString spelled = pathsSpelledOut(unquoted, places.home);
    return std::any_of(g.needles.cbegin(), g.needles.cend(),
                       [&](const QString& needle) { return spelled.contains(needle); });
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
