#include "TextCut.h"

#include <QTextBoundaryFinder>

namespace TextCut {

int graphemeCount(const QString& text)
{
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    int count = 0;
    while (finder.toNextBoundary() > 0)
        ++count;
    return count;
}

QString leftGraphemes(const QString& text, int count)
{
    if (count <= 0)
        return QString();
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    int seen = 0;
    qsizetype pos = 0;
    while (seen < count) {
        pos = finder.toNextBoundary();
        if (pos < 0)
            return text;
        ++seen;
    }
    return text.left(pos);
}

} // namespace TextCut
