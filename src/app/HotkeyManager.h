#pragma once
#include <functional>
class HotkeyManager
{
public:
    void registerCompanionToggle(std::function<void()> h) { m_c = std::move(h); }
    void registerPanic(std::function<void()> h) { m_p = std::move(h); }
private:
    std::function<void()> m_c, m_p;
};
