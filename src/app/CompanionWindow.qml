import QtQuick
import QtQuick.Window
import Vusk.Ui
import Vusk.Cockpit

// The cockpit window: the cockpit over the app's one conversation model. Closing it only hides it.
Window {
    id: window
    objectName: "companionWindow"
    title: "Vandrelis"
    minimumWidth: cockpit.minimumWidth
    minimumHeight: cockpit.minimumHeight
    color: QX.bg

    property var vm
    property Dictation dictation

    CockpitView {
        id: cockpit
        objectName: "cockpit"
        anchors.fill: parent
        vm: window.vm
        dictation: window.dictation ? window.dictation : idleDictation
        permissionsSheet: Component { PermissionsView {} }
    }

    UnavailableDictation { id: idleDictation }
}
