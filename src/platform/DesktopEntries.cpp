#include "DesktopEntries.h"

#include "RegularFile.h"
#include "VuskLog.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QLocale>
#include <QProcess>
#include <QSet>
#include <QStandardPaths>

#include <cerrno>
#include <cstring>

#include <sys/inotify.h>
#include <unistd.h>

namespace {

// Undoes the escapes of a string value: \s \n \t \r \\.
QString unescapeValue(const QString& raw)
{
    QString out;
    out.reserve(raw.size());
    for (qsizetype i = 0; i < raw.size(); ++i) {
        const QChar c = raw.at(i);
        if (c != QLatin1Char('\\') || i + 1 >= raw.size()) {
            out += c;
            continue;
        }
        const QChar n = raw.at(++i);
        switch (n.unicode()) {
        case 's':
            out += QLatin1Char(' ');
            break;
        case 'n':
            out += QLatin1Char('\n');
            break;
        case 't':
            out += QLatin1Char('\t');
            break;
        case 'r':
            out += QLatin1Char('\r');
            break;
        case '\\':
            out += QLatin1Char('\\');
            break;
        default:
            out += c;
            out += n;
        }
    }
    return out;
}

bool programExists(const QString& program)
{
    if (program.contains(QLatin1Char('/'))) {
        const QFileInfo info(program);
        return info.isFile() && info.isExecutable();
    }
    return !QStandardPaths::findExecutable(program).isEmpty();
}

} // namespace

std::optional<DesktopEntry> DesktopEntries::parse(const QString& location, const QString& id)
{
    // Anyone who can write to an application folder chooses what is there: a FIFO, a device or a
    // huge file is skipped like a malformed entry.
    const RegularFile::ReadResult read = RegularFile::read(location, kMaxEntryBytes);
    if (!read.data)
        return std::nullopt;
    const QString locale = QLocale().name(); // e.g. pt_BR
    const QString language = locale.section(QLatin1Char('_'), 0, 0);

    QHash<QString, QString> keys;
    bool inMainGroup = false;
    bool sawMainGroup = false;
    for (const QByteArray& raw : read.data->split('\n')) {
        const QString line = QString::fromUtf8(raw).trimmed();
        if (line.isEmpty() || line.startsWith(QLatin1Char('#')))
            continue;
        if (line.startsWith(QLatin1Char('['))) {
            if (sawMainGroup && inMainGroup)
                break;
            inMainGroup = line == QLatin1String("[Desktop Entry]");
            sawMainGroup = sawMainGroup || inMainGroup;
            continue;
        }
        if (!inMainGroup)
            continue;
        const qsizetype eq = line.indexOf(QLatin1Char('='));
        if (eq <= 0)
            continue;
        const QString key = line.left(eq).trimmed();
        if (!keys.contains(key))
            keys.insert(key, line.mid(eq + 1).trimmed());
    }
    if (!sawMainGroup)
        return std::nullopt;
    auto value = [&](const QString& key) { return unescapeValue(keys.value(key)); };
    auto isTrue = [&](const QString& key) { return keys.value(key) == QLatin1String("true"); };

    if (keys.value(QStringLiteral("Type")) != QLatin1String("Application") ||
        isTrue(QStringLiteral("Hidden")))
        return std::nullopt;
    const QString tryExec = value(QStringLiteral("TryExec"));
    if (!tryExec.isEmpty() && !programExists(tryExec))
        return std::nullopt;

    DesktopEntry entry;
    entry.id = id;
    entry.location = location;
    entry.untranslatedName = value(QStringLiteral("Name"));
    entry.name = entry.untranslatedName;
    for (const QString& tag : {locale, language}) {
        const QString localized = QStringLiteral("Name[%1]").arg(tag);
        if (keys.contains(localized)) {
            entry.name = value(localized);
            break;
        }
    }
    entry.exec = value(QStringLiteral("Exec"));
    entry.icon = value(QStringLiteral("Icon"));
    entry.workingDirectory = value(QStringLiteral("Path"));
    entry.startupWMClass = value(QStringLiteral("StartupWMClass"));
    entry.noDisplay = isTrue(QStringLiteral("NoDisplay"));
    return entry;
}

