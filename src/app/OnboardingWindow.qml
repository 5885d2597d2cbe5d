import QtQuick
import QtQuick.Window
import Vusk.Ui

// The first-run permissions window: fixed to its content's size.
Window {
    objectName: "onboardingWindow"
    title: "Permissões — Vandrelis Vusk"
    width: 480
    height: 420
    minimumWidth: 480
    maximumWidth: 480
    minimumHeight: 420
    maximumHeight: 420
    color: QX.bg

    OnboardingView {
        anchors.fill: parent
    }
}
