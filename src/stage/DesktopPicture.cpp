/*
 * Finds the picture a desktop environment has set and decodes it at a bounded size. locate() asks
 * the settings source of the given desktop, and the value found goes through
 * localFileFromSetting(), which lets only local paths out. decode() takes a path, checks the file
 * before and after opening it, and has the reader scale while decoding. The two halves share no
 * state. Failures to locate give nothing, while failures to decode carry a text saying why.
 */
#include "DesktopPicture.h"

#include "DesktopSettings.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImageReader>
#include <QMap>
#include <QRegularExpression>
#include <QUrl>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace DesktopPicture {

namespace {

// A Plasma wallpaper package (a folder with contents/images/<W>x<H>.<ext>): the largest image up
// to 4K, else the smallest; the dark set when asked and present.
std::optional<QString> packageImage(const QString& folder, bool dark)
{
    // At most five digits a side keeps the area far inside 64 bits. Files with other names are
    // ignored.
    static const QRegularExpression sizeName(QStringLiteral("^(\\d{1,5})x(\\d{1,5})\\.[A-Za-z]+$"));
    // The dark folder is tried first, and the light one is still used when the dark one is absent
    // or has no image with a size for a name.
    for (const QString& sub : dark ? QStringList{QStringLiteral("contents/images_dark"), QStringLiteral("contents/images")}
                                   : QStringList{QStringLiteral("contents/images")}) {
        const QDir dir(folder + u'/' + sub);
        QString best;
        qint64 bestArea = 0;
        QString smallest;
        qint64 smallestArea = 0;
        for (const QString& name : dir.entryList(QDir::Files, QDir::Name)) {
            const auto m = sizeName.match(name);
            if (!m.hasMatch())
                continue;
            const qint64 w = m.captured(1).toLongLong();
            const qint64 h = m.captured(2).toLongLong();
            const qint64 area = w * h;
            // Both sides must fit, not just the area: 2160x3840 is too tall and can only be picked
            // as the smallest. Of 1920x1080, 3840x2160 and 7680x4320, the second wins. Equal areas
            // keep the first by name.
            if (w <= 3840 && h <= 2160 && area > bestArea) {
                best = dir.filePath(name);
                bestArea = area;
            }
            // The area starts at 0, so the empty name is what lets the first image in.
            if (smallest.isEmpty() || area < smallestArea) {
                smallest = dir.filePath(name);
                smallestArea = area;
            }
        }
        if (!best.isEmpty())
            return best;
        if (!smallest.isEmpty())
            return smallest;
    }
    return std::nullopt;
}

std::optional<QString> fromGSettings(const Sources& sources, const QString& schema, bool dark)
{
    QStringList keys;
    if (dark)
        keys.append(QStringLiteral("picture-uri-dark"));
    keys.append(QStringLiteral("picture-uri"));
    for (const QString& key : keys) {
        const std::optional<QString> text = DesktopSettings::gsettingsGet(schema, key, sources.gsettings);
        const std::optional<QString> value = text ? DesktopSettings::parseString(*text) : std::nullopt;
        // An absent dark key or an empty one leaves the light picture in place.
        if (!value || value->isEmpty())
            continue;
        // The first key with a non-empty value decides. If that value is not a local file the
        // result is nothing, and the light key is not tried after it.
        return localFileFromSetting(*value);
    }
    return std::nullopt;
}

// Needs the size from the reader before any pixels are decoded, because the scaled size has to be
// set ahead of read().
Decoded decodeFrom(QIODevice* device, QSize cover)
{
    Decoded out;
    QImageReader reader(device);
    reader.setAutoTransform(true);
    const QSize stored = reader.size();
    if (!stored.isValid() || stored.isEmpty()) {
        // canRead() tells a format that is understood but gives no size from data the reader
        // cannot handle at all.
        out.error = reader.canRead() ? QStringLiteral("tamanho desconhecido") : reader.errorString();
        return out;
    }
    // The scaled size applies to the picture as stored, before its orientation is applied.
    const bool turned = reader.transformation() & QImageIOHandler::TransformationRotate90;
    // Covering is worked out for the picture as seen, then turned back for the reader. Stored as
    // 4000x3000 with a quarter turn, it is seen as 3000x4000; to cover 1200x800 it becomes
    // 1200x1600, so the reader is asked for 1600x1200.
    QSize target = coverSize(turned ? stored.transposed() : stored, cover);
    if (turned)
        target.transpose();
    if (target != stored)
        reader.setScaledSize(target);
    out.image = reader.read();
    if (out.image.isNull())
        out.error = reader.errorString();
    return out;
}

} // namespace

