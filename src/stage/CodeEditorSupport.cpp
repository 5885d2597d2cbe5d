#include "CodeEditorSupport.h"

#include "CodeEditorText.h"
#include "CodeHighlighter.h"
#include "PathText.h"

#include <QFontMetricsF>
#include <QTextLayout>

namespace {

std::optional<QString> optionalUrl(const QVariant& url)
{
    if (url.metaType().id() == QMetaType::QString)
        return url.toString();
    if (!url.isValid() || url.isNull())
        return std::nullopt;
    if (url.canConvert<QString>())
        return url.toString();
    return std::nullopt;
}

QString tokenName(CodeHighlighter::Token token)
{
    static const char* names[] = {"none", "plain", "comment", "string", "number", "keyword"};
    return QString::fromLatin1(names[int(token)]);
}

} // namespace

QColor CodeEditorSupport::editorBg() { return QColor::fromRgb(CodeEditorText::editorBg); }
QColor CodeEditorSupport::sideBg() { return QColor::fromRgb(CodeEditorText::sideBg); }
QColor CodeEditorSupport::barBg() { return QColor::fromRgb(CodeEditorText::barBg); }
QColor CodeEditorSupport::ink() { return QColor::fromRgb(CodeEditorText::ink); }
QColor CodeEditorSupport::dim() { return QColor::fromRgb(CodeEditorText::dim); }
int CodeEditorSupport::maxLines() { return int(CodeEditorText::maxLines); }

QVariantMap CodeEditorSupport::layout(const QString& output) const
{
    const CodeEditorText::Lines lines = CodeEditorText::lines(output);
    return {{QStringLiteral("lines"), lines.shown},
            {QStringLiteral("total"), double(lines.total)},
            {QStringLiteral("footer"), CodeEditorText::footer(lines.total)},
            {QStringLiteral("empty"), output.isEmpty()}};
}

QString CodeEditorSupport::fileName(const QVariant& url) const
{
    return CodeEditorText::fileName(optionalUrl(url));
}

QString CodeEditorSupport::placeholder(const QVariant& url, bool running) const
{
    return CodeEditorText::placeholder(fileName(url), running);
}

QString CodeEditorSupport::lastPathComponent(const QString& path) const
{
    return PathText::lastPathComponent(path);
}

qsizetype CodeEditorSupport::cutOffset(const QString& shown, qreal width, const QFont& font)
{
    QTextLayout layout(shown, font);
    QTextOption option;
    option.setWrapMode(QTextOption::NoWrap);
    layout.setTextOption(option);
    layout.beginLayout();
    QTextLine line = layout.createLine();
    if (!line.isValid()) {
        layout.endLayout();
        return -1;
    }
    line.setLineWidth(1e9);
    layout.endLayout();
    if (line.naturalTextWidth() <= width)
        return -1;
    const qreal room = width - QFontMetricsF(font).horizontalAdvance(QChar(0x2026));
    int pos = line.xToCursor(qMax<qreal>(0, room), QTextLine::CursorBetweenCharacters);
    while (pos > 0 && line.cursorToX(pos) > room)
        pos = layout.previousCursorPosition(pos);
    return pos;
}

QString CodeEditorSupport::lineRichText(const QString& line, const QVariant& url, qreal width,
                                        const QFont& font) const
{
    const QList<CodeHighlighter::Run> runs = CodeHighlighter::highlighted(line, optionalUrl(url));
    const qsizetype cut = width > 0 ? cutOffset(CodeHighlighter::shownText(line), width, font) : -1;
    return CodeHighlighter::richText(runs, cut);
}

bool CodeEditorSupport::needsShaping(const QString& line) const
{
    for (const QChar c : line) {
        if (c.unicode() >= 0x300)
            return true;
    }
    return false;
}

QVariantList CodeEditorSupport::runs(const QString& line, const QVariant& url) const
{
    QVariantList list;
    for (const CodeHighlighter::Run& r : CodeHighlighter::highlighted(line, optionalUrl(url))) {
        list << QVariantMap{{QStringLiteral("text"), r.text},
                            {QStringLiteral("token"), tokenName(r.token)},
                            {QStringLiteral("color"), QColor::fromRgb(CodeHighlighter::colour(r.token))}};
    }
    return list;
}
