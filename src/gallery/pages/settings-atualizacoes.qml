import "internal"

// The settings window with its "Atualizações" tab chosen.
SettingsPage { tab: "updateSettings" }
