#include "Markdown.h"

#include "Fonts.h"

#include <QQuickTextDocument>
#include <QTextBlockFormat>
#include <QTextCursor>
#include <QTextDocument>

Markdown::Markdown(QObject* parent)
    : QObject(parent)
{
}

InlineStyle Markdown::inlineStyle(QX::Appearance appearance)
{
    InlineStyle style;
    style.codeBackground = QX::value(QX::Token::CodeBg, appearance);
    style.linkColor = QX::value(QX::Token::OrangeInk, appearance);
    style.codeFamily = Fonts::monoFamily();
    style.codePixelSize = 13;
    return style;
}

QString Markdown::html(QStringView text, QX::Appearance appearance, int lineSpacing)
{
    return withLineSpacing(mdInline(text, inlineStyle(appearance)), lineSpacing);
}

QString Markdown::withLineSpacing(const QString& html, int lineSpacing)
{
    if (lineSpacing <= 0)
        return html;
    // A line distance adds to each line's natural height, as a text view's line spacing does.
    return QStringLiteral("<div style=\"line-height:") + QString::number(lineSpacing)
        + QStringLiteral("px;-qt-line-height-type:line-distance\">") + html + QStringLiteral("</div>");
}

LineSpacing::LineSpacing(QObject* parent)
    : QObject(parent)
{
}

void LineSpacing::apply(QQuickTextDocument* document, int pixels) const
{
    if (!document || !document->textDocument())
        return;
    QTextCursor cursor(document->textDocument());
    cursor.select(QTextCursor::Document);
    QTextBlockFormat format;
    format.setLineHeight(pixels, QTextBlockFormat::LineDistanceHeight);
    cursor.mergeBlockFormat(format);
}
