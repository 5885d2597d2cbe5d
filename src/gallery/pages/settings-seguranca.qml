import "internal"

// The settings window with its "Segurança" tab chosen.
SettingsPage { tab: "policySettings" }
