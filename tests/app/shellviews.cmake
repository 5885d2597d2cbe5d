# Settings window content and the approval card.
vusk_add_quick_test(tst_settings_view QML_DIR ${CMAKE_CURRENT_SOURCE_DIR}/qml/tst_settings_view.qml
    LIBS vusk_shell vusk_shellplugin
    PLUGINS Vusk_ShellPlugin)
vusk_add_quick_test(tst_approval_card QML_DIR ${CMAKE_CURRENT_SOURCE_DIR}/qml/tst_approval_card.qml
    LIBS vusk_shell vusk_shellplugin
    PLUGINS Vusk_ShellPlugin)
vusk_add_test(test_approval_request SOURCES test_approval_request.cpp LIBS vusk_shell vusk_shellplugin)
