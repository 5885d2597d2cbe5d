import QtQuick
import Vusk.Ui
import Vusk.Cockpit
import Vusk.Fixtures 1.0

// An answer still streaming in: inline Markdown and the typing caret, no copy button.
Item {
    id: page
    width: 320
    height: 520

    ChatScript {
        id: script
        Component.onCompleted: {
            script.signInNow()
            script.vm.input = "Resuma o README"
            script.vm.send()
            script.feed('{"type":"stream_event","event":{"type":"content_block_delta","delta":{"type":"text_delta","text":"O projeto usa **Qt 6** e `cmake`. Para compilar, rode"}}}')
            script.feed('{"type":"stream_event","event":{"type":"content_block_delta","delta":{"type":"text_delta","text":" o script de instalação e depois"}}}')
        }
    }
    ConversaPanel {
        anchors.fill: parent
        vm: script.vm
    }
}
