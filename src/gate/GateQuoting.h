#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringView>

// The older, character-level reading of a command's quoting that the command texts are matched
// in: quotes and backslashes dropped, $'…' escapes read both as written and decoded. It reads more
// than the shell does (a quoted separator parts nothing, a quoted command is still read), never
// less; the shell reader (ShellReader.h) reads what bash runs.
namespace ApprovalGate {

// How the shell takes a code unit of a scanned text.
enum Mark : char {
    kQuoted = 1,     // inside quotes, after a backslash or decoded from an escape
    kDescriptor = 2, // the number (or {name}) a redirection is written on: no word of the command
    kTarget = 4,     // the word a redirection reads or writes
};

bool blank(char16_t c);
bool separator(char16_t c);

// A text as the shell reads its quoting. Where $'…' quotes hold escapes it is read twice: with the
// escapes as written and decoded; `joint` between the two readings, and `second` where the second
// starts. With `origin`, each kept character's offset in `text`; with `marks`, each one's Mark.
QString unquoted(QStringView text, char16_t joint, QList<qsizetype>* origin, QByteArray* marks,
                 qsizetype* second);

// Quotes and backslashes dropped, also the "$" that opens a $'…' or $"…" quote. Where a $'…'
// quote holds escapes, the text follows once more with them decoded as bash decodes them, after a
// line feed. With `origin`, each kept character's offset in `text` is recorded too.
QString withoutQuoting(const QString& text, QList<qsizetype>* origin = nullptr);

// Lower-cased in place, each character by its simple mapping, so that every code unit keeps its
// place.
void lowerInPlace(QString& text);

} // namespace ApprovalGate
