import QtQuick
import "internal"

// A held script whose reasons do not all fit the smallest window: three lines that write the
// settings, three rm -rf and two rm -r lines with long comments, then the user's documents. The
// line above the reasons says how many lines ask and how many reasons are below.
CockpitPage {
    width: 720
    height: 460
    Component.onCompleted: {
        script.signInNow()
        say("limpe o que sobrou")
        const comment = " # " + "limpa o que sobrou da semana passada ".repeat(4)
        const lines = ["sed -i s/a/b/ ~/.config/Vandrelis/Vusk.conf", "cp /tmp/x ~/.config/Vandrelis/Vusk.conf",
                       "tee -a ~/.config/Vandrelis/Vusk.conf < /tmp/x"]
            .concat(["rm -rf /tmp/velho-a", "rm -rf /tmp/antigo-b", "rm -rf /tmp/lixo-c",
                     "rm -r /tmp/tmp-d", "rm -r /tmp/tmp-e"].map(l => l + comment), ["rm -r ~/Documentos"])
        script.feed(JSON.stringify({ type: "control_request", request_id: "req-1", request: {
            subtype: "can_use_tool", tool_name: "Bash", tool_use_id: "tu-1",
            input: { command: lines.join("\n") } } }))
    }
}
