# The whole app on a desktop: tray, windows, hot keys, a second start, signals, a turn and its panic stop.
vusk_add_test(test_shell WM TIMEOUT 300
  SOURCES test_shell.cpp AppOnDesktop.h TrayWatcher.h ${VUSK_TESTS_ROOT}/helpers/engine/ScriptedModelServer.h
    ${VUSK_TESTS_ROOT}/helpers/engine/ScriptedModelServer.cpp
  LIBS Qt6::Core Qt6::DBus Qt6::Network PkgConfig::X11LIBS)
add_dependencies(test_shell vandrelis-vusk qx-vusk-mcp vandrelis)
# The app under the window manager's stock key bindings (Alt+Space held): the cockpit's other hot key,
# its place across closes and reopens, and Ctrl+Q with no tray.
vusk_add_test(test_app_desktop WM TIMEOUT 240 SOURCES test_app_desktop.cpp AppOnDesktop.h TrayWatcher.h
  LIBS Qt6::Core Qt6::DBus PkgConfig::X11LIBS)
add_dependencies(test_app_desktop vandrelis-vusk)
# A maximized, full-screen or resized cockpit brought to the front by an approval, the hot key and a
# second start, under the window manager's stock key bindings.
vusk_add_test(test_cockpit_front WM TIMEOUT 300
  SOURCES test_cockpit_front.cpp AppOnDesktop.h ${VUSK_TESTS_ROOT}/helpers/engine/ScriptedModelServer.h
    ${VUSK_TESTS_ROOT}/helpers/engine/ScriptedModelServer.cpp
  LIBS Qt6::Core Qt6::Network PkgConfig::X11LIBS)
add_dependencies(test_cockpit_front vandrelis-vusk qx-vusk-mcp vandrelis)
# The cockpit's normal geometry through state changes reported in every order the window manager's
# news can reach the app in, closed from its frame and brought back (the minimal platform).
vusk_add_test(test_cockpit_normal_geometry SOURCES test_cockpit_normal_geometry.cpp LIBS vusk_app Qt6::Widgets)
# The cockpit at its minimum size asks before each shell command a careless reading lets through;
# denied, none of them runs (recorders stand first on the app's PATH for the programs they name).
vusk_add_test(test_gate_in_app WM TIMEOUT 300
  SOURCES test_gate_in_app.cpp AppOnDesktop.h ${VUSK_TESTS_ROOT}/helpers/engine/ScriptedModelServer.h
    ${VUSK_TESTS_ROOT}/helpers/engine/ScriptedModelServer.cpp
  LIBS Qt6::Core Qt6::Network PkgConfig::X11LIBS)
add_dependencies(test_gate_in_app vandrelis-vusk qx-vusk-mcp vandrelis)
