/*
 * Parses messages into blocks, renders their inline texts to rich text on demand, and shares the
 * results between views. A look-up by id and text either moves the entry to the front or parses,
 * inserts and trims from the back. List and index must change together, since the index stores
 * iterators into the list. Rendering happens later, when a view asks for an appearance, and
 * reports back to the cache's counters.
 */
#include "MarkdownCache.h"

#include "LongText.h"
#include "Markdown.h"

#include <QJSEngine>

namespace {

// Lines of a paragraph and of list items sit further apart than the font's own spacing.
int lineSpacingOf(MDBlock::Kind kind)
{
    switch (kind) {
    case MDBlock::Kind::paragraph:
        return 4;
    case MDBlock::Kind::bullets:
    case MDBlock::Kind::numbered:
        return 3;
    default:
        return 0;
    }
}

} // namespace

MarkdownDocument::MarkdownDocument(const QString& text)
    : m_blocks(parseMarkdownBlocks(text)), m_weight(text.size())
{
    m_bounds.reserve(m_blocks.size());
    for (MDBlock& block : m_blocks) {
        Bounds bounds;
        // Adds up over the pieces of one block: two list items cut by 10 and 5 give a single
        // omitted count of 15.
        const auto cut = [&bounds](QString& piece, qsizetype limit) {
            LongText::Head head = LongText::head(piece, limit);
            bounds.omitted += head.omitted;
            piece = std::move(head.shown);
        };
        cut(block.text, LongText::blockChars);
        for (QString& item : block.items)
            cut(item, LongText::blockChars);
        if (block.kind == MDBlock::Kind::code) {
            // Must be taken before the cut below replaces the body.
            bounds.wholeBody = block.body;
            cut(block.body, LongText::codeChars);
            if (bounds.omitted > 0)
                m_weight += bounds.wholeBody.size();
        }
        m_bounds.append(std::move(bounds));
    }
}

const QList<MarkdownDocument::Rendered>& MarkdownDocument::rendered(QX::Appearance appearance)
{
    // One appearance is held at a time; asking for another replaces the list behind the returned
    // reference.
    if (m_hasRendered && m_appearance == appearance)
        return m_rendered;
    const InlineStyle style = Markdown::inlineStyle(appearance);
    m_rendered.clear();
    m_rendered.reserve(m_blocks.size());
    qsizetype weight = 0;
    for (const MDBlock& block : m_blocks) {
        Rendered out;
        const int spacing = lineSpacingOf(block.kind);
        if (block.kind == MDBlock::Kind::heading || block.kind == MDBlock::Kind::paragraph) {
            out.html = Markdown::withLineSpacing(mdInline(block.text, style), spacing);
            weight += out.html.size();
        }
        for (const QString& item : block.items) {
            out.itemsHtml.append(Markdown::withLineSpacing(mdInline(item, style), spacing));
            weight += out.itemsHtml.constLast().size();
        }
        weight += block.body.size();
        m_rendered.append(std::move(out));
    }
    m_appearance = appearance;
    m_hasRendered = true;
    m_weight = weight;
    MarkdownCache::instance()->noteRender();
    return m_rendered;
}

MarkdownCache::MarkdownCache(QObject* parent) : QObject(parent) {}

MarkdownCache* MarkdownCache::instance()
{
    static MarkdownCache* const cache = new MarkdownCache;
    return cache;
}

MarkdownCache* MarkdownCache::create(QQmlEngine*, QJSEngine*)
{
    MarkdownCache* cache = instance();
    // The instance is shared by the whole process, so a QML engine must not delete it.
    QJSEngine::setObjectOwnership(cache, QJSEngine::CppOwnership);
    return cache;
}

std::shared_ptr<MarkdownDocument> MarkdownCache::document(const QString& messageId, const QString& text)
{
    Key key{messageId, text};
    if (const auto found = m_index.constFind(key); found != m_index.constEnd()) {
        // Splicing moves the list node itself, so the iterator stored in the index stays valid.
        m_entries.splice(m_entries.begin(), m_entries, found.value());
        return m_entries.front().document;
    }
    auto document = std::make_shared<MarkdownDocument>(text);
    ++m_parseCount;
    m_entries.push_front({key, document});
    m_index.insert(std::move(key), m_entries.begin());
    // The new entry is at the front and trimming works from the back, so the document about to be
    // returned stays cached.
    trim();
    Q_EMIT statsChanged();
    return document;
}

void MarkdownCache::setLimits(int documents, qsizetype characters)
{
    m_maxDocuments = qMax(1, documents);
    m_maxCharacters = characters;
    trim();
    Q_EMIT statsChanged();
}

void MarkdownCache::clear()
{
    // The index goes first because its iterators point into the list. Documents held by views live
    // on.
    m_index.clear();
    m_entries.clear();
    m_parseCount = 0;
    m_renderCount = 0;
    Q_EMIT statsChanged();
}

void MarkdownCache::noteRender()
{
    ++m_renderCount;
    Q_EMIT statsChanged();
}

// The newest document always stays, however large it is.
void MarkdownCache::trim()
{
    // Summed afresh on each call, because a document's weight changes when it is rendered after
    // its insertion.
    qsizetype characters = 0;
    for (const Entry& entry : m_entries)
        characters += entry.key.first.size() + entry.key.second.size() + entry.document->weight();
    while (m_entries.size() > 1 && (int(m_entries.size()) > m_maxDocuments || characters > m_maxCharacters)) {
        const Entry& last = m_entries.back();
        characters -= last.key.first.size() + last.key.second.size() + last.document->weight();
        // The key is a reference into the last entry, so the index is updated before that entry is
        // destroyed.
        m_index.remove(last.key);
        m_entries.pop_back();
    }
}
