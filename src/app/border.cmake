# Screen border (and the unused pointer-highlight overlay panel).
target_sources(vusk_shell PRIVATE
    ${CMAKE_CURRENT_LIST_DIR}/BorderLook.h ${CMAKE_CURRENT_LIST_DIR}/BorderLook.cpp
    ${CMAKE_CURRENT_LIST_DIR}/ScreenOverlay.h ${CMAKE_CURRENT_LIST_DIR}/ScreenOverlay.cpp
    ${CMAKE_CURRENT_LIST_DIR}/Overlay.h ${CMAKE_CURRENT_LIST_DIR}/Overlay.cpp)
qt_target_qml_sources(vusk_shell QML_FILES ScreenBorderView.qml)
