#pragma once

#include <QColor>
#include <QObject>
#include <QtQml/qqmlregistration.h>

// The screen border's fixed look: its red (the same in light and dark) and the alpha of its glow
// bands at a distance from the screen's edge. The glows are blurred bands of one colour stacked on
// each other, so their sum is one profile along the distance, which the view draws as gradients.
class BorderLook : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
    Q_PROPERTY(QColor red READ red CONSTANT)
    Q_PROPERTY(qreal reach READ reach CONSTANT)
    Q_PROPERTY(qreal edgeWidth READ edgeWidth CONSTANT)
public:
    using QObject::QObject;

    static QColor red();
    // How far in from the edge the glow is still visible.
    static qreal reach();
    // The width of the edge line.
    static qreal edgeWidth() { return 4; }
    // The alpha of the stacked glows (outer, inner and the edge line's shadow) at `distance`
    // logical pixels in from the edge, before the pulse's opacity.
    Q_INVOKABLE static qreal glowAlpha(qreal distance);

    // The pulse: from dim (0.58) to full strength and back, ease-in-out, 1.25 s each way.
    static constexpr qreal dimLevel = 0.58;
    static constexpr int pulseHalfMs = 1250;
    // The border's opacity `ms` after the pulse started.
    Q_INVOKABLE static qreal pulseLevel(qreal ms);
};
