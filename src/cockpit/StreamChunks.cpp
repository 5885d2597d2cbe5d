#include "StreamChunks.h"

namespace {

bool isBlankChar(QChar c)
{
    return c == u' ' || c == u'\t';
}

} // namespace

StreamChunks::Change StreamChunks::update(const QString& text)
{
    Change change;
    if (!text.startsWith(m_text)) {
        change.reset = true;
        m_chunks.clear();
        m_lastStart = 0;
    }
    m_text = text;
    if (!m_chunks.isEmpty())
        m_chunks.removeLast();
    change.firstChanged = m_chunks.size();
    split(m_lastStart);
    return change;
}

// Cuts m_text from `from` (the start of the chunk that was still growing) into chunks.
void StreamChunks::split(qsizetype from)
{
    const QString& s = m_text;
    const qsizetype n = s.size();
    qsizetype start = from;
    qsizetype line = from;
    while (line < n) {
        const qsizetype feed = s.indexOf(u'\n', line);
        if (feed < 0)
            break;
        const qsizetype contentEnd = feed > line && s[feed - 1] == u'\r' ? feed - 1 : feed;
        bool blank = true;
        for (qsizetype i = line; blank && i < contentEnd; ++i)
            blank = isBlankChar(s[i]);
        const qsizetype next = feed + 1;
        if (blank && contentEnd > start && contentEnd - start >= m_minLength) {
            // Cut only once the next line is known to hold more than blanks and line ends (a CR
            // at the very end may still become a CR LF).
            bool visible = false;
            for (qsizetype i = next; i < n && s[i] != u'\n'; ++i) {
                const QChar c = s[i];
                if (isBlankChar(c) || (c == u'\r' && (i + 1 == n || s[i + 1] == u'\n')))
                    continue;
                visible = true;
                break;
            }
            if (visible) {
                m_chunks.append(s.mid(start, contentEnd - start));
                start = next;
            }
        }
        line = next;
    }
    m_lastStart = start;
    if (start < n)
        m_chunks.append(s.mid(start));
}
