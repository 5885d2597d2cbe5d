#include "MarkdownBlockModel.h"

namespace {

QString kindName(MDBlock::Kind kind)
{
    switch (kind) {
    case MDBlock::Kind::heading:
        return QStringLiteral("heading");
    case MDBlock::Kind::paragraph:
        return QStringLiteral("paragraph");
    case MDBlock::Kind::bullets:
        return QStringLiteral("bullets");
    case MDBlock::Kind::numbered:
        return QStringLiteral("numbered");
    case MDBlock::Kind::code:
        return QStringLiteral("code");
    case MDBlock::Kind::quote:
        return QStringLiteral("quote");
    case MDBlock::Kind::rule:
        return QStringLiteral("rule");
    }
    return {};
}

} // namespace

MarkdownBlockModel::MarkdownBlockModel(QObject* parent)
    : QAbstractListModel(parent)
{
    connect(QX::instance(), &QX::changed, this, &MarkdownBlockModel::restyle);
}

void MarkdownBlockModel::setMessageId(const QString& id)
{
    if (id == m_messageId)
        return;
    m_messageId = id;
    Q_EMIT messageIdChanged();
    load();
}

void MarkdownBlockModel::setText(const QString& text)
{
    if (text == m_text)
        return;
    m_text = text;
    Q_EMIT textChanged();
    load();
}

void MarkdownBlockModel::componentComplete()
{
    m_complete = true;
    load();
}

void MarkdownBlockModel::load()
{
    // Under QML both properties are set before the first look-up.
    if (!m_complete)
        return;
    const int before = count();
    beginResetModel();
    // An empty text has no blocks: nothing to parse or to keep.
    static const auto empty = std::make_shared<MarkdownDocument>(QString());
    m_document = m_text.isEmpty() ? empty : MarkdownCache::instance()->document(m_messageId, m_text);
    m_rendered = m_document->rendered(QX::instance()->appearance());
    endResetModel();
    if (count() != before)
        Q_EMIT countChanged();
}

void MarkdownBlockModel::restyle()
{
    if (!m_document)
        return;
    const QList<MarkdownDocument::Rendered>& rendered = m_document->rendered(QX::instance()->appearance());
    // The same rendering as before (another view already asked for this appearance, or only the
    // motion setting changed): nothing to redraw.
    if (rendered.constData() == m_rendered.constData())
        return;
    m_rendered = rendered;
    if (!m_rendered.isEmpty())
        Q_EMIT dataChanged(index(0), index(int(m_rendered.size()) - 1), {HtmlRole, ItemsHtmlRole});
}

int MarkdownBlockModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : count();
}

QVariant MarkdownBlockModel::data(const QModelIndex& index, int role) const
{
    if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid))
        return {};
    const MDBlock& block = m_document->blocks().at(index.row());
    switch (role) {
    case KindRole:
        return kindName(block.kind);
    case LevelRole:
        return block.level;
    case HtmlRole:
        return m_rendered.at(index.row()).html;
    case ItemsHtmlRole:
        return m_rendered.at(index.row()).itemsHtml;
    case LangRole:
        return block.lang.value_or(QString());
    case BodyRole:
        return block.body;
    case ClosedRole:
        return block.closed;
    default:
        return {};
    }
}

QHash<int, QByteArray> MarkdownBlockModel::roleNames() const
{
    return {
        {KindRole, "kind"},
        {LevelRole, "level"},
        {HtmlRole, "html"},
        {ItemsHtmlRole, "itemsHtml"},
        {LangRole, "lang"},
        {BodyRole, "body"},
        {ClosedRole, "closed"},
    };
}
