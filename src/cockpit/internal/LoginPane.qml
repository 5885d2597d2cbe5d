import QtQuick
import Vusk.Ui

// The window's whole content while signed out: the app's mark, name and one line, and the
// button that starts the browser sign-in. Under them, in red, what keeps the app from working: a
// refused data folder, a sign-in page no browser could show (with its address to open by hand), or
// a sign-in whose account the secret store would not keep.
Item {
    id: pane

    property var vm
    readonly property bool signingIn: !!vm && vm.signingIn

    Column {
        anchors.centerIn: parent
        spacing: 14

        Symbol {
            objectName: "appMark"
            anchors.horizontalCenter: parent.horizontalCenter
            name: "sparkles"
            size: 44
            color: QX.orange
            cutoutColor: QX.bg
        }
        Text {
            objectName: "appName"
            anchors.horizontalCenter: parent.horizontalCenter
            text: "Vandrelis Vusk"
            textFormat: Text.PlainText
            font.family: Fonts.ui
            // The second title size.
            font.pixelSize: 17
            font.weight: Font.Bold
            color: QX.text
        }
        Text {
            objectName: "tagline"
            anchors.horizontalCenter: parent.horizontalCenter
            width: Math.min(implicitWidth, pane.width - 40)
            text: "Opera o seu computador de verdade — com a sua conta."
            textFormat: Text.PlainText
            font.family: Fonts.ui
            font.pixelSize: 12
            color: QX.muted
            horizontalAlignment: Text.AlignHCenter
            wrapMode: Text.Wrap
        }
        ProminentButton {
            id: signIn
            objectName: "signInButton"
            anchors.horizontalCenter: parent.horizontalCenter
            text: "Entrar"
            tint: QX.orange
            busy: pane.signingIn
            enabled: !pane.signingIn
            // The label is 200 wide where the window has room; busy, only the spinner.
            implicitWidth: busy ? implicitContentWidth + leftPadding + rightPadding
                                : Math.min(200, pane.width - 40) + leftPadding + rightPadding
            Accessible.name: "Entrar"
            onClicked: pane.vm.signIn()
        }
        Text {
            objectName: "signInError"
            anchors.horizontalCenter: parent.horizontalCenter
            width: Math.min(implicitWidth, pane.width - 40)
            visible: text !== ""
            text: pane.vm ? OutsideText.shown(pane.vm.signInError) : ""
            textFormat: Text.PlainText
            font.family: Fonts.ui
            font.pixelSize: 12
            color: QX.red
            horizontalAlignment: Text.AlignHCenter
            wrapMode: Text.Wrap
        }
        TextEdit {
            objectName: "signInAddress"
            anchors.horizontalCenter: parent.horizontalCenter
            width: Math.min(implicitWidth, pane.width - 40)
            visible: text !== ""
            // An address of URL characters only: selected and copied as it is.
            text: pane.vm ? pane.vm.signInAddress : ""
            textFormat: TextEdit.PlainText
            readOnly: true
            selectByMouse: true
            selectByKeyboard: true
            persistentSelection: true
            font.family: Fonts.mono
            font.pixelSize: 11
            color: QX.text
            selectionColor: QX.orange
            selectedTextColor: QX.bg
            horizontalAlignment: TextEdit.AlignHCenter
            wrapMode: TextEdit.WrapAnywhere
            Accessible.role: Accessible.EditableText
            Accessible.name: "Endereço para entrar"
        }
        DataFolderProblem {
            anchors.horizontalCenter: parent.horizontalCenter
            width: Math.min(implicitWidth, pane.width - 40)
            vm: pane.vm
        }
    }
}
