# The whole app on a desktop: tray, windows, hot keys, a second start, signals, a turn and its panic stop.
vusk_add_test(test_shell WM TIMEOUT 300
  SOURCES test_shell.cpp TrayWatcher.h ${VUSK_TESTS_ROOT}/helpers/engine/ScriptedModelServer.h
    ${VUSK_TESTS_ROOT}/helpers/engine/ScriptedModelServer.cpp
  LIBS Qt6::Core Qt6::DBus Qt6::Network PkgConfig::X11LIBS)
add_dependencies(test_shell vandrelis-vusk qx-vusk-mcp vandrelis)
