#pragma once

#include <QJsonObject>
#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QUuid>

#include <optional>
#include <variant>

// One entry of a folder listing, every text ready for display.
struct FileRow
{
    QUuid id = QUuid::createUuid();
    QString name;
    QString modified;
    QString size;
    QString kind;
    bool isDir = false;

    FileRow() = default;
    FileRow(QString name, QString modified, QString size, QString kind, bool isDir)
        : name(std::move(name)), modified(std::move(modified)), size(std::move(size)), kind(std::move(kind)),
          isDir(isDir)
    {
    }
    bool operator==(const FileRow&) const = default;
};

// A table read from a tool's output.
struct SheetData
{
    QString title;
    QStringList columns;
    QList<QStringList> rows;
    QSet<int> vencRows;
    std::optional<QString> formula;

    bool operator==(const SheetData&) const = default;
};

// What a finished tool call produced that the stage can draw as a window.
class Artifact
{
public:
    enum class Case { Directory, Sheet, FileCreated, None };

    static Artifact directory(QString path, QList<FileRow> rows);
    static Artifact sheet(SheetData data);
    static Artifact fileCreated(QString path, QString kind);
    static Artifact none() { return Artifact(); }

    Case kind() const { return m_case; }
    // directory and fileCreated
    QString path() const { return m_path; }
    // directory
    const QList<FileRow>& rows() const { return m_rows; }
    // sheet
    const SheetData& sheetData() const { return m_sheet; }
    // fileCreated: "csv" or "xls"
    QString fileKind() const { return m_fileKind; }

    bool operator==(const Artifact& other) const;

private:
    Case m_case = Case::None;
    QString m_path;
    QList<FileRow> m_rows;
    SheetData m_sheet;
    QString m_fileKind;
};

namespace ArtifactLimits {
// What the stage's windows can show; reading stops there so that a huge folder or output
// cannot hold the app up.
constexpr int kMaxListedEntries = 500;
constexpr int kMaxScannedEntries = 20000;
constexpr int kMaxTableLines = 501;
constexpr qsizetype kMaxTableChars = 1 << 20;
} // namespace ArtifactLimits

// Folder listing, table or created spreadsheet for a finished tool call; nothing when the call
// produced none of them. Touches the file system; may be called from any thread.
std::optional<Artifact> detectArtifact(const QString& toolName, const std::optional<QJsonObject>& input,
                                       const QString& output);
