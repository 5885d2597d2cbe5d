# Stand-ins for the views and services that other areas bring; removed when they land.
qt_target_qml_sources(vusk_shell QML_FILES PermissionsView.qml OnboardingView.qml SettingsView.qml)
target_sources(vusk_shell PRIVATE placeholders/Stubs.cpp Permissions.h ScreenOverlay.h SpeechDictation.h)
