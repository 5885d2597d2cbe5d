#pragma once

#include <QRgb>
#include <QString>
#include <QStringList>
#include <QStringView>

#include <optional>

// What the simulated code editor shows of a step's output: the first lines, how many there are
// in all, and the texts around them.
namespace CodeEditorText {

inline constexpr qsizetype maxLines = 18;

// The editor's own palette: a dark editor in both appearances.
inline constexpr QRgb editorBg = 0xff1f1f21;
inline constexpr QRgb sideBg = 0xff26292b;
inline constexpr QRgb barBg = 0xff303336;
inline constexpr QRgb ink = 0xffd9dee6;
inline constexpr QRgb dim = 0xff858c99;

struct Lines
{
    QStringList shown; // at most `limit` lines, in order
    qsizetype total = 0; // every line of the output
};

// The output split into lines: at each line feed, a CR LF pair ending one line without its CR;
// empty pieces are kept (an empty output is one empty line, a trailing line feed gives a last
// empty line). A lone CR splits nothing. Lines past `limit` are only counted.
Lines lines(QStringView output, qsizetype limit = maxLines);

// "… mais N linhas" when lines were left out, else empty.
QString footer(qsizetype total, qsizetype limit = maxLines);

// The url's last path component, never its password; "arquivo" when there is no url.
QString fileName(const std::optional<QString>& url);

// The empty output's stand-in: "editando <file>…" while running, the file name otherwise.
QString placeholder(const QString& fileName, bool running);

} // namespace CodeEditorText
