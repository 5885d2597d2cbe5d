# Settings window content and the approval card.
target_sources(vusk_shell PRIVATE ${CMAKE_CURRENT_LIST_DIR}/ApprovalRequest.h)
set_source_files_properties(internal/SettingsTabButton.qml internal/SettingsForm.qml
    PROPERTIES QT_QML_SKIP_QMLDIR_ENTRY TRUE)
qt_target_qml_sources(vusk_shell QML_FILES
    SettingsView.qml ApprovalCardView.qml
    internal/SettingsTabButton.qml internal/SettingsForm.qml)
