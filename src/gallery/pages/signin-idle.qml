import QtQuick
import "internal"

// Signed out at the cockpit's minimum size: the sign-in pane alone, centred.
CockpitPage {
    width: 700
    height: 460
}
