import QtQuick
import "internal"

// The smallest window during a turn with a folded plan and the conversation dragged to its least:
// the queue note ends in an ellipsis inside the column.
CockpitPage {
    width: 720
    height: 460
    Component.onCompleted: {
        cockpit.leftWidth = 200
        turnWithPlan()
        say("depois mande o resumo por e-mail")
    }
}
