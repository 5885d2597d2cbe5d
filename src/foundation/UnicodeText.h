#pragma once

#include <QList>
#include <QString>
#include <QStringView>

// Unicode character properties and user-perceived characters, from ICU's tables (Qt's own
// QChar::isNumber() and isLetter() answer other questions for some code points).
namespace UnicodeText {

// Numeric_Type is Decimal, Digit or Numeric: every script's digits, fractions, circled numbers.
bool hasNumericType(char32_t codePoint);
// The Alphabetic property: the letters of every script.
bool isAlphabetic(char32_t codePoint);
// General category Zs: the space separators, the no-break space among them.
bool isSpaceSeparator(char32_t codePoint);

// The value of an ASCII hexadecimal digit, or -1 for any other character.
constexpr int hexDigitValue(char16_t c)
{
    return c >= u'0' && c <= u'9'   ? c - u'0'
           : c >= u'a' && c <= u'f' ? c - u'a' + 10
           : c >= u'A' && c <= u'F' ? c - u'A' + 10
                                    : -1;
}

// The code point that starts at `at` (a lone surrogate is returned as itself).
char32_t codePointAt(QStringView text, qsizetype at);

// The offsets at which the extended grapheme clusters of `text` start, followed by text.size().
// An empty text gives {0}. CR LF is one cluster.
QList<qsizetype> graphemeBoundaries(QStringView text);

// Outside text as it may be shown: every bidirectional control and every other invisible format
// character (general category Cf: zero-width spaces and joiners, the byte-order mark, tags) becomes a
// visible mark such as "⟨U+202E⟩", so that no text can reorder or hide what follows it on screen. A
// zero-width joiner between two emoji stays, since it only joins them into one picture.
// A text that is one line (a file name, a path) marks its control characters and line breaks too,
// so that no part of it can pass for the whole. A text of lines shown as plain text (what a tool
// call will do) marks every control character but the line feed and the tab, and the line and
// paragraph separators, so that its lines are the line feeds and nothing else.
enum class LineBreaks { Keep, Mark, OnlyLineFeeds };
QString withVisibleControls(QStringView text, LineBreaks lineBreaks = LineBreaks::Keep);

} // namespace UnicodeText
