.pragma library

// The Dock's fixed colours: it stands on the desktop picture, whatever the appearance.
var outline = Qt.rgba(1, 1, 1, 0.22)
var shadow = Qt.rgba(0, 0, 0, 0.35)
var placeholderFill = Qt.rgba(1, 1, 1, 0.28)
var placeholderInk = Qt.rgba(1, 1, 1, 0.9)
