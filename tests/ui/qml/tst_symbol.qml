import QtQuick
import QtTest
import Vusk.Ui
import Vusk.TestSupport

// Symbols are made without a parent where their visibility is checked: a TestCase is invisible.
TestCase {
    name: "Symbol"

    Component {
        id: symbolComponent
        Symbol {}
    }

    Component {
        id: iconText
        Text {
            textFormat: Text.PlainText
            font.family: Fonts.symbols
            font.pixelSize: 24
        }
    }

    function widthOf(text) {
        const item = createTemporaryObject(iconText, this, { text: text })
        return item.implicitWidth
    }

    function test_fontListIsThere() {
        verify(GlyphCodes.count > 1000, "the icon font's name list was not read")
    }

    // A ligature the font knows is one glyph as wide as its code point; an unknown name falls back
    // to a row of letters.
    function test_everyMappedGlyphExists() {
        verify(widthOf("nosuchglyph") > 24 * 2)
        const names = Symbols.names
        verify(names.length >= 66)
        for (let i = 0; i < names.length; ++i) {
            const ligatures = Symbols.ligaturesOf(names[i])
            for (let j = 0; j < ligatures.length; ++j) {
                const code = GlyphCodes.codePoint(ligatures[j])
                verify(code > 0, names[i] + ": " + ligatures[j] + " is not in the font's list")
                const single = widthOf(String.fromCodePoint(code))
                compare(single, 24, names[i] + ": " + ligatures[j])
                compare(widthOf(ligatures[j]), single, names[i] + ": " + ligatures[j] + " is not a ligature")
            }
        }
        compare(GlyphCodes.codePoint(Symbols.ligaturesOf("no.such.symbol")[0]) > 0, true)
    }

    function test_drawsAtSizeAndColour() {
        const s = createTemporaryObject(symbolComponent, this,
                                        { name: "magnifyingglass", size: 14, color: Qt.binding(() => QX.orange) })
        compare(s.implicitWidth, 14)
        compare(s.implicitHeight, 14)
        const glyph = findChild(s, "glyph")
        compare(glyph.text, "search")
        compare(glyph.font.pixelSize, 14)
        verify(Qt.colorEqual(glyph.color, QX.orange))
        QX.appearance = QX.Dark
        verify(Qt.colorEqual(glyph.color, "#f2803a"))
        QX.appearance = QX.Light
    }

    function test_composites_data() {
        return [
            { tag: "filled circle", name: "arrow.up.circle.fill", kind: "filledCircle", glyph: "circle", inner: "arrow_upward" },
            { tag: "badge", name: "eye.trianglebadge.exclamationmark", kind: "badge", glyph: "visibility", inner: "warning" },
            { tag: "digit", name: "1.circle", kind: "digitCircle", glyph: "", inner: "" },
            { tag: "logo", name: "apple.logo", kind: "logo", glyph: "", inner: "" },
            { tag: "mirrored", name: "sidebar.left", kind: "glyph", glyph: "view_sidebar", inner: "" },
        ]
    }

    function test_composites(data) {
        const s = createTemporaryObject(symbolComponent, null, { name: data.name, size: 24 })
        compare(s.kind, data.kind)
        const glyph = findChild(s, "glyph")
        compare(glyph.visible, data.glyph !== "")
        if (data.glyph !== "")
            compare(glyph.text, data.glyph)
        if (data.inner !== "")
            compare(findChild(s, "inner").text, data.inner)
        compare(glyph.transform[0].xScale, data.name === "sidebar.left" ? -1 : 1)
    }

    function test_unknownNameDrawsPlaceholderAndLogsOnce() {
        ignoreWarning("no glyph for symbol \"no.such.symbol\", drawing a placeholder")
        const s = createTemporaryObject(symbolComponent, null, { name: "no.such.symbol" })
        compare(s.kind, "placeholder")
        const glyph = findChild(s, "glyph")
        verify(glyph.visible)
        compare(glyph.text, "check_box_outline_blank")
        failOnWarning(/no glyph for symbol/)
        createTemporaryObject(symbolComponent, this, { name: "no.such.symbol" })
    }
}
