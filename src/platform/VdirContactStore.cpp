#include "VdirContactStore.h"

#include "RegularFile.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>
#include <QStringDecoder>

#include <optional>

namespace {

// Phones export full-size photos inline, so a real card can run to megabytes; past this it is
// not a contact.
constexpr qint64 kMaxCardBytes = qint64(16) << 20;

QString unescapeValue(const QString& v)
{
    QString out;
    out.reserve(v.size());
    for (qsizetype i = 0; i < v.size(); ++i) {
        const QChar c = v[i];
        if (c == QLatin1Char('\\') && i + 1 < v.size()) {
            const QChar n = v[++i];
            out += (n == QLatin1Char('n') || n == QLatin1Char('N')) ? QChar(QLatin1Char('\n')) : n;
        } else {
            out += c;
        }
    }
    return out;
}

// Splits at unescaped `sep`.
QStringList splitEscaped(const QString& v, QChar sep)
{
    QStringList parts;
    QString cur;
    for (qsizetype i = 0; i < v.size(); ++i) {
        if (v[i] == QLatin1Char('\\') && i + 1 < v.size()) {
            cur += v[i];
            cur += v[++i];
        } else if (v[i] == sep) {
            parts << cur;
            cur.clear();
        } else {
            cur += v[i];
        }
    }
    parts << cur;
    return parts;
}

QByteArray decodeQuotedPrintable(const QByteArray& in)
{
    QByteArray out;
    for (qsizetype i = 0; i < in.size(); ++i) {
        if (in[i] == '=' && i + 2 < in.size()) {
            bool ok = false;
            const int byte = in.mid(i + 1, 2).toInt(&ok, 16);
            if (ok) {
                out += char(byte);
                i += 2;
                continue;
            }
        }
        out += in[i];
    }
    return out;
}

// The name and parameters of a content line, split at the ";" and ":" outside double quotes
// (a quoted parameter value may hold either).
struct LineHead
{
    QList<QByteArray> parts; // name, then each parameter
    qsizetype valueStart = -1;
};

LineHead splitHead(const QByteArray& line)
{
    LineHead head;
    bool quoted = false;
    qsizetype start = 0;
    for (qsizetype i = 0; i < line.size(); ++i) {
        const char c = line[i];
        if (c == '"') {
            quoted = !quoted;
        } else if (!quoted && (c == ';' || c == ':')) {
            head.parts << line.mid(start, i - start);
            start = i + 1;
            if (c == ':') {
                head.valueStart = i + 1;
                return head;
            }
        }
    }
    return head;
}

// Follows one logical line while it grows, scanning only what was added since the last look.
struct UnfoldState
{
    qsizetype scanned = 0;
    bool quoted = false;
    std::optional<bool> qp; // settled at the ":" that ends the name and parameters

    bool quotedPrintable(const QByteArray& line)
    {
        for (; !qp && scanned < line.size(); ++scanned) {
            const char c = line[scanned];
            if (c == '"')
                quoted = !quoted;
            else if (c == ':' && !quoted)
                qp = QByteArrayView(line).first(scanned).toByteArray().toUpper().contains("QUOTED-PRINTABLE");
        }
        return qp.value_or(false);
    }
};

QString foldForMatch(const QString& s)
{
    const QString decomposed = s.normalized(QString::NormalizationForm_D);
    QString out;
    for (QChar c : decomposed)
        if (c.category() != QChar::Mark_NonSpacing)
            out += c.toLower();
    return out;
}

QStringList words(const QString& s)
{
    QStringList out;
    QString cur;
    for (QChar c : foldForMatch(s)) {
        if (c.isLetterOrNumber()) {
            cur += c;
        } else if (!cur.isEmpty()) {
            out << cur;
            cur.clear();
        }
    }
    if (!cur.isEmpty())
        out << cur;
    return out;
}

} // namespace

VdirContactStore::VdirContactStore(QString root) : m_root(std::move(root))
{
    if (m_root.isEmpty())
        m_root = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) +
                 QLatin1String("/contacts");
}

bool VdirContactStore::isReadable() const
{
    const QFileInfo info(m_root);
    return info.isDir() && info.isReadable() && info.isExecutable();
}

QList<VCardContact> VdirContactStore::allContacts() const
{
    QList<VCardContact> all;
    if (!isReadable())
        return all;
    const QStringList books = QDir(m_root).entryList(QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name);
    for (const QString& book : books) {
        const QDir dir(m_root + QLatin1Char('/') + book);
        const QStringList files = dir.entryList({QStringLiteral("*.vcf")}, QDir::Files, QDir::Name);
        for (const QString& name : files) {
            // Other programs write these folders: a FIFO, a device or a huge file is skipped
            // like a malformed card, never waited on or read without end.
            const QString path = dir.filePath(name);
            const RegularFile::ReadResult read = RegularFile::read(path, kMaxCardBytes);
            if (!read.data) {
                if (!read.missing)
                    RegularFile::logSkipped(path, read.error);
                continue;
            }
            all += parse(*read.data);
        }
    }
    return all;
}

