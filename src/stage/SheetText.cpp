/*
 * Computes the spreadsheet window's texts and width from plain values, without any state.
 */
#include "SheetText.h"

#include <algorithm>

namespace SheetText {

QString columnLetter(qsizetype index)
{
    QString letters;
    // The -1 makes up for there being no zero digit: 27 gives "B", then 27 / 26 - 1 = 0 gives "A",
    // then -1 ends the loop, so "AB".
    for (qsizetype n = index; n >= 0; n = n / 26 - 1)
        letters.prepend(QChar(u'A' + char16_t(n % 26)));
    return letters;
}

qsizetype columnCount(const QStringList& columns, const QList<QStringList>& rows)
{
    qsizetype count = columns.size();
    for (const QStringList& row : rows)
        count = std::max(count, row.size());
    return count;
}

QString windowTitle(const QString& title)
{
    return title + QStringLiteral(" — Excel");
}

QString formulaText(const std::optional<QString>& formula, const QStringList& columns)
{
    // A formula that is set is returned even when its text is empty.
    if (formula)
        return *formula;
    return columns.isEmpty() ? QString() : columns.first();
}

QString rowCounter(qsizetype dataRows, qsizetype shownRows)
{
    if (shownRows < 0 || dataRows <= shownRows)
        return QString();
    return QStringLiteral("mostrando %1 de %2").arg(shownRows).arg(dataRows);
}

} // namespace SheetText
