import QtQuick
import Vusk.Ui

// The window's whole content while signed out: the app's mark, name and one line, and the
// button that starts the browser sign-in.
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
    }
}
