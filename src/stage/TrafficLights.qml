import QtQuick
import QtQuick.Shapes
import Vusk.Ui

// The three window-control dots of a simulated window: decoration only, a fixed 47 × 11.
Row {
    id: root
    spacing: 7
    width: 47
    height: 11
    Accessible.ignored: true

    Repeater {
        model: [QX.tlRed, QX.tlYellow, QX.tlGreen]
        Item {
            id: dot
            required property color modelData
            required property int index
            objectName: "trafficLight" + index
            width: 11
            height: 11

            Rectangle {
                anchors.fill: parent
                radius: width / 2
                color: dot.modelData
            }
            // The ring is stroked on the circle's edge, half inside and half outside.
            Shape {
                anchors.fill: parent
                ShapePath {
                    strokeColor: QX.tlRing
                    strokeWidth: 0.5
                    fillColor: "transparent"
                    PathAngleArc {
                        centerX: 5.5
                        centerY: 5.5
                        radiusX: 5.5
                        radiusY: 5.5
                        startAngle: 0
                        sweepAngle: 360
                    }
                }
            }
        }
    }
}
