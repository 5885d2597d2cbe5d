import QtQuick
import Vusk.Ui
import Vusk.Cockpit
import Vusk.Fixtures 1.0

// A finished turn: the prompt, one tool step, the answer as Markdown with its copy button, and
// the run summary.
Item {
    id: page
    width: 320
    height: 620

    ChatScript {
        id: script
        Component.onCompleted: {
            script.signInNow()
            script.vm.input = "Quais arquivos estão na pasta Downloads?\nSó os grandes."
            script.vm.send()
            script.feed('{"type":"assistant","message":{"content":[{"type":"tool_use","id":"t1","name":"Bash","input":{"command":"ls -la ~/Downloads"}}]}}')
            script.advance(20000)
            script.feed('{"type":"user","message":{"content":[{"type":"tool_result","tool_use_id":"t1","content":"total 8\\n-rw------- relatorio.pdf"}]}}')
            script.feed('{"type":"assistant","message":{"content":[{"type":"text","text":"## Arquivos grandes\\n\\nEncontrei **dois** arquivos:\\n\\n- `relatorio.pdf` (12 MB)\\n- `video.mp4` (480 MB)\\n\\nQuer que eu mova o vídeo?"}]}}')
            script.advance(22000)
            script.feed('{"type":"result","subtype":"success","is_error":false}')
        }
    }
    ConversaPanel {
        anchors.fill: parent
        vm: script.vm
    }
}
