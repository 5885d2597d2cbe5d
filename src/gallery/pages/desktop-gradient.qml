import QtQuick
import Vusk.Ui
import Vusk.Stage

// The simulated desktop without a picture: the theme's gradient, the menu bar with the clock at
// the gallery's fixed time, a window in the content area and a Dock-sized stand-in at the bottom.
Item {
    width: 760
    height: 500

    WallpaperStage {
        x: 20; y: 20; width: 720; height: 460
        followsDesktop: false
        dock: Component {
            Rectangle {
                width: 300; height: 58; radius: 22
                color: QX.dockBg
                border.color: QX.dockBd
            }
        }
        MacWindow {
            anchors.centerIn: parent
            width: 420; height: 220
            title: "Documentos"
            systemImage: "folder.fill"
        }
    }
}
