// The Markdown block parser and inline renderer on arbitrary text: no crash, blocks that keep their
// shape, and rich text that holds only the fixed tags with every character escaped.
#include "MarkdownBlocks.h"
#include "MarkdownInline.h"
#include "RichTextCheck.h"
#include "UnicodeText.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>

namespace {

[[noreturn]] void fail(const char* what, const QString& detail)
{
    std::fprintf(stderr, "%s: %s\n", what, detail.toUtf8().constData());
    std::abort();
}

void checkRichText(QStringView text, const InlineStyle& style)
{
    const QString html = mdInline(text, style);
    if (const QString problem = RichTextCheck::problem(html); !problem.isEmpty())
        fail("rich text", problem + QStringLiteral(" in ") + html);
}

bool isTrimSpace(char32_t c)
{
    return c == U'\t' || UnicodeText::isSpaceSeparator(c);
}

// A trimmed text neither starts nor ends with a character (cluster) that is one space or tab.
void checkTrimmed(const QString& text)
{
    if (text.isEmpty())
        return;
    const QList<qsizetype> bounds = UnicodeText::graphemeBoundaries(text);
    const qsizetype firstLength = bounds[1];
    const qsizetype lastStart = bounds[bounds.size() - 2];
    const char32_t first = UnicodeText::codePointAt(text, 0);
    const char32_t last = UnicodeText::codePointAt(text, lastStart);
    if ((firstLength == 1 && isTrimSpace(first)) || (text.size() - lastStart == 1 && isTrimSpace(last)))
        fail("untrimmed text", text);
}

void checkLine(const QString& text)
{
    if (text.contains(u'\n'))
        fail("a line feed inside a one-line text", text);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // An odd first byte reads the rest as UTF-16, which lets lone surrogates in.
    QString text;
    if (size > 0 && (data[0] & 1))
        text = QString(reinterpret_cast<const QChar*>(data + 1), qsizetype((size - 1) / 2));
    else
        text = QString::fromUtf8(reinterpret_cast<const char*>(data), qsizetype(size));

    InlineStyle style;
    style.codeBackground = QColor(0x11, 0x22, 0x33, 0x44);
    style.linkColor = QColor(0xC2, 0x41, 0x0C);
    style.codeFamily = QStringLiteral("JetBrains Mono");

    const QList<MDBlock> blocks = parseMarkdownBlocks(text);
    for (const MDBlock& block : blocks) {
        switch (block.kind) {
        case MDBlock::Kind::heading:
            if (block.level < 1 || block.level > 3)
                fail("heading level", QString::number(block.level));
            checkTrimmed(block.text);
            [[fallthrough]];
        case MDBlock::Kind::paragraph:
            checkLine(block.text);
            checkTrimmed(block.text);
            if (block.kind == MDBlock::Kind::paragraph && block.text.isEmpty())
                fail("empty paragraph", text);
            checkRichText(block.text, style);
            break;
        case MDBlock::Kind::bullets:
        case MDBlock::Kind::numbered:
        case MDBlock::Kind::quote:
            if (block.items.isEmpty())
                fail("a list without items", text);
            for (const QString& item : block.items) {
                checkLine(item);
                checkRichText(item, style);
            }
            break;
        case MDBlock::Kind::code:
            if (!text.contains(block.body))
                fail("a code body that is not in the text", block.body);
            if (block.lang) {
                checkLine(*block.lang);
                checkTrimmed(*block.lang);
            }
            break;
        case MDBlock::Kind::rule:
            break;
        }
    }
    // The streaming bubble renders the whole text at once.
    checkRichText(text, style);
    return 0;
}
