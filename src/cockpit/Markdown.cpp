#include "Markdown.h"

#include "Fonts.h"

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
    if (loadsResources(rich)) {
        qWarning("markdown: inline rendering would load a resource; showing the text as typed");
        rich = QStringLiteral("<span style=\"white-space:pre-wrap\">") + text.toString().toHtmlEscaped()
            + QStringLiteral("</span>");
    }
    return withLineSpacing(rich, lineSpacing);
}

bool Markdown::loadsResources(QStringView html)
{
    const auto nameEnd = [&html](qsizetype i) {
        while (i < html.size() && (html[i].isLetterOrNumber() || html[i] == u'-' || html[i] == u':'))
            ++i;
        return i;
    };
    // Text between tags is escaped, so every "<" opens a tag written by the generator.
    for (qsizetype i = html.indexOf(u'<'); i >= 0 && i < html.size(); i = html.indexOf(u'<', i)) {
        ++i;
        if (i < html.size() && html[i] == u'/')
            continue;
        qsizetype end = nameEnd(i);
        const QStringView tag = html.mid(i, end - i);
        if (tag.compare(u"img", Qt::CaseInsensitive) == 0 || tag.compare(u"style", Qt::CaseInsensitive) == 0)
            return true;
        // Attributes: name, optionally "=" and a quoted or bare value, until ">".
        i = end;
        while (i < html.size() && html[i] != u'>') {
            if (html[i].isSpace()) {
                ++i;
                continue;
            }
            end = nameEnd(i);
            if (end == i) {
                ++i;
                continue;
            }
            const QStringView name = html.mid(i, end - i);
            i = end;
            QStringView value;
            if (i < html.size() && html[i] == u'=') {
                ++i;
                if (i < html.size() && (html[i] == u'"' || html[i] == u'\'')) {
                    const QChar quote = html[i];
                    const qsizetype close = html.indexOf(quote, i + 1);
                    end = close < 0 ? html.size() : close;
                    value = html.mid(i + 1, end - i - 1);
                    i = end + 1;
                } else {
                    end = i;
                    while (end < html.size() && !html[end].isSpace() && html[end] != u'>')
                        ++end;
                    value = html.mid(i, end - i);
                    i = end;
                }
            }
            if (name.compare(u"src", Qt::CaseInsensitive) == 0 || name.compare(u"background", Qt::CaseInsensitive) == 0)
                return true;
            if (name.compare(u"style", Qt::CaseInsensitive) == 0
                && (value.contains(u"url(", Qt::CaseInsensitive) || value.contains(u"background-image", Qt::CaseInsensitive)))
                return true;
        }
    }
    return false;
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
