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
// and only a small fixed set of tags is written, none of which loads a resource.
QString mdInline(QStringView text, const InlineStyle& style);
