import QtQuick
import QtQuick.Layouts
import Vusk.Ui

// One permission of the sheet: status symbol, name and reason, and the row's buttons ("Conceder"
// only where the system can be asked, "Ajustes" unless granted).
Item {
    id: row

    property string rowId
    property string label
    property string why
    // "granted", "missing" or "unknown".
    property string status: "missing"
    property bool hasRequest: false

    signal grantRequested()
    signal settingsRequested()

    readonly property bool granted: status === "granted"

    implicitHeight: content.implicitHeight + 10

    RowLayout {
        id: content
        y: 5
        width: parent.width
        spacing: 10

        Item {
            Layout.preferredWidth: 18
            Layout.preferredHeight: icon.implicitHeight
            Symbol {
                id: icon
                objectName: "statusIcon"
                anchors.centerIn: parent
                size: 15
                name: row.granted ? "checkmark.circle.fill"
                                  : row.status === "unknown" ? "questionmark.circle" : "circle"
                color: row.granted ? QX.ok : QX.muted
            }
        }

        Column {
            Layout.fillWidth: true
            spacing: 1
            Text {
                objectName: "label"
                width: parent.width
                text: row.label
                textFormat: Text.PlainText
                elide: Text.ElideRight
                font.family: Fonts.ui
                font.pixelSize: 13
                font.weight: Font.DemiBold
                color: QX.text
            }
            Text {
                objectName: "why"
                width: parent.width
                text: row.why
                textFormat: Text.PlainText
                wrapMode: Text.WordWrap
                font.family: Fonts.ui
                font.pixelSize: 11
                color: QX.muted
            }
        }

        // The flexible space of at least 8 is the column's slack plus the row's spacing.
        Text {
            objectName: "grantedLabel"
            visible: row.granted
            text: "Concedida"
            textFormat: Text.PlainText
            font.family: Fonts.ui
            font.pixelSize: 11
            font.weight: Font.DemiBold
            color: QX.ok
        }
        BorderedButton {
            objectName: "grantButton"
            visible: !row.granted && row.hasRequest
            text: "Conceder"
            controlSize: "small"
            Accessible.name: "Conceder: " + row.label
            onClicked: row.grantRequested()
        }
        BorderedButton {
            objectName: "settingsButton"
            visible: !row.granted
            text: "Ajustes"
            controlSize: "small"
            Accessible.name: "Ajustes: " + row.label
            onClicked: row.settingsRequested()
        }
    }
}
