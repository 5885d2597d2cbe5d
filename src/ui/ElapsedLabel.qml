import QtQuick
import Vusk.Ui

// Minutes and seconds since startedAt, changing on each whole second after it. All labels share
// one ticker, and a label that is not on screen is not refreshed.
Text {
    id: root

    property date startedAt

    readonly property bool shown: visible && Window.window !== null && Window.window.visible
                                  && Window.window.visibility !== Window.Minimized

    color: QX.muted
    font.family: Fonts.mono
    font.pixelSize: 11
    font.weight: Font.Medium
    textFormat: Text.PlainText
    wrapMode: Text.NoWrap
    text: counter.text

    ElapsedCounter {
        id: counter
        startedAt: root.startedAt
        active: root.shown
    }
}
