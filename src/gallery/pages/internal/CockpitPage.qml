import QtQuick
import Vusk.Ui
import Vusk.Cockpit
import Vusk.Fixtures 1.0

// A cockpit over a scripted conversation, at a window size a page chooses.
Item {
    id: page

    property alias script: script
    property alias cockpit: cockpit
    // Drawn once the transitions begun while the page was made have started (the bar, the pill,
    // the feed's cards, the banner): the renderer then moves time past them.
    property bool ready: false
    Timer { interval: 50; running: true; onTriggered: page.ready = true }
    width: 1100
    height: 640

    ChatScript {
        id: script
    }
    CockpitView {
        id: cockpit
        anchors.fill: parent
        vm: script.vm
    }

    // A turn started from the composer, as the user would.
    function say(text) {
        script.vm.input = text
        script.vm.send()
    }
}
