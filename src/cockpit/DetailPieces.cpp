/*
 * Splits a text into rows for a list view without copying it. A change of text or columns rebuilds
 * two parallel lists, the start and end offset of each piece, inside a model reset. data cuts a
 * row out of the text only when asked, and pieceAt searches the starts to map an offset back to
 * its row.
 */
#include "DetailPieces.h"

#include <QRegularExpression>

#include <algorithm>

DetailPieces::DetailPieces(QObject* parent) : QAbstractListModel(parent) {}

void DetailPieces::setText(const QString& text)
{
    if (text == m_text)
        return;
    m_text = text;
    // The mark the model puts where it left part of a value out.
    static const QRegularExpression omitted(QStringLiteral("… \\S+ caracteres? omitidos? …"));
    // The plain search comes first so that the costlier pattern runs only on texts that contain
    // the word. cut shares the textChanged signal, so it has to be settled before that is emitted.
    m_cut = m_text.contains(QStringLiteral(" omitid")) && m_text.contains(omitted);
    rebuild();
    Q_EMIT textChanged();
}

void DetailPieces::setColumns(int columns)
{
    if (columns == m_columns)
        return;
    m_columns = columns;
    rebuild();
    Q_EMIT columnsChanged();
}

void DetailPieces::cutInPieces(const QString& text, int columns, QList<qsizetype>* starts,
                               QList<qsizetype>* ends)
{
    starts->clear();
    ends->clear();
    if (text.isEmpty())
        return;
    const qsizetype cols = std::max(1, columns);
    // Twelve rows' worth of characters: 40 columns give pieces of at most 480.
    const qsizetype step = cols * 12;
    const qsizetype n = text.size();
    // The bound includes n so that a final line break still yields its empty last line: "a\n"
    // gives the pieces 0..1 and 2..2.
    for (qsizetype line = 0; line <= n;) {
        qsizetype feed = text.indexOf(u'\n', line);
        if (feed < 0)
            feed = n;
        qsizetype at = line;
        while (feed - at > step) {
            qsizetype end = at + step;
            // A cut after a blank in the piece's last row looks like the wrap it is.
            const qsizetype blank = QStringView(text).mid(at, end - at).lastIndexOf(u' ');
            // The blank counts only within the last row's worth of characters. With 40 columns and
            // a piece from 0, one at 450 ends the piece at 451, while one at 430 is ignored and
            // the piece ends at 480.
            if (blank >= 0 && at + blank >= end - cols && blank > 0)
                end = at + blank + 1;
            // Never between the two halves of a surrogate pair.
            if (text[end - 1].isHighSurrogate())
                --end;
            starts->append(at);
            ends->append(end);
            at = end;
        }
        starts->append(at);
        ends->append(feed);
        line = feed + 1;
    }
}

void DetailPieces::rebuild()
{
    const int before = count();
    beginResetModel();
    // Until a positive column count is set, the list stays empty.
    if (m_columns > 0)
        cutInPieces(m_text, m_columns, &m_starts, &m_ends);
    else
        m_starts.clear(), m_ends.clear();
    endResetModel();
    if (count() != before)
        Q_EMIT countChanged();
}

int DetailPieces::pieceAt(qsizetype offset) const
{
    // Starts are in ascending order, so the row is the one before the first start past the offset:
    // with starts 0, 5, 9, offset 7 gives row 1. A line break belongs to the row it ends, and an
    // offset before the first start gives -1.
    const auto after = std::upper_bound(m_starts.cbegin(), m_starts.cend(), offset);
    return after == m_starts.cbegin() ? -1 : int(after - m_starts.cbegin() - 1);
}

int DetailPieces::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : count();
}

QVariant DetailPieces::data(const QModelIndex& index, int role) const
{
    if (role != PieceRole || !index.isValid() || index.row() >= count())
        return {};
    const qsizetype from = m_starts[index.row()];
    return m_text.mid(from, m_ends[index.row()] - from);
}

QHash<int, QByteArray> DetailPieces::roleNames() const
{
    return {{PieceRole, "piece"}};
}
