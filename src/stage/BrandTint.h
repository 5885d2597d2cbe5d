#pragma once

#include <QColor>
#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

// The brand colours of the simulated application windows, the same in light and dark.
class BrandTint : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
public:
    explicit BrandTint(QObject* parent = nullptr) : QObject(parent) {}

    // The colour of a brand by its name ("safari", ..., "generic"); an unknown name is generic.
    Q_INVOKABLE QColor of(const QString& brand) const;
};
