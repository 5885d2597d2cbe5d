# The tray menu and the windows over a recording engine session, under a window manager.
vusk_add_test(test_menu_bar WM SOURCES test_menu_bar.cpp LIBS vusk_app Qt6::Widgets)
# One instance per session bus, against a real running instance on the test's bus.
vusk_add_test(test_single_instance NO_KEYRING SOURCES test_single_instance.cpp LIBS vusk_app Qt6::DBus)
# "Sair" in the tray while start-up waits on the secret store, with a tray watcher of the test's own.
vusk_add_test(test_app_quit_from_tray X11 NO_KEYRING SOURCES test_app_quit_from_tray.cpp TrayWatcher.h
  LIBS Qt6::Core Qt6::DBus TIMEOUT 240)
add_dependencies(test_app_quit_from_tray vandrelis-vusk)
