import QtQuick
import QtQuick.Window
import Vusk.Ui

// The settings window: four tabs at a fixed size.
Window {
    objectName: "settingsWindow"
    title: "Configurações — Vandrelis Vusk"
    width: 520
    height: 380
    minimumWidth: 520
    maximumWidth: 520
    minimumHeight: 380
    maximumHeight: 380
    color: QX.bg

    SettingsView {
        anchors.fill: parent
    }
}
