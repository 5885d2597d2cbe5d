/*
 * Builds a small desktop on disk from plain files, following the freedesktop layout for
 * applications, icons and default programs. The constructor creates the folders and the icon
 * theme's index, and the other methods add files beneath them. Nothing looks there until
 * activate() has pointed the XDG variables at the root. The object holds only the root path and
 * does not delete what it wrote. A file that cannot be written ends the process.
 */
#include "DockFixture.h"

#include <QDir>
#include <QFile>
#include <QImage>

namespace {

void writeFile(const QString& path, const QByteArray& content, QIODevice::OpenMode mode = QIODevice::WriteOnly)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    if (!file.open(mode))
        qFatal("cannot write %s", qPrintable(path));
    file.write(content);
}

} // namespace

// The root is made absolute because the XDG variables must hold absolute paths.
DockFixture::DockFixture(const QString& root) : m_root(QDir(root).absolutePath())
{
    QDir().mkpath(dataHome() + QStringLiteral("/applications"));
    QDir().mkpath(systemData() + QStringLiteral("/applications"));
    QDir().mkpath(configHome());
    // The index makes the folder an icon theme. Its Directories entry has to match the folder that
    // addIcon() writes to, or those icons would not be found.
    writeFile(dataHome() + QStringLiteral("/icons/hicolor/index.theme"),
              "[Icon Theme]\nName=Hicolor\nDirectories=48x48/apps\n\n"
              "[48x48/apps]\nSize=48\nContext=Applications\nType=Fixed\n");
}

void DockFixture::activate(const QString& currentDesktop) const
{
    qputenv("XDG_DATA_HOME", QFile::encodeName(dataHome()));
    qputenv("XDG_DATA_DIRS", QFile::encodeName(systemData()));
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(configHome()));
    qputenv("XDG_CONFIG_DIRS", QFile::encodeName(m_root + QStringLiteral("/etc")));
    qputenv("XDG_CURRENT_DESKTOP", currentDesktop.toUtf8());
}

// A null name leaves out the Name line, while an empty but non-null one writes "Name=". An empty
// icon drops the Icon line. The extra lines are added as they are, so they must bring their own
// line breaks.
QString DockFixture::addEntry(const QString& fileName, const QString& name, const QString& exec, const QString& icon,
                              const QString& extraLines, const QString& folder) const
{
    const QString path = (folder.isEmpty() ? dataHome() + QStringLiteral("/applications") : folder) + u'/' + fileName;
    QString text = QStringLiteral("[Desktop Entry]\nType=Application\n");
    if (!name.isNull())
        text += QStringLiteral("Name=%1\n").arg(name);
    text += QStringLiteral("Exec=%1\n").arg(exec);
    if (!icon.isEmpty())
        text += QStringLiteral("Icon=%1\n").arg(icon);
    text += extraLines;
    writeFile(path, text.toUtf8());
    return path;
}

void DockFixture::addIcon(const QString& name, const QColor& color) const
{
    const QString path = dataHome() + QStringLiteral("/icons/hicolor/48x48/apps/") + name + QStringLiteral(".png");
    QDir().mkpath(QFileInfo(path).absolutePath());
    QImage image(48, 48, QImage::Format_ARGB32);
    image.fill(color);
    if (!image.save(path))
        qFatal("cannot write %s", qPrintable(path));
}

void DockFixture::setDefault(const QString& mimeType, const QString& desktopFileId) const
{
    const QString path = configHome() + QStringLiteral("/mimeapps.list");
    // The section header is written once; each call then appends a line such as
    // "inode/directory=files.desktop" beneath it.
    if (!QFile::exists(path))
        writeFile(path, "[Default Applications]\n");
    writeFile(path, QStringLiteral("%1=%2\n").arg(mimeType, desktopFileId).toUtf8(), QIODevice::Append);
}

QString DockFixture::writeConfig(const QString& relativePath, const QByteArray& content) const
{
    const QString path = configHome() + u'/' + relativePath;
    writeFile(path, content);
    return path;
}