struct DesktopEntries::Private
{
    struct Watch
    {
        QString folder;
        QString child; // for a watch on the nearest existing parent of a missing folder: its name there
    };
    struct Cached
    {
        QDateTime modified;
        std::optional<DesktopEntry> entry;
    };

    int inotify = -1;
    QHash<int, Watch> watches;
    bool stale = true;      // read the folders again before answering
    bool unwatched = false; // some folder could not be watched: read them again at every question
    bool warned = false;
    QHash<QString, Cached> cache; // by location

    QList<DesktopEntry> entries;
    // Index of the first entry (in `entries`) with each key.
    QHash<QString, qsizetype> byStartupClass, byId, byIdLastPart, byProgram;

    ~Private() { closeWatches(); }

    void closeWatches()
    {
        if (inotify >= 0)
            ::close(inotify);
        inotify = -1;
        watches.clear();
    }

    void warnOnce(const QString& why)
    {
        if (warned)
            return;
        warned = true;
        VuskLog::log(QStringLiteral("apps"),
                     QStringLiteral("pastas de aplicativos lidas a cada consulta: %1").arg(why));
    }

    bool watch(const QString& folder, uint32_t mask, const QString& child = QString())
    {
        if (inotify < 0)
            return false;
        const int wd = ::inotify_add_watch(inotify, QFile::encodeName(folder).constData(), mask | IN_ONLYDIR);
        if (wd < 0) {
            unwatched = true;
            warnOnce(QString::fromLocal8Bit(std::strerror(errno)));
            return false;
        }
        watches.insert(wd, Watch{folder, child});
        return true;
    }

    // Reads what inotify has queued; any change to a watched folder makes the index stale.
    void takeEvents()
    {
        if (inotify < 0)
            return;
        alignas(inotify_event) char buffer[16384];
        for (;;) {
            const ssize_t n = ::read(inotify, buffer, sizeof buffer);
            if (n < 0 && errno == EINTR)
                continue;
            if (n <= 0)
                return;
            for (ssize_t at = 0; at + ssize_t(sizeof(inotify_event)) <= n;) {
                const auto* event = reinterpret_cast<const inotify_event*>(buffer + at);
                at += ssize_t(sizeof(inotify_event) + event->len);
                const QString name = event->len ? QFile::decodeName(event->name) : QString();
                const auto found = watches.constFind(event->wd);
                if ((event->mask & (IN_Q_OVERFLOW | IN_IGNORED)) || found == watches.constEnd()) {
                    stale = true;
                    continue;
                }
                if (!found->child.isEmpty()) {
                    stale = stale || name == found->child || (event->mask & (IN_DELETE_SELF | IN_MOVE_SELF));
                    continue;
                }
                stale = true;
                // Rewritten within the same clock tick as it was first read: read it again anyway.
                if (!name.isEmpty())
                    cache.remove(found->folder + QLatin1Char('/') + name);
            }
        }
    }

    // A missing application folder: watch the nearest parent that exists, for the folder's creation.
    void watchForCreation(const QString& folder)
    {
        QString path = QDir::cleanPath(QDir(folder).absolutePath());
        for (int depth = 0; depth < 64 && path != QLatin1String("/"); ++depth) {
            const QFileInfo info(path);
            const QString parent = info.absolutePath();
            if (QFileInfo(parent).isDir()) {
                watch(parent,
                      IN_CREATE | IN_MOVED_TO | IN_DELETE | IN_MOVED_FROM | IN_DELETE_SELF | IN_MOVE_SELF,
                      info.fileName());
                // Created between the look and the watch.
                if (QFileInfo(path).exists())
                    stale = true;
                return;
            }
            path = parent;
        }
    }

    // Watches `folder` before listing it, so nothing created meanwhile goes unseen.
    void walk(const QString& folder, int depth, QSet<QString>& visited, QStringList& files)
    {
        const QString canonical = QFileInfo(folder).canonicalFilePath();
        if (depth > 16 || canonical.isEmpty() || visited.contains(canonical))
            return;
        visited.insert(canonical);
        watch(folder, IN_CREATE | IN_DELETE | IN_MOVED_FROM | IN_MOVED_TO | IN_CLOSE_WRITE | IN_MODIFY |
                          IN_ATTRIB | IN_DELETE_SELF | IN_MOVE_SELF);
        const QDir dir(folder);
        for (const QFileInfo& info :
             dir.entryInfoList({QStringLiteral("*.desktop")}, QDir::Files | QDir::Readable))
            files << info.absoluteFilePath();
        for (const QFileInfo& info : dir.entryInfoList(QDir::Dirs | QDir::NoDotAndDotDot))
            walk(info.absoluteFilePath(), depth + 1, visited, files);
    }

