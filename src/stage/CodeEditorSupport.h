#pragma once

#include <QColor>
#include <QFont>
#include <QObject>
#include <QVariant>
#include <QtQml/qqmlregistration.h>

// What the code editor window computes in C++: its palette, the lines it shows with their
// colouring, the file name and the texts around the lines.
class CodeEditorSupport : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
    Q_PROPERTY(QColor editorBg READ editorBg CONSTANT)
    Q_PROPERTY(QColor sideBg READ sideBg CONSTANT)
    Q_PROPERTY(QColor barBg READ barBg CONSTANT)
    Q_PROPERTY(QColor ink READ ink CONSTANT)
    Q_PROPERTY(QColor dim READ dim CONSTANT)
    Q_PROPERTY(int maxLines READ maxLines CONSTANT)

public:
    using QObject::QObject;

    static QColor editorBg();
    static QColor sideBg();
    static QColor barBg();
    static QColor ink();
    static QColor dim();
    static int maxLines();

    // {lines: the shown lines, total: every line, footer: "… mais N linhas" or "", empty: the
    // output is empty (the placeholder shows)}.
    Q_INVOKABLE QVariantMap layout(const QString& output) const;
    // `url` is a string, or undefined/null when the step has none.
    Q_INVOKABLE QString fileName(const QVariant& url) const;
    Q_INVOKABLE QString placeholder(const QVariant& url, bool running) const;
    // The last path component of a path (the icon's file name).
    Q_INVOKABLE QString lastPathComponent(const QString& path) const;
    // One line as escaped rich text, cut with an ellipsis where it would pass `width` in `font`.
    Q_INVOKABLE QString lineRichText(const QString& line, const QVariant& url, qreal width, const QFont& font) const;
    // Whether a line holds characters that need the font's shaping (combining marks, emoji
    // sequences, complex scripts); other lines are drawn without it, so no ligatures.
    Q_INVOKABLE bool needsShaping(const QString& line) const;
    // The runs of one line: [{text, token, color}], token one of none/plain/comment/string/number/keyword.
    Q_INVOKABLE QVariantList runs(const QString& line, const QVariant& url) const;

    // Where a line is cut so that it and an ellipsis fit `width` (-1: it fits as it is).
    static qsizetype cutOffset(const QString& shown, qreal width, const QFont& font);
};
