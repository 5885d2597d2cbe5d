#pragma once

#include <QColor>
#include <QString>
#include <QStringView>

// How inline runs that carry their own look are drawn.
struct InlineStyle
{
    QColor codeBackground;   // behind code spans
    QColor linkColor;        // link text (underlined)
    QString codeFamily;      // monospaced family of code spans
    int codePixelSize = 13;  // size of code spans
};

// Inline Markdown (code spans, links and autolinks, emphasis, strong, strikethrough, backslash
// escapes) as rich text for a Qt text item. Whitespace and line breaks are kept as typed; raw
// HTML stays literal text; an image shows its alt text. Every character of the input is escaped
// and only a small fixed set of tags is written, none of which loads a resource:
//   <span style="white-space:pre-wrap">                  around the whole result
//   <span style="font-family:'F';font-size:Npx;background-color:#C">   a code span
//   <a href="target"><span style="color:#C;text-decoration:underline">  a link (any scheme: the
//                                                        view decides what may open)
//   <i> emphasis, <b> strong, <s> strikethrough
// Emphasis follows CommonMark's delimiter rules; "~~" strikes through. There is no failure: text
// that is not Markdown is shown as written. RichTextCheck.h checks output against this set.
QString mdInline(QStringView text, const InlineStyle& style);
