#pragma once

#include <QObject>
#include <QtQml/qqmlregistration.h>

// The desktop clipboard for views: what is copied replaces everything there with plain text.
class Clipboard : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
public:
    explicit Clipboard(QObject *parent = nullptr);

    Q_INVOKABLE void setText(const QString &text);
    Q_INVOKABLE QString text() const;
};
