import QtQuick
import Vusk.Ui

// The blinking bar after text that is still streaming in.
Item {
    id: root

    // Starts true and turns false once when the caret comes on screen.
    property bool lit: true
    readonly property bool reduce: QX.reduceMotion
    readonly property bool shown: visible && Window.window !== null && Window.window.visible
                                  && Window.window.visibility !== Window.Minimized
    property bool moving: false
    readonly property bool animating: blink.running
    property real t: 0
    readonly property real k: moving ? t : (lit ? 0 : 1)

    implicitWidth: 2
    implicitHeight: 15
    Accessible.ignored: true

    onShownChanged: shown ? appear() : disappear()
    onReduceChanged: if (reduce) moving = false
    Component.onCompleted: if (shown) appear()

    function appear() {
        lit = false
        moving = !reduce
    }
    function disappear() {
        moving = false
        lit = true
    }

    Rectangle {
        objectName: "bar"
        anchors.fill: parent
        radius: 1
        color: QX.orangeStrong
        opacity: root.reduce ? 1 : 1 - root.k
    }

    SequentialAnimation {
        id: blink
        running: root.moving
        loops: Animation.Infinite
        NumberAnimation { target: root; property: "t"; from: 0; to: 1; duration: 500; easing.type: Easing.InOutQuad }
        NumberAnimation { target: root; property: "t"; from: 1; to: 0; duration: 500; easing.type: Easing.InOutQuad }
    }
}
