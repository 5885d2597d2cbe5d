#include "StreamChunkModel.h"

#include "LongText.h"
#include "Markdown.h"
#include "MarkdownBlocks.h"

StreamChunkModel::StreamChunkModel(QObject* parent) : QAbstractListModel(parent) {}

void StreamChunkModel::setText(const QString& text)
{
    if (text == m_text)
        return;
    m_text = text;
    LongText::Head head = LongText::message(text);
    m_pastShown = head.omitted;
    // Past the bound only the count of what is left out changes.
    if (head.shown == m_shown) {
        countOmitted();
        Q_EMIT textChanged();
        return;
    }
    m_shown = std::move(head.shown);
    const int before = count();
    const StreamChunks::Change change = m_chunks.update(m_shown);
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
            Rendered rendered = render(i);
            const bool changed = rendered.rich != m_rich[i].rich;
            m_rich[i] = std::move(rendered);
            if (changed)
                Q_EMIT dataChanged(index(int(i)), index(int(i)), {RichRole});
        }
        if (after > before) {
            beginInsertRows({}, before, int(after - 1));
            for (qsizetype i = before; i < after; ++i)
                m_rich.append(render(i));
            endInsertRows();
        }
    }
    countOmitted();
    Q_EMIT textChanged();
    if (count() != before)
        Q_EMIT countChanged();
}

void StreamChunkModel::countOmitted()
{
    qint64 omitted = m_pastShown;
    for (const Rendered& chunk : std::as_const(m_rich))
        omitted += chunk.omitted;
    if (omitted == m_omitted)
        return;
    m_omitted = omitted;
    Q_EMIT omittedChanged();
}

void StreamChunkModel::setMinLength(int length)
{
    if (length == m_minLength)
        return;
    m_minLength = length;
    const int before = count();
    beginResetModel();
    m_chunks = StreamChunks(length);
    m_chunks.update(m_shown);
    m_rich.clear();
    for (qsizetype i = 0; i < m_chunks.chunks().size(); ++i)
        m_rich.append(render(i));
    endResetModel();
    countOmitted();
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

StreamChunkModel::Rendered StreamChunkModel::render(qsizetype chunk) const
{
    const LongText::Head head = LongText::head(m_chunks.chunks().at(chunk), LongText::blockChars);
    return {Markdown::html(head.shown, m_appearance, m_lineSpacing), head.omitted};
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
    if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid))
        return {};
    if (role == RichRole)
        return m_rich.at(index.row()).rich;
    return {};
}

QHash<int, QByteArray> StreamChunkModel::roleNames() const
{
    return {{RichRole, "rich"}};
}
