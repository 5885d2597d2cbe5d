/*
 * Serves one message's Markdown as list rows. Each setter that changes a value, and the end of QML
 * construction, runs a full reload: the text is cut to its head, the parsed document is fetched
 * from the shared cache, and rows are rebuilt as block numbers or notices. Row data is then read
 * through those numbers from the document and from a held copy of its rich text. An appearance
 * change takes a shorter path that replaces the rich text and leaves the rows alone.
 */
#include "MarkdownBlockModel.h"

#include "LongText.h"

namespace {

// A kind added to MDBlock needs a case here, or its rows report an empty name.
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

MarkdownBlockModel::MarkdownBlockModel(QObject* parent) : QAbstractListModel(parent)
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

void MarkdownBlockModel::setTextOmitted(qint64 omitted)
{
    // Clamped before the comparison, so -5 over a stored 0 counts as no change.
    omitted = std::max<qint64>(0, omitted);
    if (omitted == m_textOmitted)
        return;
    m_textOmitted = omitted;
    Q_EMIT textOmittedChanged();
    load();
}

void MarkdownBlockModel::componentComplete()
{
    // The flag starts true and classBegin lowers it, so a model made in C++ loads on each change
    // while one made in QML waits for this call.
    m_complete = true;
    load();
}

void MarkdownBlockModel::load()
{
    // Under QML both properties are set before the first look-up.
    if (!m_complete)
        return;
    // The old values are taken first because the signals after the reset compare against them.
    const int before = count();
    const qint64 omittedBefore = m_omitted;
    LongText::Head head = LongText::message(m_text);
    // Both cuts add up: 500 characters cut here and 2000 left out by the caller show as 2500.
    m_omitted = head.omitted + m_textOmitted;
    beginResetModel();
    // An empty text has no blocks: nothing to parse or to keep.
    static const auto empty = std::make_shared<MarkdownDocument>(QString());
    m_document = head.shown.isEmpty() ? empty : MarkdownCache::instance()->document(m_messageId, head.shown);
    // Holding the list keeps this view's rich text in place when another view makes the shared
    // document render a different appearance.
    m_rendered = m_document->rendered(QX::instance()->appearance());
    m_rows.clear();
    // With three blocks, the second cut by 40, and a message cut by 100, the rows are block 0,
    // block 1, notice 40, block 2, notice 100.
    for (qsizetype i = 0; i < m_document->blocks().size(); ++i) {
        m_rows.append({int(i), 0});
        if (const qsizetype cut = m_document->bounds().at(i).omitted; cut > 0)
            m_rows.append({-1, cut});
    }
    if (m_omitted > 0)
        m_rows.append({-1, m_omitted});
    endResetModel();
    // Raised after the reset has ended, so a view that answers by calling block() reads the new
    // rows.
    ++m_revision;
    Q_EMIT revisionChanged();
    if (count() != before)
        Q_EMIT countChanged();
    if (m_omitted != omittedBefore)
        Q_EMIT omittedChanged();
}

void MarkdownBlockModel::restyle()
{
    // The appearance can change before the first load, when there is nothing to render.
    if (!m_document)
        return;
    const QList<MarkdownDocument::Rendered>& rendered = m_document->rendered(QX::instance()->appearance());
    // The same rendering as before (another view already asked for this appearance, or only the
    // motion setting changed): nothing to redraw.
    if (rendered.constData() == m_rendered.constData())
        return;
    m_rendered = rendered;
    // An empty model has no valid first index to report.
    if (!m_rows.isEmpty())
        Q_EMIT dataChanged(index(0), index(count() - 1), {HtmlRole, ItemsHtmlRole});
    ++m_revision;
    Q_EMIT revisionChanged();
}

int MarkdownBlockModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : count();
}

QVariant MarkdownBlockModel::data(const QModelIndex& index, int role) const
{
    if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid))
        return {};
    const Row& row = m_rows.at(index.row());
    // A notice has no block behind it, so it must return before the look-up by block number.
    if (row.block < 0) {
        if (role == KindRole)
            return QStringLiteral("notice");
        return role == OmittedRole ? QVariant(row.omitted) : QVariant();
    }
    const MDBlock& block = m_document->blocks().at(row.block);
    switch (role) {
    case KindRole:
        return kindName(block.kind);
    case LevelRole:
        return block.level;
    case HtmlRole:
        return m_rendered.at(row.block).html;
    case ItemsHtmlRole:
        return m_rendered.at(row.block).itemsHtml;
    case LangRole:
        return block.lang.value_or(QString());
    case BodyRole:
        return block.body;
    case ClosedRole:
        return block.closed;
    case CopyTextRole: {
        // The body from before the cut is kept for code blocks; for other kinds it is null and the
        // plain body is returned.
        const QString& whole = m_document->bounds().at(row.block).wholeBody;
        return whole.isNull() ? block.body : whole;
    }
    case OmittedRole:
        return qint64(0);
    default:
        return {};
    }
}

QVariantMap MarkdownBlockModel::block(int row) const
{
    QVariantMap out;
    if (row < 0 || row >= count())
        return out;
    const QModelIndex at = index(row);
    const QHash<int, QByteArray> names = roleNames();
    for (auto it = names.cbegin(); it != names.cend(); ++it)
        out.insert(QString::fromLatin1(it.value()), data(at, it.key()));
    return out;
}

qreal MarkdownBlockModel::estimate(int row, qreal width) const
{
    if (row < 0 || row >= count())
        return 0;
    if (m_rows.at(row).block < 0)
        return 16; // a notice: one line of small text
    const MDBlock& block = m_document->blocks().at(m_rows.at(row).block);
    switch (block.kind) {
    case MDBlock::Kind::heading:
        return 28;
    case MDBlock::Kind::rule:
        return 5;
    case MDBlock::Kind::code:
        // A body of three lines has two line feeds and gives 46 + 18 * 3 = 100.
        return 46 + 18 * int(block.body.count(u'\n') + 1);
    default:
        break;
    }
    // About 7.5 pixels a character and 21 a line in the answer's font; 3 between items.
    qsizetype chars = block.text.size();
    for (const QString& item : block.items)
        chars += item.size();
    const qsizetype lines = block.items.isEmpty() ? block.text.count(u'\n') + 1 : block.items.size();
    // A width below 100 counts as 100, so the divisor stays positive before layout. At width 600 a
    // line holds 80 characters, and a paragraph of 500 gives 21 * (1 + 6) = 147.
    const qsizetype perLine = std::max<qsizetype>(1, qsizetype(std::max<qreal>(100, width) / 7.5));
    return qreal(21 * (lines + chars / perLine) + 3 * std::max<qsizetype>(0, lines - 1));
}

QHash<int, QByteArray> MarkdownBlockModel::roleNames() const
{
    // These names are also the keys of the map that block() returns.
    return {
        {KindRole, "kind"},           {LevelRole, "level"},       {HtmlRole, "html"},
        {ItemsHtmlRole, "itemsHtml"}, {LangRole, "lang"},         {BodyRole, "body"},
        {ClosedRole, "closed"},       {CopyTextRole, "copyText"}, {OmittedRole, "omitted"},
    };
}
