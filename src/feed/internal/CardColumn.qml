import QtQuick

// A column of a card's parts whose height is known as soon as its parts' heights are: the parts'
// heights with `spacing` between them. A Column finds its own height only in its layout pass, after
// the feed has placed the card (which then changes height and makes the feed lay out again), and
// counts a part as absent while the card is hidden out of view. Here a part is absent only when it
// says so (`shown: false`, which it also takes as its `visible`) or has no size, as the Column
// counts it; the Column still places the parts.
Column {
    readonly property real partsHeight: {
        let height = 0
        let parts = 0
        for (let i = 0; i < children.length; ++i) {
            const part = children[i]
            if (part.shown === false || part.height <= 0 || part.width <= 0)
                continue
            height += part.height
            ++parts
        }
        return parts > 0 ? height + spacing * (parts - 1) : 0
    }
}
