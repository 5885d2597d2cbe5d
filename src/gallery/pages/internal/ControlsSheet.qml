import QtQuick
import Vusk.Ui

// The styled controls, at rest, held down or disabled.
// Rows: prominent buttons, bordered buttons, switches, symbol buttons, spinners.
Item {
    id: page
    property bool pressed: false
    property bool disabledLook: false
    width: 760
    height: 300

    component Caption: Text {
        textFormat: Text.PlainText
        font.pixelSize: 10
        color: QX.muted
        width: 90
        anchors.verticalCenter: parent ? parent.verticalCenter : undefined
    }

    Column {
        x: 16
        y: 16
        spacing: 18
        enabled: !page.disabledLook

        Row {
            spacing: 12
            Caption { text: "proeminente" }
            ProminentButton { text: "Concluir"; down: page.pressed || undefined }
            ProminentButton { text: "Liberar tudo"; symbol: "bolt.fill"; font.weight: Font.DemiBold; font.pixelSize: 12; down: page.pressed || undefined }
            ProminentButton { text: "Abrir planilha"; symbol: "arrow.up.forward.app"; tint: QX.excelGreen; down: page.pressed || undefined }
            ProminentButton { text: "Entrar"; width: 200; down: page.pressed || undefined }
            ProminentButton { busy: true; down: page.pressed || undefined }
        }
        Row {
            spacing: 12
            Caption { text: "bordado" }
            BorderedButton { text: "Negar"; down: page.pressed || undefined }
            BorderedButton { text: "Conceder"; controlSize: "small"; down: page.pressed || undefined }
            BorderedButton { text: "Ajustes"; controlSize: "small"; down: page.pressed || undefined }
            BorderedButton { text: "Tingido"; tint: QX.orange; down: page.pressed || undefined }
        }
        Row {
            spacing: 16
            Caption { text: "chave" }
            ToggleSwitch { checked: true; down: page.pressed || undefined }
            ToggleSwitch { checked: false; down: page.pressed || undefined }
            ToggleSwitch { checked: true; tint: QX.red; down: page.pressed || undefined }
            ToggleSwitch { checked: true; controlSize: "mini"; symbol: "eye.trianglebadge.exclamationmark"; text: "Só rodar quando a tela mudar"; font.pixelSize: 10; labelColor: QX.muted; down: page.pressed || undefined }
        }
        Row {
            spacing: 16
            Caption { text: "símbolo" }
            SymbolButton { symbol: "sidebar.left"; help: "Mostrar conversa"; down: page.pressed || undefined }
            SymbolButton { symbol: "calendar.badge.clock"; pixelSize: 14; help: "Agenda"; down: page.pressed || undefined }
            SymbolButton { symbol: "lock.shield"; pixelSize: 14; help: "Permissões e segurança"; down: page.pressed || undefined }
            SymbolButton {
                symbol: "stop.fill"; text: "Parar"; pixelSize: 11; weight: Font.Bold
                color: QX.red; fill: QX.redBg; horizontalPadding: 9; verticalPadding: 4
                help: "Parar a ação (Super+Alt+Esc)"; down: page.pressed || undefined
            }
            PullDownMenu {
                symbol: "person.crop.circle"; pixelSize: 15; help: "Conta"; down: page.pressed || undefined
                MenuEntry { text: "Sair da conta"; symbol: "rectangle.portrait.and.arrow.right"; destructive: true }
            }
        }
        Row {
            spacing: 16
            Caption { text: "progresso"; anchors.verticalCenter: undefined }
            BusySpinner { controlSize: "small" }
            BusySpinner { controlSize: "regular" }
            BusySpinner { controlSize: "mini" }
        }
    }
}
