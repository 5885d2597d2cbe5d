import QtQuick
import Vusk.Ui

// A dot that softly shrinks and fades and comes back: a live state.
Item {
    id: root

    property color color: QX.orange
    property real size: 8

    property bool on: false
    readonly property bool reduce: QX.reduceMotion
    readonly property bool shown: visible && Window.window !== null && Window.window.visible
                                  && Window.window.visibility !== Window.Minimized
    property bool moving: false
    readonly property bool animating: pulse.running
    property real t: 0
    readonly property real k: moving ? t : (on ? 1 : 0)

    implicitWidth: size
    implicitHeight: size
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

    // Resized rather than scaled: the software renderer scales a drawn circle without smoothing.
    Rectangle {
        objectName: "dot"
        readonly property real factor: root.reduce ? 1 : 1 - 0.3 * root.k
        anchors.centerIn: parent
        width: root.size * factor
        height: width
        radius: width / 2
        color: root.color
        opacity: root.reduce ? 1 : 1 - 0.65 * root.k
    }

    SequentialAnimation {
        id: pulse
        running: root.moving
        loops: Animation.Infinite
        NumberAnimation { target: root; property: "t"; from: 0; to: 1; duration: 1300; easing.type: Easing.InOutQuad }
        NumberAnimation { target: root; property: "t"; from: 1; to: 0; duration: 1300; easing.type: Easing.InOutQuad }
    }
}
