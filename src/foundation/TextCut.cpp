/*
 * Counts, cuts, trims and searches text without changing its input. The grapheme functions step
 * through Qt's boundary finder, while the trim and the search compare single UTF-16 units.
 */
#include "TextCut.h"

#include <QTextBoundaryFinder>

namespace TextCut {

int graphemeCount(const QString& text)
{
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    int count = 0;
    // The finder starts at 0 and returns -1 past the end, so empty text counts 0, and an e with a
    // combining accent followed by an a counts 2.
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
        // The text ran out before the count was reached, so it is returned whole.
        if (pos < 0)
            return text;
        ++seen;
    }
    return text.left(pos);
}

QString trimBlanks(const QString& text)
{
    auto blank = [](QChar c) { return c == QLatin1Char('\t') || c.category() == QChar::Separator_Space; };
    qsizetype begin = 0, end = text.size();
    while (begin < end && blank(text[begin]))
        ++begin;
    while (end > begin && blank(text[end - 1]))
        --end;
    return text.mid(begin, end - begin);
}

bool containsAsciiNoCase(QStringView text, QLatin1StringView needle)
{
    const qsizetype n = needle.size();
    if (n == 0)
        return true;
    auto lower = [](char16_t c) { return c >= u'A' && c <= u'Z' ? char16_t(c + 32) : c; };
    const char16_t first = char16_t(needle[0].unicode());
    // The bound keeps i + k inside the text, and a needle longer than the text skips the loop.
    for (qsizetype i = 0; i + n <= text.size(); ++i) {
        if (lower(text[i].unicode()) != first)
            continue;
        qsizetype k = 1;
        while (k < n && lower(text[i + k].unicode()) == char16_t(needle[k].unicode()))
            ++k;
        if (k == n)
            return true;
    }
    return false;
}

} // namespace TextCut
