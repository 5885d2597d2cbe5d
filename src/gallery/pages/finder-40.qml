import QtQuick
import Vusk.Stage

// Forty entries: the first 14 are shown and the footer reads "… e mais 26 itens". The window is
// 640 × 360 at (40, 30).
Item {
    width: 720
    height: 440

    FinderView {
        x: 40; y: 30; width: 640; height: 360
        Component.onCompleted: listing.loadFixture("/home/ana/Downloads", 40)
    }
}
