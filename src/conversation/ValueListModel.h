/*
 * Adapts a QList to Qt's item-model interface, with the fields to show given as a list of named
 * reader functions. The position of a reader in that list fixes its role number, and data() and
 * roleNames() both rely on this numbering. Each change to the values goes through a method that
 * also sends the matching model signal, which keeps attached views in step.
 */
#pragma once

#include <QAbstractListModel>
#include <QByteArray>
#include <QHash>
#include <QList>
#include <QVariant>

#include <functional>
#include <utility>

// A list of plain values shown to views; each role reads one field of the value.
template <typename T> class ValueListModel : public QAbstractListModel
{
public:
    struct Role
    {
        QByteArray name;
        std::function<QVariant(const T&)> read;
    };

    explicit ValueListModel(QList<Role> roles, QObject* parent = nullptr)
        : QAbstractListModel(parent), m_roles(std::move(roles))
    {
    }

    int rowCount(const QModelIndex& parent = QModelIndex()) const override
    {
        // A valid parent is an item of this flat list, and items have no children.
        return parent.isValid() ? 0 : int(m_items.size());
    }

    QVariant data(const QModelIndex& index, int role) const override
    {
        if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid))
            return QVariant();
        // With two roles, Qt::UserRole + 1 gives 0 and Qt::UserRole + 2 gives 1. Qt::DisplayRole
        // comes out negative and falls back to the first reader.
        const int r = role - Qt::UserRole - 1;
        if (r < 0 || r >= m_roles.size())
            return role == Qt::DisplayRole && !m_roles.isEmpty() ? m_roles.first().read(m_items[index.row()])
                                                                 : QVariant();
        return m_roles[r].read(m_items[index.row()]);
    }

    QHash<int, QByteArray> roleNames() const override
    {
        QHash<int, QByteArray> names;
        for (int i = 0; i < m_roles.size(); ++i)
            names.insert(Qt::UserRole + 1 + i, m_roles[i].name);
        return names;
    }

    const QList<T>& items() const { return m_items; }
    qsizetype size() const { return m_items.size(); }
    bool isEmpty() const { return m_items.isEmpty(); }
    const T& at(qsizetype i) const { return m_items.at(i); }

    void append(T value)
    {
        const int row = int(m_items.size());
        // Views must hear of the new row before the list grows, so the append stays between the
        // two calls.
        beginInsertRows(QModelIndex(), row, row);
        m_items.append(std::move(value));
        endInsertRows();
    }

    void replace(qsizetype row, T value)
    {
        m_items[row] = std::move(value);
        const QModelIndex i = index(int(row));
        Q_EMIT dataChanged(i, i);
    }

    template <typename F> void update(qsizetype row, F&& change)
    {
        // The callback changes the value in place; the row must exist.
        change(m_items[row]);
        const QModelIndex i = index(int(row));
        Q_EMIT dataChanged(i, i);
    }

    void removeFirst()
    {
        // Needs a non-empty list, as row 0 is announced unconditionally.
        beginRemoveRows(QModelIndex(), 0, 0);
        m_items.removeFirst();
        endRemoveRows();
    }

    void reset(QList<T> values = {})
    {
        beginResetModel();
        m_items = std::move(values);
        endResetModel();
    }

private:
    QList<Role> m_roles;
    QList<T> m_items;
};
