#pragma once

#include <QString>
#include <QStringView>

// The texts of the simulated file-manager window.
namespace FinderText {

// The window's title: the folder's last path component, or the whole path when that is empty.
QString title(QStringView path);
// "Pasta", "PDF", "Planilha", "Documento" by the exact kind; otherwise by whether it is a folder.
QString kindLabel(QStringView kind, bool isDir);
// "… e mais N itens" for the rows beyond the ones shown ("item" for one); empty when all show.
QString overflowText(qsizetype rowCount, qsizetype shownRows);

} // namespace FinderText
