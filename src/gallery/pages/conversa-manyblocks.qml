import QtQuick
import Vusk.Ui
import Vusk.Cockpit
import Vusk.Fixtures 1.0

// A finished answer of many blocks of every kind, the conversation resting at its end: only the
// blocks in sight are built, and they read as one answer.
Item {
    id: page
    width: 320
    height: 620

    ChatScript {
        id: script
        Component.onCompleted: {
            script.signInNow()
            script.vm.input = "Liste tudo o que encontrou."
            script.vm.send()
            let text = ""
            for (let i = 1; i <= 80; ++i) {
                if (i % 10 === 0)
                    text += "```\nls -la pasta" + i + "\n```\n\n"
                else if (i % 5 === 0)
                    text += "- item " + i + "\n- mais um item\n\n"
                else
                    text += "Parágrafo " + i + " com " + "palavras ".repeat(i % 9) + "e um `código`.\n\n"
            }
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
