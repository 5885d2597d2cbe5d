import QtQuick
import Vusk.Ui
import "internal"

// The settings window's content: a toolbar of four tabs over the chosen tab's form, in a fixed
// 520 × 380 frame centred in whatever the host gives it. The chosen tab is this view's own: the
// first one shows when the view is made, and nothing outside sets it.
FocusScope {
    id: root
    objectName: "settingsView"

    readonly property int currentIndex: bar.current
    readonly property int count: tabs.length

    implicitWidth: 520
    implicitHeight: 380

    readonly property var tabs: [
        { name: "accountSettings", label: "Conta", symbol: "person.circle",
          text: "Conta e modelos \u2014 TODO(F6)" },
        { name: "policySettings", label: "Seguran\u00e7a", symbol: "lock.shield",
          text: "Pol\u00edtica de seguran\u00e7a \u2014 TODO(F5)" },
        { name: "hotkeySettings", label: "Atalhos", symbol: "keyboard",
          text: "Atalhos \u2014 TODO(F1)" },
        { name: "updateSettings", label: "Atualiza\u00e7\u00f5es", symbol: "arrow.triangle.2.circlepath",
          text: "Atualiza\u00e7\u00f5es \u2014 TODO(F8)" },
    ]

    Rectangle {
        id: frame
        objectName: "frame"
        anchors.centerIn: parent
        width: 520
        height: 380
        color: QX.bg

        Rectangle {
            id: toolbar
            objectName: "toolbar"
            width: parent.width
            height: 64
            color: QX.surface

            Rectangle {
                anchors.bottom: parent.bottom
                width: parent.width
                height: 1
                color: QX.border
            }

            FocusScope {
                id: bar
                objectName: "tabBar"
                anchors.centerIn: parent
                width: row.implicitWidth
                height: row.implicitHeight
                focus: true
                // One stop in the focus chain: the bar passes its focus to the chosen tab, and the
                // arrows move along the bar.
                activeFocusOnTab: true

                property int current: 0

                function choose(index) {
                    current = Math.max(0, Math.min(root.count - 1, index))
                }

                Accessible.role: Accessible.PageTabList
                Accessible.name: "Configura\u00e7\u00f5es"

                Keys.onLeftPressed: choose(current - 1)
                Keys.onRightPressed: choose(current + 1)
                Keys.onPressed: event => {
                    if (event.key === Qt.Key_Home)
                        choose(0)
                    else if (event.key === Qt.Key_End)
                        choose(root.count - 1)
                    else
                        return
                    event.accepted = true
                }

                Row {
                    id: row
                    spacing: 4
                    Repeater {
                        model: root.tabs
                        SettingsTabButton {
                            required property var modelData
                            required property int index
                            objectName: "tab_" + modelData.name
                            text: modelData.label
                            symbol: modelData.symbol
                            selected: index === bar.current
                            focusPolicy: Qt.NoFocus
                            focus: selected
                            onClicked: bar.choose(index)
                        }
                    }
                }
            }
        }

        Repeater {
            model: root.tabs
            SettingsForm {
                required property var modelData
                required property int index
                objectName: modelData.name
                y: toolbar.height
                width: frame.width
                height: frame.height - toolbar.height
                visible: index === bar.current
                text: modelData.text
                title: modelData.label
            }
        }
    }
}
