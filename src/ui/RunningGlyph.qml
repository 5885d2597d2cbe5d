import QtQuick
import Vusk.Ui

// An orange dot that keeps sending out a fading ring: a step is running.
Item {
    id: root

    property bool pulse: false
    readonly property bool reduce: QX.reduceMotion
    readonly property bool shown: visible && Window.window !== null && Window.window.visible
                                  && Window.window.visibility !== Window.Minimized
    property bool moving: false
    readonly property bool animating: ringAnimation.running
    property real t: 0
    readonly property real k: moving ? t : (pulse ? 1 : 0)

    implicitWidth: 16
    implicitHeight: 16
    Accessible.ignored: true

    onShownChanged: shown ? appear() : disappear()
    onReduceChanged: if (reduce) moving = false
    Component.onCompleted: if (shown) appear()

    function appear() {
        pulse = true
        moving = !reduce
    }
    function disappear() {
        moving = false
        pulse = false
    }

    Rectangle {
        objectName: "dot"
        anchors.centerIn: parent
        width: 8
        height: 8
        radius: 4
        color: QX.orange
    }

    // Grows as a whole, its line included, so it may reach past the 16 by 16 frame. Resized rather
    // than scaled: the software renderer scales a drawn circle without smoothing.
    Rectangle {
        objectName: "ring"
        readonly property real factor: root.reduce ? 1 : 1 + 1.1 * root.k
        anchors.centerIn: parent
        width: 8 * factor
        height: width
        radius: width / 2
        color: "transparent"
        border.width: 1.5 * factor
        border.color: QX.orange
        opacity: root.reduce ? 0 : 0.7 * (1 - root.k)
    }

    NumberAnimation {
        id: ringAnimation
        target: root
        property: "t"
        running: root.moving
        loops: Animation.Infinite
        from: 0
        to: 1
        duration: 1400
        easing.type: Easing.InOutQuad
    }
}
