/*
 * Finds installed applications, with their names and icons, by reading desktop entries and
 * mimeapps.list files in the XDG folders. An application is passed around as the path of its
 * desktop file. URLs and files are first reduced to a MIME type; that type is looked up in the
 * lists of defaults, whose ids are resolved to paths, and then in the entries' own declarations.
 * No results are cached, so each lookup reads the files again.
 */
#include "SkinWorkspace.h"

#include "RegularFile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImageReader>
#include <QMimeDatabase>
#include <QStandardPaths>
#include <QUrl>

namespace {

// Not owned: a workspace set here must outlive its use. Null brings the built-in XDG one back.
SkinWorkspace* g_shared = nullptr;

struct DesktopEntry
{
    QString name;
    QString icon;
    QStringList mimeTypes;
    bool hidden = false;
};

// Desktop entries and mimeapps.list files are written by other programs: only a regular file
// of bounded size is read, never a FIFO or a device, and a file that is not is skipped.
constexpr qint64 kMaxListBytes = 1 << 20;

// Null for a missing file and for a refused one, but only the refusal is logged: the search goes
// through many folders that need not have the file.
std::optional<QByteArray> readShared(const QString& path)
{
    RegularFile::ReadResult read = RegularFile::read(path, kMaxListBytes);
    if (!read.data && !read.missing)
        RegularFile::logSkipped(path, read.error);
    return std::move(read.data);
}

// The lines are views into `data`, which must outlive them. A last line without a line feed
// counts, while a final line feed adds no empty line: "a\nb" gives two lines, "a\n" one.
QList<QByteArrayView> linesOf(const QByteArray& data)
{
    QList<QByteArrayView> lines;
    qsizetype start = 0;
    while (start < data.size()) {
        qsizetype end = data.indexOf('\n', start);
        if (end < 0)
            end = data.size();
        lines.append(QByteArrayView(data).sliced(start, end - start));
        start = end + 1;
    }
    return lines;
}

std::optional<DesktopEntry> readEntry(const QString& path)
{
    const std::optional<QByteArray> data = readShared(path);
    if (!data)
        return std::nullopt;
    DesktopEntry entry;
    bool inMain = false;
    bool seenMain = false;
    for (const QByteArrayView raw : linesOf(*data)) {
        const QString line = QString::fromUtf8(raw).trimmed();
        if (line.startsWith(u'[')) {
            // Any other header ends the main group. Groups for desktop actions have their own Name
            // and Icon keys, which would otherwise overwrite the application's.
            inMain = line == QLatin1String("[Desktop Entry]");
            seenMain = seenMain || inMain;
            continue;
        }
        if (!inMain)
            continue;
        const qsizetype eq = line.indexOf(u'=');
        if (eq < 0)
            continue;
        // Keys are compared whole, so a translated "Name[de]" is passed over and the plain Name is
        // kept. Only the first "=" splits, so a value may contain more of them.
        const QString key = line.left(eq).trimmed();
        const QString value = line.mid(eq + 1).trimmed();
        if (key == QLatin1String("Name"))
            entry.name = value;
        else if (key == QLatin1String("Icon"))
            entry.icon = value;
        else if (key == QLatin1String("MimeType"))
            entry.mimeTypes = value.split(u';', Qt::SkipEmptyParts);
        else if (key == QLatin1String("Hidden"))
            entry.hidden = value == QLatin1String("true");
    }
    // Without the main group the file is no desktop entry; with it, missing keys just keep their
    // defaults.
    if (!seenMain)
        return std::nullopt;
    return entry;
}

QStringList applicationDirs()
{
    return QStandardPaths::standardLocations(QStandardPaths::ApplicationsLocation);
}

QString fileNameForId(QString id)
{
    if (!id.endsWith(QLatin1String(".desktop")))
        id += QLatin1String(".desktop");
    return id;
}

// Every visible desktop entry once, the first folder of the search order winning.
QList<QPair<QString, DesktopEntry>> allEntries()
{
    QList<QPair<QString, DesktopEntry>> found;
    QSet<QString> seen;
    for (const QString& dir : applicationDirs()) {
        QStringList names = QDir(dir).entryList({QStringLiteral("*.desktop")}, QDir::Files, QDir::Name);
        for (const QString& name : names) {
            if (seen.contains(name))
                continue;
            // Noted before the entry is read, so a hidden or unreadable file still shadows files
            // of the same name in later folders.
            seen.insert(name);
            const QString path = dir + u'/' + name;
            if (auto entry = readEntry(path); entry && !entry->hidden)
                found.append({path, *entry});
        }
    }
    return found;
}

QStringList mimeAppsLists()
{
    // The order is the precedence: the configuration folders come before the application folders,
    // and the first list with a usable default wins.
    QStringList lists;
    for (const QString& dir : QStandardPaths::standardLocations(QStandardPaths::GenericConfigLocation))
        lists << dir + QLatin1String("/mimeapps.list");
    for (const QString& dir : applicationDirs())
        lists << dir + QLatin1String("/mimeapps.list");
    return lists;
}

QStringList defaultsFor(const QString& listPath, const QString& mimeType)
{
    const std::optional<QByteArray> data = readShared(listPath);
    if (!data)
        return {};
    bool inDefaults = false;
    for (const QByteArrayView raw : linesOf(*data)) {
        const QString line = QString::fromUtf8(raw).trimmed();
        if (line.startsWith(u'[')) {
            inDefaults = line == QLatin1String("[Default Applications]");
            continue;
        }
        if (!inDefaults)
            continue;
        const qsizetype eq = line.indexOf(u'=');
        // The first line for the type decides within this list. Its value may name several ids in
        // order of preference, as in "a.desktop;b.desktop;"; the caller trims and tries them in
        // turn.
        if (eq > 0 && line.left(eq).trimmed() == mimeType)
            return line.mid(eq + 1).split(u';', Qt::SkipEmptyParts);
    }
    return {};
}

} // namespace

