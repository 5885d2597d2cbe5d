import QtQuick
import Vusk.Ui
import Vusk.Cockpit

// A sign-in under way: the button holds only the small spinner and takes no clicks. The pane
// reads only `isAuthenticated` and `signingIn`; a scripted sign-in held open would still wait
// when the page closes, so this page gives the two values itself.
Item {
    width: 700
    height: 460

    CockpitView {
        anchors.fill: parent
        vm: QtObject {
            readonly property bool isAuthenticated: false
            readonly property bool signingIn: true
            function signIn() {}
        }
    }
}
