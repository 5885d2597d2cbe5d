import QtQuick
import Vusk.Ui
import Vusk.Stage
import Vusk.Gallery

// The simulated desktop without a picture: the theme's gradient, the menu bar with the clock at
// the gallery's fixed time, a window in the content area and the Dock of the fixture applications at the bottom.
Item {
    width: 760
    height: 500

    WallpaperStage {
        x: 20; y: 20; width: 720; height: 460
        followsDesktop: false
        dock: Component {
            MacDock {
                loadsWhenShown: false
                Component.onCompleted: model.showEntries(GalleryDock.entries())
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
