#pragma once

#include "LongText.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

// One block of a chat answer: the fixed subset of Markdown's block syntax that answers use.
// Texts keep their inline markup (rendered by mdInline). Nothing nests.
struct MDBlock
{
    enum class Kind { heading, paragraph, bullets, numbered, code, quote, rule };

    Kind kind = Kind::paragraph;
    int level = 0;                // heading: 1, 2 or 3
    QString text;                 // heading and paragraph
    QStringList items;            // bullets, numbered and quote
    std::optional<QString> lang;  // code: the language named on the opening fence
    QString body;                 // code: the lines between the fences, joined with line feeds
    bool closed = false;          // code: a closing fence was found

    bool operator==(const MDBlock&) const = default;
};

// The blocks of a message text in document order. Never fails; an empty text gives none.
QList<MDBlock> parseMarkdownBlocks(const QString& text);
