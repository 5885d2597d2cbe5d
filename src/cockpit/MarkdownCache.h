#pragma once

#include "MarkdownBlocks.h"
#include "QX.h"

#include <QHash>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QtQml/qqmlregistration.h>

#include <list>
#include <memory>
#include <utility>

class QQmlEngine;
class QJSEngine;

// One finished message: its blocks, parsed once, and their inline rich text for the appearance
// last asked for (an appearance change renders the texts again, never parses the blocks again).
// Each block's texts are cut to what a view lays out (LongText); a code block keeps its whole
// body for copying.
class MarkdownDocument
{
public:
    struct Bounds
    {
        QString wholeBody;     // code: the body before the cut
        qsizetype omitted = 0; // characters of the block's texts not shown
    };

    struct Rendered
    {
        QString html;          // heading, paragraph
        QStringList itemsHtml; // bullets, numbered, quote
    };

    explicit MarkdownDocument(const QString& text);

    const QList<MDBlock>& blocks() const { return m_blocks; }
    const QList<Bounds>& bounds() const { return m_bounds; }
    const QList<Rendered>& rendered(QX::Appearance appearance);
    qsizetype weight() const { return m_weight; }

private:
    QList<MDBlock> m_blocks;
    QList<Bounds> m_bounds;
    QList<Rendered> m_rendered;
    QX::Appearance m_appearance = QX::Appearance::Light;
    bool m_hasRendered = false;
    qsizetype m_weight = 0;
};

// Parsed messages by message id and text, least recently used first out. A delegate that is built
// again while the conversation scrolls finds its blocks here instead of parsing them again; a
// document stays alive for as long as a view holds it, even when the cache has let it go.
class MarkdownCache : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON

    Q_PROPERTY(int parseCount READ parseCount NOTIFY statsChanged)
    Q_PROPERTY(int renderCount READ renderCount NOTIFY statsChanged)
    Q_PROPERTY(int size READ size NOTIFY statsChanged)

public:
    static MarkdownCache* instance();
    static MarkdownCache* create(QQmlEngine*, QJSEngine*);

    std::shared_ptr<MarkdownDocument> document(const QString& messageId, const QString& text);

    int parseCount() const { return m_parseCount; }
    int renderCount() const { return m_renderCount; }
    int size() const { return int(m_index.size()); }

    // At most this many documents, and about this many characters of text and rich text.
    void setLimits(int documents, qsizetype characters);
    Q_INVOKABLE void clear();

Q_SIGNALS:
    void statsChanged();

private:
    friend class MarkdownDocument;
    explicit MarkdownCache(QObject* parent = nullptr);
    void noteRender();
    void trim();

    using Key = std::pair<QString, QString>;
    struct Entry
    {
        Key key;
        std::shared_ptr<MarkdownDocument> document;
    };
    std::list<Entry> m_entries; // most recently used first
    QHash<Key, std::list<Entry>::iterator> m_index;
    int m_maxDocuments = 256;
    qsizetype m_maxCharacters = 16 * 1024 * 1024;
    int m_parseCount = 0;
    int m_renderCount = 0;
};
