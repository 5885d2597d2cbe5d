#pragma once

#include <QObject>
#include <QtQml/qqmlregistration.h>

// Emits `due` once, in a later turn of the event loop, however often it was asked for meanwhile:
// work that a view's own change signals ask for runs after the view has done with the change.
// Unlike a QML timer it needs no frame to be drawn, and nothing comes once it is destroyed.
class NextTurn : public QObject
{
    Q_OBJECT
    QML_ELEMENT

public:
    explicit NextTurn(QObject* parent = nullptr);

    Q_INVOKABLE void request();

Q_SIGNALS:
    void due();

private:
    bool m_pending = false;
};
