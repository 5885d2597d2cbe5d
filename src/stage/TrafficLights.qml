import QtQuick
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
            // The ring is stroked on the circle's edge, half inside and half outside. A plain
            // rectangle, not a shape: the software renderer paints a shape that lies wholly
            // outside its clip without any clip, over whatever is drawn there (a window scrolled
            // up under the stage's menu bar would leave its dots on the bar).
            Rectangle {
                objectName: "ring"
                x: -0.25
                y: -0.25
                width: 11.5
                height: 11.5
                radius: width / 2
                color: "transparent"
                border.color: QX.tlRing
                border.width: 0.5
            }
        }
    }
}
