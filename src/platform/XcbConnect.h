#pragma once

#include <QByteArray>

#include <xcb/xcb.h>

// An xcb connection to `display` (empty: $DISPLAY) with the screen the name selects.
struct XcbConnection
{
    enum class Failure { none, cannotConnect, noSuchScreen };

    xcb_connection_t* connection = nullptr;
    xcb_screen_t* screen = nullptr;
    int screenNumber = 0;
    Failure failure = Failure::none;

    // On failure nothing stays open and `connection` is null.
    static XcbConnection open(const QByteArray& display);
};
