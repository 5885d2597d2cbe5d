#pragma once

#include "Artifact.h"

#include <QAbstractListModel>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

// The rows of a folder listing for the simulated file-manager window. It holds the whole listing;
// `limit` bounds how many rows it presents (the window shows a fixed number and counts the rest),
// so a huge folder costs only the rows that show.
class FileListModel : public QAbstractListModel
{
    Q_OBJECT
    QML_ELEMENT

    Q_PROPERTY(QString path READ path NOTIFY listingChanged)
    Q_PROPERTY(QString title READ title NOTIFY listingChanged)
    Q_PROPERTY(int totalCount READ totalCount NOTIFY listingChanged)
    // How many rows are presented at most; negative presents all of them.
    Q_PROPERTY(int limit READ limit WRITE setLimit NOTIFY limitChanged)
    Q_PROPERTY(QString overflowText READ overflowText NOTIFY shownChanged)

public:
    enum Role {
        IdRole = Qt::UserRole + 1,
        NameRole,
        ModifiedRole,
        SizeRole,
        KindRole,
        IsDirRole,
        KindLabelRole,
    };
    Q_ENUM(Role)

    explicit FileListModel(QObject* parent = nullptr);

    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QHash<int, QByteArray> roleNames() const override;

    QString path() const { return m_path; }
    QString title() const;
    int totalCount() const { return int(m_rows.size()); }
    int limit() const { return m_limit; }
    void setLimit(int limit);
    QString overflowText() const;

    // A new listing replaces the old one.
    void setListing(const QString& path, const QList<FileRow>& rows);
    // From maps with the keys name, modified, size, kind and isDir (the gallery and the tests).
    Q_INVOKABLE void loadRows(const QString& path, const QVariantList& rows);
    // A listing of `count` made-up entries, folders first.
    Q_INVOKABLE void loadFixture(const QString& path, int count);
    static QList<FileRow> fixtureRows(int count);

Q_SIGNALS:
    void listingChanged();
    void limitChanged();
    void shownChanged();

private:
    int shownCount() const;

    QString m_path;
    QList<FileRow> m_rows;
    int m_limit = -1;
};
