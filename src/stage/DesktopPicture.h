#pragma once

#include "DesktopSettings.h"

#include <QByteArray>
#include <QImage>
#include <QSize>
#include <QString>
#include <QStringList>

#include <optional>

// The desktop environment's own desktop picture: where its setting says the picture is, and the
// picture decoded no larger than the place it is shown in. Only local files are read.
namespace DesktopPicture {

using DesktopSettings::Desktop;

// A local file path from a setting's value: a file: URL with no host (or localhost), or an absolute
// path. Other schemes (http:, https:, smb:, ...) and relative paths give nothing.
std::optional<QString> localFileFromSetting(const QString& value);

// The Image= of the image wallpaper plugin in KDE Plasma's plasma-org.kde.plasma.desktop-appletsrc:
// the desktop containment of the first screen when there is one, else the first containment
// showing an image. The value is returned as written (a URL or a path).
std::optional<QString> kdeWallpaperImage(const QString& appletsrc);

// last-image of workspace0 of a monitor in xfconf's xfce4-desktop.xml: the monitor whose
// property is named after one of `monitorNames` (as "monitor<output>"), else the first monitor of
// screen0 that has one.
std::optional<QString> xfceBackdrop(const QByteArray& xml, const QStringList& monitorNames);

// Where the settings are read from. Tests point these at fixtures.
struct Sources
{
    DesktopSettings::GSettingsTool gsettings;
    QString configHome; // the only configuration folder read; the user's and the system's when empty
    QStringList monitorNames; // output names of the screens, the primary one first
};

// The local file of the current desktop's picture, or nothing. `dark` picks GNOME's and
// Cinnamon's picture-uri-dark where that key exists. Runs a process and reads files: call it off
// the GUI thread.
std::optional<QString> locate(Desktop desktop, bool dark, const Sources& sources);

struct Decoded
{
    QImage image;  // null on failure
    QString error; // why, for the log
};

// A picture file larger than this is not read.
constexpr qint64 kMaxFileBytes = 256LL * 1024 * 1024;

// The picture at `path`, decoded at most at the size that covers `cover` (the aspect ratio kept,
// never enlarged): a 7680x4320 picture for a 1280x800 place comes out 1423x800. Only a regular
// file of at most `maxBytes` is opened, without blocking (a FIFO or device is refused before it
// is opened). A picture whose size its format cannot tell before decoding is refused.
Decoded decode(const QString& path, QSize cover, qint64 maxBytes = kMaxFileBytes);

// The size at which a picture of `source` is decoded to cover `cover`.
QSize coverSize(QSize source, QSize cover);

} // namespace DesktopPicture
