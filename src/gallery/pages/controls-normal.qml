import "internal"

// The styled controls at rest.
ControlsSheet {}
