#include "DesktopPicture.h"

#include "RegularFile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImageReader>
#include <QMap>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QUrl>
#include <QXmlStreamReader>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace DesktopPicture {

namespace {

constexpr qint64 kMaxSettingsBytes = 4 * 1024 * 1024;

int hexValue(QChar c)
{
    if (c >= u'0' && c <= u'9')
        return c.unicode() - u'0';
    if (c >= u'a' && c <= u'f')
        return c.unicode() - u'a' + 10;
    if (c >= u'A' && c <= u'F')
        return c.unicode() - u'A' + 10;
    return -1;
}

// KConfig's escapes in values: \s \t \n \r \\ and \xHH; anything else is kept as written.
QString unescapeKConfig(QStringView value)
{
    QString out;
    out.reserve(value.size());
    for (qsizetype i = 0; i < value.size(); ++i) {
        const QChar c = value[i];
        if (c != u'\\' || i + 1 >= value.size()) {
            out.append(c);
            continue;
        }
        const QChar e = value[++i];
        switch (e.unicode()) {
        case u's': out.append(u' '); break;
        case u't': out.append(u'\t'); break;
        case u'n': out.append(u'\n'); break;
        case u'r': out.append(u'\r'); break;
        case u'\\': out.append(u'\\'); break;
        case u'x':
            if (i + 2 < value.size() && hexValue(value[i + 1]) >= 0 && hexValue(value[i + 2]) >= 0) {
                out.append(QChar(hexValue(value[i + 1]) * 16 + hexValue(value[i + 2])));
                i += 2;
                break;
            }
            Q_FALLTHROUGH();
        default:
            out.append(u'\\');
            out.append(e);
        }
    }
    return out;
}

QString configHomeOf(const Sources& sources)
{
    if (!sources.configHome.isEmpty())
        return sources.configHome;
    return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation);
}

std::optional<QString> readText(const QString& path)
{
    const RegularFile::ReadResult r = RegularFile::read(path, kMaxSettingsBytes);
    if (!r.data)
        return std::nullopt;
    return QString::fromUtf8(*r.data);
}

// A Plasma wallpaper package (a folder with contents/images/<W>x<H>.<ext>): the largest image up
// to 4K, else the smallest; the dark set when asked and present.
std::optional<QString> packageImage(const QString& folder, bool dark)
{
    static const QRegularExpression sizeName(QStringLiteral("^(\\d{1,5})x(\\d{1,5})\\.[A-Za-z]+$"));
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
            if (w <= 3840 && h <= 2160 && area > bestArea) {
                best = dir.filePath(name);
                bestArea = area;
            }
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
        const std::optional<QString> value = gsettingsString(sources, schema, key);
        // An absent dark key or an empty one leaves the light picture in place.
        if (!value || value->isEmpty())
            continue;
        return localFileFromSetting(*value);
    }
    return std::nullopt;
}

Decoded decodeFrom(QIODevice* device, QSize cover)
{
    Decoded out;
    QImageReader reader(device);
    reader.setAutoTransform(true);
    const QSize stored = reader.size();
    if (!stored.isValid() || stored.isEmpty()) {
        out.error = reader.canRead() ? QStringLiteral("tamanho desconhecido") : reader.errorString();
        return out;
    }
    // The scaled size applies to the picture as stored, before its orientation is applied.
    const bool turned = reader.transformation() & QImageIOHandler::TransformationRotate90;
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

Desktop desktopFromEnvironment(const QString& xdgCurrentDesktop)
{
    for (const QString& part : xdgCurrentDesktop.split(u':', Qt::SkipEmptyParts)) {
        const QString name = part.trimmed().toUpper();
        if (name == QLatin1String("GNOME") || name == QLatin1String("GNOME-CLASSIC") ||
            name == QLatin1String("GNOME-FLASHBACK"))
            return Desktop::Gnome;
        if (name == QLatin1String("X-CINNAMON") || name == QLatin1String("CINNAMON"))
            return Desktop::Cinnamon;
        if (name == QLatin1String("KDE"))
            return Desktop::Kde;
        if (name == QLatin1String("XFCE"))
            return Desktop::Xfce;
    }
    return Desktop::Unknown;
}

std::optional<QString> parseGVariantString(const QString& text)
{
    const QString t = text.trimmed();
    if (t.size() < 2)
        return std::nullopt;
    const QChar quote = t.front();
    if ((quote != u'\'' && quote != u'"') || t.back() != quote)
        return std::nullopt;
    QString out;
    out.reserve(t.size());
    const qsizetype end = t.size() - 1;
    for (qsizetype i = 1; i < end; ++i) {
        const QChar c = t[i];
        if (c == quote)
            return std::nullopt; // the string ended before the text did
        if (c != u'\\') {
            out.append(c);
            continue;
        }
        if (++i >= end)
            return std::nullopt;
        const QChar e = t[i];
        switch (e.unicode()) {
        case u'\\': case u'\'': case u'"': out.append(e); break;
        case u'a': out.append(u'\a'); break;
        case u'b': out.append(u'\b'); break;
        case u'f': out.append(u'\f'); break;
        case u'n': out.append(u'\n'); break;
        case u'r': out.append(u'\r'); break;
        case u't': out.append(u'\t'); break;
        case u'v': out.append(u'\v'); break;
        case u'u':
        case u'U': {
            const int digits = e == u'u' ? 4 : 8;
            if (i + digits >= end)
                return std::nullopt;
            char32_t code = 0;
            for (int k = 1; k <= digits; ++k) {
                const int v = hexValue(t[i + k]);
                if (v < 0)
                    return std::nullopt;
                code = code * 16 + char32_t(v);
            }
            if (code == 0 || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF))
                return std::nullopt;
            out.append(QString::fromUcs4(&code, 1));
            i += digits;
            break;
        }
        default:
            return std::nullopt;
        }
    }
    return out;
}

