import QtQuick
import Vusk.Stage

// An empty table: only the corner cell and the number "1", an empty formula, no counter. The
// window is 680 × 360 at (40, 30).
Item {
    width: 760
    height: 440

    SheetGridView {
        x: 40; y: 30; width: 680; height: 360
        Component.onCompleted: sheet.loadSheet({ title: "vazia.csv", columns: [], rows: [], vencRows: [] })
    }
}
