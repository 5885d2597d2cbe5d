# The tray menu and the windows over a recording engine session, under a window manager.
vusk_add_test(test_menu_bar WM SOURCES test_menu_bar.cpp LIBS vusk_app Qt6::Widgets)
