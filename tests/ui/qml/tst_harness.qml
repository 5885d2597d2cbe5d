import QtQuick
import QtTest
import Vusk.Ui

TestCase {
    name: "Harness"

    Text {
        id: plain
        textFormat: Text.PlainText
        text: "Agendado"
    }

    function test_fontsArePinned() {
        compare(plain.font.family, Fonts.ui)
        compare(Qt.application.font.family, Fonts.ui)
    }

    function test_themeIsReachable() {
        QX.appearance = QX.Light
        compare(QX.bg, QX.colorNamed("bg"))
        verify(QX.tokenNames.length === 63)
    }
}
