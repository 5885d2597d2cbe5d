import QtQuick
import QtQuick.Layouts
import Vusk.Ui
import Vusk.Stage

// A step drawn as a window of the application it operates: a title bar with the dots, the
// application's icon and name and the step's status; below, the icon again, a headline, the
// command the agent ran and its output. A picture: only the command can be selected.
//
// The properties are the stage model's roles, so a delegate binds them directly.
SimulatedWindowFrame {
    id: root

    property string appName
    property var url
    property var iconPath
    property string brand: "generic"
    property string status: "running"
    property var command
    property string output
    property date startedAt

    readonly property bool hasIconPath: iconPath !== undefined && iconPath !== null && String(iconPath) !== ""
    readonly property bool showsIcon: hasIconPath && barIcon.found
    readonly property bool showsCommand: command !== undefined && command !== null && String(command) !== ""
    readonly property bool showsOutput: output !== "" && output !== "()"
    readonly property string headline: status === "running" ? "Operando " + appName + "\u2026" : appName

    readonly property real titleBarHeight: 30
    readonly property real contentPadding: 18

    implicitHeight: titleBarHeight + Math.max(130, column.implicitHeight) + 2 * contentPadding

    // Title bar.
    Item {
        id: titleBar
        objectName: "titleBar"
        width: parent.width
        height: root.titleBarHeight

        TopRoundedFill {
            anchors.fill: parent
            radius: root.cornerRadius
            color: QX.fndHead
        }
        RowLayout {
            anchors.fill: parent
            anchors.leftMargin: 10
            anchors.rightMargin: 10
            spacing: 8

            TrafficLights {
                objectName: "trafficLights"
                Layout.preferredWidth: 47
                Layout.preferredHeight: 11
            }
            ThemeIcon {
                id: barIcon
                objectName: "titleIcon"
                visible: root.showsIcon
                Layout.preferredWidth: 15
                Layout.preferredHeight: 15
                desktopEntry: root.hasIconPath ? String(root.iconPath) : ""
                // The application may have no icon of its own: the generic one stands in.
                iconName: root.hasIconPath ? "application-x-executable" : ""
            }
            Text {
                objectName: "title"
                Layout.fillWidth: true
                Layout.minimumWidth: 0
                Layout.maximumWidth: implicitWidth
                text: OutsideText.shown(root.appName)
                textFormat: Text.PlainText
                elide: Text.ElideMiddle
                maximumLineCount: 1
                font.family: Fonts.ui
                font.pixelSize: 12
                font.weight: Font.DemiBold
                color: QX.text
            }
            Item {
                Layout.fillWidth: true
                Layout.minimumWidth: 8
            }
            StepStatusGlyph {
                objectName: "statusGlyph"
                status: root.status
            }
        }
        Rectangle {
            objectName: "titleRule"
            anchors.left: parent.left
            anchors.right: parent.right
            anchors.bottom: parent.bottom
            height: 1
            color: QX.border
        }
    }

    // Content: a column at the top of an area at least 130 high, padded 18.
    Column {
        id: column
        objectName: "content"
        x: root.contentPadding
        y: root.titleBarHeight + root.contentPadding
        width: parent.width - 2 * root.contentPadding
        spacing: 10

        ThemeIcon {
            objectName: "contentIcon"
            visible: root.showsIcon
            anchors.horizontalCenter: parent.horizontalCenter
            width: 46
            height: 46
            desktopEntry: barIcon.desktopEntry
            iconName: barIcon.iconName
        }
        Text {
            objectName: "headline"
            anchors.horizontalCenter: parent.horizontalCenter
            width: Math.min(implicitWidth, column.width)
            text: OutsideText.shown(root.headline)
            textFormat: Text.PlainText
            wrapMode: Text.Wrap
            font.family: Fonts.ui
            font.pixelSize: 14
            font.weight: Font.DemiBold
            color: QX.text
        }
        Item {
            objectName: "commandRow"
            visible: root.showsCommand
            width: parent.width
            height: commandText.height

            Text {
                id: commandText
                objectName: "command"
                width: parent.width
                text: root.showsCommand ? OutsideText.shown(String(root.command)) : ""
                textFormat: Text.PlainText
                wrapMode: Text.Wrap
                maximumLineCount: 4
                elide: Text.ElideRight
                font.family: Fonts.mono
                font.pixelSize: 11
                color: QX.muted
            }
            // Selection over the drawn text: the same text laid out the same way, transparent
            // but for the selection, clipped to the four lines shown.
            TextEdit {
                objectName: "commandSelection"
                width: parent.width
                height: parent.height
                clip: true
                readOnly: true
                selectByMouse: true
                text: commandText.text
                textFormat: TextEdit.PlainText
                wrapMode: TextEdit.Wrap
                font: commandText.font
                color: "transparent"
                selectedTextColor: QX.text
                selectionColor: QX.tint
                Accessible.role: Accessible.StaticText
                Accessible.name: qsTr("Comando")
            }
        }
        Text {
            objectName: "output"
            visible: root.showsOutput
            width: parent.width
            text: OutsideText.shown(root.output)
            textFormat: Text.PlainText
            wrapMode: Text.Wrap
            maximumLineCount: 6
            elide: Text.ElideRight
            font.family: Fonts.ui
            font.pixelSize: 11
            color: root.status === "error" ? QX.red : QX.muted
        }
    }
}
