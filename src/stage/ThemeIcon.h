#pragma once

#include <QIcon>
#include <QQuickPaintedItem>
#include <QtQml/qqmlregistration.h>

// An icon of the desktop's icon theme, drawn at the item's size. It is found, in this order, by
// the desktop entry it belongs to (`desktopEntry`, the entry file's path, read only when its name
// ends in ".desktop"), by a theme icon name
// (`iconName`), or by the extension of a file name (`fileName`); a file's content is never read.
// Nothing found draws nothing, and `found` says so.
class ThemeIcon : public QQuickPaintedItem
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QString desktopEntry READ desktopEntry WRITE setDesktopEntry NOTIFY sourceChanged)
    Q_PROPERTY(QString iconName READ iconName WRITE setIconName NOTIFY sourceChanged)
    Q_PROPERTY(QString fileName READ fileName WRITE setFileName NOTIFY sourceChanged)
    Q_PROPERTY(bool found READ found NOTIFY foundChanged)
public:
    explicit ThemeIcon(QQuickItem* parent = nullptr);

    QString desktopEntry() const { return m_desktopEntry; }
    void setDesktopEntry(const QString& path);
    QString iconName() const { return m_iconName; }
    void setIconName(const QString& name);
    QString fileName() const { return m_fileName; }
    void setFileName(const QString& name);
    bool found() const { return !m_icon.isNull(); }

    void paint(QPainter* painter) override;

    // The theme icon for a file name's extension (the generic one of its type as a fallback).
    static QIcon iconForFileName(const QString& fileName);

Q_SIGNALS:
    void sourceChanged();
    void foundChanged();

private:
    void lookUp();

    QString m_desktopEntry;
    QString m_iconName;
    QString m_fileName;
    QIcon m_icon;
};
