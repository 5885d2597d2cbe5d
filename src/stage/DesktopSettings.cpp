/*
 * Reads desktop settings from the three forms they are kept in: values printed by the gsettings
 * tool, KConfig text and xfconf XML. gsettingsGet() and readConfig() fetch raw text with bounds on
 * its size, and the parsers work only on what they are passed. readKConfig() and walkXfconf()
 * report entries to a callback as they meet them instead of building a tree. KConfig values are
 * reported with their escapes still in, so a visitor passes them to kconfigValue() or
 * kconfigList(). Text that cannot be fetched or parsed gives nothing.
 */
#include "DesktopSettings.h"

#include "RegularFile.h"
#include "UnicodeText.h"

#include <QDeadlineTimer>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QXmlStreamReader>

namespace DesktopSettings {

namespace {

int hexValue(QChar c)
{
    return UnicodeText::hexDigitValue(c.unicode());
}

// Reads GVariant text from a position on: blanks, then a quoted string.
class GVariantText
{
public:
    explicit GVariantText(QStringView text) : m_text(text) {}

    void skipSpace()
    {
        while (m_i < m_text.size() && m_text[m_i].isSpace())
            ++m_i;
    }
    bool atEnd() const { return m_i >= m_text.size(); }
    // Moves on only when the character matches, so after a false the caller can try something else
    // at the same place.
    bool take(QChar c)
    {
        if (atEnd() || m_text[m_i] != c)
            return false;
        ++m_i;
        return true;
    }
    bool take(QStringView word)
    {
        if (!m_text.mid(m_i).startsWith(word))
            return false;
        m_i += word.size();
        return true;
    }

    std::optional<QString> string()
    {
        if (atEnd())
            return std::nullopt;
        const QChar quote = m_text[m_i];
        if (quote != u'\'' && quote != u'"')
            return std::nullopt;
        ++m_i;
        QString out;
        for (;;) {
            if (atEnd())
                return std::nullopt;
            const QChar c = m_text[m_i++];
            if (c == quote)
                return out;
            if (c != u'\\') {
                out.append(c);
                continue;
            }
            if (atEnd())
                return std::nullopt;
            const QChar e = m_text[m_i++];
            switch (e.unicode()) {
            case u'u':
            case u'U': {
                const std::optional<char32_t> code = hex(e == u'u' ? 4 : 8);
                if (!code)
                    return std::nullopt;
                out.append(QString::fromUcs4(&*code, 1));
                break;
            }
            case u'a': out.append(u'\a'); break;
            case u'b': out.append(u'\b'); break;
            case u'f': out.append(u'\f'); break;
            case u'n': out.append(u'\n'); break;
            case u'r': out.append(u'\r'); break;
            case u't': out.append(u'\t'); break;
            case u'v': out.append(u'\v'); break;
            default: out.append(e); // \\ \' \" and any other character stand for themselves
            }
        }
    }

private:
    // The position moves only after all the digits are read. Eight digits just fill the 32 bits of
    // `code`, so the sum cannot overflow.
    std::optional<char32_t> hex(int digits)
    {
        if (m_i + digits > m_text.size())
            return std::nullopt;
        char32_t code = 0;
        for (int k = 0; k < digits; ++k) {
            const int v = hexValue(m_text[m_i + k]);
            if (v < 0)
                return std::nullopt;
            code = code * 16 + char32_t(v);
        }
        m_i += digits;
        // Zero, surrogates and values past the last code point are refused, so no NUL or half a
        // pair gets into the string.
        if (code == 0 || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF))
            return std::nullopt;
        return code;
    }

    QStringView m_text;
    qsizetype m_i = 0;
};

// One KConfig escape at `value[i]` (the character after the backslash) appended to `out`;
// `list` also takes "\," and "\;" as the character.
void appendEscape(QStringView value, qsizetype& i, bool list, QString& out)
{
    // The caller makes sure that `i` is in range; on return it stands on the last character used,
    // and the caller's loop steps past it.
    const QChar e = value[i];
    switch (e.unicode()) {
    case u's': out.append(u' '); return;
    case u't': out.append(u'\t'); return;
    case u'n': out.append(u'\n'); return;
    case u'r': out.append(u'\r'); return;
    case u'\\': out.append(u'\\'); return;
    case u',':
    case u';':
        if (list) {
            out.append(e);
            return;
        }
        break;
    case u'x':
        // \x41 gives "A" and skips both digits. With fewer than two hex digits left the escape is
        // kept as written.
        if (i + 2 < value.size() && hexValue(value[i + 1]) >= 0 && hexValue(value[i + 2]) >= 0) {
            out.append(QChar(hexValue(value[i + 1]) * 16 + hexValue(value[i + 2])));
            i += 2;
            return;
        }
        break;
    default:
        break;
    }
    // An unknown escape keeps its backslash, and so does "\," outside a list.
    out.append(u'\\');
    out.append(e);
}

bool isMarker(QStringView part)
{
    return part.startsWith(u'$');
}

void stopProcess(QProcess& process)
{
    // Waits up to a second after the kill so that the process has normally ended before its
    // QProcess is destroyed.
    process.kill();
    process.waitForFinished(1000);
}

} // namespace

