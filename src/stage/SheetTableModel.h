#pragma once

#include "Artifact.h"

#include <QAbstractTableModel>
#include <QVariantMap>
#include <QtQml/qqmlregistration.h>

// The grid of the simulated spreadsheet window over one table: model row 0 holds the column
// letters and model column 0 the row numbers; the header row follows the letters, then the data
// rows. The table is held whole and every column is presented; `rowLimit` bounds the data rows
// presented. A view builds only the cells that show.
class SheetTableModel : public QAbstractTableModel
{
    Q_OBJECT
    QML_ELEMENT

    Q_PROPERTY(QString title READ title NOTIFY sheetChanged)
    Q_PROPERTY(QString windowTitle READ windowTitle NOTIFY sheetChanged)
    Q_PROPERTY(QString formulaText READ formulaText NOTIFY sheetChanged)
    // The lettered columns (the widest of the header and every row).
    Q_PROPERTY(int letteredColumns READ letteredColumns NOTIFY sheetChanged)
    Q_PROPERTY(int dataRowCount READ dataRowCount NOTIFY sheetChanged)
    // How many data rows are presented at most; negative presents all of them.
    Q_PROPERTY(int rowLimit READ rowLimit WRITE setRowLimit NOTIFY rowLimitChanged)
    Q_PROPERTY(QString counterText READ counterText NOTIFY shownChanged)

public:
    enum class CellKind { Corner, ColumnLetter, RowNumber, Data };
    Q_ENUM(CellKind)
    enum Role {
        KindRole = Qt::UserRole + 1,
        BoldRole,
        OverdueRole,
        ActiveRole,
    };
    Q_ENUM(Role)

    explicit SheetTableModel(QObject* parent = nullptr);

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
    QHash<int, QByteArray> roleNames() const override;

    QString title() const { return m_sheet.title; }
    QString windowTitle() const;
    QString formulaText() const;
    int letteredColumns() const { return m_columns; }
    int dataRowCount() const { return int(m_sheet.rows.size()); }
    int rowLimit() const { return m_rowLimit; }
    void setRowLimit(int limit);
    QString counterText() const;

    // A new table replaces the old one.
    void setSheet(const SheetData& sheet);
    // From a map with the keys title, columns (strings), rows (lists of strings), vencRows
    // (integers) and formula (a string, or absent); the gallery and the tests load tables so.
    Q_INVOKABLE void loadSheet(const QVariantMap& sheet);
    // A made-up table of `rows` data rows and `columns` columns.
    Q_INVOKABLE void loadFixture(int rows, int columns);
    static SheetData fixtureSheet(int rows, int columns);

Q_SIGNALS:
    void sheetChanged();
    void rowLimitChanged();
    void shownChanged();

private:
    int shownDataRows() const;
    QString cellText(int row, int column) const;

    SheetData m_sheet;
    int m_columns = 0;
    int m_rowLimit = -1;
};
