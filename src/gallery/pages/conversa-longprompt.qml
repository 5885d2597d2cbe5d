import QtQuick
import Vusk.Ui
import Vusk.Cockpit
import Vusk.Fixtures 1.0

// A prompt far over the bound: the bubble shows its beginning and, inside it, the line that counts
// what is left out.
Item {
    id: page
    width: 320
    height: 620

    ChatScript {
        id: script
        Component.onCompleted: {
            script.signInNow()
            script.vm.input = "Resuma este registro: " + "linha do registro ".repeat(1500)
            script.vm.send()
        }
    }
    ConversaPanel {
        anchors.fill: parent
        vm: script.vm
    }
}
