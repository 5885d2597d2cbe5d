import QtQuick
import "internal"

// A narrow window during a turn, with the folded plan opened over the stage's right side.
CockpitPage {
    id: page
    width: 720
    height: 600
    Component.onCompleted: turnWithPlan()
    // Opened 50 ms into the page's animation time, once the header is laid out with its plan button.
    Timer { interval: 50; running: true; onTriggered: page.find(page.cockpit, "planButton").clicked() }
}
