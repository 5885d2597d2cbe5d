#pragma once

#include "MarkdownInline.h"
#include "QX.h"

#include <QObject>
#include <QQuickTextDocument>
#include <QString>
#include <QtQml/qqmlregistration.h>

// Inline Markdown for views: the chat bubble shows a streaming answer through it.
class Markdown : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON

public:
    explicit Markdown(QObject* parent = nullptr);

    // How code spans and links look in one appearance.
    static InlineStyle inlineStyle(QX::Appearance appearance);
    // Rich text of one inline string, with lineSpacing pixels added under every line. The
    // appearance is an argument so that a binding renders again when it changes.
    static QString html(QStringView text, QX::Appearance appearance, int lineSpacing = 0);
    // Wraps generated rich text so that its lines are lineSpacing pixels further apart.
    static QString withLineSpacing(const QString& html, int lineSpacing);

    Q_INVOKABLE QString inlineHtml(const QString& text, int lineSpacing, QX::Appearance appearance) const
    {
        return html(text, appearance, lineSpacing);
    }
};



// Line spacing for a plain text view, which has no property of its own for it.
class LineSpacing : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON

public:
    explicit LineSpacing(QObject* parent = nullptr);

    // Adds pixels under every line of the document as it is now.
    Q_INVOKABLE void apply(QQuickTextDocument* document, int pixels) const;
};
