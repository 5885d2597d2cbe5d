/*
 * Reads users and groups through the reentrant passwd and group calls, and judges from them
 * whether a group is private to one user. Each lookup copies names into QStrings before its buffer
 * goes away. sharedGroupProblem() works on whatever database it is handed: it looks up the group
 * and the user, then needs both the group's member list and a walk of the accounts, since neither
 * alone shows everyone in the group.
 */
#include "AccountDatabase.h"

#include <grp.h>
#include <mutex>
#include <pwd.h>
#include <unistd.h>

#include <cerrno>
#include <vector>

namespace {

class SystemAccounts : public AccountDatabase
{
public:
    std::optional<User> user(uid_t uid) const override
    {
        std::vector<char> buffer(bufferSize(_SC_GETPW_R_SIZE_MAX));
        passwd entry{};
        passwd* found = nullptr;
        // ERANGE means the entry did not fit, so the call is repeated with twice the room, such as
        // 16384 and then 32768 bytes.
        while (::getpwuid_r(uid, &entry, buffer.data(), buffer.size(), &found) == ERANGE)
            buffer.resize(buffer.size() * 2);
        // Null for an unknown uid and for a failed lookup alike.
        if (!found)
            return std::nullopt;
        return User{QString::fromLocal8Bit(found->pw_name), found->pw_uid, found->pw_gid};
    }

    std::optional<Group> group(gid_t gid) const override
    {
        std::vector<char> buffer(bufferSize(_SC_GETGR_R_SIZE_MAX));
        struct group entry
        {
        };
        struct group* found = nullptr;
        while (::getgrgid_r(gid, &entry, buffer.data(), buffer.size(), &found) == ERANGE)
            buffer.resize(buffer.size() * 2);
        if (!found)
            return std::nullopt;
        Group g{QString::fromLocal8Bit(found->gr_name), {}};
        for (char** member = found->gr_mem; member && *member; ++member)
            g.members << QString::fromLocal8Bit(*member);
        return g;
    }

    QList<User> users() const override
    {
        // The walk's position is the process's own: one walk at a time.
        static std::mutex walking;
        std::lock_guard lock(walking);
        QList<User> all;
        std::vector<char> buffer(bufferSize(_SC_GETPW_R_SIZE_MAX));
        ::setpwent();
        for (;;) {
            passwd entry{};
            passwd* found = nullptr;
            const int rc = ::getpwent_r(&entry, buffer.data(), buffer.size(), &found);
            // Retrying with more room keeps one long entry from ending the walk early.
            if (rc == ERANGE) {
                buffer.resize(buffer.size() * 2);
                continue;
            }
            if (rc != 0 || !found)
                break;
            all << User{QString::fromLocal8Bit(found->pw_name), found->pw_uid, found->pw_gid};
        }
        ::endpwent();
        return all;
    }

private:
    static size_t bufferSize(int name)
    {
        // sysconf gives -1 when the system names no limit; the fallback is only a starting size.
        const long n = ::sysconf(name);
        return n > 0 ? size_t(n) : 16384;
    }
};

} // namespace

const AccountDatabase& AccountDatabase::system()
{
    static const SystemAccounts accounts;
    return accounts;
}

QString sharedGroupProblem(gid_t gid, uid_t uid, const AccountDatabase& accounts)
{
    const std::optional<AccountDatabase::Group> group = accounts.group(gid);
    const QString groupName = group ? group->name : QString::number(gid);
    const std::optional<AccountDatabase::User> me = accounts.user(uid);
    if (!me)
        return QStringLiteral("a conta do uid %1 não foi encontrada").arg(uid);
    if (me->gid != gid)
        return QStringLiteral("o grupo %1 não é o grupo particular de %2").arg(groupName, me->name);
    if (!group)
        return QStringLiteral("o grupo %1 não foi encontrado").arg(gid);
    QStringList others;
    for (const QString& member : group->members)
        if (member != me->name && !others.contains(member))
            others << member;
    // Accounts that have this as their primary group are often missing from the group's own list.
    // With uid 1000 "ana", members "ana" and "bob", and "carla" sharing the primary gid, the
    // message names "bob, carla".
    for (const AccountDatabase::User& u : accounts.users())
        if (u.gid == gid && u.uid != uid && !others.contains(u.name))
            others << u.name;
    if (!others.isEmpty())
        return QStringLiteral("o grupo %1 tem outros membros (%2)")
            .arg(groupName, others.join(QStringLiteral(", ")));
    return QString();
}
