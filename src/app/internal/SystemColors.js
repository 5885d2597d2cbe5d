.pragma library

// The desktop's own colours that the onboarding window names (green, secondary text), not theme
// tokens: one table, in light and dark.

function green(dark) {
    return dark ? "#30d158" : "#34c759"
}

function secondary(dark) {
    return dark ? Qt.rgba(1, 1, 1, 0.55) : Qt.rgba(0, 0, 0, 0.5)
}
