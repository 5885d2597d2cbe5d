import QtQuick
import Vusk.Ui
import Vusk.Shell

// The screen border on a small screen: left, as a compositor shows it (the whole glow, 102 in
// from the edges); right, as it shows without one (only the 8-wide band the window keeps).
// The same in light and dark.
Item {
    width: 1000
    height: 340

    ScreenBorderView {
        x: 20; y: 20; width: 470; height: 300
    }
    ScreenBorderView {
        x: 510; y: 20; width: 470; height: 300
        depth: 8
    }
}
