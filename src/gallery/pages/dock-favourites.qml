import QtQuick
import Vusk.Ui
import Vusk.Stage
import Vusk.Gallery

// The Dock from a fixture application folder (seven applications and one whose icon no theme
// has), standing 10 above the bottom of a strip of the desktop gradient, centred; below, the
// empty capsule that shows until the list arrives.
Item {
    width: 640
    height: 220

    Rectangle {
        anchors.fill: parent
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
    MacDock {
        id: empty
        loadsWhenShown: false
        anchors.horizontalCenter: parent.horizontalCenter
        y: 30
    }
    MacDock {
        id: dock
        loadsWhenShown: false
        anchors.horizontalCenter: parent.horizontalCenter
        anchors.bottom: parent.bottom
        anchors.bottomMargin: 10
        Component.onCompleted: model.showEntries(GalleryDock.entries())
    }
}