std::optional<QString> localFileFromSetting(const QString& value)
{
    const QString v = value.trimmed();
    if (v.isEmpty() || v.contains(QChar(0)))
        return std::nullopt;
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
    QMap<qint64, Containment> containments;

    static const QRegularExpression groupPart(QStringLiteral("\\[([^\\]]*)\\]"));
    QStringList group;
    for (QStringView line : QStringView(appletsrc).split(u'\n')) {
        line = line.trimmed();
        if (line.isEmpty() || line.startsWith(u'#'))
            continue;
        if (line.startsWith(u'[')) {
            group.clear();
            auto it = groupPart.globalMatch(line);
            while (it.hasNext())
                group.append(it.next().captured(1));
            continue;
        }
        const qsizetype eq = line.indexOf(u'=');
        if (eq <= 0 || group.size() < 2 || group[0] != QLatin1String("Containments"))
            continue;
        bool ok = false;
        const qint64 id = group[1].toLongLong(&ok);
        if (!ok)
            continue;
        const QStringView key = line.left(eq).trimmed();
        const QString value = unescapeKConfig(line.mid(eq + 1).trimmed());
        Containment& c = containments[id];
        if (group.size() == 2) {
            if (key == QLatin1String("lastScreen"))
                c.lastScreen = value;
            else if (key == QLatin1String("wallpaperplugin"))
                c.wallpaperPlugin = value;
        } else if (group.size() == 5 && group[2] == QLatin1String("Wallpaper") &&
                   group[3] == QLatin1String("org.kde.image") && group[4] == QLatin1String("General") &&
                   key == QLatin1String("Image")) {
            c.image = value;
        }
    }

    std::optional<QString> first;
    for (const Containment& c : std::as_const(containments)) {
        if (c.image.isEmpty())
            continue;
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
    QXmlStreamReader reader(xml);
    QStringList path;
    QList<std::pair<QString, QString>> images; // monitor property, last-image, in document order
    while (!reader.atEnd()) {
        reader.readNext();
        if (reader.isStartElement()) {
            if (reader.name() != QLatin1String("property")) {
                path.append(QString());
                continue;
            }
            const auto attrs = reader.attributes();
            path.append(attrs.value(QLatin1String("name")).toString());
            // channel / backdrop / screen0 / monitorX / workspace0 / last-image
            if (path.size() == 6 && path[1] == QLatin1String("backdrop") && path[2] == QLatin1String("screen0") &&
                path[4] == QLatin1String("workspace0") && path[5] == QLatin1String("last-image") &&
                attrs.hasAttribute(QLatin1String("value")))
                images.append({path[3], attrs.value(QLatin1String("value")).toString()});
        } else if (reader.isEndElement()) {
            if (!path.isEmpty())
                path.removeLast();
        }
    }
    if (reader.hasError())
        return std::nullopt;
    for (const QString& monitor : monitorNames) {
        for (const auto& [name, image] : std::as_const(images)) {
            if (name == QLatin1String("monitor") + monitor && !image.isEmpty())
                return image;
        }
    }
    for (const auto& [name, image] : std::as_const(images)) {
        if (!image.isEmpty())
            return image;
    }
    return std::nullopt;
}

std::optional<QString> gsettingsString(const Sources& sources, const QString& schema, const QString& key)
{
    // A separate process: a missing schema or key is an exit status there, where the GSettings
    // library would abort this process.
    QProcess process;
    process.setProgram(sources.gsettingsProgram);
    process.setArguments({QStringLiteral("get"), schema, key});
    process.setStandardInputFile(QProcess::nullDevice());
    process.setStandardErrorFile(QProcess::nullDevice());
    process.start(QIODevice::ReadOnly);
    if (!process.waitForStarted(sources.gsettingsTimeoutMs))
        return std::nullopt;
    if (!process.waitForFinished(sources.gsettingsTimeoutMs)) {
        process.kill();
        process.waitForFinished(1000);
        return std::nullopt;
    }
    if (process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0)
        return std::nullopt;
    const QByteArray out = process.readAllStandardOutput();
    if (out.size() > kMaxSettingsBytes)
        return std::nullopt;
    return parseGVariantString(QString::fromUtf8(out));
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
        const auto text = readText(configHomeOf(sources) + QStringLiteral("/plasma-org.kde.plasma.desktop-appletsrc"));
        if (!text)
            return std::nullopt;
        const auto image = kdeWallpaperImage(*text);
        if (image)
            file = localFileFromSetting(*image);
        if (file && QFileInfo(*file).isDir())
            file = packageImage(*file, dark);
        return file;
    }
    case Desktop::Xfce: {
        const RegularFile::ReadResult r = RegularFile::read(
            configHomeOf(sources) + QStringLiteral("/xfce4/xfconf/xfce-perchannel-xml/xfce4-desktop.xml"),
            kMaxSettingsBytes);
        if (!r.data)
            return std::nullopt;
        const auto image = xfceBackdrop(*r.data, sources.monitorNames);
        if (image)
            file = localFileFromSetting(*image);
        return file;
    }
    case Desktop::Unknown:
        break;
    }
    return std::nullopt;
}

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
    const int fd = ::open(native.constData(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
    if (fd < 0) {
        out.error = QString::fromLocal8Bit(std::strerror(errno));
        return out;
    }
    struct stat st
    {
    };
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
    if (!file.open(fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)) {
        ::close(fd);
        out.error = file.errorString();
        return out;
    }

    return decodeFrom(&file, cover);
}

} // namespace DesktopPicture
