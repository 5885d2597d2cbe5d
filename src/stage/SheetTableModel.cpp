/*
 * Lays a stored sheet out as a grid with a frame of column letters and row numbers around the
 * header and data rows. Both loaders end in setSheet, which replaces the sheet and its cached
 * width inside a model reset. Three row counts are in use: model rows include the letters, grid
 * rows start at the header, and data rows start after it, so each step down subtracts one. The row
 * limit cuts data rows from the end, and setRowLimit reports the change as inserted or removed
 * rows.
 */
#include "SheetTableModel.h"

#include "SheetText.h"

#include <QVariantList>

#include <limits>

SheetTableModel::SheetTableModel(QObject* parent)
    : QAbstractTableModel(parent)
{
}

int SheetTableModel::shownDataRows() const
{
    const int total = dataRowCount();
    return m_rowLimit < 0 ? total : std::min(total, m_rowLimit);
}

int SheetTableModel::rowCount(const QModelIndex& parent) const
{
    // The letters and the header are always there, so an empty sheet still has two rows.
    return parent.isValid() ? 0 : 2 + shownDataRows();
}

int SheetTableModel::columnCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : 1 + m_columns;
}

// The text of grid cell (grid row, column): grid row 0 is the header, grid row r the data row r - 1;
// a cell beyond the end of its row is empty.
QString SheetTableModel::cellText(int gridRow, int column) const
{
    // data() passes grid rows from 0 up to the last presented one, which keeps the row access in
    // range. Only the column is checked here, since rows may be shorter than the widest one.
    const QStringList& cells = gridRow == 0 ? m_sheet.columns : m_sheet.rows.at(gridRow - 1);
    return column < cells.size() ? cells.at(column) : QString();
}

QVariant SheetTableModel::data(const QModelIndex& index, int role) const
{
    // Checked against rowCount and columnCount, so a data row hidden by the limit gives an empty
    // value.
    if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid))
        return {};
    const int row = index.row();
    const int column = index.column();
    // The first row and column form the frame. Model cell (3, 2) is a Data cell: grid row 2, which
    // is data row 1, and the second text of that row.
    const CellKind kind = row == 0 ? (column == 0 ? CellKind::Corner : CellKind::ColumnLetter)
                                   : (column == 0 ? CellKind::RowNumber : CellKind::Data);
    // This is -1 in the letters row, where the kind keeps it from reaching cellText.
    const int gridRow = row - 1;
    switch (role) {
    case Qt::DisplayRole:
        switch (kind) {
        case CellKind::Corner:
            return QString();
        case CellKind::ColumnLetter:
            return SheetText::columnLetter(column - 1);
        case CellKind::RowNumber:
            // The number equals the model row: the header is numbered 1 and the first data row 2.
            return QString::number(gridRow + 1);
        case CellKind::Data:
            return cellText(gridRow, column - 1);
        }
        return {};
    case KindRole:
        return QVariant::fromValue(kind);
    case BoldRole:
        return kind == CellKind::Data && gridRow == 0;
    case OverdueRole:
        // vencRows holds data row indexes counted from 0, hence the second subtraction. The whole
        // row is marked, empty cells included.
        return kind == CellKind::Data && gridRow >= 1 && m_sheet.vencRows.contains(gridRow - 1);
    case ActiveRole:
        // Marks the first header cell, the one whose text formulaText falls back on.
        return kind == CellKind::Data && gridRow == 0 && column == 1;
    }
    return {};
}

QVariant SheetTableModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (role != Qt::DisplayRole || section < 0)
        return {};
    // Sections are model columns, so 0 is the row-number column and has no letter; section 27
    // gives "AA".
    if (orientation == Qt::Horizontal)
        return section == 0 || section > m_columns ? QVariant() : QVariant(SheetText::columnLetter(section - 1));
    return section == 0 || section >= rowCount() ? QVariant() : QVariant(QString::number(section));
}

QHash<int, QByteArray> SheetTableModel::roleNames() const
{
    return {
        {Qt::DisplayRole, "display"},
        {KindRole, "cellKind"},
        {BoldRole, "bold"},
        {OverdueRole, "overdue"},
        {ActiveRole, "active"},
    };
}

QString SheetTableModel::windowTitle() const
{
    return SheetText::windowTitle(m_sheet.title);
}

QString SheetTableModel::formulaText() const
{
    return SheetText::formulaText(m_sheet.formula, m_sheet.columns);
}

QString SheetTableModel::counterText() const
{
    return SheetText::rowCounter(dataRowCount(), shownDataRows());
}

void SheetTableModel::setRowLimit(int limit)
{
    // Negative limits become -1, so switching between two of them emits nothing.
    limit = std::max(limit, -1);
    if (limit == m_rowLimit)
        return;
    const int before = shownDataRows();
    const int after = limit < 0 ? dataRowCount() : std::min(dataRowCount(), limit);
    if (after > before) {
        // Data rows start at model row 2: raising the limit from 3 to 5 over 10 rows inserts model
        // rows 5 to 6. The limit changes between begin and end because rowCount depends on it.
        beginInsertRows({}, 2 + before, 2 + after - 1);
        m_rowLimit = limit;
        endInsertRows();
    } else if (after < before) {
        // Lowering it from 5 to 3 removes the same model rows 5 to 6.
        beginRemoveRows({}, 2 + after, 2 + before - 1);
        m_rowLimit = limit;
        endRemoveRows();
    } else {
        m_rowLimit = limit;
    }
    Q_EMIT rowLimitChanged();
    Q_EMIT shownChanged();
}

