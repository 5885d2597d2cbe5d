#pragma once

#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

// What every view calls on text that comes from outside (the model, tools, web pages, files, the
// user's calendar) before showing it: invisible and bidirectional format characters become visible
// marks, so the text cannot reorder or hide what follows it.
class OutsideText : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
public:
    explicit OutsideText(QObject *parent = nullptr);

    Q_INVOKABLE static QString shown(const QString &text);
    // For a text that is one line, such as a file name or a path: line breaks show as marks too.
    Q_INVOKABLE static QString shownLine(const QString &text);
};
