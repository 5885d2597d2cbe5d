#include "StreamChunkModel.h"

#include "Markdown.h"

StreamChunkModel::StreamChunkModel(QObject* parent)
    : QAbstractListModel(parent)
{
}

void StreamChunkModel::setText(const QString& text)
{
    if (text == m_text)
        return;
    m_text = text;
    const int before = count();
    const StreamChunks::Change change = m_chunks.update(text);
    const qsizetype after = m_chunks.chunks().size();
    if (change.reset) {
        beginResetModel();
        m_rich.clear();
        for (qsizetype i = 0; i < after; ++i)
            m_rich.append(render(i));
        endResetModel();
    } else {
        // Rows from firstChanged on that already exist render again; the rest are appended.
        const qsizetype first = change.firstChanged;
        const qsizetype kept = std::min<qsizetype>(before, after);
        if (after < before) {
            beginRemoveRows({}, int(after), before - 1);
            m_rich.resize(after);
            endRemoveRows();
        }
        for (qsizetype i = first; i < kept; ++i) {
            QString rich = render(i);
            if (rich != m_rich[i]) {
                m_rich[i] = std::move(rich);
                Q_EMIT dataChanged(index(int(i)), index(int(i)), {RichRole});
            }
        }
        if (after > before) {
            beginInsertRows({}, before, int(after - 1));
            for (qsizetype i = before; i < after; ++i)
                m_rich.append(render(i));
            endInsertRows();
        }
    }
    Q_EMIT textChanged();
    if (count() != before)
        Q_EMIT countChanged();
}

void StreamChunkModel::setMinLength(int length)
{
    if (length == m_minLength)
        return;
    m_minLength = length;
    const int before = count();
    beginResetModel();
    m_chunks = StreamChunks(length);
    m_chunks.update(m_text);
    m_rich.clear();
    for (qsizetype i = 0; i < m_chunks.chunks().size(); ++i)
        m_rich.append(render(i));
    endResetModel();
    Q_EMIT minLengthChanged();
    if (count() != before)
        Q_EMIT countChanged();
}

void StreamChunkModel::setLineSpacing(int pixels)
{
    if (pixels == m_lineSpacing)
        return;
    m_lineSpacing = pixels;
    restyle();
    Q_EMIT lineSpacingChanged();
}

void StreamChunkModel::setAppearance(QX::Appearance appearance)
{
    if (appearance == m_appearance)
        return;
    m_appearance = appearance;
    restyle();
    Q_EMIT appearanceChanged();
}

QString StreamChunkModel::render(qsizetype chunk) const
{
    return Markdown::html(m_chunks.chunks().at(chunk), m_appearance, m_lineSpacing);
}

void StreamChunkModel::restyle()
{
    if (m_rich.isEmpty())
        return;
    for (qsizetype i = 0; i < m_rich.size(); ++i)
        m_rich[i] = render(i);
    Q_EMIT dataChanged(index(0), index(count() - 1), {RichRole});
}

int StreamChunkModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : count();
}

QVariant StreamChunkModel::data(const QModelIndex& index, int role) const
{
    if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid) || role != RichRole)
        return {};
    return m_rich.at(index.row());
}

QHash<int, QByteArray> StreamChunkModel::roleNames() const
{
    return {{RichRole, "rich"}};
}
