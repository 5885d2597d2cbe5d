/*
 * Works out what a finished tool call left to show. detectArtifact first looks in the call's input
 * for an existing folder and lists it; failing that, it looks for a spreadsheet path and tries to
 * read the call's output as a table, falling back to a plain file notice. The helpers keep no
 * state between calls, and a missing value travels as an empty optional until the next choice is
 * tried.
 */
#include "Artifact.h"
#include "TextCut.h"

#include <QCollator>
#include <QDateTime>
#include <QDir>
#include <QDirIterator>
#include <QFileInfo>
#include <QLocale>

#include <algorithm>
#include <pwd.h>
#include <sys/types.h>

// The factories set the case together with the fields that case uses; the others stay at their
// defaults, so readers must check kind() first.
Artifact Artifact::directory(QString path, QList<FileRow> rows)
{
    Artifact a;
    a.m_case = Case::Directory;
    a.m_path = std::move(path);
    a.m_rows = std::move(rows);
    return a;
}

Artifact Artifact::sheet(SheetData data)
{
    Artifact a;
    a.m_case = Case::Sheet;
    a.m_sheet = std::move(data);
    return a;
}

Artifact Artifact::fileCreated(QString path, QString kind)
{
    Artifact a;
    a.m_case = Case::FileCreated;
    a.m_path = std::move(path);
    a.m_fileKind = std::move(kind);
    return a;
}

// Compares only the fields the case uses. Rows carry a random id that takes part in their
// equality, so two separate listings of one unchanged folder differ, while two sheets with the
// same content are equal.
bool Artifact::operator==(const Artifact& other) const
{
    if (m_case != other.m_case)
        return false;
    switch (m_case) {
    case Case::Directory:
        return m_path == other.m_path && m_rows == other.m_rows;
    case Case::Sheet:
        return m_sheet == other.m_sheet;
    case Case::FileCreated:
        return m_path == other.m_path && m_fileKind == other.m_fileKind;
    case Case::None:
        return true;
    }
    return false;
}

