#pragma once

#include <QList>
#include <QString>
#include <QStringList>

// One contact of a vdir address book (one .vcf file per contact).
struct VCardContact
{
    QString givenName;
    QString familyName;
    QString nickname;
    QString organization;
    QString formattedName;
    QStringList phoneNumbers;
    QStringList emailAddresses;
};

// The user's address books as vdir folders: ~/.local/share/contacts/<book>/*.vcf, the layout
// khard and vdirsyncer keep. Books and files are read in name order.
class VdirContactStore
{
public:
    // Root folder; defaults to $XDG_DATA_HOME/contacts.
    explicit VdirContactStore(QString root = QString());

    // Whether the address books can be read at all (the desktop's stand-in for Contacts access).
    bool isReadable() const;

    QList<VCardContact> allContacts() const;
    // Contacts each of whose query words starts a word of their given, family, full or nick name
    // (case and accents ignored).
    QList<VCardContact> contactsMatchingName(const QString& name) const;

    // Parses one vCard 3.0 or 4.0 text; unfolds lines, decodes escapes and quoted-printable.
    static QList<VCardContact> parse(const QByteArray& text);

private:
    QString m_root;
};
