// Fuzz target: any text as a step's output in the code editor. The split keeps every line, the runs
// of each shown line give the line back, and its rich text is one flat sequence of the one span
// form around escaped text that reads back as the line (cut or not) and holds nothing else.

#include "CodeEditorText.h"
#include "CodeHighlighter.h"

#include <cstdlib>

namespace {

void check(bool ok)
{
    if (!ok)
        std::abort();
}

bool isHex(QChar c)
{
    return (c >= u'0' && c <= u'9') || (c >= u'a' && c <= u'f');
}

// The text the rich text shows, or abort when it holds anything but the allowed markup.
QString readBack(const QString& rich)
{
    static const QString open = QStringLiteral("<span style=\"color:#");
    static const QString openEnd = QStringLiteral(";white-space:pre\">");
    static const QString close = QStringLiteral("</span>");
    QString text;
    bool inSpan = false;
    qsizetype i = 0;
    while (i < rich.size()) {
        const QChar c = rich[i];
        if (c == u'<') {
            if (QStringView(rich).sliced(i).startsWith(close)) {
                check(inSpan);
                inSpan = false;
                i += close.size();
                continue;
            }
            check(!inSpan && QStringView(rich).sliced(i).startsWith(open));
            i += open.size();
            for (int k = 0; k < 6; ++k, ++i)
                check(i < rich.size() && isHex(rich[i]));
            check(QStringView(rich).sliced(i).startsWith(openEnd));
            i += openEnd.size();
            inSpan = true;
            continue;
        }
        check(inSpan && c != u'>' && c != u'"' && c != u'\'');
        if (c == u'&') {
            static const std::pair<const char16_t*, char16_t> entities[] = {
                {u"&amp;", u'&'}, {u"&lt;", u'<'}, {u"&gt;", u'>'}, {u"&quot;", u'"'}, {u"&#39;", u'\''}};
            bool found = false;
            for (const auto& [name, ch] : entities) {
                const QStringView n(name);
                if (QStringView(rich).sliced(i).startsWith(n)) {
                    text += QChar(ch);
                    i += n.size();
                    found = true;
                    break;
                }
            }
            check(found);
            continue;
        }
        text += c;
        ++i;
    }
    check(!inSpan);
    return text;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size == 0)
        return 0;
    static const std::optional<QString> urls[] = {std::nullopt, QStringLiteral("a.py"), QStringLiteral("b.sh"),
                                                  QStringLiteral("c.ts")};
    const std::optional<QString>& url = urls[data[0] & 3];
    const char* rest = reinterpret_cast<const char*>(data) + 1;
    // Half the inputs as raw UTF-16, so lone surrogates and every code unit come through.
    const QString output = (data[0] & 0x80)
        ? QString(reinterpret_cast<const QChar*>(rest), qsizetype((size - 1) / 2))
        : QString::fromUtf8(rest, qsizetype(size - 1));

    const CodeEditorText::Lines lines = CodeEditorText::lines(output);
    check(lines.total == output.count(u'\n') + 1);
    check(lines.shown.size() == qMin<qsizetype>(lines.total, CodeEditorText::maxLines));
    check(CodeEditorText::footer(lines.total).isEmpty() == (lines.total <= CodeEditorText::maxLines));

    for (const QString& line : lines.shown) {
        check(!line.contains(u'\n'));
        const QList<CodeHighlighter::Run> runs = CodeHighlighter::highlighted(line, url);
        QString joined;
        for (const CodeHighlighter::Run& r : runs) {
            check(!r.text.isEmpty());
            joined += r.text;
        }
        check(joined == (line.isEmpty() ? QStringLiteral(" ") : line));
        const QString shown = CodeHighlighter::shownText(joined);
        check(readBack(CodeHighlighter::richText(runs)) == shown);
        const qsizetype cut = qsizetype(data[0] >> 2) % joined.size();
        check(readBack(CodeHighlighter::richText(runs, cut)) == shown.first(cut) + QChar(0x2026));
    }
    return 0;
}
