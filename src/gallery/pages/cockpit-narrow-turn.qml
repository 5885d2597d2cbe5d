import QtQuick
import "internal"

// The smallest window during a turn with a four-item plan: the plan folds behind its header
// button, and the state pill, "Parar", the agenda, permissions and account controls and the
// input bar stay whole.
CockpitPage {
    width: 720
    height: 460
    Component.onCompleted: turnWithPlan()
}
