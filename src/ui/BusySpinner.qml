import QtQuick
import Vusk.Ui
import "internal/ControlSize.js" as ControlSize

// The indeterminate spinner: twelve spokes whose brightest one steps round. It turns only while
// it is on screen.
Item {
    id: root

    property string controlSize: "small"
    property color color: QX.muted
    property int step: 0

    readonly property bool shown: visible && Window.window !== null && Window.window.visible
                                  && Window.window.visibility !== Window.Minimized
    readonly property bool animating: turn.running
    readonly property real diameter: ControlSize.spinnerSize(controlSize)

    implicitWidth: diameter
    implicitHeight: diameter
    Accessible.role: Accessible.Indicator
    Accessible.name: qsTr("Carregando")

    Repeater {
        model: 12
        delegate: Item {
            required property int index
            anchors.fill: parent
            rotation: index * 30
            Rectangle {
                x: (root.diameter - width) / 2
                y: 0
                width: Math.max(1.5, root.diameter / 11)
                height: root.diameter * 0.28
                radius: width / 2
                color: root.color
                // The spoke the step points at is brightest; the ones it passed fade behind it.
                readonly property int age: (root.step - index + 24) % 12
                opacity: 0.25 + 0.75 * Math.max(0, 1 - age / 8)
            }
        }
    }

    // Twelve steps a second; the property changes only on a step.
    NumberAnimation {
        id: turn
        target: root
        property: "step"
        running: root.shown
        from: 0
        to: 12
        duration: 1000
        loops: Animation.Infinite
    }
}
