#include "Markdown.h"

#include "Fonts.h"
#include "RichTextCheck.h"
#include "UnicodeText.h"

#include <QQuickTextDocument>
#include <QTextBlock>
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
    QString rich = mdInline(text, inlineStyle(appearance));
    // The last guard before a text view: markup outside the generator's small fixed set (which
    // loads nothing) is never shown as rich text.
    if (const QString problem = RichTextCheck::problem(rich); !problem.isEmpty()) {
        qWarning("markdown: inline rendering is not well-formed (%s); showing the text as typed",
                 qPrintable(problem));
        rich = QStringLiteral("<span style=\"white-space:pre-wrap\">")
            + UnicodeText::withVisibleControls(text).toHtmlEscaped() + QStringLiteral("</span>");
    }
    return withLineSpacing(rich, lineSpacing);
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
    QTextDocument* text = document->textDocument();
    // A format change counts as a text change for the view; applying only what is missing
    // keeps a caller that applies on every change from going round in circles.
    bool done = true;
    for (QTextBlock block = text->begin(); done && block.isValid(); block = block.next()) {
        const QTextBlockFormat format = block.blockFormat();
        done = format.lineHeightType() == QTextBlockFormat::LineDistanceHeight && format.lineHeight() == pixels;
    }
    if (done)
        return;
    QTextCursor cursor(text);
    cursor.select(QTextCursor::Document);
    QTextBlockFormat format;
    format.setLineHeight(pixels, QTextBlockFormat::LineDistanceHeight);
    cursor.mergeBlockFormat(format);
}
