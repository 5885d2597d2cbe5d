# Screen border: the state machine and drawing offscreen; the real window under X with a window manager.
vusk_add_test(test_screen_overlay SOURCES test_screen_overlay.cpp LIBS vusk_shell vusk_shellplugin vusk_chat_script Qt6::Quick)
vusk_add_test(test_screen_border_x11 WM SOURCES test_screen_border_x11.cpp
    LIBS vusk_shell vusk_shellplugin Qt6::Quick)
vusk_add_test_peer(border_exit_peer border_exit_peer.cpp)
target_link_libraries(border_exit_peer PRIVATE vusk_shell vusk_shellplugin Qt6::Quick)
add_dependencies(test_screen_border_x11 border_exit_peer)
