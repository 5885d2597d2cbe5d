#include "MarkdownBlocks.h"

// Placeholder until the parser lands: the whole text as one paragraph.
QList<MDBlock> parseMarkdownBlocks(const QString& text)
{
    if (text.trimmed().isEmpty())
        return {};
    MDBlock block;
    block.text = text.simplified();
    return {block};
}
