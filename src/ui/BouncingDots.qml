pragma ComponentBehavior: Bound

import QtQuick
import Vusk.Ui

// Three dots that rise and brighten one after another: busy, nothing arrived yet.
Item {
    id: root

    property color color: QX.orangeStrong

    // Set once each time the dots come on screen; the look follows it while no animation runs.
    property bool on: false
    readonly property bool reduce: QX.reduceMotion
    readonly property bool shown: visible && Window.window !== null && Window.window.visible
                                  && Window.window.visibility !== Window.Minimized
    // The wave runs only while shown, and only if reduce-motion was off when the dots appeared.
    property bool moving: false
    readonly property bool animating: repeater.count === 3 && repeater.itemAt(0).animating

    implicitWidth: 26
    implicitHeight: 6
    Accessible.ignored: true

    onShownChanged: shown ? appear() : disappear()
    onReduceChanged: if (reduce) moving = false
    Component.onCompleted: if (shown) appear()

    function appear() {
        on = true
        moving = !reduce
    }
    function disappear() {
        moving = false
        on = false
    }

    Row {
        spacing: 4
        Repeater {
            id: repeater
            model: 3
            delegate: Rectangle {
                id: dot
                required property int index
                property real t: 0
                readonly property real k: root.moving ? dot.t : (root.on ? 1 : 0)
                readonly property bool animating: wave.running

                objectName: "dot" + dot.index
                width: 6
                height: 6
                radius: 3
                color: root.color
                y: root.reduce ? 0 : -4 * dot.k
                opacity: root.reduce ? 1 : 0.4 + 0.6 * dot.k

                // The stagger is applied once, before the endless rise and fall.
                SequentialAnimation {
                    id: wave
                    running: root.moving
                    PropertyAction { target: dot; property: "t"; value: 0 }
                    PauseAnimation { duration: dot.index * 150 }
                    SequentialAnimation {
                        loops: Animation.Infinite
                        NumberAnimation { target: dot; property: "t"; from: 0; to: 1; duration: 600; easing.type: Easing.InOutQuad }
                        NumberAnimation { target: dot; property: "t"; from: 1; to: 0; duration: 600; easing.type: Easing.InOutQuad }
                    }
                }
            }
        }
    }
}
