/*
 * Turns a path text into an absolute path, accepts it only if it names a regular file, and passes
 * it as a local-file URL to a replacement handler or the desktop. C++ and QML share one instance,
 * so a handler or home folder set through instance() also governs later open() calls from QML.
 */
#include "FileOpener.h"

#include "PathText.h"
#include "RegularFile.h"

#include <QDesktopServices>
#include <QDir>
#include <QGuiApplication>
#include <QJSEngine>

FileOpener::FileOpener(QObject* parent)
    : QObject(parent)
{
}

FileOpener* FileOpener::instance()
{
    static FileOpener* const opener = new FileOpener;
    return opener;
}

FileOpener* FileOpener::create(QQmlEngine*, QJSEngine*)
{
    FileOpener* opener = instance();
    // Keeps the QML engine from garbage-collecting an object that C++ callers still use.
    QJSEngine::setObjectOwnership(opener, QJSEngine::CppOwnership);
    return opener;
}

QString FileOpener::resolve(const QString& path, const QString& home)
{
    if (path.isEmpty())
        return {};
    QString expanded = path;
    // With home "/h", "~/a/../b" becomes "/h/b" and "a" becomes "/h/a"; "~bob/a" counts as
    // relative and becomes "/h/~bob/a".
    if (path == u"~")
        expanded = home;
    else if (path.startsWith(u"~/"))
        expanded = home + path.mid(1);
    else if (QDir::isRelativePath(path))
        expanded = home + u'/' + path;
    return QDir::cleanPath(expanded);
}

QString FileOpener::fileName(const QString& path)
{
    return PathText::lastPathComponent(path);
}

bool FileOpener::open(const QString& path)
{
    const QString resolved = resolve(path, m_home.isEmpty() ? QDir::homePath() : m_home);
    if (resolved.isEmpty() || !QDir::isAbsolutePath(resolved) || !RegularFile::isRegular(resolved))
        return false;
    const QUrl url = QUrl::fromLocalFile(resolved);
    if (m_opener) {
        m_opener(url);
    } else {
        // The desktop's handler needs the GUI application's platform services.
        if (!qobject_cast<QGuiApplication*>(QCoreApplication::instance()) || !QDesktopServices::openUrl(url))
            return false;
    }
    Q_EMIT opened(resolved);
    return true;
}

void FileOpener::setOpener(Opener opener)
{
    m_opener = std::move(opener);
}

void FileOpener::setHome(const QString& home)
{
    m_home = home;
}