std::optional<QString> localFileFromSetting(const QString& value)
{
    const QString v = value.trimmed();
    if (v.isEmpty() || v.contains(QChar(0)))
        return std::nullopt;
    // A plain path is taken literally, before any URL parsing, so a "%20" or "#" in a file name
    // keeps its meaning.
    if (v.startsWith(u'/'))
        return QDir::cleanPath(v);
    // Tolerant: settings written by hand may hold spaces and quotes unencoded.
    const QUrl url(v, QUrl::TolerantMode);
    if (!url.isValid() || url.scheme().compare(QLatin1String("file"), Qt::CaseInsensitive) != 0)
        return std::nullopt;
    const QString host = url.host();
    if (!host.isEmpty() && host.compare(QLatin1String("localhost"), Qt::CaseInsensitive) != 0)
        return std::nullopt;
    if (url.hasQuery() || url.hasFragment())
        return std::nullopt;
    const QString path = url.path(QUrl::FullyDecoded);
    // Checked again after decoding, since "%00" only turns into a NUL here.
    if (!path.startsWith(u'/') || path.contains(QChar(0)))
        return std::nullopt;
    return QDir::cleanPath(path);
}

std::optional<QString> kdeWallpaperImage(const QString& appletsrc)
{
    struct Containment
    {
        QString image;
        QString lastScreen;
        QString wallpaperPlugin;
    };
    // Filled in completely before choosing, as a containment's screen, plugin and image come from
    // separate groups and keys. The map is ordered by id, so the fallback below is the lowest id
    // with an image, wherever it stands in the file.
    QMap<qint64, Containment> containments;

    DesktopSettings::readKConfig(appletsrc, [&](const QStringList& group, QStringView key, QStringView rawValue) {
        if (group.size() < 2 || group[0] != QLatin1String("Containments"))
            return;
        bool ok = false;
        const qint64 id = group[1].toLongLong(&ok);
        if (!ok)
            return;
        Containment& c = containments[id];
        if (group.size() == 2) {
            if (key == QLatin1String("lastScreen"))
                c.lastScreen = DesktopSettings::kconfigValue(rawValue);
            else if (key == QLatin1String("wallpaperplugin"))
                c.wallpaperPlugin = DesktopSettings::kconfigValue(rawValue);
        } else if (group.size() == 5 && group[2] == QLatin1String("Wallpaper") &&
                   group[3] == QLatin1String("org.kde.image") && group[4] == QLatin1String("General") &&
                   key == QLatin1String("Image")) {
            c.image = DesktopSettings::kconfigValue(rawValue);
        }
    });

    std::optional<QString> first;
    for (const Containment& c : std::as_const(containments)) {
        if (c.image.isEmpty())
            continue;
        // A containment that names no plugin is accepted; one that names another plugin may still
        // hold an old Image value, which is not used.
        if (!c.wallpaperPlugin.isEmpty() && c.wallpaperPlugin != QLatin1String("org.kde.image"))
            continue;
        if (c.lastScreen == QLatin1String("0"))
            return c.image;
        if (!first)
            first = c.image;
    }
    return first;
}

std::optional<QString> xfceBackdrop(const QByteArray& xml, const QStringList& monitorNames)
{
    QList<std::pair<QString, QString>> images; // monitor property, last-image, in document order
    const bool wellFormed = DesktopSettings::walkXfconf(xml, [&](const QStringList& path, const QString& value, bool element) {
        // backdrop / screen0 / monitorX / workspace0 / last-image
        if (!element && path.size() == 5 && path[0] == QLatin1String("backdrop") &&
            path[1] == QLatin1String("screen0") && path[3] == QLatin1String("workspace0") &&
            path[4] == QLatin1String("last-image") && !value.isEmpty())
            images.append({path[2], value});
    });
    // Images gathered before the error are dropped too.
    if (!wellFormed)
        return std::nullopt;
    // The order of the names outranks the order in the document, so the primary screen's picture
    // is preferred. For the output "eDP-1" the property is "monitoreDP-1".
    for (const QString& monitor : monitorNames) {
        for (const auto& [name, image] : std::as_const(images)) {
            if (name == QLatin1String("monitor") + monitor)
                return image;
        }
    }
    if (!images.isEmpty())
        return images.first().second;
    return std::nullopt;
}

