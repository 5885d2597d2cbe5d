import QtQuick
import Vusk.Ui

// The person icon at the end of the stage header; its one item signs the user out.
PullDownMenu {
    id: menu

    property var vm

    objectName: "accountMenu"
    symbol: "person.crop.circle"
    pixelSize: 15
    color: QX.muted
    help: "Conta"
    Accessible.name: "Conta"

    MenuEntry {
        objectName: "signOutItem"
        text: "Sair da conta"
        symbol: "rectangle.portrait.and.arrow.right"
        destructive: true
        onTriggered: menu.vm.signOut()
    }
}
