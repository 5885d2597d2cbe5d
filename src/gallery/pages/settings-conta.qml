import "internal"

// The settings window as it first shows: the first tab, "Conta", chosen.
SettingsPage {}
