#pragma once

#include <QColor>
#include <QString>
#include <QStringList>

// A desktop laid out under one folder: the user's and the system's application folders, an icon
// theme with generated icons, mimeapps.list and the desktops' own settings files. `activate()`
// points the XDG variables at it (the process's look-ups read them at every call).
class DockFixture
{
public:
    explicit DockFixture(const QString& root);

    void activate(const QString& currentDesktop = QString()) const;

    QString dataHome() const { return m_root + QStringLiteral("/data"); }
    QString systemData() const { return m_root + QStringLiteral("/system"); }
    QString configHome() const { return m_root + QStringLiteral("/config"); }

    // An application entry in the user's application folder (or `folder`); returns its file.
    QString addEntry(const QString& fileName, const QString& name, const QString& exec,
                     const QString& icon = QString(), const QString& extraLines = QString(),
                     const QString& folder = QString()) const;
    // A 48 × 48 PNG icon of one colour in the fixture's hicolor theme.
    void addIcon(const QString& name, const QColor& color) const;
    void setDefault(const QString& mimeType, const QString& desktopFileId) const;
    // A file under the user's configuration folder.
    QString writeConfig(const QString& relativePath, const QByteArray& content) const;

private:
    QString m_root;
};
