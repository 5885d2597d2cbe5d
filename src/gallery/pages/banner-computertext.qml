import QtQuick
import "internal"

// A held computer call that types 10,000 characters of HTML tags and 40 line breaks on the real
// screen, in the smallest window: the description under the title stays one line, the rule's
// reason shows first, and the card stays inside the window.
CockpitPage {
    width: 720
    height: 460
    Component.onCompleted: {
        script.signInNow()
        say("preencha o formulário")
        let text = "<b>Olá</b><img src=\"http://127.0.0.1/x.png\">"
        for (let i = 0; i < 40; ++i)
            text += "<p>Parágrafo " + i + ": " + "texto ".repeat(30) + "</p>\n"
        text += "z".repeat(10000 - text.length)
        script.feed(JSON.stringify({ type: "control_request", request_id: "req-1", request: {
            subtype: "can_use_tool", tool_name: "computer", tool_use_id: "tu-1",
            input: { action: "type", text: text, mode: "host" } } }))
    }
}
