#pragma once

#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

// The font families of every view. The application font is the UI family; texts that need
// another one name it through this singleton, never by a literal of their own.
class Fonts : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON

    Q_PROPERTY(QString ui READ ui CONSTANT)
    Q_PROPERTY(QString mono READ mono CONSTANT)
    Q_PROPERTY(QString emoji READ emoji CONSTANT)
    Q_PROPERTY(QString symbols READ symbols CONSTANT)

public:
    explicit Fonts(QObject* parent = nullptr)
        : QObject(parent)
    {
    }

    static QString uiFamily() { return QStringLiteral("Inter"); }
    static QString monoFamily() { return QStringLiteral("JetBrains Mono"); }
    static QString emojiFamily() { return QStringLiteral("Noto Color Emoji"); }
    static QString symbolFamily() { return QStringLiteral("Material Icons"); }

    QString ui() const { return uiFamily(); }
    QString mono() const { return monoFamily(); }
    QString emoji() const { return emojiFamily(); }
    QString symbols() const { return symbolFamily(); }
};
