import QtQuick
import "internal"

// A narrow window during a turn, with the folded plan opened over the stage's right side.
CockpitPage {
    id: page
    width: 720
    height: 600
    Component.onCompleted: turnWithPlan()
    // Opened once the header has been laid out with its plan button.
    onReadyChanged: find(page.cockpit, "planButton").clicked()
}
