import QtQuick
import QtQuick.Window
import QtTest
import Vusk.Ui
import Vusk.Cockpit
import Vusk.Fixtures 1.0

// What the idle-window tests share: a cockpit over the conversation model driven by recorded
// engine lines, the window's frames counted, and a wait for the window to settle.
TestCase {
    id: testCase
    when: windowShown
    visible: true
    width: 1200
    height: 700

    property int frames: 0
    // A cockpit and the script that drives it, as big as the test's window.
    readonly property Component pageComponent: cockpitPage

    Connections {
        target: testCase.Window.window
        function onFrameSwapped() { ++testCase.frames }
    }

    Component {
        id: cockpitPage
        Item {
            property alias script: script
            property alias view: view
            width: testCase.width
            height: testCase.height
            ChatScript { id: script }
            CockpitView {
                id: view
                anchors.fill: parent
                vm: script.vm
            }
        }
    }

    // Waits until a whole half second passes without a frame (transitions take at most 0.3 s).
    function settle() {
        for (let attempt = 0; attempt < 40; ++attempt) {
            const before = frames
            wait(500)
            if (frames === before)
                return
        }
        fail("the window kept drawing frames")
    }
}
