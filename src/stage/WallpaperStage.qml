import QtQuick
import Vusk.Ui
import Vusk.Stage
import "internal"

// The simulated desktop: the user's desktop picture (or the theme's gradient), a 26-high menu bar
// at the top, the Dock 10 above the bottom edge, and the children in between, inset 18 at the
// sides, 14 under the bar and 74 above the bottom (the Dock's band). Everything is drawn inside
// a rounded rectangle of radius 12. The desktop sets no size of its own and answers no input;
// its children and the Dock keep theirs.
Item {
    id: root

    // The children stand in this area; they place themselves in it (anchors.fill or centerIn).
    default property alias content: contentArea.data
    readonly property alias contentItem: contentArea
    // The Dock drawn at the bottom.
    property Component dock: Component { MacDock {} }
    // A picture to show instead of the desktop's own (a local path or file: URL); with
    // `followsDesktop` false and no file the gradient shows.
    property string pictureFile: ""
    property bool followsDesktop: true
    readonly property alias picture: picture
    readonly property real cornerRadius: 12

    Rectangle {
        id: gradientFallback
        objectName: "gradientFallback"
        anchors.fill: parent
        radius: root.cornerRadius
        visible: picture.status !== WallpaperImage.Ready
        gradient: Gradient {
            GradientStop { position: 0; color: QX.wallSky1 }
            GradientStop { position: 0.24; color: QX.wallSky2 }
            GradientStop { position: 0.41; color: QX.wallHaze }
            GradientStop { position: 0.49; color: QX.wallSea1 }
            GradientStop { position: 0.66; color: QX.wallSea2 }
            GradientStop { position: 0.83; color: QX.wallSea3 }
            GradientStop { position: 1; color: QX.wallSand }
        }
    }

    WallpaperImage {
        id: picture
        objectName: "picture"
        anchors.fill: parent
        radius: root.cornerRadius
        file: root.pictureFile
        followsDesktop: root.followsDesktop
        dark: QX.dark
    }

    MacMenuBar {
        id: menuBar
        objectName: "menuBar"
        width: parent.width
        cornerRadius: root.cornerRadius
    }

    Item {
        id: contentArea
        objectName: "contentArea"
        x: 18
        y: menuBar.height + 14
        width: Math.max(0, parent.width - 36)
        height: Math.max(0, parent.height - y - 74)
    }

    // The Dock's band: the Dock's height and the 10 under it, across the width; what the Dock
    // draws above its own top is cut off.
    Item {
        objectName: "dockBand"
        anchors.bottom: parent.bottom
        width: parent.width
        height: dockLoader.item ? dockLoader.implicitHeight + 10 : 0
        clip: true

        Loader {
            id: dockLoader
            objectName: "dock"
            // At the band's top, so the band's 10 lie under the Dock.
            anchors.horizontalCenter: parent.horizontalCenter
            sourceComponent: root.dock
        }
    }
}
