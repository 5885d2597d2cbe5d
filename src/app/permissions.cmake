# Privacy permissions: the service, the onboarding window's content and the permissions sheet.
target_sources(vusk_shell PRIVATE
    ${CMAKE_CURRENT_LIST_DIR}/Permissions.h ${CMAKE_CURRENT_LIST_DIR}/Permissions.cpp
    ${CMAKE_CURRENT_LIST_DIR}/VuskSettingsQml.h)
set_source_files_properties(internal/PermRowView.qml internal/SystemColors.js
    PROPERTIES QT_QML_SKIP_QMLDIR_ENTRY TRUE)
qt_target_qml_sources(vusk_shell QML_FILES
    OnboardingView.qml PermissionsView.qml internal/PermRowView.qml internal/SystemColors.js)
