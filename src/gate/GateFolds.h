#pragma once

#include <QLocale>
#include <QString>
#include <QStringList>
#include <QStringView>

// How the approval box and the reasons show a value: cut where it is too long, with filler folded
// (runs of blank or repeated lines, long runs of white space) and invisible characters as marks,
// so that no part of a value can hide what runs.
namespace ApprovalGate {

const QLocale& ptBr();

// Where the first `count` characters (grapheme clusters) end, and where the last `count` begin.
qsizetype headEnd(QStringView text, int count);
qsizetype tailStart(QStringView text, int count);
// Characters in a text of any length.
qint64 graphemesIn(QStringView text);

// "… N caracteres omitidos …"
QString omittedMark(qint64 n);
// A text longer than head + tail characters keeps its first `head` and last `tail` characters with
// a line saying how many were left out between them.
QString keepEnds(const QString& text, int head, int tail);

// White space of any kind and the characters that draw nothing like it.
bool isSpacing(char32_t c);
// A character that draws nothing: spacing, other white space, format characters, variation
// selectors and the other invisible joiners.
bool drawsNothing(char32_t c);
bool blankLine(QStringView line);
// Runs of more than 8 spacing characters become one mark with their count.
QString spacingFolded(QStringView line, bool atLineStart = true);
// A bounded piece of a line, for a reason or a fold: `width` characters (as drawn: grapheme
// clusters) starting `lead` characters before offset `at`, with "…" where cut, white space folded
// and every mark applied.
QString linePiece(QStringView line, qsizetype at, int lead, int width);

// A character that takes no room at all: variation selectors, zero-width and other format
// characters, the invisible joiners.
bool drawsNothingAtAll(char32_t c);
// A line's shape: lines that differ only in the numbers of the names in paths under the user's home
// (`home`, as the caller knows it; "~" and "$HOME" too) or the temporary folder share one.
QString shapeOf(QStringView line, QStringView home);

// "1 linha", "1.021 linhas".
QString counted(qint64 n, const char* one, const char* many);
// The lines of a value, without the carriage return of a CR LF.
QStringList valueLines(const QString& value);

} // namespace ApprovalGate
