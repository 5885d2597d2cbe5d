#pragma once

#include <QString>

// Lengths and cuts counted in user-perceived characters (grapheme clusters): a letter with its
// combining marks, or an emoji sequence, counts as one.
namespace TextCut {

int graphemeCount(const QString& text);
QString leftGraphemes(const QString& text, int count);

// Trims horizontal blanks (Unicode space separators and the tab) from both ends; line breaks stay.
QString trimBlanks(const QString& text);

} // namespace TextCut
