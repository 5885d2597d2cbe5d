pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts
import Vusk.Ui
import Vusk.Stage

// A table as a simulated spreadsheet window: a formula bar, a grid with column letters and row
// numbers showing the header row and the first 12 data rows, and a sheet tab bar that counts the
// rows left out. Every column is drawn; the grid scrolls sideways and builds only the cells that
// show, however large the table.
MacWindow {
    id: root

    // The table; the window presents its first `maxRows` data rows.
    property SheetTableModel sheet: SheetTableModel {}
    readonly property real cellW: 108
    readonly property real rowNumW: 30
    readonly property real rowH: 20
    readonly property int maxRows: 12

    title: sheet.windowTitle
    systemImage: "tablecells"
    barColor: QX.excelGreen
    barInk: QX.onColor
    implicitWidth: 680
    implicitHeight: 360

    Binding {
        target: root.sheet
        property: "rowLimit"
        value: root.maxRows
    }

    Item {
        objectName: "sheetContent"
        anchors.fill: parent

        Rectangle {
            id: formulaBar
            objectName: "formulaBar"
            width: parent.width
            height: 22
            color: QX.xlCell

            RowLayout {
                x: 8
                width: parent.width - 16
                height: parent.height
                spacing: 8

                Rectangle {
                    objectName: "nameBox"
                    Layout.preferredWidth: 44
                    Layout.preferredHeight: nameBoxText.implicitHeight + 4
                    color: QX.xlCell
                    radius: 3
                    border.color: QX.xlGrid
                    border.width: 1
                    Text {
                        id: nameBoxText
                        anchors.centerIn: parent
                        text: "A1"
                        textFormat: Text.PlainText
                        font.family: Fonts.mono
                        font.pixelSize: 11
                        font.weight: Font.DemiBold
                        color: QX.text
                    }
                }
                Text {
                    objectName: "fx"
                    text: "ƒx"
                    textFormat: Text.PlainText
                    font.family: Fonts.ui
                    font.pixelSize: 11
                    font.weight: Font.Bold
                    font.italic: true
                    color: QX.muted
                }
                Item {
                    Layout.fillWidth: true
                    Layout.minimumWidth: 0
                    Layout.preferredHeight: formulaText.implicitHeight
                    Rectangle {
                        objectName: "formulaSeparator"
                        width: 1
                        height: parent.height
                        color: QX.xlGrid
                    }
                    Text {
                        id: formulaText
                        objectName: "formulaText"
                        x: 8
                        width: parent.width - 8
                        text: OutsideText.shown(root.sheet.formulaText)
                        textFormat: Text.PlainText
                        maximumLineCount: 1
                        elide: Text.ElideRight
                        font.family: Fonts.ui
                        font.pixelSize: 11
                        color: QX.muted
                    }
                }
            }
            Rectangle {
                anchors.bottom: parent.bottom
                width: parent.width
                height: 1
                color: QX.xlGrid
            }
        }

        Rectangle {
            objectName: "gridGround"
            y: formulaBar.height
            width: parent.width
            height: grid.height
            color: QX.xlCell
        }

        // The column-letter row, the header row and the data rows, each row number at its start:
        // all of it scrolls sideways together.
        TableView {
            id: grid
            objectName: "sheetGrid"
            y: formulaBar.height
            width: parent.width
            height: parent.height - formulaBar.height - tabBar.height
            clip: true
            model: root.sheet
            reuseItems: true
            flickableDirection: Flickable.HorizontalFlick
            boundsBehavior: Flickable.StopAtBounds
            // The grid only scrolls: no current cell, no keys, no clicks.
            keyNavigationEnabled: false
            pointerNavigationEnabled: false
            contentWidth: root.rowNumW + root.sheet.letteredColumns * root.cellW
            contentHeight: grid.rows * root.rowH
            columnWidthProvider: column => column === 0 ? root.rowNumW : root.cellW
            rowHeightProvider: () => root.rowH
            Accessible.role: Accessible.Table
            Accessible.name: "Planilha"

            ScrollBar.horizontal: ScrollBar {
                objectName: "sheetScrollBar"
                policy: grid.contentWidth > grid.width ? ScrollBar.AlwaysOn : ScrollBar.AlwaysOff
                Accessible.name: "Rolagem horizontal"
            }

            delegate: Rectangle {
                id: cell
                required property string display
                required property int cellKind
                required property bool bold
                required property bool overdue
                required property bool active
                readonly property bool head: cellKind !== SheetTableModel.Data

                z: active ? 1 : 0
                color: head ? QX.xlColhead : overdue ? QX.redBg : "transparent"

                Text {
                    objectName: "cellText"
                    x: cell.head ? 0 : 6
                    width: parent.width - (cell.head ? 0 : 12)
                    height: parent.height
                    horizontalAlignment: cell.head ? Text.AlignHCenter : Text.AlignLeft
                    verticalAlignment: Text.AlignVCenter
                    text: OutsideText.shown(cell.display)
                    textFormat: Text.PlainText
                    maximumLineCount: 1
                    elide: Text.ElideRight
                    font.family: Fonts.ui
                    font.pixelSize: 10
                    font.weight: cell.head ? Font.DemiBold : cell.bold ? Font.Bold : Font.Normal
                    color: cell.head ? QX.xlColheadInk : cell.overdue ? QX.red : QX.text
                }
                // The outlines of neighbouring cells meet as one line at their shared edge.
                Rectangle {
                    anchors.right: parent.right
                    width: 1
                    height: parent.height
                    color: QX.xlGrid
                }
                Rectangle {
                    anchors.bottom: parent.bottom
                    width: parent.width
                    height: 1
                    color: QX.xlGrid
                }
                Rectangle {
                    objectName: "activeOutline"
                    visible: cell.active
                    x: -1
                    y: -1
                    width: parent.width + 2
                    height: parent.height + 2
                    color: "transparent"
                    border.color: QX.xlActive
                    border.width: 2
                }
            }
        }

        // The tab bar paints into the window's bottom corners, so its fill is rounded there.
        Item {
            id: tabBar
            objectName: "tabBar"
            y: parent.height - height
            width: parent.width
            height: 22

            Rectangle {
                anchors.fill: parent
                radius: root.cornerRadius
                color: QX.xlColhead
            }
            Rectangle {
                width: parent.width
                height: parent.height - root.cornerRadius
                color: QX.xlColhead
            }
            RowLayout {
                anchors.fill: parent
                spacing: 0

                Rectangle {
                    objectName: "sheetTab"
                    Layout.preferredWidth: tabText.implicitWidth + 24
                    Layout.preferredHeight: tabText.implicitHeight + 6
                    color: QX.xlCell
                    Text {
                        id: tabText
                        anchors.centerIn: parent
                        text: "Planilha1"
                        textFormat: Text.PlainText
                        font.family: Fonts.ui
                        font.pixelSize: 10
                        font.weight: Font.DemiBold
                        color: QX.excelGreen
                    }
                    Rectangle {
                        width: parent.width
                        height: 2
                        color: QX.excelGreen
                    }
                }
                Text {
                    objectName: "addSheet"
                    leftPadding: 10
                    rightPadding: 10
                    text: "+"
                    textFormat: Text.PlainText
                    font.family: Fonts.ui
                    font.pixelSize: 12
                    color: QX.muted
                }
                Item {
                    Layout.fillWidth: true
                }
                Text {
                    objectName: "rowCounter"
                    visible: text !== ""
                    rightPadding: 10
                    text: root.sheet.counterText
                    textFormat: Text.PlainText
                    font.family: Fonts.ui
                    font.pixelSize: 9
                    color: QX.muted
                }
            }
            Rectangle {
                width: parent.width
                height: 1
                color: QX.xlGrid
            }
        }
    }
}
