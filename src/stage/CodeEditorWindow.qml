pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Layouts
import Vusk.Ui
import Vusk.Stage

// One agent step drawn as a code editor: title bar, activity bar, one tab and the step's output
// as numbered, coloured lines (the first 18, then a count of the rest). A picture, not an editor:
// it reads no file; its only interaction is selecting the lines' text. The editor keeps its own
// dark palette in both appearances.
//
// The properties follow the stage model's roles, so a feed delegate binds them one to one.
SimulatedWindowFrame {
    id: root

    property string appName
    property var url            // string, or undefined when the step names no file
    property var iconPath       // the application's desktop entry, or undefined
    property string status: "running"
    property var command
    property string output
    property date startedAt
    property string brand: "generic"

    readonly property real titleBarHeight: 30
    readonly property real tabBarHeight: 26
    readonly property real activityBarWidth: 44
    readonly property color brandColor: BrandTint.of(brand)
    readonly property string fileName: CodeEditorSupport.fileName(url)
    readonly property var textLayout: CodeEditorSupport.layout(output)
    readonly property bool showsPlaceholder: textLayout.empty

    fillColor: CodeEditorSupport.editorBg
    implicitHeight: titleBarHeight + Math.max(tabBarHeight + Math.max(120, editor.contentHeight),
                                              activityColumn.implicitHeight + 24)

    Accessible.role: Accessible.Grouping
    Accessible.name: titleText.text

    // Title bar: rounded on top only; no rule under it.
    Item {
        id: titleBar
        objectName: "titleBar"
        width: parent.width
        height: root.titleBarHeight

        TopRoundedFill {
            anchors.fill: parent
            radius: root.cornerRadius
            color: CodeEditorSupport.barBg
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
                id: appIcon
                objectName: "appIcon"
                readonly property string path: typeof root.iconPath === "string" ? root.iconPath : ""
                visible: path !== "" && found
                Layout.preferredWidth: 13
                Layout.preferredHeight: 13
                // An application's entry gives its own icon; any other path only its kind's,
                // by the extension (its content is never read).
                desktopEntry: path.endsWith(".desktop") ? path : ""
                fileName: CodeEditorSupport.lastPathComponent(path)
            }
            Text {
                id: titleText
                objectName: "title"
                Layout.fillWidth: true
                Layout.minimumWidth: 0
                text: OutsideText.shown(root.fileName + " \u2014 " + root.appName)
                textFormat: Text.PlainText
                elide: Text.ElideMiddle
                maximumLineCount: 1
                font.family: Fonts.ui
                font.pixelSize: 12
                font.weight: Font.Medium
                color: CodeEditorSupport.ink
            }
            Item {
                Layout.minimumWidth: 8
                Layout.preferredWidth: 8
                Layout.preferredHeight: 1
            }
            StepStatusGlyph {
                objectName: "statusGlyph"
                status: root.status
                size: 12
            }
        }
    }

    // Activity bar: from under the title bar to the bottom edge, its bottom-left corner the
    // window's.
    Item {
        id: activityBar
        objectName: "activityBar"
        y: root.titleBarHeight
        width: root.activityBarWidth
        height: parent.height - root.titleBarHeight
        clip: true

        Rectangle {
            anchors.fill: parent
            radius: root.cornerRadius
            color: CodeEditorSupport.sideBg
        }
        Rectangle {
            width: parent.width
            height: Math.max(0, parent.height - root.cornerRadius)
            color: CodeEditorSupport.sideBg
        }
        Rectangle {
            x: root.cornerRadius
            width: parent.width - root.cornerRadius
            height: parent.height
            color: CodeEditorSupport.sideBg
        }
        ColumnLayout {
            id: activityColumn
            anchors.fill: parent
            anchors.topMargin: 12
            anchors.bottomMargin: 12
            spacing: 16

            Repeater {
                model: ["doc.on.doc", "magnifyingglass", "arrow.triangle.branch", "ladybug", "square.grid.2x2"]
                Symbol {
                    required property string modelData
                    required property int index
                    objectName: "activity" + index
                    Layout.alignment: Qt.AlignHCenter
                    name: modelData
                    size: 15
                    color: index === 0 ? root.brandColor : CodeEditorSupport.dim
                    cutoutColor: CodeEditorSupport.sideBg
                }
            }
            Item {
                Layout.fillHeight: true
                Layout.minimumHeight: 8
            }
            Symbol {
                objectName: "activitySettings"
                Layout.alignment: Qt.AlignHCenter
                name: "gearshape"
                size: 15
                color: CodeEditorSupport.dim
                cutoutColor: CodeEditorSupport.sideBg
            }
        }
    }

    // Tab bar with its one tab.
    Item {
        id: tabBar
        objectName: "tabBar"
        x: root.activityBarWidth
        y: root.titleBarHeight
        width: parent.width - root.activityBarWidth
        height: root.tabBarHeight

        RowLayout {
            anchors.fill: parent
            anchors.leftMargin: 12
            anchors.rightMargin: 12
            spacing: 6

            Rectangle {
                objectName: "tabDot"
                Layout.preferredWidth: 7
                Layout.preferredHeight: 7
                radius: 3.5
                color: root.brandColor
            }
            Text {
                objectName: "tabTitle"
                Layout.maximumWidth: Math.max(0, tabBar.width - 24 - 7 - 6 - 6 - 8)
                text: OutsideText.shown(root.fileName)
                textFormat: Text.PlainText
                elide: Text.ElideRight
                maximumLineCount: 1
                font.family: Fonts.ui
                font.pixelSize: 11
                color: CodeEditorSupport.ink
            }
            Symbol {
                objectName: "tabClose"
                Layout.preferredWidth: 8
                Layout.preferredHeight: 8
                name: "xmark"
                size: 8
                color: CodeEditorSupport.dim
                cutoutColor: CodeEditorSupport.editorBg
            }
            Item {
                Layout.fillWidth: true
            }
        }
        Rectangle {
            objectName: "tabBrandLine"
            width: parent.width
            height: 2
            color: root.brandColor
        }
        Rectangle {
            objectName: "tabRule"
            anchors.bottom: parent.bottom
            width: parent.width
            height: 1
            color: CodeEditorSupport.barBg
        }
    }

    // Editor: the placeholder or the numbered lines, from the top-leading corner.
    Item {
        id: editor
        objectName: "editor"
        readonly property real contentHeight: root.showsPlaceholder ? placeholderRow.implicitHeight + 28
                                                                     : lineList.implicitHeight + 16
        x: root.activityBarWidth
        y: root.titleBarHeight + root.tabBarHeight
        width: parent.width - root.activityBarWidth
        height: parent.height - y
        clip: true

        RowLayout {
            id: placeholderRow
            objectName: "placeholder"
            visible: root.showsPlaceholder
            x: 14
            y: 14
            width: parent.width - 28
            spacing: 8

            BusySpinner {
                objectName: "placeholderSpinner"
                visible: root.status === "running" && root.showsPlaceholder
                controlSize: "small"
                color: CodeEditorSupport.dim
            }
            Text {
                objectName: "placeholderText"
                Layout.fillWidth: true
                Layout.minimumWidth: 0
                text: CodeEditorSupport.placeholder(root.url, root.status === "running")
                textFormat: Text.PlainText
                elide: Text.ElideRight
                maximumLineCount: 1
                font.family: Fonts.ui
                font.pixelSize: 12
                color: CodeEditorSupport.dim
            }
        }

        Column {
            id: lineList
            objectName: "lineList"
            visible: !root.showsPlaceholder
            x: 12
            y: 8
            width: parent.width - 24
            spacing: 1

            // By count, so that output that grows while the step runs re-colours the rows in
            // place instead of rebuilding them.
            Repeater {
                model: root.showsPlaceholder ? 0 : root.textLayout.lines.length
                Row {
                    id: row
                    required property int index
                    readonly property string modelData: OutsideText.shown(root.textLayout.lines[index] ?? "")
                    objectName: "row" + index
                    width: lineList.width
                    // The monospaced face's 11-pixel text, less its line gap: 18 rows and
                    // the footer fit the tallest frame the feed gives the window.
                    height: 14
                    spacing: 10

                    TextEdit {
                        objectName: "lineNumber" + row.index
                        width: 26
                        height: row.height
                        horizontalAlignment: TextEdit.AlignRight
                        text: String(row.index + 1)
                        textFormat: TextEdit.PlainText
                        readOnly: true
                        selectByMouse: true
                        font.family: Fonts.mono
                        font.pixelSize: 11
                        color: CodeEditorSupport.dim
                        Accessible.role: Accessible.StaticText
                        Accessible.name: text
                    }
                    // Rich text only from the highlighter, whose output is escaped throughout.
                    TextEdit {
                        objectName: "line" + row.index
                        width: row.width - 26 - row.spacing
                        height: row.height
                        wrapMode: TextEdit.NoWrap
                        text: CodeEditorSupport.lineRichText(row.modelData, root.url, width, font)
                        textFormat: TextEdit.RichText
                        readOnly: true
                        selectByMouse: true
                        font.family: Fonts.mono
                        font.pixelSize: 11
                        // Code shows as typed, without the font's ligatures, where no
                        // character needs shaping.
                        font.preferShaping: CodeEditorSupport.needsShaping(row.modelData)
                        color: CodeEditorSupport.ink
                        Accessible.role: Accessible.StaticText
                        Accessible.name: row.modelData
                    }
                }
            }
            TextEdit {
                objectName: "footer"
                visible: text !== ""
                topPadding: 3
                text: root.textLayout.footer
                textFormat: TextEdit.PlainText
                readOnly: true
                selectByMouse: true
                font.family: Fonts.ui
                font.pixelSize: 10
                color: CodeEditorSupport.dim
                Accessible.role: Accessible.StaticText
                Accessible.name: text
            }
        }
    }
}
