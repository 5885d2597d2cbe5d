import QtQuick
import Vusk.Stage

// Thirteen data rows of 30 columns: the header and 12 rows show, overdue rows in red, the grid
// wider than the window (letters A to AD) with its scroll bar, and "mostrando 12 de 13". The
// window is 680 × 360 at (40, 30).
Item {
    width: 760
    height: 440

    SheetGridView {
        x: 40; y: 30; width: 680; height: 360
        Component.onCompleted: sheet.loadFixture(13, 30)
    }
}
