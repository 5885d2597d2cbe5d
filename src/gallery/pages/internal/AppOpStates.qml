import QtQuick
import Vusk.Ui
import Vusk.Feed

// Application-operation cards in one status, started 75 s before the gallery's instant: a short
// script in a slot 700 wide (the card keeps to 640); a script of twenty lines (5 shown) with a
// result of ten (6 shown); an output of exactly "()" without command (an empty 24-high block);
// and the outputs " ()", "()\n" and "()()", which show.
Item {
    id: sheet
    property string status: "running"
    readonly property real galleryNow: 1767268800000
    readonly property bool done: status !== "running"

    function lines(word, n) {
        let out = []
        for (let i = 1; i <= n; ++i)
            out.push(word + " " + i)
        return out.join("\n")
    }
    function step(command, output) {
        return {
            stepId: "a", kind: "appOp", title: "Operando Calculadora", command: command, app: "Calculadora",
            output: done ? output : "", status: status, startedAt: new Date(galleryNow - 75000),
            hasArtifact: false
        }
    }

    width: 1420
    height: 620

    AppOpCard {
        x: 30; y: 30; width: 700
        step: sheet.step("tell application \"Calculadora\" to activate",
                         sheet.status === "error" ? "execution error: o aplicativo não respondeu (-1712)" : "ativado")
    }
    AppOpCard {
        x: 760; y: 30; width: 460
        step: sheet.step(sheet.lines("set linha to", 20), sheet.lines("resultado", 10))
    }
    AppOpCard {
        x: 30; y: 300; width: 460
        step: sheet.step(undefined, "()")
    }
    Column {
        x: 760; y: 300; width: 460
        spacing: 16
        AppOpCard { width: parent.width; step: sheet.step("", " ()") }
        AppOpCard { width: parent.width; step: sheet.step("", "()\n") }
        AppOpCard { width: parent.width; step: sheet.step("", "()()") }
    }
}
