#include "MarkdownInline.h"

// Placeholder until the renderer lands: the text escaped, whitespace kept.
QString mdInline(QStringView text, const InlineStyle&)
{
    return QStringLiteral("<span style=\"white-space:pre-wrap\">") + text.toString().toHtmlEscaped()
        + QStringLiteral("</span>");
}
