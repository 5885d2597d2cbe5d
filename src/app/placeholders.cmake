# Stand-ins for the services that other areas bring; removed when they land.
target_sources(vusk_shell PRIVATE placeholders/Stubs.cpp ScreenOverlay.h)
