#pragma once

#include <QIdentityProxyModel>
#include <QList>
#include <QPersistentModelIndex>
#include <QTimer>
#include <QtQml/qqmlregistration.h>

// The source model as it is, except that changes of existing rows reach the view at most once
// per frame: a message that grows by many small pieces in one frame is laid out once. Inserted,
// moved and removed rows pass at once, so the order of rows is never behind the source.
class FrameCoalescingProxy : public QIdentityProxyModel
{
    Q_OBJECT
    QML_ELEMENT
    // How long changes gather before they are told, in ms (one frame at 60 Hz).
    Q_PROPERTY(int interval READ interval WRITE setInterval NOTIFY intervalChanged)
    Q_PROPERTY(int count READ rowCountValue NOTIFY countChanged)

public:
    explicit FrameCoalescingProxy(QObject* parent = nullptr);

    void setSourceModel(QAbstractItemModel* source) override;

    int interval() const { return m_timer.interval(); }
    void setInterval(int ms);
    // Tells the gathered changes now.
    Q_INVOKABLE void flush();
    bool hasPendingChanges() const { return !m_pending.isEmpty(); }

Q_SIGNALS:
    void intervalChanged();
    void countChanged();

private:
    void gather(const QModelIndex& topLeft, const QModelIndex& bottomRight);
    int rowCountValue() const { return rowCount(); }

    QList<QPersistentModelIndex> m_pending;
    QList<QMetaObject::Connection> m_connections;
    QTimer m_timer;
};