namespace {

// A missing input, a missing key and a value that is not a string all give nothing; an empty
// string still counts as found.
std::optional<QString> stringField(const std::optional<QJsonObject>& input, const char* key)
{
    if (!input)
        return std::nullopt;
    const QJsonValue v = input->value(QLatin1String(key));
    if (!v.isString())
        return std::nullopt;
    return v.toString();
}

QString expandTilde(const QString& path)
{
    if (!path.startsWith(u'~'))
        return path;
    const qsizetype slash = path.indexOf(u'/');
    // For "~bob/x" the slash is at 4, so the user is "bob" and the rest "/x". For "~" or "~/x" the
    // user is empty and the current home is used.
    const QString user = path.mid(1, slash < 0 ? -1 : slash - 1);
    const QString rest = slash < 0 ? QString() : path.mid(slash);
    QString home;
    if (user.isEmpty()) {
        home = QDir::homePath();
    } else {
        // Detection runs on worker threads: the reentrant lookup.
        const QByteArray name = user.toLocal8Bit();
        passwd entry{};
        passwd* found = nullptr;
        QByteArray buffer(16384, Qt::Uninitialized);
        // An unknown user returns success with a null `found`, so both are tested. The entry's
        // strings live in `buffer`, which must outlast the reading of pw_dir.
        if (::getpwnam_r(name.constData(), &entry, buffer.data(), size_t(buffer.size()), &found) != 0 ||
            !found)
            return path;
        home = QString::fromLocal8Bit(found->pw_dir);
    }
    return home + rest;
}

// Strips surrounding quotes and spaces before expanding the tilde, and answers only with a path
// that is a folder right now.
std::optional<QString> artifactResolveDir(const QString& candidate)
{
    qsizetype b = 0, e = candidate.size();
    auto trimmable = [](QChar c) { return c == u'"' || c == u'\'' || c == u' '; };
    while (b < e && trimmable(candidate[b]))
        ++b;
    while (e > b && trimmable(candidate[e - 1]))
        --e;
    if (b == e)
        return std::nullopt;
    const QString path = expandTilde(candidate.mid(b, e - b));
    if (QFileInfo(path).isDir())
        return path;
    return std::nullopt;
}

std::optional<QString> artifactDirectoryCandidate(const QString&, const std::optional<QJsonObject>& input)
{
    QStringList candidates;
    // The first key holding a string ends the search even if it names no folder: with both "path"
    // and "cwd" given, "cwd" is not tried.
    for (const char* key : {"path", "file_path", "dir", "cwd"}) {
        if (auto v = stringField(input, key)) {
            candidates << *v;
            break;
        }
    }
    if (auto command = stringField(input, "command")) {
        const QString trimmed = TextCut::trimBlanks(*command);
        const QString lower = trimmed.toLower();
        if (lower == QLatin1String("ls") || lower.startsWith(QLatin1String("ls ")) ||
            lower.contains(QLatin1String(" | ls"))) {
            QStringList pieces = trimmed.split(u' ', Qt::SkipEmptyParts);
            if (!pieces.isEmpty())
                pieces.removeFirst();
            // From "ls -la ~/docs" only "~/docs" is kept: options and relative words don't start
            // with a slash or tilde, and wildcards are never expanded here.
            for (const QString& piece : pieces) {
                if ((piece.startsWith(u'/') || piece.startsWith(u'~')) && !piece.contains(u'*') &&
                    !piece.contains(u'?'))
                    candidates << piece;
            }
        }
    }
    for (const QString& c : candidates) {
        if (auto dir = artifactResolveDir(c))
            return dir;
    }
    return std::nullopt;
}

QString artifactKind(const QFileInfo& info, bool isDir)
{
    if (isDir)
        return QStringLiteral("folder");
    const QString ext = info.suffix().toLower();
    if (ext == QLatin1String("pdf"))
        return QStringLiteral("pdf");
    static const QStringList sheets{"xls", "xlsx", "csv", "numbers"};
    static const QStringList docs{"doc", "docx", "pages", "txt", "rtf", "md"};
    if (sheets.contains(ext))
        return QStringLiteral("xls");
    if (docs.contains(ext))
        return QStringLiteral("doc");
    return QStringLiteral("generic");
}

// An unknown size shows as dashes. Units are powers of 1000 with one decimal, so 1500 bytes read
// as 1.5 kB, with the system locale's decimal sign.
QString artifactByteString(std::optional<qint64> bytes)
{
    if (!bytes)
        return QStringLiteral("--");
    return QLocale::system().formattedDataSize(*bytes, 1, QLocale::DataSizeSIFormat);
}

// Gives nothing for a folder that is missing or unreadable, but an empty list for an empty one,
// which still becomes a Directory artifact.
std::optional<QList<FileRow>> artifactListDirectory(const QString& path)
{
    QDir dir(path);
    if (!dir.exists() || !dir.isReadable())
        return std::nullopt;

    struct Entry
    {
        QString name;
        QFileInfo info;
        bool isDir;
    };
    // Names and folder flags are cheap; the rest is read only for the rows that are kept.
    QList<Entry> entries;
    // Hidden entries stay out because QDir::Hidden is not asked for; QDir::System lets broken
    // links in, which is one reason rows may be unreadable below.
    QDirIterator it(path, QDir::AllEntries | QDir::System | QDir::NoDotAndDotDot);
    while (it.hasNext() && entries.size() < ArtifactLimits::kMaxScannedEntries) {
        it.next();
        const QFileInfo info = it.fileInfo();
        entries.push_back({info.fileName(), info, info.isDir()});
    }

    QCollator collator(QLocale::system());
    collator.setCaseSensitivity(Qt::CaseInsensitive);
    // Folders come first, then names in the system locale's order, ignoring case.
    auto before = [&](const Entry& a, const Entry& b) {
        if (a.isDir != b.isDir)
            return a.isDir;
        return collator.compare(a.name, b.name) < 0;
    };
    // Only the kept rows get sorted. In a folder beyond the scan limit they are the first among
    // the entries scanned, not among all it holds.
    const qsizetype keep = std::min<qsizetype>(entries.size(), ArtifactLimits::kMaxListedEntries);
    std::partial_sort(entries.begin(), entries.begin() + keep, entries.end(), before);
    entries.resize(keep);

    const QLocale ptBR(QStringLiteral("pt_BR"));
    QList<FileRow> rows;
    rows.reserve(keep);
    for (Entry& e : entries) {
        QFileInfo& info = e.info;
        // Drops cached facts, since the entry may have vanished after the scan. It then keeps its
        // name, shows dashes for date and size, and takes its kind from the suffix.
        info.refresh();
        const bool readable = info.exists();
        const bool isDir = readable && info.isDir();
        const QDateTime changed = readable ? info.lastModified() : QDateTime();
        const QString modified = changed.isValid() ? ptBR.toString(changed, QStringLiteral("dd/MM/yy HH:mm"))
                                                   : QStringLiteral("—");
        const QString size =
            isDir ? QStringLiteral("--")
                  : artifactByteString(readable ? std::optional<qint64>(info.size()) : std::nullopt);
        rows.push_back(FileRow(e.name, modified, size, artifactKind(info, isDir), isDir));
    }
    return rows;
}

bool artifactIsSheetFile(const QString& path)
{
    const QString lower = path.toLower();
    return lower.endsWith(QLatin1String(".xlsx")) || lower.endsWith(QLatin1String(".xls")) ||
           lower.endsWith(QLatin1String(".csv"));
}

// Unlike the folder search, this passes over strings that don't fit: with "path" as "in.txt" and
// "output" as "out.xlsx", the second is returned.
std::optional<QString> artifactSpreadsheetPath(const std::optional<QJsonObject>& input)
{
    for (const char* key : {"file_path", "path", "output", "out", "dest"}) {
        if (auto v = stringField(input, key); v && artifactIsSheetFile(*v))
            return v;
    }
    return std::nullopt;
}

// Quotes are dropped and shield the delimiter inside them: `"a;b";c` gives "a;b" and "c". A
// trailing delimiter adds an empty last cell.
QStringList artifactSplitLine(const QString& line, QChar delim)
{
    QStringList cells;
    QString current;
    bool quoted = false;
    for (QChar c : line) {
        if (c == u'"') {
            quoted = !quoted;
        } else if (c == delim && !quoted) {
            cells << TextCut::trimBlanks(current);
            current.clear();
        } else {
            current += c;
        }
    }
    cells << TextCut::trimBlanks(current);
    return cells;
}

QStringList artifactPad(QStringList row, qsizetype width)
{
    while (row.size() < width)
        row << QString();
    if (row.size() > width)
        row.resize(width);
    return row;
}

std::optional<SheetData> artifactParseTable(const QString& text, const QString& title)
{
    // A carriage return and line feed together are one character and no line break.
    QStringList lines;
    const QStringView view(text.constData(), std::min(text.size(), ArtifactLimits::kMaxTableChars));
    qsizetype start = 0;
    for (qsizetype i = 0; i < view.size() && lines.size() < ArtifactLimits::kMaxTableLines; ++i) {
        if (view[i] == u'\n' && !(i > 0 && view[i - 1] == u'\r')) {
            // Empty lines are skipped, so they neither become rows nor count in the delimiter
            // vote.
            if (i > start)
                lines << view.mid(start, i - start).toString();
            start = i + 1;
        }
    }
    // Takes the last line when no line break ends it; the character limit may have cut it short.
    if (lines.size() < ArtifactLimits::kMaxTableLines && start < view.size())
        lines << view.mid(start).toString();
    if (lines.size() < 2)
        return std::nullopt;

    // Rounded down, and the header counts towards it: with 5 lines half is 2, so the header and
    // one other line are enough.
    const qsizetype half = lines.size() / 2;
    auto enoughWith = [&](QChar sep) {
        if (!lines.first().contains(sep))
            return false;
        qsizetype n = 0;
        for (const QString& l : lines)
            n += l.contains(sep) ? 1 : 0;
        return n >= half;
    };
    QChar delim;
    // Tabs must be in every line. Semicolons go before commas so that "total;1,50" splits into
    // "total" and "1,50" rather than at the decimal comma.
    if (std::all_of(lines.begin(), lines.end(), [](const QString& l) { return l.contains(u'\t'); }))
        delim = u'\t';
    else if (enoughWith(u';'))
        delim = u';';
    else if (enoughWith(u','))
        delim = u',';
    else
        return std::nullopt;

    QList<QStringList> cells;
    qsizetype width = 0;
    for (const QString& l : lines) {
        cells << artifactSplitLine(l, delim);
        width = std::max(width, cells.last().size());
    }
    // The delimiter may occur only inside quotes, leaving one cell per line, which is no table.
    if (width < 2)
        return std::nullopt;

    SheetData sheet;
    sheet.title = title;
    sheet.columns = artifactPad(cells.first(), width);
    for (qsizetype i = 1; i < cells.size(); ++i) {
        // Row numbers leave out the header: the second line of the text is row 0, matching its
        // index in sheet.rows.
        const int n = int(i - 1);
        QStringList row = artifactPad(cells[i], width);
        for (const QString& cell : row) {
            const QString lower = cell.toLower();
            // Word stems, so "Vencido" and "vencidas" both match; one such cell marks the whole
            // row.
            if (lower.contains(QLatin1String("vencid")) || lower.contains(QLatin1String("atrasad")) ||
                lower.contains(QLatin1String("em atraso"))) {
                sheet.vencRows.insert(n);
                break;
            }
        }
        sheet.rows << row;
    }
    return sheet;
}

} // namespace

// A folder wins over a spreadsheet named in the same call; if it can't be listed, the spreadsheet
// is still tried. The tool's name does not affect the result.
std::optional<Artifact> detectArtifact(const QString& toolName, const std::optional<QJsonObject>& input,
                                       const QString& output)
{
    if (auto dir = artifactDirectoryCandidate(toolName, input)) {
        if (auto rows = artifactListDirectory(*dir))
            return Artifact::directory(*dir, *rows);
    }
    const auto path = artifactSpreadsheetPath(input);
    if (!path)
        return std::nullopt;
    const qsizetype slash = path->lastIndexOf(u'/');
    const QString title = slash < 0 ? *path : path->mid(slash + 1);
    if (auto sheet = artifactParseTable(output, title))
        return Artifact::sheet(*sheet);
    // Reached when the output is no table. The path comes from the input alone, without checking
    // the disk, and ".xlsx" is reported as "xls" too.
    return Artifact::fileCreated(*path, path->toLower().endsWith(QLatin1String(".csv"))
                                            ? QStringLiteral("csv")
                                            : QStringLiteral("xls"));
}
