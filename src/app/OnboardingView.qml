pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Window
import QtQuick.Layouts
import Vusk.Ui
import Vusk.Shell
import "internal"
import "internal/SystemColors.js" as SystemColors

// The first-run window's content: the three permissions that matter before the assistant can act,
// as the session offers them now (asked when shown and every poll interval while shown), each
// with a button that asks again and opens the desktop's page for it.
Rectangle {
    id: root

    property var permissions: Permissions
    property int pollInterval: 2000
    readonly property alias poll: poll

    implicitWidth: 480
    implicitHeight: 420
    width: 480
    height: 420
    color: QX.bg

    readonly property var table: [
        { rowId: "screen", label: "Gravação de Tela", why: "Ver a tela para tirar screenshots e ler janelas.",
          settingsAnchor: "Privacy_ScreenCapture", check: "hasScreenRecording",
          request: "requestScreenRecording", open: "openScreenRecordingSettings" },
        { rowId: "ax", label: "Acessibilidade", why: "Mover o mouse/teclar e ler a árvore de acessibilidade dos apps.",
          settingsAnchor: "Privacy_Accessibility", check: "hasAccessibility",
          request: "requestAccessibility", open: "openAccessibilitySettings" },
        { rowId: "automation", label: "Automação (sob demanda)",
          why: "Operar apps scriptáveis via AppleScript quando necessário.",
          settingsAnchor: "Privacy_Automation", check: "", request: "", open: "openAutomationSettings" }
    ]

    function refresh() {
        const p = root.permissions
        for (let i = 0; i < table.length; ++i) {
            const t = table[i]
            const status = t.check === "" ? "unknown" : (p[t.check]() ? "granted" : "missing")
            if (i < rowModel.count)
                rowModel.setProperty(i, "status", status)
            else
                rowModel.append({ rowId: t.rowId, label: t.label, why: t.why, status: status })
        }
    }

    // "Conceder": ask (a re-check here), open the row's page, then show what holds now.
    function grant(index) {
        const t = table[index]
        if (t.request === "requestAccessibility")
            root.permissions.requestAccessibility(true)
        else if (t.request !== "")
            root.permissions[t.request]()
        root.permissions[t.open]()
        refresh()
    }

    // On screen: visible in a window that shows. A hidden window asks nothing.
    readonly property bool shown: visible && Window.window !== null && Window.window.visible
    // One refresh per appearance, however the item and its window come to show.
    property bool appeared: false
    function appear() {
        if (!appeared) {
            appeared = true
            refresh()
        }
    }
    Component.onCompleted: if (shown) appear()
    onShownChanged: shown ? appear() : (appeared = false)

    Timer {
        id: poll
        objectName: "poll"
        interval: root.pollInterval
        repeat: true
        running: root.shown
        onTriggered: root.refresh()
    }

    ListModel {
        id: rowModel
    }

    ColumnLayout {
        id: column
        objectName: "column"
        x: 24
        y: 24
        width: parent.width - 48
        height: parent.height - 48
        spacing: 16

        Text {
            objectName: "title"
            Layout.fillWidth: true
            text: "Permita que a Vandrelis opere o seu computador"
            textFormat: Text.PlainText
            wrapMode: Text.WordWrap
            font.family: Fonts.ui
            font.pixelSize: 17
            font.weight: Font.Bold
            color: QX.text
        }
        Text {
            objectName: "explanation"
            Layout.fillWidth: true
            text: "Este é o seu computador de verdade. Você concede cada permissão nas Configurações do sistema — o app só verifica e te leva até lá."
            textFormat: Text.PlainText
            wrapMode: Text.WordWrap
            font.family: Fonts.ui
            font.pixelSize: 13
            color: SystemColors.secondary(QX.dark)
        }

        Repeater {
            objectName: "rows"
            model: rowModel
            delegate: RowLayout {
                id: row
                required property int index
                required property string rowId
                required property string label
                required property string why
                required property string status
                readonly property bool granted: status === "granted"
                objectName: "row_" + rowId
                Layout.fillWidth: true
                Layout.topMargin: 4
                Layout.bottomMargin: 4
                spacing: 8

                // A row without a check is not granted: it looks like any other missing one.
                Symbol {
                    objectName: "statusIcon"
                    size: 17
                    name: row.granted ? "checkmark.circle.fill" : "circle"
                    color: row.granted ? SystemColors.green(QX.dark) : SystemColors.secondary(QX.dark)
                    cutoutColor: root.color
                }
                Column {
                    Layout.fillWidth: true
                    spacing: 2
                    Text {
                        objectName: "label"
                        width: parent.width
                        text: row.label
                        textFormat: Text.PlainText
                        elide: Text.ElideRight
                        font.family: Fonts.ui
                        font.pixelSize: 13
                        font.weight: Font.Bold
                        color: QX.text
                    }
                    Text {
                        objectName: "why"
                        width: parent.width
                        text: row.why
                        textFormat: Text.PlainText
                        wrapMode: Text.WordWrap
                        font.family: Fonts.ui
                        font.pixelSize: 10
                        color: SystemColors.secondary(QX.dark)
                    }
                }
                BorderedButton {
                    objectName: "grantButton"
                    visible: !row.granted
                    text: "Conceder"
                    Accessible.name: "Conceder: " + row.label
                    onClicked: root.grant(row.index)
                }
            }
        }

        Item {
            Layout.fillHeight: true
        }

        Text {
            objectName: "footnote"
            Layout.fillWidth: true
            text: "Sem Gravação de Tela + Acessibilidade, a Vandrelis não age (falha-fechada)."
            textFormat: Text.PlainText
            wrapMode: Text.WordWrap
            font.family: Fonts.ui
            font.pixelSize: 10
            color: SystemColors.secondary(QX.dark)
        }
    }
}
