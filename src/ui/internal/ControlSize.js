.pragma library

// Sizes of the push buttons, switches and spinners at each control size, in logical pixels.

function buttonHeight(size) {
    return size === "small" ? 18 : size === "mini" ? 15 : size === "large" ? 28 : 22
}

function buttonFont(size) {
    return size === "small" ? 11 : size === "mini" ? 9 : 13
}

function buttonPadding(size) {
    return size === "small" ? 8 : size === "mini" ? 6 : size === "large" ? 14 : 10
}

function buttonRadius(size) {
    return size === "small" ? 5 : size === "mini" ? 4 : size === "large" ? 7 : 6
}

function switchWidth(size) {
    return size === "small" ? 26 : size === "mini" ? 20 : 32
}

function switchHeight(size) {
    return size === "small" ? 15 : size === "mini" ? 12 : 18
}

function spinnerSize(size) {
    return size === "small" ? 16 : size === "mini" ? 10 : 32
}
