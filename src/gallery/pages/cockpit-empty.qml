import QtQuick
import "internal"

// Signed in, nothing asked yet: no activity bar, the conversation column at 260, no plan column.
CockpitPage {
    Component.onCompleted: script.signInNow()
}
