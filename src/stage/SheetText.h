#pragma once

#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

// The texts and the width of the simulated spreadsheet window.
namespace SheetText {

// Spreadsheet column name, bijective base 26: 0 "A", 25 "Z", 26 "AA", 701 "ZZ", 702 "AAA".
// Empty for a negative index.
QString columnLetter(qsizetype index);
// The number of lettered columns: the header's width or the longest row's, every row counted
// (also those that do not show).
qsizetype columnCount(const QStringList& columns, const QList<QStringList>& rows);
// "<title> — Excel".
QString windowTitle(const QString& title);
// The formula when there is one, else the first header cell, else nothing.
QString formulaText(const std::optional<QString>& formula, const QStringList& columns);
// "mostrando 12 de 13" when rows were left out; empty when all show.
QString rowCounter(qsizetype dataRows, qsizetype shownRows);

} // namespace SheetText
