#pragma once

#include <QIcon>
#include <QString>

#include <optional>

// What the step skins need to know about installed applications. Locations are the paths of
// the applications' desktop entries and identifiers their desktop-file ids.
class SkinWorkspace
{
public:
    virtual ~SkinWorkspace() = default;

    virtual std::optional<QString> applicationForId(const QString& id) = 0;
    // The application that opens an https address, or a local file.
    virtual std::optional<QString> applicationForUrl(const QString& url) = 0;
    virtual std::optional<QString> applicationForFile(const QString& path) = 0;
    virtual std::optional<QString> idOfApplication(const QString& location) = 0;
    // An application known by its name (shown name or id, any letter case).
    virtual std::optional<QString> applicationNamed(const QString& name) = 0;
    // The name the desktop shows for the application at a location.
    virtual QString nameOfApplication(const QString& location) = 0;
    virtual QIcon iconOfApplication(const QString& location) = 0;

    // The process-wide workspace: the freedesktop backend unless replaced.
    static SkinWorkspace& shared();
    static void setShared(SkinWorkspace* workspace);
};

// Desktop entries under the XDG data folders and the defaults of mimeapps.list.
class XdgSkinWorkspace : public SkinWorkspace
{
public:
    std::optional<QString> applicationForId(const QString& id) override;
    std::optional<QString> applicationForUrl(const QString& url) override;
    std::optional<QString> applicationForFile(const QString& path) override;
    std::optional<QString> idOfApplication(const QString& location) override;
    std::optional<QString> applicationNamed(const QString& name) override;
    QString nameOfApplication(const QString& location) override;
    QIcon iconOfApplication(const QString& location) override;
    // The default application for a MIME type, else the first entry that declares it.
    std::optional<QString> applicationForMimeType(const QString& mimeType);
    // An icon file a desktop entry names: only a regular file of bounded size, and a picture of
    // at most 1024 × 1024; anything else gives no icon.
    static QIcon iconFromFile(const QString& path);
};
