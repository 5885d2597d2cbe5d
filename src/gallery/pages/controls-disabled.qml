import "internal"

// The styled controls disabled.
ControlsSheet { disabledLook: true }
