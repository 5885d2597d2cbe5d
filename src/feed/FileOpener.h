#pragma once

#include <QObject>
#include <QString>
#include <QUrl>
#include <QtQml/qqmlregistration.h>

#include <functional>

class QQmlEngine;
class QJSEngine;

// Opens a file the agent created in the application the desktop associates with it. The path
// comes from the agent: "~" and "~/..." stand for the home folder, a relative path is taken from
// the home folder (where the engine works), and only an existing regular file is handed to the
// desktop; anything else opens nothing and reports nothing.
class FileOpener : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON

public:
    using Opener = std::function<void(const QUrl&)>;

    static FileOpener* instance();
    static FileOpener* create(QQmlEngine*, QJSEngine*);

    // The absolute, cleaned path `path` stands for, with `home` as the home folder; empty for an
    // empty path.
    static QString resolve(const QString& path, const QString& home);
    // The file name a path shows: the text after the last "/", trailing slashes ignored; "/"
    // stays "/".
    Q_INVOKABLE static QString fileName(const QString& path);

    // Hands the file to the desktop when it is a regular file; tells whether it did.
    Q_INVOKABLE bool open(const QString& path);

    // Replaces the desktop's handler (tests record what would open); an empty one restores it.
    void setOpener(Opener opener);
    // The home folder paths are taken from; empty restores the user's own.
    void setHome(const QString& home);

Q_SIGNALS:
    // A file was handed to the opener (its resolved path).
    void opened(const QString& path);

private:
    explicit FileOpener(QObject* parent = nullptr);

    Opener m_opener;
    QString m_home;
};
