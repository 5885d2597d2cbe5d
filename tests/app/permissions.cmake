# Privacy permissions: the checks against real facilities and the service's sequences; the
# permissions sheet and the onboarding view over the real service with fixture checks.
vusk_add_test(test_permissions X11 NO_KEYRING SOURCES test_permissions.cpp LIBS vusk_shell)
vusk_add_quick_test(test_permissions_view QML_DIR ${CMAKE_CURRENT_LIST_DIR}/qml/tst_permissions_view.qml
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/PermissionsFixture.cpp
    LIBS vusk_shell vusk_shellplugin
    PLUGINS Vusk_StagePlugin Vusk_FeedPlugin Vusk_CockpitPlugin Vusk_ShellPlugin)
vusk_add_quick_test(test_onboarding_view QML_DIR ${CMAKE_CURRENT_LIST_DIR}/qml/tst_onboarding_view.qml
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/PermissionsFixture.cpp
    LIBS vusk_shell vusk_shellplugin
    PLUGINS Vusk_StagePlugin Vusk_FeedPlugin Vusk_CockpitPlugin Vusk_ShellPlugin)
