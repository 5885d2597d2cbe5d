import QtQuick
import QtQuick.Layouts
import Vusk.Ui
import Vusk.Stage
import Vusk.Feed

// A spreadsheet file the agent created, as a simulated spreadsheet window: a large table symbol,
// "Arquivo criado", the file's name and path, and a button that opens the file in the
// application the desktop associates with it. The wording follows `kind` alone.
MacWindow {
    id: root

    // The file's path as the agent named it (shown unchanged; resolved only to open it).
    property string path
    // "csv", or anything else for the spreadsheet wording.
    property string kind

    readonly property bool isCsv: kind === "csv"
    readonly property real contentPadding: 26

    title: isCsv ? "Numbers" : "Microsoft Excel"
    systemImage: "tablecells"
    barColor: QX.excelGreen
    barInk: QX.onColor
    implicitWidth: 460
    implicitHeight: titleBarHeight + content.implicitHeight

    Item {
        id: content
        objectName: "fileCreatedContent"
        width: root.width
        height: root.height - root.titleBarHeight
        // The window is at most 300 high: a file name long enough to need more is cut here
        // rather than drawn over the title bar and the cards around the window.
        clip: true
        implicitHeight: column.implicitHeight + 2 * root.contentPadding

        ColumnLayout {
            id: column
            anchors.centerIn: parent
            width: Math.max(0, parent.width - 2 * root.contentPadding)
            spacing: 12

            Symbol {
                objectName: "tableSymbol"
                Layout.alignment: Qt.AlignHCenter
                name: "tablecells.badge.ellipsis"
                size: 38
                color: QX.excelGreen
                cutoutColor: QX.fndMain
            }
            Text {
                objectName: "headline"
                Layout.alignment: Qt.AlignHCenter
                text: "Arquivo criado"
                textFormat: Text.PlainText
                font.family: Fonts.ui
                font.pixelSize: 16
                font.weight: Font.DemiBold
                color: QX.text
            }
            Text {
                objectName: "fileName"
                Layout.fillWidth: true
                horizontalAlignment: Text.AlignHCenter
                text: OutsideText.shownLine(FileOpener.fileName(root.path))
                textFormat: Text.PlainText
                wrapMode: Text.WrapAtWordBoundaryOrAnywhere
                font.family: Fonts.mono
                font.pixelSize: 12
                color: QX.text
            }
            Text {
                objectName: "fullPath"
                Layout.fillWidth: true
                horizontalAlignment: Text.AlignHCenter
                text: OutsideText.shownLine(root.path)
                textFormat: Text.PlainText
                maximumLineCount: 1
                elide: Text.ElideMiddle
                font.family: Fonts.ui
                font.pixelSize: 11
                color: QX.muted
            }
            ProminentButton {
                objectName: "openButton"
                Layout.alignment: Qt.AlignHCenter
                text: root.isCsv ? "Abrir arquivo" : "Abrir no aplicativo de planilhas"
                symbol: "arrow.up.forward.app"
                tint: QX.excelGreen
                Accessible.name: text
                // A file that is gone or cannot be opened leaves the card as it is.
                onClicked: FileOpener.open(root.path)
            }
        }
    }
}
