// The list model of the file-manager window and the grid model of the spreadsheet window, each
// watched by a model tester from before its first data.
#include "FileListModel.h"
#include "SheetTableModel.h"

#include <QAbstractItemModelTester>
#include <QSignalSpy>
#include <QTest>

namespace {

QList<FileRow> rowsNamed(int count)
{
    QList<FileRow> rows;
    for (int i = 0; i < count; ++i)
        rows.append(FileRow(QStringLiteral("arquivo %1.pdf").arg(i), QStringLiteral("01/03/25 10:00"),
                            QStringLiteral("1 KB"), QStringLiteral("pdf"), false));
    return rows;
}

QVariant cell(const SheetTableModel& model, int row, int column, int role = Qt::DisplayRole)
{
    return model.data(model.index(row, column), role);
}

} // namespace

class WindowModelsTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void fileListPresentsUpToItsLimit()
    {
        FileListModel model;
        QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
        QCOMPARE(model.rowCount(), 0);
        QCOMPARE(model.overflowText(), QString());

        model.setLimit(14);
        const QList<FileRow> rows = rowsNamed(40);
        model.setListing(QStringLiteral("/home/ana/Downloads/"), rows);
        QCOMPARE(model.title(), QStringLiteral("Downloads"));
        QCOMPARE(model.totalCount(), 40);
        QCOMPARE(model.rowCount(), 14);
        QCOMPARE(model.overflowText(), QStringLiteral("… e mais 26 itens"));
        // The first rows, in the listing's order.
        for (int i = 0; i < 14; ++i)
            QCOMPARE(model.data(model.index(i), FileListModel::NameRole).toString(), rows.at(i).name);
        QCOMPARE(model.data(model.index(3), FileListModel::IdRole).toString(),
                 rows.at(3).id.toString(QUuid::WithoutBraces));

        // Raising and lowering the limit inserts and removes rows at the end.
        QSignalSpy inserted(&model, &QAbstractItemModel::rowsInserted);
        model.setLimit(-1);
        QCOMPARE(model.rowCount(), 40);
        QCOMPARE(inserted.count(), 1);
        QCOMPARE(inserted.first().at(1).toInt(), 14);
        QCOMPARE(model.overflowText(), QString());
        model.setLimit(0);
        QCOMPARE(model.rowCount(), 0);
        QCOMPARE(model.overflowText(), QStringLiteral("… e mais 40 itens"));
        model.setLimit(100);
        QCOMPARE(model.rowCount(), 40);

        // A new listing replaces the old one.
        model.setLimit(14);
        model.setListing(QStringLiteral("/"), rowsNamed(15));
        QCOMPARE(model.title(), QStringLiteral("/"));
        QCOMPARE(model.rowCount(), 14);
        QCOMPARE(model.overflowText(), QStringLiteral("… e mais 1 item"));
        model.setListing(QString(), {});
        QCOMPARE(model.title(), QString());
        QCOMPARE(model.rowCount(), 0);
        QCOMPARE(model.overflowText(), QString());
    }

    void fileListRolesAndLoading()
    {
        FileListModel model;
        QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
        model.loadRows(QStringLiteral("/home/ana/Documentos"),
                       {QVariantMap{{"name", "Contratos"}, {"modified", "—"}, {"size", "--"}, {"kind", "folder"},
                                    {"isDir", true}},
                        QVariantMap{{"name", "Notas"}, {"modified", "02/03/25 08:47"}, {"size", "41 KB"},
                                    {"kind", "generic"}, {"isDir", true}},
                        QVariantMap{{"name", "<b>negrito</b>.Pdf"}, {"kind", "Pdf"}},
                        QVariant(QStringLiteral("not a map"))});
        QCOMPARE(model.rowCount(), 4);
        const auto at = [&](int row, int role) { return model.data(model.index(row), role); };
        QCOMPARE(at(0, FileListModel::KindLabelRole).toString(), QStringLiteral("Pasta"));
        QCOMPARE(at(0, FileListModel::ModifiedRole).toString(), QStringLiteral("—"));
        QCOMPARE(at(1, FileListModel::KindLabelRole).toString(), QStringLiteral("Pasta"));
        QCOMPARE(at(1, FileListModel::IsDirRole).toBool(), true);
        QCOMPARE(at(2, FileListModel::NameRole).toString(), QStringLiteral("<b>negrito</b>.Pdf"));
        QCOMPARE(at(2, FileListModel::KindLabelRole).toString(), QStringLiteral("Arquivo"));
        // Something that is not a row still takes its place, with nothing in it.
        QCOMPARE(at(3, FileListModel::NameRole).toString(), QString());
        QCOMPARE(at(3, FileListModel::KindLabelRole).toString(), QStringLiteral("Arquivo"));
        // Every row has an id of its own.
        QVERIFY(at(0, FileListModel::IdRole).toString() != at(1, FileListModel::IdRole).toString());

        // The made-up listing puts folders first and reaches any size.
        model.loadFixture(QStringLiteral("/tmp"), 100000);
        QCOMPARE(model.totalCount(), 100000);
        QCOMPARE(at(0, FileListModel::KindRole).toString(), QStringLiteral("folder"));
        QCOMPARE(at(99999, FileListModel::IsDirRole).toBool(), false);
    }

    void sheetGridOf13RowsAnd30Columns()
    {
        SheetTableModel model;
        QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
        // Before any table: the corner and the number of the header row.
        QCOMPARE(model.rowCount(), 2);
        QCOMPARE(model.columnCount(), 1);

        model.setRowLimit(12);
        SheetData sheet = SheetTableModel::fixtureSheet(13, 30);
        sheet.vencRows = {0, 12, 99, -1};
        model.setSheet(sheet);
        QCOMPARE(model.windowTitle(), sheet.title + QStringLiteral(" — Excel"));
        QCOMPARE(model.letteredColumns(), 30);
        QCOMPARE(model.dataRowCount(), 13);
        // The letters, the header and 12 of the 13 data rows; the number column and 30 columns.
        QCOMPARE(model.rowCount(), 14);
        QCOMPARE(model.columnCount(), 31);
        QCOMPARE(model.counterText(), QStringLiteral("mostrando 12 de 13"));
        QCOMPARE(model.formulaText(), sheet.columns.first());

        QCOMPARE(cell(model, 0, 0).toString(), QString());
        QCOMPARE(cell(model, 0, 0, SheetTableModel::KindRole).value<SheetTableModel::CellKind>(),
                 SheetTableModel::CellKind::Corner);
        QCOMPARE(cell(model, 0, 1).toString(), QStringLiteral("A"));
        QCOMPARE(cell(model, 0, 26).toString(), QStringLiteral("Z"));
        QCOMPARE(cell(model, 0, 30).toString(), QStringLiteral("AD"));
        QCOMPARE(cell(model, 1, 0).toString(), QStringLiteral("1"));
        QCOMPARE(cell(model, 13, 0).toString(), QStringLiteral("13"));
        QCOMPARE(cell(model, 13, 0, SheetTableModel::KindRole).value<SheetTableModel::CellKind>(),
                 SheetTableModel::CellKind::RowNumber);
        QCOMPARE(model.headerData(30, Qt::Horizontal).toString(), QStringLiteral("AD"));

        // The header row: bold, and its first cell is the active one.
        QCOMPARE(cell(model, 1, 1).toString(), sheet.columns.at(0));
        QCOMPARE(cell(model, 1, 1, SheetTableModel::BoldRole).toBool(), true);
        QCOMPARE(cell(model, 1, 1, SheetTableModel::ActiveRole).toBool(), true);
        QCOMPARE(cell(model, 1, 2, SheetTableModel::ActiveRole).toBool(), false);
        QCOMPARE(cell(model, 2, 1, SheetTableModel::BoldRole).toBool(), false);
        QCOMPARE(cell(model, 13, 30).toString(), sheet.rows.at(11).at(29));

        // Overdue index 0 is the row numbered 2, across its data cells only; 12 does not show.
        QCOMPARE(cell(model, 2, 1, SheetTableModel::OverdueRole).toBool(), true);
        QCOMPARE(cell(model, 2, 30, SheetTableModel::OverdueRole).toBool(), true);
        QCOMPARE(cell(model, 2, 0, SheetTableModel::OverdueRole).toBool(), false);
        QCOMPARE(cell(model, 1, 1, SheetTableModel::OverdueRole).toBool(), false);
        for (int row = 3; row < model.rowCount(); ++row)
            QCOMPARE(cell(model, row, 1, SheetTableModel::OverdueRole).toBool(), false);

        // All 13 rows when the limit goes.
        model.setRowLimit(-1);
        QCOMPARE(model.rowCount(), 15);
        QCOMPARE(model.counterText(), QString());
        QCOMPARE(cell(model, 14, 1, SheetTableModel::OverdueRole).toBool(), true);
        model.setRowLimit(12);
        QCOMPARE(model.rowCount(), 14);
    }

    void raggedAndEmptyTables()
    {
        SheetTableModel model;
        QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
        model.setRowLimit(12);

        // A short row pads with empty cells; a long row beyond the first 12 still adds columns.
        SheetData ragged;
        ragged.title = QStringLiteral("dados.csv");
        ragged.columns = {QStringLiteral("Nome"), QStringLiteral("Valor")};
        ragged.rows = QList<QStringList>(12, QStringList{QStringLiteral("x")});
        ragged.rows.append({QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c"), QStringLiteral("d")});
        ragged.vencRows = {1};
        ragged.formula = QStringLiteral("=SOMA(B2:B13)");
        model.setSheet(ragged);
        QCOMPARE(model.letteredColumns(), 4);
        QCOMPARE(model.columnCount(), 5);
        QCOMPARE(model.formulaText(), QStringLiteral("=SOMA(B2:B13)"));
        QCOMPARE(cell(model, 1, 3).toString(), QString());
        QCOMPARE(cell(model, 2, 2).toString(), QString());
        // The padded cells of an overdue row are overdue too.
        QCOMPARE(cell(model, 3, 4, SheetTableModel::OverdueRole).toBool(), true);
        QCOMPARE(cell(model, 0, 4).toString(), QStringLiteral("D"));

        // An empty table: no lettered column, so no active cell; no counter.
        model.loadSheet({{"title", "vazia.csv"}});
        QCOMPARE(model.windowTitle(), QStringLiteral("vazia.csv — Excel"));
        QCOMPARE(model.rowCount(), 2);
        QCOMPARE(model.columnCount(), 1);
        QCOMPARE(cell(model, 1, 0).toString(), QStringLiteral("1"));
        QCOMPARE(model.formulaText(), QString());
        QCOMPARE(model.counterText(), QString());

        // Loaded from the values a page or a test writes.
        model.loadSheet({{"title", "t.xlsx"},
                         {"columns", QStringList{"A"}},
                         {"rows", QVariantList{QStringList{"1", "2"}, QVariantList{"3"}, QVariant(7)}},
                         {"vencRows", QVariantList{2}},
                         {"formula", QVariant()}});
        QCOMPARE(model.letteredColumns(), 2);
        QCOMPARE(model.dataRowCount(), 3);
        QCOMPARE(model.formulaText(), QStringLiteral("A"));
        QCOMPARE(cell(model, 3, 1).toString(), QStringLiteral("3"));
        QCOMPARE(cell(model, 4, 1, SheetTableModel::OverdueRole).toBool(), true);
    }

    void wideTableIsWholeInTheModel()
    {
        SheetTableModel model;
        model.setRowLimit(12);
        model.setSheet(SheetTableModel::fixtureSheet(2, 50000));
        QCOMPARE(model.columnCount(), 50001);
        QCOMPARE(model.rowCount(), 4);
        QCOMPARE(cell(model, 0, 50000).toString(), QStringLiteral("BUYB"));
    }
};

QTEST_GUILESS_MAIN(WindowModelsTest)
#include "test_stage_window_models.moc"