void SheetTableModel::setSheet(const SheetData& sheet)
{
    // A table wider than a model can index shows the columns it can.
    const qsizetype columns = SheetText::columnCount(sheet.columns, sheet.rows);
    beginResetModel();
    m_sheet = sheet;
    // One below the int maximum, because columnCount adds the row-number column. The width is kept
    // because finding it means walking over every row.
    m_columns = int(std::min<qsizetype>(columns, std::numeric_limits<int>::max() - 1));
    endResetModel();
    Q_EMIT sheetChanged();
    Q_EMIT shownChanged();
}

void SheetTableModel::loadSheet(const QVariantMap& map)
{
    SheetData sheet;
    sheet.title = map.value(QStringLiteral("title")).toString();
    sheet.columns = map.value(QStringLiteral("columns")).toStringList();
    const QVariantList rows = map.value(QStringLiteral("rows")).toList();
    sheet.rows.reserve(rows.size());
    for (const QVariant& row : rows)
        sheet.rows.append(row.toStringList());
    // Indexes are not checked against the row count; one past the end matches no presented row.
    for (const QVariant& index : map.value(QStringLiteral("vencRows")).toList())
        sheet.vencRows.insert(index.toInt());
    const QVariant formula = map.value(QStringLiteral("formula"));
    // An absent or null formula stays unset, which makes formulaText use the first header cell.
    if (formula.isValid() && !formula.isNull())
        sheet.formula = formula.toString();
    setSheet(sheet);
}

void SheetTableModel::loadFixture(int rows, int columns)
{
    setSheet(fixtureSheet(rows, columns));
}

SheetData SheetTableModel::fixtureSheet(int rows, int columns)
{
    static const char16_t* const headers[] = {u"Cliente", u"Vencimento", u"Valor (R$)", u"Situação", u"Cidade",
                                              u"Responsável", u"Forma de pagamento"};
    static const char16_t* const clients[] = {u"Padaria Pão Dourado", u"Oficina São Jorge", u"Mercado Boa Vista",
                                              u"Clínica Sorriso", u"Livraria Andorinha", u"Ateliê Costura Fina"};
    static const char16_t* const cities[] = {u"São Paulo", u"Belo Horizonte", u"Recife", u"Curitiba", u"Salvador"};
    static const char16_t* const people[] = {u"Ana Souza", u"João Lima", u"Márcia Reis", u"Paulo Nunes"};
    static const char16_t* const payments[] = {u"Boleto", u"Pix", u"Cartão de crédito", u"Transferência"};

    SheetData sheet;
    sheet.title = QStringLiteral("cobranças-março.xlsx");
    sheet.columns.reserve(std::max(columns, 0));
    // Past the seven fixed headers the columns are numbered from 1: column 7 is "Mês 1".
    for (int c = 0; c < columns; ++c)
        sheet.columns.append(c < int(std::size(headers)) ? QString::fromUtf16(headers[c])
                                                         : QStringLiteral("Mês %1").arg(c - int(std::size(headers)) + 1));
    sheet.rows.reserve(std::max(rows, 0));
    for (int r = 0; r < rows; ++r) {
        QStringList cells;
        cells.reserve(columns);
        for (int c = 0; c < columns; ++c) {
            switch (c) {
            case 0: cells.append(QString::fromUtf16(clients[r % std::size(clients)])); break;
            // The remainder keeps the day within 1 to 28: row 10 gives 1 + 30 % 28, "03/03/2025".
            case 1: cells.append(QStringLiteral("%1/03/2025").arg(1 + (r * 3) % 28, 2, 10, QLatin1Char('0'))); break;
            // Row 1 gives 150 + 137 and 29 cents, "287,29".
            case 2: cells.append(QStringLiteral("%1,%2").arg(150 + (r * 137) % 4800).arg((r * 29) % 100, 2, 10, QLatin1Char('0'))); break;
            case 3: cells.append(r % 4 == 1 ? QStringLiteral("Vencido") : QStringLiteral("Em aberto")); break;
            case 4: cells.append(QString::fromUtf16(cities[r % std::size(cities)])); break;
            case 5: cells.append(QString::fromUtf16(people[r % std::size(people)])); break;
            case 6: cells.append(QString::fromUtf16(payments[r % std::size(payments)])); break;
            default: cells.append(QStringLiteral("%1,00").arg(100 + (r * 31 + c * 17) % 900)); break;
            }
        }
        sheet.rows.append(cells);
        // Uses the same test as the status column, so rows 1, 5, 9 and so on are marked just where
        // they read "Vencido"; with three columns or fewer there is no status to match.
        if (columns > 3 && r % 4 == 1)
            sheet.vencRows.insert(r);
    }
    return sheet;
}
