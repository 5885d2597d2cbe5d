#pragma once

#include <QObject>
#include <QString>
#include <QTemporaryDir>

// Files the stage's views read in tests: a desktop entry whose icon is a plain square of one
// colour, so that a probe can tell the icon from everything else.
class StageFixture : public QObject
{
    Q_OBJECT
public:
    // The entry's path; its icon is filled with `colour`. The file name ends in `suffix`.
    Q_INVOKABLE QString desktopEntry(const QString& colour, const QString& suffix = QStringLiteral(".desktop"));

private:
    QTemporaryDir m_dir;
    int m_count = 0;
};
