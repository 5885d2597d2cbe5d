import QtQuick
import Vusk.Ui

// A thin strip over the columns: no height while idle; an orange highlight sweeping over a faint
// track while the agent works; solid green when done, solid red after an error.
Item {
    id: bar

    property var activity
    readonly property string phase: activity ? activity.phaseName : "idle"
    readonly property bool hidden: phase === "idle"
    readonly property bool busy: phase === "thinking" || phase === "acting" || phase === "waiting"
    // Position of the moving segment as a fraction of the width: -0.6 to 1.1, then again.
    property real slide: -0.6
    // Whether motion was allowed when the bar was first shown; decides for the bar's whole life.
    property bool sweepArmed: false
    readonly property bool shown: visible && Window.window !== null && Window.window.visible
                                  && Window.window.visibility !== Window.Minimized
    readonly property alias sweeping: sweep.running

    implicitHeight: hidden ? 0 : 2.5
    height: implicitHeight
    clip: true
    Behavior on implicitHeight { NumberAnimation { duration: 280; easing.type: Easing.InOutQuad } }

    Component.onCompleted: sweepArmed = !QX.reduceMotion

    Rectangle {
        objectName: "track"
        anchors.fill: parent
        visible: bar.busy
        color: QX.track
    }

    Rectangle {
        objectName: "staticSegment"
        visible: bar.busy && QX.reduceMotion
        width: bar.width * 0.4
        height: parent.height
        color: QX.orange
    }

    Rectangle {
        id: segment
        objectName: "segment"
        visible: bar.busy && !QX.reduceMotion
        x: bar.slide * bar.width
        width: bar.width * 0.5
        height: parent.height
        readonly property color clear: Qt.rgba(QX.orange.r, QX.orange.g, QX.orange.b, 0)
        gradient: Gradient {
            orientation: Gradient.Horizontal
            GradientStop { position: 0; color: segment.clear }
            GradientStop { position: 0.25; color: QX.orange }
            GradientStop { position: 0.5; color: QX.orangeSoft }
            GradientStop { position: 0.75; color: QX.orange }
            GradientStop { position: 1; color: segment.clear }
        }
    }

    Rectangle {
        objectName: "fill"
        anchors.fill: parent
        visible: bar.phase === "done" || bar.phase === "error"
        color: bar.phase === "error" ? QX.red : QX.ok
    }

    // Runs only while a busy phase shows the bar on screen: a hidden, finished or failed bar costs
    // no frames. Each run starts from the left edge.
    NumberAnimation {
        id: sweep
        target: bar
        property: "slide"
        from: -0.6
        to: 1.1
        duration: 1200
        loops: Animation.Infinite
        running: bar.sweepArmed && bar.busy && !QX.reduceMotion && bar.shown
        onRunningChanged: if (!running) bar.slide = -0.6
    }
}
