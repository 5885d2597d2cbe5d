import QtQuick
import Vusk.Ui

// A plain red line: why the app's data folder was refused and how to mend it. Hidden while the
// folder is in use.
Text {
    property var vm

    objectName: "dataFolderProblem"
    visible: text !== ""
    text: vm ? OutsideText.shown(vm.dataFolderProblem) : ""
    textFormat: Text.PlainText
    font.family: Fonts.ui
    font.pixelSize: 12
    color: QX.red
    horizontalAlignment: Text.AlignHCenter
    wrapMode: Text.Wrap
}
