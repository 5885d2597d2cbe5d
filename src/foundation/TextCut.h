#pragma once

#include <QString>

// Lengths and cuts counted in user-perceived characters (grapheme clusters): a letter with its
// combining marks, or an emoji sequence, counts as one.
namespace TextCut {

int graphemeCount(const QString& text);
QString leftGraphemes(const QString& text, int count);

} // namespace TextCut