QList<VCardContact> VdirContactStore::contactsMatchingName(const QString& name) const
{
    const QStringList query = words(name);
    QList<VCardContact> matches;
    if (query.isEmpty())
        return matches;
    for (const VCardContact& c : allContacts()) {
        const QStringList have = words(c.givenName + QLatin1Char(' ') + c.familyName + QLatin1Char(' ') +
                                       c.formattedName + QLatin1Char(' ') + c.nickname);
        const bool all = std::all_of(query.begin(), query.end(), [&](const QString& q) {
            return std::any_of(have.begin(), have.end(), [&](const QString& w) { return w.startsWith(q); });
        });
        if (all)
            matches << c;
    }
    return matches;
}

QList<VCardContact> VdirContactStore::parse(const QByteArray& text)
{
    // Unfold: a line break followed by a blank or a tab continues the previous line. Quoted-
    // printable soft breaks ("=" at the end of a line) join too. Whether a line is quoted-printable
    // is settled once its name and parameters are complete, so each byte is looked at a bounded
    // number of times however many pieces a line has.
    QList<QByteArray> lines;
    UnfoldState state;
    const QByteArrayView body = QByteArrayView(text).startsWith("\xEF\xBB\xBF")
                                    ? QByteArrayView(text).sliced(3)
                                    : QByteArrayView(text); // byte order mark
    qsizetype start = 0;
    while (start <= body.size()) {
        qsizetype end = body.indexOf('\n', start);
        if (end < 0)
            end = body.size();
        QByteArrayView raw = body.sliced(start, end - start);
        start = end + 1;
        if (raw.endsWith('\r'))
            raw.chop(1);
        if (!lines.isEmpty() && (raw.startsWith(' ') || raw.startsWith('\t'))) {
            lines.last() += raw.sliced(1);
        } else if (!lines.isEmpty() && lines.last().endsWith('=') && state.quotedPrintable(lines.last())) {
            lines.last().chop(1);
            lines.last() += raw;
        } else {
            lines << raw.toByteArray();
            state = UnfoldState();
        }
    }

    QList<VCardContact> cards;
    std::optional<VCardContact> current;
    for (const QByteArray& line : lines) {
        const LineHead head = splitHead(line);
        if (head.valueStart < 0)
            continue;
        QByteArray rawValue = line.mid(head.valueStart);
        const QList<QByteArray>& params = head.parts;
        QByteArray name = params.first().toUpper();
        if (const qsizetype dot = name.lastIndexOf('.'); dot >= 0)
            name = name.mid(dot + 1); // "item1.TEL"
        bool qp = false;
        QByteArray charset = "UTF-8";
        for (qsizetype i = 1; i < params.size(); ++i) {
            const QByteArray p = params[i].toUpper();
            if (p == "ENCODING=QUOTED-PRINTABLE" || p == "QUOTED-PRINTABLE")
                qp = true;
            else if (p.startsWith("CHARSET="))
                charset = p.mid(8);
        }
        if (qp)
            rawValue = decodeQuotedPrintable(rawValue);
        QStringDecoder decoder(charset.constData());
        const QString value = decoder.isValid() ? decoder.decode(rawValue) : QString::fromUtf8(rawValue);

        if (name == "BEGIN" && value.trimmed().compare(QLatin1String("VCARD"), Qt::CaseInsensitive) == 0) {
            current = VCardContact{};
        } else if (!current) {
            continue;
        } else if (name == "END") {
            // A card without a structured name (allowed in vCard 4.0) is known by its full name.
            if (current->givenName.isEmpty() && current->familyName.isEmpty())
                current->givenName = current->formattedName;
            cards << *current;
            current.reset();
        } else if (name == "N") {
            const QStringList parts = splitEscaped(value, QLatin1Char(';'));
            current->familyName = unescapeValue(parts.value(0)).trimmed();
            current->givenName = unescapeValue(parts.value(1)).trimmed();
        } else if (name == "FN") {
            current->formattedName = unescapeValue(value).trimmed();
        } else if (name == "NICKNAME") {
            current->nickname = unescapeValue(splitEscaped(value, QLatin1Char(',')).value(0)).trimmed();
        } else if (name == "ORG") {
            current->organization = unescapeValue(splitEscaped(value, QLatin1Char(';')).value(0)).trimmed();
        } else if (name == "TEL") {
            QString number = unescapeValue(value).trimmed();
            if (number.startsWith(QLatin1String("tel:"), Qt::CaseInsensitive))
                number = number.mid(4);
            if (!number.isEmpty())
                current->phoneNumbers << number;
        } else if (name == "EMAIL") {
            QString address = unescapeValue(value).trimmed();
            if (address.startsWith(QLatin1String("mailto:"), Qt::CaseInsensitive))
                address = address.mid(7);
            if (!address.isEmpty())
                current->emailAddresses << address;
        }
    }
    return cards;
}
