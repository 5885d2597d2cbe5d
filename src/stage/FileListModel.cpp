/*
 * Presents the leading rows of a stored folder listing to QML views. Both loaders build a list of
 * rows and hand it to setListing, which swaps path and rows inside a model reset. The limit leaves
 * the stored rows alone: setLimit only moves the end of the presented part and reports the
 * difference as inserted or removed rows. The presented count is worked out from rows and limit at
 * each call, so the limit has to change between the begin and end notifications.
 */
#include "FileListModel.h"

#include "FinderText.h"

#include <QVariantMap>

FileListModel::FileListModel(QObject* parent)
    : QAbstractListModel(parent)
{
}

int FileListModel::shownCount() const
{
    // With 5 rows, a limit of 12 gives 5, a limit of 3 gives 3 and a limit of 0 gives none.
    const int total = totalCount();
    return m_limit < 0 ? total : std::min(total, m_limit);
}

int FileListModel::rowCount(const QModelIndex& parent) const
{
    // The list is flat, so a valid parent, which is one of its own rows, has no children.
    return parent.isValid() ? 0 : shownCount();
}

QVariant FileListModel::data(const QModelIndex& index, int role) const
{
    // The check goes through rowCount, so a row that is stored but lies beyond the limit gives an
    // empty value, and the access below stays in range.
    if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid))
        return {};
    const FileRow& row = m_rows.at(index.row());
    switch (role) {
    case IdRole:
        return row.id.toString(QUuid::WithoutBraces);
    case Qt::DisplayRole:
    case NameRole:
        return row.name;
    case ModifiedRole:
        return row.modified;
    case SizeRole:
        return row.size;
    case KindRole:
        return row.kind;
    case IsDirRole:
        return row.isDir;
    case KindLabelRole:
        return FinderText::kindLabel(row.kind, row.isDir);
    }
    return {};
}

QHash<int, QByteArray> FileListModel::roleNames() const
{
    return {
        {IdRole, "rowId"},
        {NameRole, "name"},
        {ModifiedRole, "modified"},
        {SizeRole, "size"},
        {KindRole, "kind"},
        {IsDirRole, "isDir"},
        {KindLabelRole, "kindLabel"},
    };
}

QString FileListModel::title() const
{
    return FinderText::title(m_path);
}

QString FileListModel::overflowText() const
{
    return FinderText::overflowText(totalCount(), shownCount());
}

void FileListModel::setLimit(int limit)
{
    // Every negative limit becomes -1, so going from -1 to -5 counts as no change and emits
    // nothing.
    limit = std::max(limit, -1);
    if (limit == m_limit)
        return;
    // Has to be read while m_limit still holds the old value; the new count is worked out by hand
    // for the same reason.
    const int before = shownCount();
    const int after = limit < 0 ? totalCount() : std::min(totalCount(), limit);
    if (after > before) {
        // The range is inclusive: with 10 rows and a limit going from 3 to 5, rows 3 to 4 appear.
        beginInsertRows({}, before, after - 1);
        m_limit = limit;
        endInsertRows();
    } else if (after < before) {
        // The reverse case: from 5 to 3, rows 3 to 4 leave the end.
        beginRemoveRows({}, after, before - 1);
        m_limit = limit;
        endRemoveRows();
    } else {
        // With 10 rows, going from 20 to 30 moves no row, yet the new limit is kept for the next
        // listing.
        m_limit = limit;
    }
    Q_EMIT limitChanged();
    Q_EMIT shownChanged();
}

void FileListModel::setListing(const QString& path, const QList<FileRow>& rows)
{
    // A reset makes views drop their old indexes. The limit is untouched and applies to the new
    // rows.
    beginResetModel();
    m_path = path;
    m_rows = rows;
    endResetModel();
    Q_EMIT listingChanged();
    Q_EMIT shownChanged();
}

void FileListModel::loadRows(const QString& path, const QVariantList& rows)
{
    QList<FileRow> parsed;
    parsed.reserve(rows.size());
    for (const QVariant& value : rows) {
        // A value that is not a map gives an empty one, so it still becomes a row, with empty
        // texts and no folder flag.
        const QVariantMap map = value.toMap();
        parsed.append(FileRow(map.value(QStringLiteral("name")).toString(),
                              map.value(QStringLiteral("modified")).toString(),
                              map.value(QStringLiteral("size")).toString(),
                              map.value(QStringLiteral("kind")).toString(),
                              map.value(QStringLiteral("isDir")).toBool()));
    }
    setListing(path, parsed);
}

void FileListModel::loadFixture(const QString& path, int count)
{
    setListing(path, fixtureRows(count));
}

QList<FileRow> FileListModel::fixtureRows(int count)
{
    static const char16_t* const folders[] = {u"Contratos", u"Fotos da viagem", u"Notas fiscais", u"Projetos"};
    struct Sample
    {
        const char16_t* name;
        const char16_t* ext;
        const char16_t* kind;
        const char16_t* size;
    };
    static const Sample files[] = {
        {u"Relatório anual", u"pdf", u"pdf", u"2,4 MB"},
        {u"Orçamento 2025", u"xlsx", u"xls", u"86 KB"},
        {u"Carta de apresentação", u"docx", u"doc", u"41 KB"},
        {u"Anotações da reunião", u"md", u"doc", u"3 KB"},
        {u"Vendas por região", u"csv", u"xls", u"512 KB"},
        {u"instalador", u"deb", u"generic", u"18,7 MB"},
        {u"Declaração de imposto", u"pdf", u"pdf", u"1,1 MB"},
    };
    QList<FileRow> rows;
    rows.reserve(std::max(count, 0));
    // A count below four gives folders alone. A negative count stays negative here, so neither
    // loop runs.
    const int folderCount = std::min(count, int(std::size(folders)));
    for (int i = 0; i < folderCount; ++i)
        rows.append(FileRow(QString::fromUtf16(folders[i]), QStringLiteral("0%1/03/25 09:%2").arg(i + 1).arg(10 + i),
                            QStringLiteral("--"), QStringLiteral("folder"), true));
    for (int i = folderCount; i < count; ++i) {
        const Sample& sample = files[(i - folderCount) % std::size(files)];
        // Numbers the repeats to keep names distinct: entry 11 is the first sample again, in round
        // 1, and gets " (2)" before its extension.
        const int round = (i - folderCount) / int(std::size(files));
        const QString base = QString::fromUtf16(sample.name);
        const QString name = round == 0 ? base : QStringLiteral("%1 (%2)").arg(base).arg(round + 1);
        rows.append(FileRow(name + u'.' + QString::fromUtf16(sample.ext),
                            QStringLiteral("%1/02/25 %2:%3")
                                .arg(1 + i % 28, 2, 10, QLatin1Char('0'))
                                .arg(8 + i % 10, 2, 10, QLatin1Char('0'))
                                .arg((i * 7) % 60, 2, 10, QLatin1Char('0')),
                            QString::fromUtf16(sample.size), QString::fromUtf16(sample.kind), false));
    }
    return rows;
}
