#pragma once

// The least the gate asks for a command, worked out here from the command table's texts alone:
// the lower-cased text holds one of the 17 texts, except where a text that starts with a letter
// follows a letter or digit ("pseudo ls", "firm -r"). The gate reads commands far more closely
// than this, but never asks less. Kept apart from the gate's own code so that the tests judge it
// from the outside.

#include <QChar>
#include <QString>
#include <QStringList>

namespace GateFloor {

inline const QStringList& texts()
{
    static const QStringList list{
        QStringLiteral("rm -rf"),       QStringLiteral("rm -r"),       QStringLiteral("sudo "),
        QStringLiteral("mkfs"),         QStringLiteral("drop table"),  QStringLiteral("git push --force"),
        QStringLiteral("shutdown"),     QStringLiteral("empty trash"), QStringLiteral("esvaziar a lixeira"),
        QStringLiteral("send message"), QStringLiteral("delete "),     QStringLiteral("keystroke return"),
        QStringLiteral("key code 36"),  QStringLiteral("://send"),     QStringLiteral("mailto:"),
        QStringLiteral("sms:"),         QStringLiteral("whatsapp:")};
    return list;
}

// Whether the code point that ends just before `at` in `s` is a letter or a digit (of any
// script: the widest reading of the exception, so the floor never claims more than it must).
inline bool letterOrDigitBefore(const QString& s, qsizetype at)
{
    if (at <= 0)
        return false;
    const QChar c = s[at - 1];
    if (c.isLowSurrogate() && at >= 2 && s[at - 2].isHighSurrogate())
        return QChar::isLetterOrNumber(QChar::surrogateToUcs4(s[at - 2], c));
    return c.isLetterOrNumber();
}

// The first table text the floor finds in `command` (its index in texts()), or -1.
inline int firstText(const QString& command)
{
    const QString lower = command.toLower();
    for (int k = 0; k < texts().size(); ++k) {
        const QString& t = texts()[k];
        const bool letter = t.front().isLetter();
        for (qsizetype at = lower.indexOf(t); at >= 0; at = lower.indexOf(t, at + 1)) {
            if (!letter || !letterOrDigitBefore(lower, at))
                return k;
        }
    }
    return -1;
}

inline bool asks(const QString& command)
{
    return firstText(command) >= 0;
}

} // namespace GateFloor
