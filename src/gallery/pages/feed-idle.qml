import QtQuick
import Vusk.Ui
import Vusk.Feed
import Vusk.Fixtures 1.0

// The feed before the agent's first step: the idle card in the middle of the stage.
Item {
    width: 720
    height: 360

    ChatScript { id: script }
    Rectangle {
        anchors.fill: parent
        color: QX.bg
    }
    StageFeed {
        anchors.fill: parent
        vm: script.vm
    }
}
