import "internal"

// The settings window with its "Atalhos" tab chosen.
SettingsPage { tab: "hotkeySettings" }
