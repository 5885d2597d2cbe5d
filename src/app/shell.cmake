# The app's windows.
qt_target_qml_sources(vusk_shell QML_FILES CompanionWindow.qml OnboardingWindow.qml SettingsWindow.qml)
