#pragma once

#include <QObject>
#include <QStringList>
#include <QTemporaryDir>

// A fixture application folder for the Dock's pages: desktop entries with icons of a small
// generated theme (and one whose icon no theme has), made once per run.
class GalleryDock : public QObject
{
    Q_OBJECT
public:
    Q_INVOKABLE QStringList entries();

private:
    QTemporaryDir m_dir;
    QStringList m_entries;
};
