pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Window
import QtQuick.Layouts
import QtQuick.Controls.Basic
import Vusk.Ui
import Vusk.Shell
import "internal"

// The permissions sheet: the two autonomy switches, stored the moment they flip, and the eight
// permissions as the session offers them now, asked again when the sheet shows, every poll
// interval while it shows and right after each request made from it.
Rectangle {
    id: root

    // "Concluir": whoever presents the sheet closes it.
    signal closeRequested()

    // The service and the settings object; tests and the gallery may give others.
    property var permissions: Permissions
    property QtObject settings: VuskSettings
    property int pollInterval: 2000
    readonly property alias poll: poll
    readonly property alias rowCount: rowModel.count

    implicitWidth: 560
    implicitHeight: 640
    color: QX.bg

    // The rows in their order, with the service's operations by name.
    readonly property var table: [
        { rowId: "screen", label: "Gravação de Tela", why: "Ver a tela: screenshots e leitura de janelas.",
          check: "hasScreenRecording", request: "requestScreenRecording", open: "openScreenRecordingSettings" },
        { rowId: "ax", label: "Acessibilidade", why: "Operar mouse/teclado e ler a árvore dos apps.",
          check: "hasAccessibility", request: "requestAccessibility", open: "openAccessibilitySettings" },
        { rowId: "mic", label: "Microfone", why: "Ditar seu pedido por voz.",
          check: "hasMicrophone", request: "requestMicrophone", open: "openMicrophoneSettings" },
        { rowId: "speech", label: "Reconhecimento de Fala", why: "Transcrever sua voz em texto.",
          check: "hasSpeech", request: "requestSpeech", open: "openSpeechSettings" },
        { rowId: "contacts", label: "Contatos", why: "Resolver nomes (ex.: \"Odarina\") no contato certo.",
          check: "hasContacts", request: "requestContacts", open: "openContactsSettings" },
        { rowId: "calendar", label: "Calendário", why: "Ler/criar eventos das suas contas (Google/iCloud/Outlook).",
          check: "hasCalendar", request: "requestCalendar", open: "openCalendarSettings" },
        { rowId: "automation", label: "Automação (Apple Events)",
          why: "Operar apps via AppleScript (pedida por app, sob demanda).",
          check: "", request: "", open: "openAutomationSettings" },
        { rowId: "disk", label: "Acesso Total ao Disco",
          why: "Ler/editar arquivos fora das pastas básicas, quando preciso.",
          check: "", request: "", open: "openFullDiskSettings" }
    ]

    // Asks every check once, in the table's order, and updates the rows in place.
    function refresh() {
        const p = root.permissions
        for (let i = 0; i < table.length; ++i) {
            const t = table[i]
            const status = t.check === "" ? "unknown" : (p[t.check]() ? "granted" : "missing")
            if (i < rowModel.count) {
                rowModel.setProperty(i, "status", status)
            } else {
                rowModel.append({ rowId: t.rowId, label: t.label, why: t.why, status: status,
                                  hasRequest: t.request !== "" })
            }
        }
    }

    function grant(index) {
        const t = table[index]
        if (t.request === "requestAccessibility")
            root.permissions.requestAccessibility(true)
        else if (t.request !== "")
            root.permissions[t.request]()
        refresh()
    }

    function openSettings(index) {
        root.permissions[table[index].open]()
    }

    function grantAll() {
        root.permissions.requestAll()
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
        anchors.fill: parent
        spacing: 0

        Rectangle {
            objectName: "permissionsHeader"
            Layout.fillWidth: true
            implicitHeight: headerRow.implicitHeight + 24
            color: QX.surface

            RowLayout {
                id: headerRow
                anchors.fill: parent
                anchors.leftMargin: 18
                anchors.rightMargin: 18
                anchors.topMargin: 12
                anchors.bottomMargin: 12
                spacing: 8

                Symbol {
                    name: "lock.shield.fill"
                    size: 17
                    color: QX.text
                }
                Text {
                    objectName: "title"
                    text: "Permissões e segurança"
                    textFormat: Text.PlainText
                    font.family: Fonts.ui
                    font.pixelSize: 15
                    font.weight: Font.Bold
                    color: QX.text
                }
                Item { Layout.fillWidth: true }
                ProminentButton {
                    objectName: "doneButton"
                    text: "Concluir"
                    tint: QX.orange
                    Accessible.name: "Concluir"
                    onClicked: root.closeRequested()
                }
            }
        }

        Rectangle {
            Layout.fillWidth: true
            implicitHeight: 1
            color: QX.border
        }

        Flickable {
            id: scroller
            objectName: "scroller"
            Layout.fillWidth: true
            Layout.fillHeight: true
            clip: true
            contentWidth: width
            contentHeight: cards.implicitHeight + 40
            boundsBehavior: Flickable.StopAtBounds
            ScrollIndicator.vertical: ScrollIndicator {}

            ColumnLayout {
                id: cards
                x: 20
                y: 20
                width: scroller.width - 40
                spacing: 16

                Card {
                    objectName: "autonomyCard"
                    Layout.fillWidth: true

                    ColumnLayout {
                        width: parent.width
                        spacing: 10

                        SwitchRow {
                            objectName: "autoApproveRow"
                            switchName: "autoApproveSwitch"
                            title: "Liberar 100% — aprovar tudo automaticamente"
                            detail: "A Vandrelis executa qualquer ação sem parar para pedir confirmação — para não te interromper no meio do caminho."
                            tint: QX.orange
                            on: !!root.settings && root.settings.autoApproveAll
                            onFlipped: value => root.settings.autoApproveAll = value
                        }
                        Warning {
                            objectName: "autoApproveWarning"
                            visible: !!root.settings && root.settings.autoApproveAll
                            symbol: "exclamationmark.triangle.fill"
                            text: "Cuidado: ações irreversíveis (enviar e-mail, apagar, comprar) também ficam automáticas. Você ainda pode Parar a qualquer momento."
                            color: QX.orangeInk
                        }
                        Rectangle {
                            Layout.fillWidth: true
                            Layout.topMargin: 2
                            Layout.bottomMargin: 2
                            implicitHeight: 1
                            color: QX.border
                        }
                        SwitchRow {
                            objectName: "takeoverRow"
                            switchName: "takeoverSwitch"
                            title: "Modo Assumir a Máquina — ver e clicar a tela"
                            detail: "Libera a Vandrelis para tirar screenshot e mover o mouse/teclado na tela REAL — necessário para jogos e apps sem AppleScript (ex.: Quizmarola). Uma moldura vermelha aparece enquanto ela age; Super+Alt+Esc aborta na hora."
                            tint: QX.red
                            on: !!root.settings && root.settings.takeoverEnabled
                            onFlipped: value => root.settings.takeoverEnabled = value
                        }
                        Warning {
                            objectName: "takeoverWarning"
                            visible: !!root.settings && root.settings.takeoverEnabled
                            symbol: "hand.raised.fill"
                            text: "Ligado: ela CONTROLA seu mouse e teclado quando precisar. Fique de olho na moldura vermelha; aperte Super+Alt+Esc para parar imediatamente."
                            color: QX.red
                        }
                    }
                }

                Card {
                    objectName: "permissionsCard"
                    Layout.fillWidth: true

                    ColumnLayout {
                        width: parent.width
                        spacing: 12

                        RowLayout {
                            Layout.fillWidth: true
                            spacing: 8
                            Text {
                                objectName: "permissionsTitle"
                                text: "PERMISSÕES DO SISTEMA"
                                textFormat: Text.PlainText
                                font.family: Fonts.ui
                                font.pixelSize: 11
                                font.weight: Font.Bold
                                font.letterSpacing: 0.6
                                color: QX.muted
                            }
                            Item { Layout.fillWidth: true }
                            ProminentButton {
                                objectName: "grantAllButton"
                                symbol: "bolt.fill"
                                text: "Liberar tudo"
                                font.pixelSize: 12
                                font.weight: Font.DemiBold
                                tint: QX.orange
                                Accessible.name: "Liberar tudo"
                                onClicked: root.grantAll()
                            }
                        }
                        Text {
                            objectName: "permissionsNote"
                            Layout.fillWidth: true
                            text: "Concedidas nas Configurações do sistema — o app só verifica e te leva até lá. Algumas passam a valer ao reabrir o app."
                            textFormat: Text.PlainText
                            wrapMode: Text.WordWrap
                            font.family: Fonts.ui
                            font.pixelSize: 12
                            color: QX.muted
                        }
                        Repeater {
                            objectName: "rows"
                            model: rowModel
                            delegate: PermRowView {
                                required property int index
                                required rowId
                                required label
                                required why
                                required status
                                required hasRequest
                                objectName: "row_" + rowId
                                Layout.fillWidth: true
                                onGrantRequested: root.grant(index)
                                onSettingsRequested: root.openSettings(index)
                            }
                        }
                    }
                }
            }
        }
    }

    // A card: the content with 14 on every side, on the surface, in a rounded outline.
    component Card: Rectangle {
        default property alias content: inner.data
        implicitHeight: inner.childrenRect.height + 28
        radius: 12
        color: QX.surface
        border.width: 1
        border.color: QX.border
        Item {
            id: inner
            x: 14
            y: 14
            width: parent.width - 28
            height: childrenRect.height
        }
    }

    component SwitchRow: RowLayout {
        id: switchRow
        property string switchName
        property string title
        property string detail
        property color tint
        property bool on
        signal flipped(bool value)
        Layout.fillWidth: true
        spacing: 12

        Column {
            Layout.fillWidth: true
            spacing: 2
            Text {
                width: parent.width
                text: switchRow.title
                textFormat: Text.PlainText
                wrapMode: Text.WordWrap
                font.family: Fonts.ui
                font.pixelSize: 14
                font.weight: Font.DemiBold
                color: QX.text
            }
            Text {
                width: parent.width
                text: switchRow.detail
                textFormat: Text.PlainText
                wrapMode: Text.WordWrap
                font.family: Fonts.ui
                font.pixelSize: 12
                color: QX.muted
            }
        }
        ToggleSwitch {
            objectName: switchRow.switchName
            Layout.alignment: Qt.AlignTop
            tint: switchRow.tint
            checked: switchRow.on
            Accessible.name: switchRow.title
            onToggled: {
                switchRow.flipped(checked)
                // The settings decide what shows, also after a click broke the binding.
                checked = Qt.binding(() => switchRow.on)
            }
        }
    }

    component Warning: RowLayout {
        id: warning
        property string symbol
        property string text
        property color color
        Layout.fillWidth: true
        spacing: 6
        Symbol {
            Layout.alignment: Qt.AlignTop
            name: warning.symbol
            size: 13
            color: warning.color
        }
        Text {
            Layout.fillWidth: true
            text: warning.text
            textFormat: Text.PlainText
            wrapMode: Text.WordWrap
            font.family: Fonts.ui
            font.pixelSize: 11
            color: warning.color
        }
    }
}
