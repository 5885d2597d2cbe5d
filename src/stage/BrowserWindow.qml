import QtQuick
import QtQuick.Layouts
import Vusk.Ui
import Vusk.Stage

// A step drawn as a browser window: a tab strip with the dots and one tab, a toolbar with the
// address, and a page with the site's icon, its host and how the step stands. A picture of a
// browser: it loads nothing and nothing in it reacts, but the address on a finished page can be
// selected. No text of it shows a password the url carries.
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

    readonly property bool hasUrl: url !== undefined && url !== null
    readonly property bool hasIconPath: iconPath !== undefined && iconPath !== null && String(iconPath) !== ""
    readonly property string host: OutsideText.shown(BrowserText.host(hasUrl ? String(url) : null, appName))
    readonly property string address: OutsideText.shown(BrowserText.address(hasUrl ? String(url) : null, appName))
    readonly property string statusText: OutsideText.shown(BrowserText.statusLine(status, hasUrl ? String(url) : null, appName))
    readonly property color brandColor: BrandTint.of(brand)
    readonly property string iconEntry: hasIconPath ? String(iconPath) : ""

    readonly property real pagePadding: 24

    implicitHeight: tabStrip.height + toolbar.height + 1 + Math.max(150, page.implicitHeight) + 2 * pagePadding

    // The site's icon at a side: the application's icon, else the globe in the brand's colour.
    component BrandIcon: Item {
        id: brandIcon
        property real side
        property string desktopEntry
        property color tint
        readonly property bool drawsIcon: icon.found
        implicitWidth: side
        implicitHeight: side
        ThemeIcon {
            id: icon
            anchors.fill: parent
            desktopEntry: brandIcon.desktopEntry
            // The application may have no icon of its own: the generic one stands in.
            iconName: brandIcon.desktopEntry !== "" ? "application-x-executable" : ""
        }
        Symbol {
            objectName: "globe"
            anchors.centerIn: parent
            visible: !icon.found
            name: "globe"
            size: brandIcon.side
            color: brandIcon.tint
        }
    }

    // Tab strip.
    Item {
        id: tabStrip
        objectName: "tabStrip"
        width: parent.width
        height: stripRow.implicitHeight + 12

        TopRoundedFill {
            anchors.fill: parent
            radius: root.cornerRadius
            // The brand's colour at 0.14 over the window's fill, as one opaque colour.
            color: Qt.tint(QX.fndMain, Qt.rgba(root.brandColor.r, root.brandColor.g, root.brandColor.b, 0.14))
        }
        RowLayout {
            id: stripRow
            anchors.fill: parent
            anchors.leftMargin: 10
            anchors.rightMargin: 10
            anchors.topMargin: 6
            anchors.bottomMargin: 6
            spacing: 8

            TrafficLights {
                objectName: "trafficLights"
                Layout.preferredWidth: 47
                Layout.preferredHeight: 11
            }
            Rectangle {
                id: tab
                objectName: "tab"
                Layout.fillWidth: true
                Layout.preferredWidth: 240
                Layout.maximumWidth: 240
                // The icon and the close mark always fit; the title gives way.
                Layout.minimumWidth: 20 + 13 + 6 + 6 + tabClose.width
                implicitHeight: Math.max(13, tabTitle.implicitHeight, tabClose.height) + 10
                radius: 8
                color: QX.fndMain
                border.color: QX.border
                border.width: 1

                Row {
                    id: tabRow
                    x: 10
                    anchors.verticalCenter: parent.verticalCenter
                    spacing: 6

                    BrandIcon {
                        objectName: "tabIcon"
                        anchors.verticalCenter: parent.verticalCenter
                        side: 13
                        desktopEntry: root.iconEntry
                        tint: root.brandColor
                    }
                    Text {
                        id: tabTitle
                        objectName: "tabTitle"
                        anchors.verticalCenter: parent.verticalCenter
                        // Its natural width, cut to what the tab leaves it.
                        width: Math.max(0, Math.min(implicitWidth, tab.width - 20 - 13 - 6 - 6 - tabClose.width))
                        text: root.host
                        textFormat: Text.PlainText
                        elide: Text.ElideMiddle
                        maximumLineCount: 1
                        font.family: Fonts.ui
                        font.pixelSize: 11
                        font.weight: Font.Medium
                        color: QX.text
                    }
                    Symbol {
                        id: tabClose
                        objectName: "tabClose"
                        anchors.verticalCenter: parent.verticalCenter
                        name: "xmark"
                        size: 8
                        color: QX.muted
                    }
                }
            }
            Symbol {
                objectName: "newTab"
                name: "plus"
                size: 10
                color: QX.muted
            }
            Item {
                Layout.fillWidth: true
            }
            StepStatusGlyph {
                objectName: "statusGlyph"
                status: root.status
            }
        }
        Rectangle {
            objectName: "stripRule"
            anchors.left: parent.left
            anchors.right: parent.right
            anchors.bottom: parent.bottom
            height: 1
            color: QX.border
        }
    }

    // Toolbar.
    Rectangle {
        id: toolbar
        objectName: "toolbar"
        y: tabStrip.height
        width: parent.width
        height: toolRow.implicitHeight + 14
        color: QX.fndHead

        RowLayout {
            id: toolRow
            anchors.fill: parent
            anchors.leftMargin: 12
            anchors.rightMargin: 12
            anchors.topMargin: 7
            anchors.bottomMargin: 7
            spacing: 12

            Symbol { name: "chevron.left"; size: 12; color: QX.muted }
            Symbol {
                name: "chevron.right"
                size: 12
                color: Qt.rgba(QX.muted.r, QX.muted.g, QX.muted.b, 0.45)
            }
            Symbol { name: "arrow.clockwise"; size: 12; color: QX.muted }
            Rectangle {
                objectName: "addressCapsule"
                Layout.fillWidth: true
                implicitHeight: addressRow.implicitHeight + 10
                radius: height / 2
                color: QX.codeBg
                border.color: QX.border
                border.width: 1

                RowLayout {
                    id: addressRow
                    anchors.fill: parent
                    anchors.leftMargin: 10
                    anchors.rightMargin: 10
                    spacing: 6

                    Symbol {
                        objectName: "lock"
                        name: "lock.fill"
                        size: 9
                        color: QX.ok
                        cutoutColor: QX.codeBg
                    }
                    Text {
                        objectName: "address"
                        Layout.fillWidth: true
                        Layout.minimumWidth: 0
                        Layout.maximumWidth: implicitWidth
                        text: root.address
                        textFormat: Text.PlainText
                        elide: Text.ElideMiddle
                        maximumLineCount: 1
                        font.family: Fonts.ui
                        font.pixelSize: 11
                        color: QX.text
                    }
                    Item {
                        Layout.fillWidth: true
                    }
                }
            }
            Symbol { name: "square.and.arrow.up"; size: 12; color: QX.muted }
        }
    }

    Rectangle {
        objectName: "separator"
        y: toolbar.y + toolbar.height
        width: parent.width
        height: 1
        color: QX.border
    }

    // Page: the icon, the host and the status row, centred in an area at least 150 high.
    Item {
        id: pageArea
        x: root.pagePadding
        y: toolbar.y + toolbar.height + 1 + root.pagePadding
        width: parent.width - 2 * root.pagePadding
        height: Math.max(150, root.height - y - root.pagePadding)

        Column {
            id: page
            objectName: "page"
            anchors.centerIn: parent
            width: parent.width
            spacing: 12

            BrandIcon {
                id: pageIcon
                objectName: "pageIcon"
                side: 48
                desktopEntry: root.iconEntry
                tint: root.brandColor
                anchors.horizontalCenter: parent.horizontalCenter
            }
            Text {
                objectName: "pageTitle"
                anchors.horizontalCenter: parent.horizontalCenter
                width: Math.min(implicitWidth, page.width)
                text: root.host
                textFormat: Text.PlainText
                wrapMode: Text.Wrap
                font.family: Fonts.ui
                font.pixelSize: 15
                font.weight: Font.DemiBold
                color: QX.text
            }
            Loader {
                objectName: "statusRow"
                anchors.horizontalCenter: parent.horizontalCenter
                width: Math.min(implicitWidth, page.width)
                active: root.status !== "ok" || root.hasUrl
                sourceComponent: root.status === "running" ? running
                                 : root.status === "ok" ? finished : failed
            }
        }
    }

    Component {
        id: running
        Row {
            spacing: 8
            BusySpinner {
                id: spinner
                objectName: "spinner"
                anchors.verticalCenter: parent.verticalCenter
                controlSize: "small"
            }
            Text {
                objectName: "statusText"
                anchors.verticalCenter: parent.verticalCenter
                width: Math.min(implicitWidth, page.width - spinner.width - 8)
                wrapMode: Text.Wrap
                text: root.statusText
                textFormat: Text.PlainText
                font.family: Fonts.ui
                font.pixelSize: 12
                color: QX.muted
            }
        }
    }
    Component {
        id: finished
        // The address, one line cut in the middle; what shows can be selected and copied.
        Item {
            implicitWidth: Math.min(metrics.advanceWidth, page.width)
            implicitHeight: addressLine.implicitHeight

            TextMetrics {
                id: metrics
                text: root.statusText
                elide: Text.ElideMiddle
                elideWidth: page.width
                font.family: Fonts.ui
                font.pixelSize: 11
            }
            TextEdit {
                id: addressLine
                objectName: "statusText"
                anchors.fill: parent
                readOnly: true
                selectByMouse: true
                wrapMode: TextEdit.NoWrap
                textFormat: TextEdit.PlainText
                text: metrics.elidedText
                font: metrics.font
                color: QX.muted
                selectedTextColor: QX.text
                selectionColor: QX.tint
                Accessible.role: Accessible.StaticText
                Accessible.name: qsTr("Endereço")
                // The line may be cut in the middle: copying all of it copies the whole address.
                Keys.onPressed: event => {
                    if (event.matches(StandardKey.Copy) && selectionStart === 0 && selectionEnd === length
                            && text !== root.statusText) {
                        Clipboard.setText(root.statusText)
                        event.accepted = true
                    }
                }
            }
        }
    }
    Component {
        id: failed
        Text {
            objectName: "statusText"
            text: root.statusText
            textFormat: Text.PlainText
            wrapMode: Text.Wrap
            font.family: Fonts.ui
            font.pixelSize: 12
            color: QX.red
        }
    }
}
