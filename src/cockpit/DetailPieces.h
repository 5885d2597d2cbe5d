#pragma once

#include <QAbstractListModel>
#include <QList>
#include <QString>
#include <QtQml/qqmlregistration.h>

// The lines of a held call's value as the approval box lists them: one row per line, and a line
// longer than a dozen rows of the box in pieces of at most that many rows, cut after a blank where
// one is near, so that no single text item lays out more than a few dozen rows. Only offsets into
// the text are kept: a value of megabytes with hundreds of thousands of lines costs one pass over
// it, and only the rows in sight are ever laid out.
class DetailPieces : public QAbstractListModel
{
    Q_OBJECT
    QML_ELEMENT

    Q_PROPERTY(QString text READ text WRITE setText NOTIFY textChanged)
    // Characters in a row of the box.
    Q_PROPERTY(int columns READ columns WRITE setColumns NOTIFY columnsChanged)
    Q_PROPERTY(int count READ count NOTIFY countChanged)
    // Whether the text says that part of the value was left out ("… 12 caracteres omitidos …").
    Q_PROPERTY(bool cut READ cut NOTIFY textChanged)

public:
    enum Role { PieceRole = Qt::UserRole + 1 };

    explicit DetailPieces(QObject* parent = nullptr);

    QString text() const { return m_text; }
    void setText(const QString& text);
    int columns() const { return m_columns; }
    void setColumns(int columns);
    int count() const { return int(m_starts.size()); }
    bool cut() const { return m_cut; }

    // The row holding the character at `offset` of the text, and where a row starts in it.
    Q_INVOKABLE int pieceAt(qsizetype offset) const;
    Q_INVOKABLE qsizetype startOf(int row) const { return row >= 0 && row < count() ? m_starts[row] : -1; }

    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

    // Where each piece of `text` starts and ends, for rows of `columns` characters.
    static void cutInPieces(const QString& text, int columns, QList<qsizetype>* starts,
                            QList<qsizetype>* ends);

Q_SIGNALS:
    void textChanged();
    void columnsChanged();
    void countChanged();

private:
    void rebuild();

    QString m_text;
    int m_columns = 0;
    bool m_cut = false;
    QList<qsizetype> m_starts;
    QList<qsizetype> m_ends;
};
