import QtQuick
import Vusk.Ui
import Vusk.Cockpit
import Vusk.Fixtures 1.0

// A finished answer far over the bounds: a paragraph cut short with its line, and the message cut
// short with the line that points to Copiar.
Item {
    id: page
    width: 320
    height: 620

    ChatScript {
        id: script
        Component.onCompleted: {
            script.signInNow()
            script.vm.input = "Repita a frase até não poder mais."
            script.vm.send()
            const text = "Uma frase repetida. ".repeat(1500) + "\n\n" + "Outro parágrafo. ".repeat(40000)
            script.feed(JSON.stringify({type: "assistant", message: {content: [{type: "text", text: text}]}}))
            script.advance(5000)
            script.feed('{"type":"result","subtype":"success","is_error":false}')
        }
    }
    ConversaPanel {
        anchors.fill: parent
        vm: script.vm
    }
}
