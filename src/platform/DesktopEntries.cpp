#include "DesktopEntries.h"

#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QLocale>
#include <QSet>
#include <QStandardPaths>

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
    QFile file(location);
    if (!file.open(QIODevice::ReadOnly) || file.size() > 1024 * 1024)
        return std::nullopt;
    const QString locale = QLocale().name(); // e.g. pt_BR
    const QString language = locale.section(QLatin1Char('_'), 0, 0);

    QHash<QString, QString> keys;
    bool inMainGroup = false;
    bool sawMainGroup = false;
    while (!file.atEnd()) {
        const QString line = QString::fromUtf8(file.readLine()).trimmed();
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

QList<DesktopEntry> DesktopEntries::all()
{
    QList<DesktopEntry> entries;
    QSet<QString> seenIds;
    QSet<QString> seenLocations;
    const QStringList roots = QStandardPaths::standardLocations(QStandardPaths::ApplicationsLocation);
    for (const QString& root : roots) {
        const QString base = QDir(root).absolutePath() + QLatin1Char('/');
        QDirIterator it(root, {QStringLiteral("*.desktop")}, QDir::Files | QDir::Readable,
                        QDirIterator::Subdirectories | QDirIterator::FollowSymlinks);
        QStringList files;
        while (it.hasNext())
            files << it.next();
        files.sort();
        for (const QString& location : files) {
            QString id = QFileInfo(location).absoluteFilePath().mid(base.size());
            id.chop(int(qstrlen(".desktop")));
            id.replace(QLatin1Char('/'), QLatin1Char('-'));
            if (seenIds.contains(id))
                continue;
            seenIds.insert(id);
            seenLocations.insert(location);
            const QDateTime modified = QFileInfo(location).lastModified();
            auto cached = m_cache.find(location);
            if (cached == m_cache.end() || cached->modified != modified || !cached->entry ||
                cached->entry->id != id)
                cached = m_cache.insert(location, Cached{modified, parse(location, id)});
            if (cached->entry)
                entries.append(*cached->entry);
        }
    }
    for (auto it = m_cache.begin(); it != m_cache.end();) {
        if (seenLocations.contains(it.key()))
            ++it;
        else
            it = m_cache.erase(it);
    }
    return entries;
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
