import QtQuick
import Vusk.Ui

// What shows over the controls: the account menu opened with its item under the pointer, and a
// help text.
Item {
    id: page
    width: 360
    height: 140

    readonly property var win: Window.window
    onWinChanged: if (win) {
        account.menu.open()
        account.menu.currentIndex = 0
    }

    PullDownMenu {
        id: account
        x: 20
        y: 16
        symbol: "person.crop.circle"
        pixelSize: 15
        help: "Conta"
        MenuEntry { text: "Sair da conta"; symbol: "rectangle.portrait.and.arrow.right"; destructive: true }
    }
    PullDownMenu {
        id: plainMenu
        x: 20
        y: 80
        text: "Menu"
        color: QX.text
        MenuEntry { text: "Primeiro" }
    }

    SymbolButton {
        id: agenda
        x: 240
        y: 16
        symbol: "calendar.badge.clock"
        pixelSize: 14
        HelpTip {
            text: "Agenda"
            delay: 0
            visible: page.win !== null
        }
    }
}