// The variable is a colon-separated list, and the first entry that is recognised decides:
// "ubuntu:GNOME" skips "ubuntu" and gives Gnome. Case does not matter.
Desktop desktopNamed(QStringView xdgCurrentDesktop)
{
    for (const QStringView part : xdgCurrentDesktop.split(u':', Qt::SkipEmptyParts)) {
        const QString name = part.trimmed().toString().toLower();
        if (name == QLatin1String("gnome") || name.startsWith(QLatin1String("gnome-")))
            return Desktop::Gnome;
        if (name == QLatin1String("x-cinnamon") || name == QLatin1String("cinnamon"))
            return Desktop::Cinnamon;
        if (name == QLatin1String("kde"))
            return Desktop::Kde;
        if (name == QLatin1String("xfce"))
            return Desktop::Xfce;
    }
    return Desktop::Other;
}

std::optional<QString> parseString(QStringView text)
{
    GVariantText in(text);
    in.skipSpace();
    std::optional<QString> value = in.string();
    in.skipSpace();
    // The string must be all there is. Where string() failed at the very end of the text, `value`
    // is already empty, so that case gives nothing too.
    if (!in.atEnd())
        return std::nullopt;
    return value;
}

std::optional<QStringList> parseStringArray(QStringView text)
{
    GVariantText in(text);
    in.skipSpace();
    // GVariant prints an empty array with its type in front, as `@as []`, because the brackets
    // alone would not tell it.
    if (in.take(u"@as"))
        in.skipSpace();
    if (!in.take(u'['))
        return std::nullopt;
    in.skipSpace();
    QStringList out;
    if (!in.take(u']')) {
        for (;;) {
            in.skipSpace();
            std::optional<QString> value = in.string();
            if (!value)
                return std::nullopt;
            out.append(std::move(*value));
            in.skipSpace();
            // A comma must be followed by another string, so ['a',] is refused at the next turn.
            if (in.take(u','))
                continue;
            if (!in.take(u']'))
                return std::nullopt;
            break;
        }
    }
    in.skipSpace();
    if (!in.atEnd())
        return std::nullopt;
    return out;
}

std::optional<QString> gsettingsGet(const QString& schema, const QString& key, const GSettingsTool& tool)
{
    // A name with a slash is run as given; a bare name is looked up on the PATH.
    const QString program = tool.program.contains(u'/') ? tool.program : QStandardPaths::findExecutable(tool.program);
    if (program.isEmpty())
        return std::nullopt;
    QProcess process;
    process.setProgram(program);
    process.setArguments({QStringLiteral("get"), schema, key});
    process.setStandardInputFile(QProcess::nullDevice());
    process.setStandardErrorFile(QProcess::nullDevice());
    // Set before the start, so the time spent starting counts towards the limit for the whole
    // call.
    const QDeadlineTimer deadline(tool.timeoutMs);
    process.start(QIODevice::ReadOnly);
    if (!process.waitForStarted(tool.timeoutMs))
        return std::nullopt;
    // Read as it comes, so that a tool that prints without end is stopped at the bound.
    QByteArray out;
    while (process.state() != QProcess::NotRunning) {
        if (deadline.hasExpired()) {
            stopProcess(process);
            return std::nullopt;
        }
        // waitForReadyRead() also returns false when the process ends, hence the look at the
        // state. A process that is still running but has no more to print gets what is left of the
        // time to finish.
        if (!process.waitForReadyRead(int(deadline.remainingTime())) && process.state() != QProcess::NotRunning &&
            !process.waitForFinished(int(deadline.remainingTime()))) {
            stopProcess(process);
            return std::nullopt;
        }
        out += process.readAllStandardOutput();
        if (out.size() > kMaxToolOutput) {
            stopProcess(process);
            return std::nullopt;
        }
    }
    // Output that arrived with the end of the process is still buffered when the loop stops, so it
    // is collected here and the bound is checked once more.
    out += process.readAllStandardOutput();
    // Output from a run that crashed or returned an error is not used, even if it looks complete.
    if (out.size() > kMaxToolOutput || process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0)
        return std::nullopt;
    return QString::fromUtf8(out).trimmed();
}