std::optional<QString> locate(Desktop desktop, bool dark, const Sources& sources)
{
    std::optional<QString> file;
    switch (desktop) {
    case Desktop::Gnome:
        return fromGSettings(sources, QStringLiteral("org.gnome.desktop.background"), dark);
    case Desktop::Cinnamon:
        return fromGSettings(sources, QStringLiteral("org.cinnamon.desktop.background"), dark);
    case Desktop::Kde: {
        const auto data = DesktopSettings::readConfig(QStringLiteral("plasma-org.kde.plasma.desktop-appletsrc"),
                                                      sources.configHome);
        if (!data)
            return std::nullopt;
        const auto image = kdeWallpaperImage(QString::fromUtf8(*data));
        if (image)
            file = localFileFromSetting(*image);
        // Plasma's value can name a wallpaper package, which is a folder; it is swapped for one of
        // its images, or for nothing if it has none.
        if (file && QFileInfo(*file).isDir())
            file = packageImage(*file, dark);
        return file;
    }
    case Desktop::Xfce: {
        const auto data = DesktopSettings::readConfig(
            QStringLiteral("xfce4/xfconf/xfce-perchannel-xml/xfce4-desktop.xml"), sources.configHome);
        if (!data)
            return std::nullopt;
        const auto image = xfceBackdrop(*data, sources.monitorNames);
        if (image)
            file = localFileFromSetting(*image);
        return file;
    }
    case Desktop::Other:
        break;
    }
    return std::nullopt;
}

// Compares cw / sw with ch / sh by cross-multiplying in 64 bits, which avoids rounding. For
// 7680x4320 covering 1280x800, 5529600 is less than 6144000, so the height decides: it becomes
// 800, and the width 1422.2 is rounded up to 1423. An empty size on either side returns the source
// as it is.
QSize coverSize(QSize source, QSize cover)
{
    if (source.isEmpty() || cover.isEmpty())
        return source;
    const qint64 sw = source.width(), sh = source.height();
    const qint64 cw = cover.width(), ch = cover.height();
    // The axis that needs the larger scale decides; the other is rounded up so it still covers.
    // A picture is never enlarged.
    if (cw * sh >= ch * sw)
        return cw >= sw ? source : QSize(int(cw), int(std::min(sh, (sh * cw + sw - 1) / sw)));
    return ch >= sh ? source : QSize(int(std::min(sw, (sw * ch + sh - 1) / sh)), int(ch));
}

Decoded decode(const QString& path, QSize cover, qint64 maxBytes)
{
    Decoded out;
    // Resource paths are not files on disk, so the checks below, including `maxBytes`, do not
    // apply to them.
    if (path.startsWith(QLatin1String(":/"))) {
        // The application's own embedded pictures.
        QFile resource(path);
        if (!resource.open(QIODevice::ReadOnly)) {
            out.error = resource.errorString();
            return out;
        }
        return decodeFrom(&resource, cover);
    }
    const QByteArray native = QFile::encodeName(path);
    // The system calls stop at a NUL and would open a different, shorter path than the one given.
    if (path.isEmpty() || native.contains('\0')) {
        out.error = QStringLiteral("sem caminho");
        return out;
    }
    // Decide on the kind before opening: opening a FIFO or a device can block or act on it.
    struct stat before
    {
    };
    if (::stat(native.constData(), &before) != 0) {
        out.error = QString::fromLocal8Bit(std::strerror(errno));
        return out;
    }
    if (!S_ISREG(before.st_mode)) {
        out.error = QStringLiteral("não é um arquivo comum");
        return out;
    }
    // O_NONBLOCK keeps the open from hanging if a FIFO has taken the file's place since the check,
    // O_NOCTTY keeps a terminal from becoming the controlling one, and O_CLOEXEC keeps the
    // descriptor out of programs started meanwhile.
    const int fd = ::open(native.constData(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
    if (fd < 0) {
        out.error = QString::fromLocal8Bit(std::strerror(errno));
        return out;
    }
    struct stat st
    {
    };
    // The path may have been replaced between the two calls, so the open descriptor itself must be
    // a regular file with the same device and inode.
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_dev != before.st_dev || st.st_ino != before.st_ino) {
        ::close(fd);
        out.error = QStringLiteral("não é um arquivo comum");
        return out;
    }
    if (st.st_size > maxBytes) {
        ::close(fd);
        out.error = QStringLiteral("grande demais (%1 bytes)").arg(qint64(st.st_size));
        return out;
    }
    QFile file;
    // AutoCloseHandle hands the descriptor to `file` once this succeeds; until then each early
    // return has to close it by hand.
    if (!file.open(fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)) {
        ::close(fd);
        out.error = file.errorString();
        return out;
    }

    return decodeFrom(&file, cover);
}

} // namespace DesktopPicture
