import QtQuick
import Vusk.Ui
import Vusk.Stage
import Vusk.Gallery

// The simulated desktop over a fixture picture (16:9 on a wider-than-tall desktop: cropped at
// the sides, never letterboxed), the same in both appearances.
Item {
    width: 760
    height: 500
    readonly property bool ready: stage.picture.status !== WallpaperImage.Loading

    WallpaperStage {
        id: stage
        x: 20; y: 20; width: 720; height: 460
        pictureFile: ":/gallery/pages/internal/desktop-fixture.png"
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
