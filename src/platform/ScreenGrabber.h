#pragma once

#include <QImage>
#include <QRect>
#include <QString>

// Reads the pixels of the main display. The main display is the primary monitor when the system
// names one, else the whole desktop; its bounds are given in the global coordinates in which
// pointer events are posted.
class ScreenGrabber
{
public:
    struct Result
    {
        enum class Failure {
            None,
            NoDisplay,  // no display to read, or it refused the connection
            ReadFailed, // the display answered the read with an error
            BadImage,   // pixels came back in a form that cannot be decoded
        };

        Failure failure = Failure::None;
        int status = 0; // the display's error code for ReadFailed
        QString error;  // readable reason of a failure

        QImage image; // Format_RGB32, full resolution
        quint32 displayId = 0;
        QRect bounds;
        QString method; // how the pixels were read, for diagnostics

        bool ok() const { return failure == Failure::None; }
    };

    virtual ~ScreenGrabber() = default;
    virtual Result grabMainDisplay() = 0;
};
