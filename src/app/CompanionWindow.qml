import QtQuick
import QtQuick.Window
import Vusk.Ui
import Vusk.Cockpit

// The cockpit window: the cockpit over the app's one conversation model. Closing it only hides it.
Window {
    id: window
    objectName: "companionWindow"
    title: "Vandrelis"
    minimumWidth: 720
    minimumHeight: 460
    color: QX.bg

    property var vm
    property Dictation dictation

    CockpitView {
        objectName: "cockpit"
        anchors.fill: parent
        vm: window.vm
        dictation: window.dictation ? window.dictation : idleDictation
        permissionsSheet: Component { PermissionsView {} }
    }

    UnavailableDictation { id: idleDictation }
}