SkinWorkspace& SkinWorkspace::shared()
{
    static XdgSkinWorkspace xdg;
    return g_shared ? *g_shared : xdg;
}

void SkinWorkspace::setShared(SkinWorkspace* workspace)
{
    g_shared = workspace;
}

std::optional<QString> XdgSkinWorkspace::applicationForId(const QString& id)
{
    // An id is a bare file name. With a slash, "../x" would lead out of the application folders.
    if (id.isEmpty() || id.contains(u'/'))
        return std::nullopt;
    const QString fileName = fileNameForId(id);
    for (const QString& dir : applicationDirs()) {
        const QString path = dir + u'/' + fileName;
        // A hidden entry ends the search, so it also hides the same id in later folders. An
        // unreadable one does not: the next folder is tried.
        if (auto entry = readEntry(path))
            return entry->hidden ? std::nullopt : std::optional<QString>(path);
    }
    return std::nullopt;
}

std::optional<QString> XdgSkinWorkspace::applicationForMimeType(const QString& mimeType)
{
    // An id that is not installed or is hidden is passed over for the next one. Types are compared
    // by exact name; parent types are not tried.
    for (const QString& list : mimeAppsLists()) {
        for (const QString& id : defaultsFor(list, mimeType)) {
            if (auto path = applicationForId(id.trimmed()))
                return path;
        }
    }
    // With no usable default, the first visible entry that declares the type is taken, by folder
    // order and then by file name.
    for (const auto& [path, entry] : allEntries()) {
        if (entry.mimeTypes.contains(mimeType))
            return path;
    }
    return std::nullopt;
}

std::optional<QString> XdgSkinWorkspace::applicationForUrl(const QString& url)
{
    const QString scheme = QUrl(url).scheme().toLower();
    if (scheme.isEmpty())
        return std::nullopt;
    // A "mailto:" URL becomes "x-scheme-handler/mailto", which desktop entries declare like a file
    // type, so one lookup serves both.
    return applicationForMimeType(QStringLiteral("x-scheme-handler/") + scheme);
}

std::optional<QString> XdgSkinWorkspace::applicationForFile(const QString& path)
{
    const QMimeType type = QMimeDatabase().mimeTypeForFile(path);
    // The default type means that the file was not recognised; looking for its handler would give
    // an unrelated application.
    if (!type.isValid() || type.isDefault())
        return std::nullopt;
    return applicationForMimeType(type.name());
}

std::optional<QString> XdgSkinWorkspace::idOfApplication(const QString& location)
{
    const QFileInfo info(location);
    if (!info.isFile() || info.suffix() != QLatin1String("desktop"))
        return std::nullopt;
    // The suffix stays on, and applicationForId takes the id in that form.
    return info.fileName();
}

std::optional<QString> XdgSkinWorkspace::applicationNamed(const QString& name)
{
    if (name.isEmpty())
        return std::nullopt;
    for (const auto& [path, entry] : allEntries()) {
        // Only the last suffix goes, so "org.example.App.desktop" gives "org.example.App". A name
        // or an id may match, and the first entry matching either wins.
        const QString id = QFileInfo(path).completeBaseName();
        if (entry.name.compare(name, Qt::CaseInsensitive) == 0 || id.compare(name, Qt::CaseInsensitive) == 0)
            return path;
    }
    return std::nullopt;
}

QString XdgSkinWorkspace::nameOfApplication(const QString& location)
{
    if (auto entry = readEntry(location); entry && !entry->name.isEmpty())
        return entry->name;
    // An unreadable or nameless entry still gets a label from its file name.
    return QFileInfo(location).completeBaseName();
}

QIcon XdgSkinWorkspace::iconOfApplication(const QString& location)
{
    const auto entry = readEntry(location);
    if (!entry || entry->icon.isEmpty())
        return QIcon();
    if (QFileInfo(entry->icon).isAbsolute())
        return iconFromFile(entry->icon);
    // Anything but an absolute path is taken as an icon name of the current theme; an unknown name
    // gives a null icon.
    return QIcon::fromTheme(entry->icon);
}

QIcon XdgSkinWorkspace::iconFromFile(const QString& path)
{
    // Another program names this file and it is drawn on the GUI thread: a FIFO would stall the
    // first paint, and a small picture file can still unpack to gigabytes of pixels.
    constexpr qint64 kMaxIconBytes = 4 << 20;
    // At four bytes a pixel, 1024 by 1024 unpacks to 4 MiB.
    constexpr int kMaxIconSide = 1024;
    if (!RegularFile::isRegular(path) || QFileInfo(path).size() > kMaxIconBytes)
        return QIcon();
    if (path.endsWith(QLatin1String(".svg"), Qt::CaseInsensitive) ||
        path.endsWith(QLatin1String(".svgz"), Qt::CaseInsensitive))
        return QIcon(path); // drawn at the size asked for
    QImageReader reader(path);
    // The size is asked for before the icon is made, so an oversized picture is turned down first.
    // A picture whose size the reader cannot tell is refused too.
    const QSize size = reader.size();
    if (!size.isValid() || size.width() > kMaxIconSide || size.height() > kMaxIconSide)
        return QIcon();
    return QIcon(path);
}
