/*
 * Derives the file-manager window's Portuguese texts from the values passed in, keeping no state.
 */
#include "FinderText.h"

#include "PathText.h"

namespace FinderText {

QString title(QStringView path)
{
    const QString last = PathText::lastPathComponent(path);
    return last.isEmpty() ? path.toString() : last;
}

QString kindLabel(QStringView kind, bool isDir)
{
    // The comparison is case-sensitive, and a known kind wins over isDir: "pdf" with isDir set is
    // still "PDF".
    if (kind == u"folder")
        return QStringLiteral("Pasta");
    if (kind == u"pdf")
        return QStringLiteral("PDF");
    if (kind == u"xls")
        return QStringLiteral("Planilha");
    if (kind == u"doc")
        return QStringLiteral("Documento");
    return isDir ? QStringLiteral("Pasta") : QStringLiteral("Arquivo");
}

QString overflowText(qsizetype rowCount, qsizetype shownRows)
{
    const qsizetype more = rowCount - shownRows;
    // A shown count above the total gives a negative remainder and so no text.
    if (shownRows < 0 || more <= 0)
        return QString();
    return QStringLiteral("… e mais %1 %2").arg(more).arg(more == 1 ? QStringLiteral("item") : QStringLiteral("itens"));
}

} // namespace FinderText
