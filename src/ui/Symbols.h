#pragma once

#include <QObject>
#include <QStringList>
#include <QVariantMap>
#include <QtQml/qqmlregistration.h>

// Maps the symbol names the views use to how `Symbol` draws them from the icon font.
class Symbols : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON

    Q_PROPERTY(QStringList names READ names CONSTANT)

public:
    explicit Symbols(QObject* parent = nullptr)
        : QObject(parent)
    {
    }

    // Every symbol name the map knows, in a fixed order.
    static QStringList names();
    // How to draw a name: "kind" (glyph, filledCircle, badge, digitCircle, logo, placeholder),
    // "glyph" (a ligature of the icon font), "mirrored", and "badge" or "digit" for composites.
    // An unknown name gives the placeholder and is logged the first time.
    Q_INVOKABLE static QVariantMap lookup(const QString& name);
    // The icon-font ligatures a name draws with (empty for the logo).
    Q_INVOKABLE static QStringList ligaturesOf(const QString& name);
    static QString placeholderGlyph() { return QStringLiteral("check_box_outline_blank"); }
};
