import QtQuick
import QtTest
import Vusk.Ui

// The animated indicators: they move only while shown, reduce-motion gives their still looks
// (also when it changes while they are shown), and they keep their place in a layout.
TestCase {
    id: testCase
    name: "Indicators"
    when: windowShown
    // A test case is hidden by default, and hidden indicators never move.
    visible: true
    width: 200
    height: 100

    Component { id: dotsComponent; BouncingDots {} }
    Component { id: liveComponent; LiveDot {} }
    Component { id: caretComponent; TypingCaret {} }
    Component { id: glyphComponent; RunningGlyph {} }

    function init() {
        QX.reduceMotion = false
        QX.appearance = QX.Light
    }
    function cleanup() {
        QX.reduceMotion = false
    }

    // What each indicator looks like, as numbers: [offset, opacity] of the dots, [width, opacity]
    // of the live dot, the caret's opacity, [width, opacity] of the ring.
    function look(kind, item) {
        switch (kind) {
        case "dots": {
            const r = []
            for (let i = 0; i < 3; ++i) {
                const d = findChild(item, "dot" + i)
                r.push([d.y, d.opacity])
            }
            return r
        }
        case "live": { const d = findChild(item, "dot"); return [d.width, d.opacity] }
        case "caret": return findChild(item, "bar").opacity
        case "glyph": { const g = findChild(item, "ring"); return [g.width, g.opacity] }
        }
    }
    function componentOf(kind) {
        return { dots: dotsComponent, live: liveComponent, caret: caretComponent, glyph: glyphComponent }[kind]
    }

    function test_looks_data() {
        // rest: before it is shown or after it left; still: reduce-motion on; changed: the look of
        // the flag set on appearing, kept when reduce-motion is turned off while shown.
        return [
            { tag: "dots", rest: [[0, 0.4], [0, 0.4], [0, 0.4]], still: [[0, 1], [0, 1], [0, 1]],
              changed: [[-4, 1], [-4, 1], [-4, 1]] },
            { tag: "live", rest: [8, 1], still: [8, 1], changed: [5.6, 0.35] },
            { tag: "caret", rest: 1, still: 1, changed: 0 },
            { tag: "glyph", rest: [8, 0.7], still: [8, 0], changed: [16.8, 0] },
        ]
    }

    function flatten(v) {
        return Array.isArray(v) ? v.reduce((acc, x) => acc.concat(flatten(x)), []) : [v]
    }
    function fuzzyLook(actual, expected, what) {
        const a = flatten(actual)
        const e = flatten(expected)
        compare(a.length, e.length, what)
        for (let i = 0; i < e.length; ++i)
            fuzzyCompare(a[i], e[i], 0.001, what + " [" + i + "]")
    }

    function test_looks(data) {
        const kind = data.tag
        // Created hidden: it rests and nothing runs.
        const item = createTemporaryObject(componentOf(kind), testCase, { visible: false })
        verify(!item.animating)
        fuzzyLook(look(kind, item), data.rest, "rest")

        // Shown: it moves.
        item.visible = true
        verify(item.animating)

        // Hidden again: it stops and rests; hidden indicators cost no frames.
        item.visible = false
        verify(!item.animating)
        fuzzyLook(look(kind, item), data.rest, "rest after leaving")

        // A hidden parent stops it too.
        const holder = createTemporaryObject(holderComponent, testCase)
        item.parent = holder
        item.visible = true
        verify(item.animating)
        holder.visible = false
        verify(!item.animating)
        holder.visible = true
        verify(item.animating)

        // Reduce-motion turned on while it moves: the still look at once.
        QX.reduceMotion = true
        verify(!item.animating)
        fuzzyLook(look(kind, item), data.still, "still")

        // Turned off again while shown: nothing moves; the look of the flag set on appearing.
        QX.reduceMotion = false
        verify(!item.animating)
        fuzzyLook(look(kind, item), data.changed, "changed flag")

        // Shown anew, it starts again.
        item.visible = false
        item.visible = true
        verify(item.animating)
    }

    Component { id: holderComponent; Item {} }

    function test_stillWhenReduceMotionIsOnAtFirstShow_data() { return test_looks_data() }
    function test_stillWhenReduceMotionIsOnAtFirstShow(data) {
        QX.reduceMotion = true
        const item = createTemporaryObject(componentOf(data.tag), testCase)
        verify(!item.animating)
        fuzzyLook(look(data.tag, item), data.still, "still")
        QX.reduceMotion = false
        verify(!item.animating)
        fuzzyLook(look(data.tag, item), data.changed, "changed flag")
    }

    // The place in a layout, whatever the motion.
    function test_sizes() {
        const cases = [
            [dotsComponent, {}, 26, 6],
            [liveComponent, {}, 8, 8],
            [liveComponent, { size: 14 }, 14, 14],
            [caretComponent, {}, 2, 15],
            [glyphComponent, {}, 16, 16],
        ]
        for (const [component, props, w, h] of cases) {
            const item = createTemporaryObject(component, testCase, props)
            compare(item.implicitWidth, w)
            compare(item.implicitHeight, h)
        }
    }

    function test_colours() {
        QX.reduceMotion = true // still looks: every shape at full opacity
        const dots = createTemporaryObject(dotsComponent, testCase, { color: QX.red, x: 10, y: 10 })
        const live = createTemporaryObject(liveComponent, testCase, { size: 14, color: QX.ok, x: 60, y: 10 })
        const caret = createTemporaryObject(caretComponent, testCase, { x: 100, y: 10 })
        const glyph = createTemporaryObject(glyphComponent, testCase, { x: 130, y: 10 })
        for (let i = 0; i < 3; ++i)
            compare(findChild(dots, "dot" + i).color, QX.red)
        const image = grabImage(testCase)
        const probes = [
            [10 + 3, 10 + 3, QX.red], [10 + 13, 10 + 3, QX.red], [10 + 23, 10 + 3, QX.red],
            [60 + 7, 10 + 7, QX.ok],
            [100 + 1, 10 + 7, QX.orangeStrong],
            [130 + 8, 10 + 8, QX.orange],
        ]
        for (const [x, y, colour] of probes) {
            const c = image.pixel(x, y)
            fuzzyCompare(c.r, colour.r, 0.02, "red at " + x + "," + y)
            fuzzyCompare(c.g, colour.g, 0.02, "green at " + x + "," + y)
            fuzzyCompare(c.b, colour.b, 0.02, "blue at " + x + "," + y)
        }
        // The running glyph's still look has no ring: outside the dot is the window's ground.
        verify(!Qt.colorEqual(image.pixel(130 + 2, 10 + 8), QX.orange))
    }
}