    void rescan()
    {
        closeWatches();
        stale = unwatched = false;
        inotify = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
        if (inotify < 0) {
            unwatched = true;
            warnOnce(QString::fromLocal8Bit(std::strerror(errno)));
        }

        entries.clear();
        QSet<QString> seenIds;
        QSet<QString> seenLocations;
        const QStringList roots = QStandardPaths::standardLocations(QStandardPaths::ApplicationsLocation);
        for (const QString& root : roots) {
            if (!QFileInfo(root).isDir()) {
                watchForCreation(root);
                continue;
            }
            const QString base = QDir(root).absolutePath() + QLatin1Char('/');
            QStringList files;
            QSet<QString> visited;
            walk(QDir(root).absolutePath(), 0, visited, files);
            files.sort();
            for (const QString& location : files) {
                QString id = location.mid(base.size());
                id.chop(int(qstrlen(".desktop")));
                id.replace(QLatin1Char('/'), QLatin1Char('-'));
                if (seenIds.contains(id))
                    continue;
                seenIds.insert(id);
                seenLocations.insert(location);
                const QDateTime modified = QFileInfo(location).lastModified();
                auto cached = cache.find(location);
                if (cached == cache.end() || cached->modified != modified || !cached->entry ||
                    cached->entry->id != id)
                    cached = cache.insert(location, Cached{modified, DesktopEntries::parse(location, id)});
                if (cached->entry)
                    entries.append(*cached->entry);
            }
        }
        for (auto it = cache.begin(); it != cache.end();) {
            if (seenLocations.contains(it.key()))
                ++it;
            else
                it = cache.erase(it);
        }
        index();
    }

    void index()
    {
        byStartupClass.clear();
        byId.clear();
        byIdLastPart.clear();
        byProgram.clear();
        auto add = [](QHash<QString, qsizetype>& map, const QString& key, qsizetype i) {
            if (!key.isEmpty() && !map.contains(key))
                map.insert(key, i);
        };
        for (qsizetype i = 0; i < entries.size(); ++i) {
            const DesktopEntry& e = entries.at(i);
            add(byStartupClass, e.startupWMClass, i);
            add(byId, e.id.toCaseFolded(), i);
            add(byIdLastPart, e.id.section(QLatin1Char('.'), -1).toCaseFolded(), i);
            if (const std::optional<QStringList> args = DesktopEntries::arguments(e))
                add(byProgram, QFileInfo(args->first()).fileName().toCaseFolded(), i);
        }
    }

    void refresh()
    {
        takeEvents();
        if (stale || unwatched)
            rescan();
    }
};

DesktopEntries::DesktopEntries() : d(std::make_unique<Private>()) {}

DesktopEntries::~DesktopEntries() = default;

QList<DesktopEntry> DesktopEntries::all()
{
    d->refresh();
    return d->entries;
}

std::optional<DesktopEntry> DesktopEntries::forWindow(const QString& className, const QString& instance)
{
    if (className.isEmpty() && instance.isEmpty())
        return std::nullopt;
    d->refresh();
    // The first entry (in folder order) that any key of a rule finds; the rules in order.
    auto first = [](std::initializer_list<std::pair<const QHash<QString, qsizetype>*, QString>> lookups) {
        qsizetype best = -1;
        for (const auto& [map, key] : lookups) {
            if (key.isEmpty())
                continue;
            const auto found = map->constFind(key);
            if (found != map->constEnd() && (best < 0 || *found < best))
                best = *found;
        }
        return best;
    };
    const QString cls = className.toCaseFolded();
    const QString inst = instance.toCaseFolded();
    qsizetype at = first({{&d->byStartupClass, className}, {&d->byStartupClass, instance}});
    if (at < 0)
        at = first({{&d->byId, cls}, {&d->byId, inst}, {&d->byIdLastPart, cls}});
    if (at < 0)
        at = first({{&d->byProgram, inst}});
    if (at < 0)
        return std::nullopt;
    return d->entries.at(at);
}

