#pragma once
#include <functional>
class Permissions
{
public:
    static Permissions& shared();
    bool vuskReady() { return false; }
    void requestAtStartup() {}
    void setSpeechConfigured(std::function<bool()> f) { m_speech = std::move(f); }
private:
    std::function<bool()> m_speech;
};
