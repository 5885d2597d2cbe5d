pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Layouts
import Vusk.Ui
import Vusk.Stage

// A folder listing as a simulated file-manager window: a fixed sidebar of favourite places and a
// four-column list of the first 14 entries with a line that counts the rest. A click on a row
// highlights it; nothing else reacts, and nothing scrolls.
MacWindow {
    id: root

    // The listing; the window presents only its first `maxRows` rows.
    property FileListModel listing: FileListModel {}
    readonly property int maxRows: 14
    // The id of the highlighted row; empty until a row is clicked.
    property string selection: ""
    readonly property var favorites: [
        { name: "AirDrop", symbol: "dot.radiowaves.right" },
        { name: "Recentes", symbol: "clock" },
        { name: "Aplicativos", symbol: "square.grid.2x2" },
        { name: "Área de Trabalho", symbol: "menubar.dock.rectangle" },
        { name: "Documentos", symbol: "doc" },
        { name: "Downloads", symbol: "arrow.down.circle" },
    ]

    // The columns beside the name, and the gap that opens each of them, so that no two texts
    // touch. The name keeps at least `nameMinimum`: in a narrower window the kind gives way
    // first, then the date, then the size.
    readonly property real kindWidth: 78
    readonly property real modifiedWidth: 118
    readonly property real sizeWidth: 72
    readonly property real columnGap: 8
    readonly property real nameMinimum: 110
    readonly property real columnsRoom: fileArea.width - 24
    readonly property bool showsSize: columnsRoom >= nameMinimum + sizeWidth
    readonly property bool showsModified: columnsRoom >= nameMinimum + sizeWidth + modifiedWidth
    readonly property bool showsKind: columnsRoom >= nameMinimum + sizeWidth + modifiedWidth + kindWidth

    title: listing.title
    systemImage: "folder.fill"
    implicitWidth: 640
    implicitHeight: 360

    Binding {
        target: root.listing
        property: "limit"
        value: root.maxRows
    }

    // The small icon at the start of a row, by the exact kind text.
    component FileGlyph: Item {
        id: glyph

        property string kind
        readonly property string label: kind === "pdf" ? "PDF" : kind === "xls" ? "XLS" : kind === "doc" ? "DOC" : ""
        readonly property color band: kind === "pdf" ? QX.appPdf : kind === "xls" ? QX.appXls : QX.appDoc

        implicitWidth: label !== "" ? 14 : symbol.implicitWidth
        implicitHeight: label !== "" ? 17 : symbol.implicitHeight

        Symbol {
            id: symbol
            visible: glyph.label === ""
            name: glyph.kind === "folder" ? "folder.fill" : "doc"
            size: glyph.kind === "folder" ? 13 : 12
            color: glyph.kind === "folder" ? QX.appFolder : QX.muted
        }
        // The page icon: a rounded page with a coloured band at its foot.
        Rectangle {
            objectName: "page"
            visible: glyph.label !== ""
            anchors.fill: parent
            radius: 2
            color: QX.fndMain
            border.color: QX.fndLine
            border.width: 1
        }
        Rectangle {
            objectName: "band"
            visible: glyph.label !== ""
            anchors.bottom: parent.bottom
            width: 14
            height: 6
            color: glyph.band
            Text {
                anchors.centerIn: parent
                text: glyph.label
                textFormat: Text.PlainText
                font.family: Fonts.ui
                font.pixelSize: 5
                font.weight: Font.Black
                color: QX.onColor
            }
        }
    }

    component HeaderCaption: Text {
        textFormat: Text.PlainText
        maximumLineCount: 1
        elide: Text.ElideRight
        font.family: Fonts.ui
        font.pixelSize: 10
        font.weight: Font.DemiBold
        color: QX.muted
    }

    component RowCaption: Text {
        textFormat: Text.PlainText
        maximumLineCount: 1
        elide: Text.ElideRight
        font.family: Fonts.ui
        font.pixelSize: 11
    }

    Item {
        objectName: "finderContent"
        anchors.fill: parent

        // The sidebar paints into the window's bottom-left corner, so its fill is rounded there.
        Item {
            id: sidebar
            objectName: "sidebar"
            width: 138
            height: parent.height
            clip: true

            Rectangle {
                width: parent.width + root.cornerRadius
                height: parent.height
                radius: root.cornerRadius
                color: QX.fndSide
            }
            Rectangle {
                width: parent.width
                height: parent.height - root.cornerRadius
                color: QX.fndSide
            }
            Column {
                width: parent.width
                spacing: 1

                Text {
                    objectName: "favoritesHeading"
                    leftPadding: 8
                    rightPadding: 8
                    topPadding: 10
                    bottomPadding: 3
                    text: "FAVORITOS"
                    textFormat: Text.PlainText
                    font.family: Fonts.ui
                    font.pixelSize: 9
                    font.weight: Font.Bold
                    font.letterSpacing: 0.5
                    color: QX.muted
                }
                Repeater {
                    model: root.favorites
                    Item {
                        id: favorite
                        required property var modelData
                        required property int index
                        objectName: "favorite" + index
                        width: sidebar.width
                        height: favoriteRow.implicitHeight + 6

                        RowLayout {
                            id: favoriteRow
                            x: 8
                            y: 3
                            width: parent.width - 16
                            spacing: 7
                            Item {
                                Layout.preferredWidth: 16
                                Layout.preferredHeight: 12
                                Symbol {
                                    anchors.centerIn: parent
                                    name: favorite.modelData.symbol
                                    size: 12
                                    color: QX.fndSel
                                    cutoutColor: QX.fndSide
                                }
                            }
                            Text {
                                Layout.fillWidth: true
                                Layout.minimumWidth: 0
                                text: favorite.modelData.name
                                textFormat: Text.PlainText
                                maximumLineCount: 1
                                elide: Text.ElideRight
                                font.family: Fonts.ui
                                font.pixelSize: 11
                                color: QX.fndSideInk
                            }
                        }
                    }
                }
            }
        }

        Rectangle {
            objectName: "sidebarLine"
            x: sidebar.width
            width: 1
            height: parent.height
            color: QX.fndLine
        }

        // The file area stands on the window's own fill, which is the same colour and already
        // rounded.
        Item {
            id: fileArea
            objectName: "fileArea"
            x: sidebar.width + 1
            width: parent.width - x
            height: parent.height
            clip: true

            Rectangle {
                id: columnHeader
                objectName: "columnHeader"
                width: parent.width
                height: headerRow.implicitHeight + 10
                color: QX.fndHead

                RowLayout {
                    id: headerRow
                    x: 12
                    y: 5
                    width: parent.width - 24
                    spacing: 0
                    HeaderCaption {
                        objectName: "headerName"
                        Layout.fillWidth: true
                        Layout.minimumWidth: 0
                        text: "Nome"
                    }
                    HeaderCaption {
                        objectName: "headerModified"
                        visible: root.showsModified
                        Layout.preferredWidth: root.modifiedWidth
                        Layout.minimumWidth: root.modifiedWidth
                        leftPadding: root.columnGap
                        text: "Modificado"
                    }
                    HeaderCaption {
                        objectName: "headerSize"
                        visible: root.showsSize
                        Layout.preferredWidth: root.sizeWidth
                        Layout.minimumWidth: root.sizeWidth
                        leftPadding: root.columnGap
                        horizontalAlignment: Text.AlignRight
                        text: "Tamanho"
                    }
                    HeaderCaption {
                        objectName: "headerKind"
                        visible: root.showsKind
                        Layout.preferredWidth: root.kindWidth
                        Layout.minimumWidth: root.kindWidth
                        leftPadding: root.columnGap
                        text: "Tipo"
                    }
                }
            }
            Rectangle {
                objectName: "headerLine"
                y: columnHeader.height
                width: parent.width
                height: 1
                color: QX.fndLine
            }

            // When the rows need more height than the window has, the footer stays in sight and the
            // rows above it are cut.
            Item {
                id: listClip
                y: columnHeader.height + 1
                width: parent.width
                height: Math.max(0, Math.min(list.height, fileArea.height - y - (overflow.visible ? overflow.height : 0)))
                clip: true

                Column {
                    id: list
                    objectName: "fileList"
                    width: parent.width
                    topPadding: 2
                    bottomPadding: 2

                    Repeater {
                        model: root.listing
                        MouseArea {
                            id: fileRow
                            required property int index
                            required property string rowId
                            required property string name
                            required property string modified
                            required property string size
                            required property string kind
                            required property string kindLabel
                            readonly property bool selected: root.selection !== "" && root.selection === rowId
                            readonly property color secondaryInk: selected
                                ? Qt.rgba(QX.fndSelInk.r, QX.fndSelInk.g, QX.fndSelInk.b, 0.9) : QX.muted

                            objectName: "fileRow" + index
                            width: list.width
                            height: rowLayout.implicitHeight + 6
                            Accessible.role: Accessible.ListItem
                            Accessible.name: name
                            Accessible.selectable: true
                            Accessible.selected: selected
                            onClicked: root.selection = rowId

                            Rectangle {
                                objectName: "selectionFill"
                                anchors.fill: parent
                                visible: fileRow.selected
                                color: QX.fndSel
                            }
                            RowLayout {
                                id: rowLayout
                                x: 12
                                y: 3
                                width: parent.width - 24
                                spacing: 0

                                RowLayout {
                                    Layout.fillWidth: true
                                    Layout.minimumWidth: 0
                                    spacing: 8
                                    FileGlyph {
                                        objectName: "glyph"
                                        kind: fileRow.kind
                                    }
                                    RowCaption {
                                        objectName: "name"
                                        Layout.fillWidth: true
                                        Layout.minimumWidth: 0
                                        text: OutsideText.shownLine(fileRow.name)
                                        color: fileRow.selected ? QX.fndSelInk : QX.text
                                    }
                                }
                                RowCaption {
                                    objectName: "modified"
                                    visible: root.showsModified
                                    Layout.preferredWidth: root.modifiedWidth
                                    Layout.minimumWidth: root.modifiedWidth
                                    leftPadding: root.columnGap
                                    text: fileRow.modified
                                    color: fileRow.secondaryInk
                                }
                                RowCaption {
                                    objectName: "size"
                                    visible: root.showsSize
                                    Layout.preferredWidth: root.sizeWidth
                                    Layout.minimumWidth: root.sizeWidth
                                    leftPadding: root.columnGap
                                    horizontalAlignment: Text.AlignRight
                                    text: fileRow.size
                                    font.family: Fonts.mono
                                    color: fileRow.secondaryInk
                                }
                                RowCaption {
                                    objectName: "kindLabel"
                                    visible: root.showsKind
                                    Layout.preferredWidth: root.kindWidth
                                    Layout.minimumWidth: root.kindWidth
                                    leftPadding: root.columnGap
                                    text: OutsideText.shown(fileRow.kindLabel)
                                    color: fileRow.secondaryInk
                                }
                            }
                        }
                    }
                }
            }

            Text {
                id: overflow
                objectName: "overflow"
                y: listClip.y + listClip.height
                width: parent.width
                visible: text !== ""
                leftPadding: 12
                rightPadding: 12
                topPadding: 5
                bottomPadding: 5
                text: root.listing.overflowText
                textFormat: Text.PlainText
                maximumLineCount: 1
                elide: Text.ElideRight
                font.family: Fonts.ui
                font.pixelSize: 10
                color: QX.muted
            }
        }
    }
}
