#pragma once

#include <QList>
#include <QRgb>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QStringView>

#include <optional>

// The colouring of one line of the simulated code editor: a single left-to-right scan over the
// line's user-perceived characters (grapheme clusters) into comments, quoted strings, numbers,
// keywords and everything else. No state passes from one line to the next.
namespace CodeHighlighter {

enum class Token : quint8 {
    None, // the blank that stands for an empty line: it carries no colour of its own
    Plain,
    Comment,
    String,
    Number,
    Keyword,
};

struct Run
{
    QString text;
    Token token = Token::Plain;

    friend bool operator==(const Run& a, const Run& b) { return a.token == b.token && a.text == b.text; }
};

struct LangConfig
{
    QStringList comment; // always exactly one prefix
    const QSet<QStringView>* keywords = nullptr;
};

// Built once, read-only afterwards (safe to share between threads).
const QSet<QStringView>& cKeywords();
const QSet<QStringView>& pyKeywords();
const QSet<QStringView>& shKeywords();

// The file kind from the extension of the url's last path component, lower-cased; an absent url
// counts as a Swift file.
LangConfig langConfig(const std::optional<QString>& url);

// The line's runs in order: one per token and one per other character; their texts joined give
// the line unchanged. An empty line gives a single " " of Token::None.
QList<Run> highlighted(QStringView line, const LangConfig& config);
QList<Run> highlighted(QStringView line, const std::optional<QString>& url);

// The fixed colour of a token (None and Plain are the editor's ink).
QRgb colour(Token token);

// One line as rich text: each run escaped, inside <span style="color:#rrggbb;white-space:pre">
// (adjacent runs of one colour share a span). With `cutAt` >= 0 only the text before that offset
// is kept and an ellipsis follows it in the colour of the run it cuts. Characters that would
// break the row (C0 controls but tab, DEL, NEL, U+2028, U+2029) show as their control pictures or
// U+FFFD; nothing else is altered.
QString richText(const QList<Run>& runs, qsizetype cutAt = -1);

// The line as the rich text shows its characters (same length as the line).
QString shownText(QStringView line);

} // namespace CodeHighlighter
