import QtQuick
import QtQuick.Window
import QtQuick.Shapes
import Vusk.Ui
import Vusk.Stage

// The simulated desktop's menu bar: the project's logo, the persona's name and five menu titles,
// four status symbols and the clock, in white with a soft black shadow, over a translucent band
// whose top corners follow the desktop's.
Item {
    id: root

    property real cornerRadius: 12
    readonly property var menus: ["Vandrelis", "Arquivo", "Editar", "Visualizar", "Janela", "Ajuda"]
    // The fixed white and black of the bar.
    readonly property color ink: "white"
    readonly property color shade: Qt.rgba(0, 0, 0, 0.35)
    readonly property alias clock: clock
    // On screen: a hidden or minimised window keeps no clock timer running.
    readonly property bool shown: visible && Window.visibility !== Window.Hidden
                                  && Window.visibility !== Window.Minimized

    implicitHeight: 26
    height: 26

    MenuBarClock {
        id: clock
        objectName: "menuClock"
        active: root.shown
    }

    Shape {
        objectName: "menuBarFill"
        anchors.fill: parent
        ShapePath {
            strokeWidth: -1
            fillColor: Qt.rgba(QX.macBar.r, QX.macBar.g, QX.macBar.b, QX.macBar.a * 0.5)
            startX: 0; startY: root.height
            PathLine { x: 0; y: root.cornerRadius }
            PathArc { x: root.cornerRadius; y: 0; radiusX: root.cornerRadius; radiusY: root.cornerRadius }
            PathLine { x: root.width - root.cornerRadius; y: 0 }
            PathArc { x: root.width; y: root.cornerRadius; radiusX: root.cornerRadius; radiusY: root.cornerRadius }
            PathLine { x: root.width; y: root.height }
            PathLine { x: 0; y: root.height }
        }
    }

    component MenuTitle: Text {
        property int index
        property Item after
        property real limit
        property color ink
        property bool named

        objectName: named ? "menuTitle" + index : ""
        anchors.verticalCenter: parent.verticalCenter
        x: after.x + after.implicitWidth + 15
        visible: x + implicitWidth <= limit
        text: root.menus[index]
        textFormat: Text.PlainText
        font.family: Fonts.ui
        font.pixelSize: 13
        font.weight: index === 0 ? Font.Bold : Font.Normal
        color: ink
    }

    // The logo and the menu titles at the left, the status symbols and the clock at the right.
    // Where the two would come closer than the spacer allows, the titles give way from the right,
    // then the logo: the clock and the status symbols always keep their room.
    component BarRow: Item {
        id: row
        property color ink
        property bool named: false

        anchors.fill: parent
        anchors.leftMargin: 14
        anchors.rightMargin: 14

        // Right edge the left group may reach: the spacer's 8 with the row's 15 on either side.
        readonly property real limit: status.x - 15 - 8 - 15

        Symbol {
            id: logo
            objectName: row.named ? "menuLogo" : ""
            anchors.verticalCenter: parent.verticalCenter
            visible: width <= row.limit
            name: "apple.logo"
            size: 14
            color: row.ink
        }
        // Laid out as if every title showed, so that hiding one moves none of the others.
        MenuTitle { id: t0; index: 0; after: logo; limit: row.limit; ink: row.ink; named: row.named }
        MenuTitle { id: t1; index: 1; after: t0; limit: row.limit; ink: row.ink; named: row.named }
        MenuTitle { id: t2; index: 2; after: t1; limit: row.limit; ink: row.ink; named: row.named }
        MenuTitle { id: t3; index: 3; after: t2; limit: row.limit; ink: row.ink; named: row.named }
        MenuTitle { id: t4; index: 4; after: t3; limit: row.limit; ink: row.ink; named: row.named }
        MenuTitle { id: t5; index: 5; after: t4; limit: row.limit; ink: row.ink; named: row.named }

        Row {
            id: status
            anchors.right: parent.right
            anchors.verticalCenter: parent.verticalCenter
            spacing: 15
            Symbol { anchors.verticalCenter: parent.verticalCenter; objectName: row.named ? "statusBattery" : ""; name: "battery.100"; size: 13; color: row.ink }
            Symbol { anchors.verticalCenter: parent.verticalCenter; objectName: row.named ? "statusWifi" : ""; name: "wifi"; size: 12; color: row.ink }
            Symbol { anchors.verticalCenter: parent.verticalCenter; objectName: row.named ? "statusSearch" : ""; name: "magnifyingglass"; size: 12; color: row.ink }
            Symbol { anchors.verticalCenter: parent.verticalCenter; objectName: row.named ? "statusSwitch" : ""; name: "switch.2"; size: 12; color: row.ink }
            Text {
                anchors.verticalCenter: parent.verticalCenter
                objectName: row.named ? "clock" : ""
                text: clock.text
                textFormat: Text.PlainText
                font.family: Fonts.mono
                font.pixelSize: 13
                color: row.ink
            }
        }
    }

    // The shadow: the same row in black, half a point lower.
    BarRow {
        anchors.topMargin: 0.5
        anchors.bottomMargin: -0.5
        ink: root.shade
    }
    BarRow {
        named: true
        ink: root.ink
    }
}
