#pragma once

#include <QString>

// Lengths and cuts counted in user-perceived characters (grapheme clusters): a letter with its
// combining marks, or an emoji sequence, counts as one.
namespace TextCut {

int graphemeCount(const QString& text);
QString leftGraphemes(const QString& text, int count);

// Trims horizontal blanks (Unicode space separators and the tab) from both ends; line breaks stay.
QString trimBlanks(const QString& text);

// Whether `text` holds `needle` (lower-case ASCII) with its ASCII letters in either case, as a
// search of the lower-cased text would find it, without making a lower-cased copy of a text that
// may be megabytes long.
bool containsAsciiNoCase(QStringView text, QLatin1StringView needle);

} // namespace TextCut