std::optional<QStringList> DesktopEntries::arguments(const DesktopEntry& entry, QString* error)
{
    auto fail = [&](const QString& why) -> std::optional<QStringList> {
        if (error)
            *error = why;
        return std::nullopt;
    };
    const QString& exec = entry.exec;
    QStringList args;
    QString current;
    bool inToken = false; // something (even an empty quoted text) was started
    bool hadText = false; // the token holds more than dropped field codes
    bool inQuote = false;
    auto endToken = [&]() {
        if (inToken && hadText)
            args << current;
        current.clear();
        inToken = hadText = false;
    };
    for (qsizetype i = 0; i < exec.size(); ++i) {
        const QChar c = exec.at(i);
        if (inQuote) {
            if (c == QLatin1Char('"')) {
                inQuote = false;
            } else if (c == QLatin1Char('\\') && i + 1 < exec.size() &&
                       QStringLiteral("\"`$\\").contains(exec.at(i + 1))) {
                current += exec.at(++i);
            } else if (c == QLatin1Char('%') && i + 1 < exec.size() && exec.at(i + 1) == QLatin1Char('%')) {
                current += QLatin1Char('%');
                ++i;
            } else {
                current += c;
            }
            continue;
        }
        if (c == QLatin1Char(' ') || c == QLatin1Char('\t') || c == QLatin1Char('\n')) {
            endToken();
            continue;
        }
        inToken = true;
        if (c == QLatin1Char('"')) {
            inQuote = true;
            hadText = true;
            continue;
        }
        if (c != QLatin1Char('%')) {
            current += c;
            hadText = true;
            continue;
        }
        if (i + 1 >= exec.size())
            return fail(QStringLiteral("'%' solto no fim da linha Exec"));
        const QChar code = exec.at(++i);
        switch (code.unicode()) {
        case '%':
            current += QLatin1Char('%');
            hadText = true;
            break;
        case 'f':
        case 'F':
        case 'u':
        case 'U':
        case 'd':
        case 'D':
        case 'n':
        case 'N':
        case 'v':
        case 'm':
            break; // no files or URLs are passed; the deprecated codes expand to nothing
        case 'i': {
            const bool alone =
                current.isEmpty() && !hadText && (i + 1 >= exec.size() || exec.at(i + 1) == QLatin1Char(' '));
            if (alone && !entry.icon.isEmpty()) {
                args << QStringLiteral("--icon") << entry.icon;
            }
            break;
        }
        case 'c':
            current += entry.name;
            hadText = true;
            break;
        case 'k':
            current += entry.location;
            hadText = true;
            break;
        default:
            return fail(QStringLiteral("código de campo desconhecido '%%1' na linha Exec").arg(code));
        }
    }
    if (inQuote)
        return fail(QStringLiteral("aspas sem fechar na linha Exec"));
    endToken();
    if (args.isEmpty() || args.first().isEmpty())
        return fail(QStringLiteral("linha Exec vazia"));
    return args;
}

std::optional<QStringList> DesktopEntries::command(const DesktopEntry& entry, QString* error)
{
    std::optional<QStringList> args = arguments(entry, error);
    if (!args)
        return std::nullopt;
    const QString named = args->first();
    if (!named.contains(QLatin1Char('/')))
        (*args)[0] = QStandardPaths::findExecutable(named);
    if (args->first().isEmpty()) {
        if (error)
            *error = QStringLiteral("programa %1 não encontrado").arg(named);
        return std::nullopt;
    }
    return args;
}

bool DesktopEntries::startDetached(const QString& program, const QStringList& arguments,
                                   const QString& workingDirectory, QString* error)
{
    QProcess process;
    process.setProgram(program);
    process.setArguments(arguments);
    if (!workingDirectory.isEmpty())
        process.setWorkingDirectory(workingDirectory);
    process.setStandardInputFile(QProcess::nullDevice());
    if (process.startDetached())
        return true;
    if (error)
        *error = process.errorString();
    return false;
}
