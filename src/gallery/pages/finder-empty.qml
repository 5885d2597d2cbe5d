import QtQuick
import Vusk.Stage

// The file-manager window over an empty folder: sidebar, column header and its line, no rows and
// no footer. The window is 640 × 360 at (40, 30).
Item {
    width: 720
    height: 440

    FinderView {
        x: 40; y: 30; width: 640; height: 360
        Component.onCompleted: listing.loadRows("/home/ana/Vazia", [])
    }
}
