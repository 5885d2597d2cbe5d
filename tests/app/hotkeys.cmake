# Global hot keys: under Xvfb with XTest presses, and once more on the offscreen platform.
vusk_add_test(test_hotkeys X11 SOURCES test_hotkeys.cpp LIBS vusk_shell PkgConfig::X11LIBS)
vusk_add_test(test_hotkeys_offscreen TARGET test_hotkeys)
