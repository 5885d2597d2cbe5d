import QtQuick
import QtTest
import Vusk.Ui
import Vusk.Cockpit

// A streaming answer drawn one text per paragraph looks like the whole answer drawn as one text.
Item {
    id: top
    width: 820
    height: 760
    visible: true

    readonly property string answer:
        "Primeiro **parágrafo** com `código`, <b>sem marcação</b> e uma linha\nquebrada.\n\n"
        + "Segundo [link](https://exemplo.com.br/a) *com ênfase*.\n\n\n"
        + "Terceiro, depois de duas linhas em branco, longo o bastante para quebrar em mais de uma linha "
        + "na largura do teste, com ~~riscado~~ e <img src=\"x.png\">.\r\n\r\n"
        + "  \t\nQuarto, depois de uma linha só de espaços"

    Loader {
        id: bubble
        width: 380
        source: "qrc:/qt/qml/Vusk/Cockpit/internal/Bubble.qml"
        onLoaded: {
            item.width = Qt.binding(() => bubble.width)
            item.role = "assistant"
            item.isStreaming = true
        }
    }
    // The look before: the whole text as one rich text.
    MarkdownText {
        id: whole
        x: 400
        width: inline() ? inline().width : 0
        html: Markdown.inlineHtml(bubble.item ? bubble.item.text : "", lineSpacing, QX.appearance)
        lineSpacing: 4
        selectByMouse: false
    }

    // Nothing drawn: shows that the grabs below hold text.
    Item {
        id: blank
        x: 400
        y: 420
        width: whole.width
        height: whole.height
    }

    function inline() {
        return bubble.item ? findIn(bubble.item, "streamingText") : null
    }
    function findIn(item, name) {
        if (item.objectName === name)
            return item
        for (let i = 0; i < item.children.length; ++i) {
            const found = findIn(item.children[i], name)
            if (found)
                return found
        }
        return null
    }
    function chunkModel() {
        return findIn(inline(), "streamingChunks").model
    }
    function chunks() {
        const list = []
        const column = inline()
        for (let i = 0; i < column.children.length; ++i)
            if (column.children[i].objectName === "streamingChunk")
                list.push(column.children[i])
        return list
    }

    SignalSpy {
        id: firstChunkText
        signalName: "textChanged"
    }

    TestCase {
        name: "StreamBubble"
        when: windowShown

        function init() {
            QX.appearance = QX.Light
            tryVerify(() => bubble.status === Loader.Ready)
            bubble.item.text = ""
        }
        function cleanup() {
            QX.appearance = QX.Light
        }

        // Every paragraph its own text, or short ones grouped.
        function test_looksLikeOneText_data() {
            return [{ tag: "claro", appearance: QX.Light, minLength: 0, texts: 4 },
                    { tag: "escuro", appearance: QX.Dark, minLength: 0, texts: 4 },
                    { tag: "agrupados", appearance: QX.Light, minLength: 100, texts: 3 }]
        }
        function test_looksLikeOneText(data) {
            QX.appearance = data.appearance
            chunkModel().minLength = data.minLength
            bubble.item.text = top.answer
            const column = inline()
            tryCompare(column, "visible", true)
            compare(chunks().length, data.texts)
            waitForRendering(column)
            fuzzyCompare(column.height, whole.height, 0.01)
            compare(column.width, whole.width)
            const stacked = grabImage(column)
            const one = grabImage(whole)
            compare(stacked.width, one.width)
            compare(stacked.height, one.height)
            verify(!one.equals(grabImage(blank)))
            if (!stacked.equals(one)) {
                for (let y = 0; y < one.height; ++y)
                    for (let x = 0; x < one.width; ++x)
                        if (stacked.pixel(x, y) !== one.pixel(x, y))
                            fail("first difference at " + x + "," + y)
            }
            // Markup that is not inline Markdown stays text.
            const shown = chunks().map(c => c.getText(0, c.length)).join("|")
            verify(shown.indexOf("<b>sem marcação</b>") >= 0, shown)
            verify(shown.indexOf("<img src=\"x.png\">") >= 0, shown)
        }

        // Finished paragraphs are neither rendered nor laid out again while the answer grows; the
        // caret follows the bottom of the whole block.
        function test_onlyTheTailChanges() {
            chunkModel().minLength = 0
            bubble.item.text = "Um parágrafo.\n\nDois"
            compare(chunks().length, 2)
            const first = chunks()[0]
            firstChunkText.target = first
            firstChunkText.clear()
            let text = bubble.item.text
            for (let i = 0; i < 30; ++i) {
                text += (i % 10 === 9) ? "\n\nMais" : " palavra"
                bubble.item.text = text
            }
            compare(chunks().length, 5)
            verify(chunks()[0] === first)
            compare(firstChunkText.count, 0)

            const column = inline()
            const caret = findIn(bubble.item, "caret")
            const last = chunks()[4]
            tryVerify(() => !isPolishScheduled(column))
            compare(caret.x, column.width + 2)
            compare(caret.y + caret.height, bubble.item.implicitHeight - 2)
            fuzzyCompare(last.y + last.height - 4, column.height, 0.01)
            verify(caret.y > first.y + first.height)
        }
    }
}
