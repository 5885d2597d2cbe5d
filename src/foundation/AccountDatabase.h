#pragma once

#include <QList>
#include <QString>
#include <QStringList>

#include <optional>
#include <sys/types.h>

// The accounts as the system's name service knows them (passwd and group, through NSS). Tests may
// hand the trust rule a database of their own.
class AccountDatabase
{
public:
    struct User
    {
        QString name;
        uid_t uid = 0;
        gid_t gid = 0; // primary group
    };
    struct Group
    {
        QString name;
        QStringList members; // accounts that list it as a supplementary group
    };

    virtual ~AccountDatabase() = default;
    virtual std::optional<User> user(uid_t uid) const = 0;
    virtual std::optional<Group> group(gid_t gid) const = 0;
    // Every account; empty when the database cannot be walked.
    virtual QList<User> users() const = 0;

    // getpwuid_r, getgrgid_r and a walk of getpwent_r.
    static const AccountDatabase& system();
};

// Why group `gid` writing to a folder of user `uid` is not safe; empty when it is the user's own
// private group: the user's primary group, listed by no other account and the primary group of no
// other account (the rule OpenSSH applies on Debian).
QString sharedGroupProblem(gid_t gid, uid_t uid, const AccountDatabase& accounts);
