import QtQuick
import "internal"

// A sign-in under way: the button holds only the small spinner and takes no clicks.
CockpitPage {
    width: 700
    height: 460
    Component.onCompleted: {
        script.holdSignIn()
        script.vm.signIn()
    }
}
