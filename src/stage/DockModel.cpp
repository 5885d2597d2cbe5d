/*
 * Holds the Dock's rows for a view and refills them from the desktop's favourites. A load reads on
 * a pool thread, then posts the finished list to the application's thread, where the whole list is
 * replaced at once. m_loading keeps two such reads from overlapping, and m_again remembers a
 * request made in the meantime.
 */
#include "DockModel.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QPointer>
#include <QThreadPool>

DockModel::DockModel(QObject* parent) : QAbstractListModel(parent) {}

DockModel::~DockModel() = default;

int DockModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : int(m_apps.size());
}

QVariant DockModel::data(const QModelIndex& index, int role) const
{
    // Refuses stale, foreign and child indexes, so at() below stays within the list.
    if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid))
        return {};
    const DockApp& app = m_apps.at(index.row());
    // An icon "/opt/x/x.png" gives an empty IconNameRole and the entry file as IconEntryRole; an
    // icon "firefox" gives the name and an empty IconEntryRole.
    const bool iconFile = QFileInfo(app.icon).isAbsolute();
    switch (role) {
    case NameRole:
    case Qt::DisplayRole:
        return app.name;
    case IconNameRole:
        return iconFile ? QString() : app.icon;
    case IconEntryRole:
        return iconFile ? app.location : QString();
    case LocationRole:
        return app.location;
    default:
        return {};
    }
}

QHash<int, QByteArray> DockModel::roleNames() const
{
    return {{NameRole, "name"}, {IconNameRole, "iconName"}, {IconEntryRole, "iconEntry"}, {LocationRole, "location"}};
}

void DockModel::setLoading(bool loading)
{
    if (loading == m_loading)
        return;
    m_loading = loading;
    Q_EMIT loadingChanged();
}

void DockModel::setApps(QList<DockApp> apps)
{
    // Taken before the swap: five rows replaced by five others reset the model but leave
    // countChanged silent.
    const int before = count();
    // Every load replaces every icon, and with them their hover state.
    beginResetModel();
    m_apps = std::move(apps);
    endResetModel();
    if (before != count())
        Q_EMIT countChanged();
}

void DockModel::load()
{
    if (m_loading) {
        m_again = true; // shown again while reading: read afresh once this read is in
        return;
    }
    setLoading(true);
    // The worker only carries this guarded pointer. It is tested and used in the posted call, so a
    // model destroyed during the read is skipped.
    QPointer<DockModel> self(this);
    QPointer<QCoreApplication> app(QCoreApplication::instance());
    QThreadPool::globalInstance()->start([self, app]() {
        QList<DockApp> apps = DockReader::load();
        if (!app)
            return;
        QMetaObject::invokeMethod(
            app.data(),
            [self, apps = std::move(apps)]() mutable {
                if (!self)
                    return;
                self->setApps(std::move(apps));
                // Must be off before the repeat below, or load() would only set m_again and
                // return. The exchange clears the flag first, so many requests during one read
                // cost one more read.
                self->setLoading(false);
                Q_EMIT self->loaded();
                if (std::exchange(self->m_again, false))
                    self->load();
            },
            Qt::QueuedConnection);
    });
}

void DockModel::loadNow()
{
    setApps(DockReader::load());
    Q_EMIT loaded();
}

void DockModel::showEntries(const QStringList& locations)
{
    QList<DockApp> apps;
    for (const QString& location : locations) {
        if (std::optional<DockApp> app = DockReader::appAt(location))
            apps.append(std::move(*app));
    }
    setApps(std::move(apps));
    Q_EMIT loaded();
}

bool DockModel::launch(int row)
{
    if (row < 0 || row >= count())
        return false;
    return DockReader::launch(m_apps.at(row));
}