QStringList configFolders(const QString& configHome)
{
    if (!configHome.isEmpty())
        return {configHome};
    return QStandardPaths::standardLocations(QStandardPaths::GenericConfigLocation);
}

std::optional<QByteArray> readConfig(const QString& relativePath, const QString& configHome)
{
    // The first folder with a readable file wins, and files from several folders are not merged. A
    // file that is there but cannot be read is logged and the search goes on; a missing one is
    // passed over silently.
    for (const QString& folder : configFolders(configHome)) {
        const QString path = folder + u'/' + relativePath;
        RegularFile::ReadResult read = RegularFile::read(path, kMaxConfigBytes);
        if (read.data)
            return std::move(read.data);
        if (!read.missing)
            RegularFile::logSkipped(path, read.error);
    }
    return std::nullopt;
}

void readKConfig(QStringView text,
                 const std::function<void(const QStringList& group, QStringView key, QStringView rawValue)>& visit)
{
    static const QRegularExpression groupPart(QStringLiteral("\\[([^\\]]*)\\]"));
    // Strips flags such as [$i] or [$e] at the end of a key, so "Image[$e]" is reported as
    // "Image". A language suffix like "[pt]" has no "$" and stays part of the key.
    static const QRegularExpression keyMarkers(QStringLiteral("(\\[\\$[a-z]+\\])+$"));
    // Kept from line to line: entries belong to the last header seen, and those before any header
    // get an empty group.
    QStringList group;
    for (QStringView line : text.split(u'\n')) {
        line = line.trimmed();
        if (line.isEmpty() || line.startsWith(u'#'))
            continue;
        if (line.startsWith(u'[')) {
            group.clear();
            for (auto it = groupPart.globalMatch(line); it.hasNext();)
                group.append(it.next().captured(1));
            // "[Containments][1][$i]" is the group Containments, 1; the flag is not a level of its
            // own.
            while (!group.isEmpty() && isMarker(group.last()))
                group.removeLast();
            continue;
        }
        // Only the first "=" separates, so a value may contain more of them. Lines without one, or
        // with nothing before it, are skipped.
        const qsizetype eq = line.indexOf(u'=');
        if (eq <= 0)
            continue;
        QStringView key = line.left(eq).trimmed();
        const QRegularExpressionMatch marker = keyMarkers.match(key);
        if (marker.hasMatch())
            key = key.left(marker.capturedStart()).trimmed();
        visit(group, key, line.mid(eq + 1).trimmed());
    }
}

QString kconfigValue(QStringView rawValue)
{
    QString out;
    out.reserve(rawValue.size());
    for (qsizetype i = 0; i < rawValue.size(); ++i) {
        const QChar c = rawValue[i];
        // A backslash at the very end has nothing to escape and is kept.
        if (c != u'\\' || i + 1 >= rawValue.size()) {
            out.append(c);
            continue;
        }
        appendEscape(rawValue, ++i, false, out);
    }
    return out;
}

// Splits at commas that are not escaped and drops empty items: `a,,b\,c` gives "a" and "b,c".
QStringList kconfigList(QStringView rawValue)
{
    QStringList out;
    QString current;
    for (qsizetype i = 0; i < rawValue.size(); ++i) {
        const QChar c = rawValue[i];
        if (c == u',') {
            if (!current.isEmpty())
                out.append(current);
            current.clear();
        } else if (c != u'\\' || i + 1 >= rawValue.size()) {
            current.append(c);
        } else {
            appendEscape(rawValue, ++i, true, current);
        }
    }
    if (!current.isEmpty())
        out.append(current);
    return out;
}

// `path` holds the names of the open property elements, pushed at each start and popped at each
// end; a self-closed element gives both, so the depth stays right. Entries are visited before the
// rest of the document is read, so a visitor's results count only if this returns true.
bool walkXfconf(const QByteArray& xml,
                const std::function<void(const QStringList& path, const QString& value, bool element)>& visit)
{
    QXmlStreamReader reader(xml);
    QStringList path;
    while (!reader.atEnd()) {
        reader.readNext();
        if (reader.isEndElement() && reader.name() == QLatin1String("property")) {
            if (!path.isEmpty())
                path.removeLast();
            continue;
        }
        if (!reader.isStartElement())
            continue;
        const QXmlStreamAttributes attributes = reader.attributes();
        const QString value = attributes.value(QLatin1String("value")).toString();
        if (reader.name() == QLatin1String("property")) {
            path.append(attributes.value(QLatin1String("name")).toString());
            // A property without a value attribute is visited too, with an empty string.
            visit(path, value, false);
        } else if (reader.name() == QLatin1String("value") && !path.isEmpty()) {
            visit(path, value, true);
        }
    }
    return !reader.hasError();
}

} // namespace DesktopSettings
