#pragma once

#include "ScreenGrabber.h"

#include <memory>

// Reads the root window of an X display in process: through a MIT-SHM segment when the server
// offers one, else with GetImage. The main display is the RandR primary output, else the whole root.
class X11ScreenGrabber : public ScreenGrabber
{
public:
    // An empty name uses $DISPLAY.
    explicit X11ScreenGrabber(QString displayName = {});
    ~X11ScreenGrabber() override;

    // For measurements: read with GetImage even when shared memory is offered.
    void setSharedMemoryAllowed(bool allowed);

    Result grabMainDisplay() override;

private:
    struct Private;
    std::unique_ptr<Private> d;
};
