#include "GateSettings.h"

#include "GateCommands.h"

#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>

#include <algorithm>
#include <pwd.h>
#include <unistd.h>

namespace ApprovalGate {

namespace {

// `path` cleaned and, where it exists, with its links resolved (the rest is appended as written).
QString realForm(const QString& path)
{
    const QString clean = QDir::cleanPath(path);
    QString existing = clean;
    QString rest;
    while (!existing.isEmpty() && existing != QLatin1String("/") && !QFileInfo::exists(existing)) {
        const qsizetype slash = existing.lastIndexOf(u'/');
        if (slash < 0)
            return clean;
        rest.prepend(existing.mid(slash));
        existing = slash > 0 ? existing.left(slash) : QStringLiteral("/");
    }
    const QString real = QFileInfo(existing).canonicalFilePath();
    if (real.isEmpty())
        return clean;
    return QDir::cleanPath(real + rest);
}

QString userName()
{
    static const QString name = [] {
        const passwd* pw = ::getpwuid(::getuid());
        return pw && pw->pw_name ? QString::fromLocal8Bit(pw->pw_name) : QString();
    }();
    return name;
}

// A shell text with the spellings of a path that the shell makes the same undone: quotes and
// backslashes dropped, "~", "~user", $HOME, ${HOME} and the XDG folder variables expanded, repeated
// slashes and "/./" made one slash.
QString pathsSpelledOut(QStringView text, const QString& home)
{
    QString out = withoutQuoting(text.toString());
    QList<std::pair<QString, QString>> variables{{QStringLiteral("HOME"), home}};
    for (const char* name : {"XDG_CONFIG_HOME", "XDG_DATA_HOME"}) {
        const QString value = qEnvironmentVariable(name);
        if (!value.isEmpty())
            variables.append({QString::fromLatin1(name), value});
    }
    for (const auto& [name, value] : variables) {
        out.replace(QStringLiteral("${") + name + u'}', value);
        out.replace(QRegularExpression(QStringLiteral("\\$") + name + QStringLiteral("(?![A-Za-z0-9_])")),
                    value);
    }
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
    static const QRegularExpression slashes(QStringLiteral("/(\\./)*/*"));
    expanded.replace(slashes, QStringLiteral("/"));
    return expanded;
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
    for (const QString& folder : {settings.absolutePath(), dataParent}) {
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
    }
    const QString makerWide = settings.absolutePath() + QStringLiteral(".conf");
    g.files << QDir::cleanPath(makerWide) << realForm(makerWide);
    g.files.removeDuplicates();
    g.needles << settings.dir().dirName() + u'/' + settings.fileName() << g.files;
    g.needles.removeDuplicates();
    g.names << settings.fileName() << settings.dir().dirName() << QFileInfo(dataParent).fileName();
    return g;
}

bool insideGuarded(const QString& path, const GuardedPlaces& g)
{
    for (const QString& form : {QDir::cleanPath(path), realForm(path)}) {
        for (const QString& folder : g.folders) {
            if (form == folder || form.startsWith(folder + u'/'))
                return true;
        }
        if (g.files.contains(form))
            return true;
    }
    return false;
}

// The file a write or edit by the engine's tools lands in, resolved as the engine resolves it: "~"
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
        return QDir::cleanPath(QDir(places.home).absoluteFilePath(p));
    }
    return std::nullopt;
}

bool namesGuarded(QStringView text, const GuardedPlaces& g, const Places& places)
{
    const QString spelled = pathsSpelledOut(text, places.home);
    return std::any_of(g.needles.cbegin(), g.needles.cend(),
                       [&](const QString& needle) { return spelled.contains(needle); });
}

// Where in a line a guarded place is named, roughly: the first of their names.
qsizetype guardedNameAt(QStringView line, const GuardedPlaces& g)
{
    qsizetype best = -1;
    for (const QString& name : g.names) {
        const qsizetype at = line.indexOf(name);
        if (at >= 0 && (best < 0 || at < best))
            best = at;
    }
    return std::max<qsizetype>(best, 0);
}

} // namespace ApprovalGate
