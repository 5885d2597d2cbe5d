// Where the paths of one shell text lead through links, for the settings guard: each folder is
// looked up once and kept, nothing is asked of the file system below a folder that is not there,
// and every call counts against the text's bound (past it where a path leads is not known).

#include "GateSettingsParts.h"

#include <QDir>
#include <QFile>

#include <climits>

namespace ApprovalGate::settings {

namespace {

// A folder of more parts than this is followed without keeping what was learned of its parts.
constexpr int kMostKeptParts = 64;

} // namespace

std::optional<Leads::Place> Leads::of(QStringView path, const QString* whole, int limit)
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
            // Past the calls allowed nothing new is asked of the file system (step tells nothing).
            if (m_calls >= limit)
                return std::nullopt;
            const Place end = step(above, name, limit);
            if (!end.known)
                return std::nullopt;
            known = m_ends.insert(key, end);
            m_endNames.insert(qHash(QStringView(key).mid(key.lastIndexOf(u'/') + 1)));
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

bool Leads::missing(QStringView path, int limit)
{
    if (path.size() >= PATH_MAX)
        return true; // nothing is opened in it
    const Place& place = folderOf(path, limit);
    return place.known && !place.there;
}

Leads::Place Leads::step(const Place& from, QStringView part, int limit)
{
    if (!from.known || part.isEmpty() || part == QLatin1String("."))
        return from;
    if (part == QLatin1String(".."))
        return Place{from.at.left(std::max<qsizetype>(0, from.at.lastIndexOf(u'/'))), from.there, true};
    QString next;
    next.reserve(from.at.size() + 1 + part.size());
    next.append(from.at).append(u'/').append(part);
    if (!from.there)
        return Place{std::move(next), false, true};
    if (processRelative(next))
        return Place{std::move(next), true, false};
    if (m_calls >= limit)
        return Place{std::move(next), true, false};
    ++m_calls;
    const QByteArray encoded = QFile::encodeName(next);
    Stat st{};
    if (::lstat(encoded.constData(), &st) != 0)
        return Place{std::move(next), false, true};
    const auto shared = [](const Stat& s) -> std::optional<std::pair<dev_t, ino_t>> {
        if (S_ISREG(s.st_mode) && s.st_nlink > 1)
            return std::pair{s.st_dev, s.st_ino};
        return std::nullopt;
    };
    if (!S_ISLNK(st.st_mode))
        return Place{std::move(next), true, true, shared(st)};
    const std::optional<QString> to = followed(next, &m_calls);
    if (!to)
        return Place{std::move(next), true, false};
    ++m_calls;
    const bool there = ::stat(QFile::encodeName(*to).constData(), &st) == 0;
    return Place{*to, there, true, there ? shared(st) : std::nullopt};
}

const Leads::Place& Leads::folderOf(QStringView above, int limit)
{
    for (const Recent& recent : m_recent) {
        if (recent.used && recent.text == above)
            return recent.place;
    }
    const QString key = above.toString();
    auto known = m_parents.constFind(key);
    if (known == m_parents.cend()) {
        // Past the text's bound a folder not met before is not looked into, nor kept.
        static const Place unknown{QString(), true, false};
        if (m_calls >= limit)
            return unknown;
        known = m_parents.insert(key, folder(key, limit));
    }
    Recent& slot = m_recent[size_t(m_nextRecent++ % qsizetype(m_recent.size()))];
    slot = Recent{key, *known, true};
    return slot.place;
}

Leads::Place Leads::folder(const QString& path, int limit)
{
    const QList<QStringView> parts = QStringView(path).split(u'/', Qt::SkipEmptyParts);
    Place at;
    QString key;
    for (qsizetype i = 0; i < parts.size(); ++i) {
        // Below a folder that is not there nothing is a link: the rest is taken as written, at
        // once (a part at a time would copy the path once for each of its parts).
        if (at.known && !at.there) {
            QString rest = at.at;
            for (qsizetype j = i; j < parts.size(); ++j)
                rest.append(u'/').append(parts.at(j));
            at.at = rest.isEmpty() ? QString() : QDir::cleanPath(rest);
            if (at.at == QLatin1String("/"))
                at.at.clear();
            return at;
        }
        if (!at.known)
            return at;
        if (parts.size() > kMostKeptParts) {
            at = step(at, parts.at(i), limit);
            continue;
        }
        key += u'/';
        key += parts.at(i);
        const auto known = m_folders.constFind(key);
        if (known != m_folders.cend()) {
            at = *known;
            continue;
        }
        at = step(at, parts.at(i), limit);
        if (at.known)
            m_folders.insert(key, at);
    }
    return at;
}

} // namespace ApprovalGate::settings
