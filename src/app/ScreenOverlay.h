#pragma once
class ScreenOverlay
{
public:
    static ScreenOverlay& shared();
    void setActive(bool) {}
};
