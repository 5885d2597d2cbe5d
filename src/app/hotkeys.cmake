# Global hot keys over the platform's key grabs.
target_sources(vusk_shell PRIVATE
    ${CMAKE_CURRENT_LIST_DIR}/HotkeyManager.h ${CMAKE_CURRENT_LIST_DIR}/HotkeyManager.cpp)
