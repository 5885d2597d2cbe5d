#pragma once

#include <QObject>
#include <QVariantMap>
#include <QtQml/qqmlregistration.h>

// The state pill's look of a phase, for QML: PhaseLooks.of(activity.phaseName, ...) gives
// { label, fg, bg, leading: "greyDot"|"liveDot"|"symbol", symbol, symbolSize, stepText }.
class PhaseLooks : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON

public:
    using QObject::QObject;
    Q_INVOKABLE QVariantMap of(const QString& phaseName, const QString& errorMessage, const QVariant& step,
                               const QVariant& of) const;
};
