#pragma once

#include <QList>
#include <QString>

// A streaming answer cut at its blank lines, so that a view can render each finished paragraph
// once and only the growing tail again. Inline Markdown is rendered per chunk, so nothing inline
// spans a blank line (as in a finished message's paragraphs).
//
// A chunk ends with the line before the last line break of a run of blank lines (lines of only
// spaces and tabs): "A\n\nB" is "A\n" and "B". Drawn one under the other, with a chunk's last
// line (empty here) kept, the chunks look like the whole text drawn at once. The cut is made only
// once the line after the run has a visible character, so a finished chunk never changes while
// the text grows. A chunk shorter than minLength takes the next paragraph in too: fewer views for
// an answer of many short paragraphs, and still a bounded text to render again.
class StreamChunks
{
public:
    explicit StreamChunks(qsizetype minLength = 0)
        : m_minLength(minLength)
    {
    }

    struct Change
    {
        bool reset = false;      // the text did not extend the previous one: every chunk is new
        qsizetype firstChanged = 0; // otherwise chunks before this one are as they were
    };

    // Takes the whole text as it is now.
    Change update(const QString& text);

    const QList<QString>& chunks() const { return m_chunks; }

private:
    void split(qsizetype from);

    qsizetype m_minLength;
    QString m_text;
    QList<QString> m_chunks;
    qsizetype m_lastStart = 0; // where the last chunk starts in m_text
};
