#pragma once

#include <QString>
#include <QStringView>

// What the views lay out of a text that may be huge: its beginning, and how much was left out.
// Characters are counted as code points (a surrogate pair is one).
namespace LongText {

// How much of a long text the views build. Past these, layout time and memory grow with the text
// while the user reads none of it.
inline constexpr qsizetype messageChars = 20000; // one answer in the conversation
inline constexpr qsizetype messageLines = 400;   // and its lines outside code: each may become a view
inline constexpr qsizetype blockChars = 4000;    // one Markdown block: a paragraph, an item, a quote line
inline constexpr qsizetype codeChars = 8000;     // one code block's body
inline constexpr qsizetype planItemChars = 500;  // one plan item
inline constexpr qsizetype planItems = 500;      // the plan's length
inline constexpr qsizetype cardChars = 2000;     // one text of a step card

struct Head
{
    QString shown;
    qsizetype omitted = 0; // code points left out

    bool operator==(const Head&) const = default;
};

// The first `maxChars` UTF-16 units of `text` (never half of a surrogate pair) and at most
// `maxLines` lines (negative: any number). A cut moves back to the end of a line in the last
// quarter of the room, else to a space in its last eighth, so that a paragraph or an item is not
// broken in the middle of a word.
Head head(const QString& text, qsizetype maxChars, qsizetype maxLines = -1);

qsizetype codePoints(QStringView text);

// The beginning of a chat message that a view shows: at most `messageChars` characters and
// `messageLines` lines outside code fences (each such line may become a view of its own; a code
// block's lines are one text).
Head message(const QString& text);

// What a view shows of a message once `more` has been appended to it (`text` already ends with
// it), from what it showed before. Once a message is cut, its shown beginning stays as it is and a
// piece appended only adds to the count left out: a growing answer costs the size of each piece,
// not of the whole text.
void grow(Head& view, const QString& text, QStringView more);

// "Resposta longa: N caracteres não mostrados — use Copiar para ver tudo"
QString notice(qsizetype omitted);
// "… N caracteres não mostrados", where there is no Copiar.
QString charsNotice(qsizetype omitted);
// "… N itens não mostrados"
QString itemsNotice(qsizetype omitted);

} // namespace LongText
