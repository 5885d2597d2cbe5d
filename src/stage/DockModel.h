#pragma once

#include "DockReader.h"

#include <QAbstractListModel>
#include <QtQml/qqmlregistration.h>

// The applications of the stage's Dock. `load()` reads the desktop's favourites on a worker (the
// settings tool and the entry files can be slow) and replaces every row when they arrive; until
// then the rows are empty. `launch(row)` starts one application; a failure changes nothing.
class DockModel : public QAbstractListModel
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(int count READ count NOTIFY countChanged)
    Q_PROPERTY(bool loading READ loading NOTIFY loadingChanged)
public:
    enum Role {
        NameRole = Qt::UserRole + 1,
        IconNameRole,  // a theme icon name, or "" when the entry names an icon file
        IconEntryRole, // the entry file, when it names an icon file (read there, bounded)
        LocationRole,
    };

    explicit DockModel(QObject* parent = nullptr);
    ~DockModel() override;

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

    int count() const { return int(m_apps.size()); }
    bool loading() const { return m_loading; }

    Q_INVOKABLE void load();
    // The same read on the calling thread, for pages and measurements that need the rows at once.
    Q_INVOKABLE void loadNow();
    Q_INVOKABLE bool launch(int row);
    // Shows these desktop entry files (those that describe an application), for pages that draw
    // the Dock from a fixture folder.
    Q_INVOKABLE void showEntries(const QStringList& locations);

    void setApps(QList<DockApp> apps);
    const QList<DockApp>& apps() const { return m_apps; }

Q_SIGNALS:
    void countChanged();
    void loadingChanged();
    void loaded();

private:
    void setLoading(bool loading);

    QList<DockApp> m_apps;
    bool m_loading = false;
    bool m_again = false;
};
