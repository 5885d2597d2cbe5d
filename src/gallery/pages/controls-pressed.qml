import "internal"

// The styled controls held down.
ControlsSheet { pressed: true }
