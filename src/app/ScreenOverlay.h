#pragma once

#include "EngineSession.h"

#include <QObject>
#include <QPointer>
#include <QQuickWindow>

#include <functional>
#include <memory>

class QQmlEngine;
class QScreen;
class StackKeeper;

// The red border around the main screen while the agent acts. `setActive(true)` shows it at once;
// `setActive(false)` takes it away half a second later unless it is made active again in the
// meantime, so a pause between two actions does not make it flicker. There is never more than one
// border window, and it stays on the screen that was the primary one when it was shown.
//
// On X11 the window is unmanaged and lets every click through; where no compositor runs it is
// shaped to a narrow band (alpha does not blend there) and raised again over any window that is
// mapped or restacked above it. Other platforms show nothing.
class ScreenOverlay : public QObject, public ScreenBorder
{
    Q_OBJECT
public:
    // The delayed hide's timer; tests hand in one that they drive by hand.
    class HideTimer
    {
    public:
        virtual ~HideTimer() = default;
        // Calls `fire` once after `ms`, replacing any call still pending.
        virtual void start(int ms, std::function<void()> fire) = 0;
        virtual void stop() = 0;
        virtual bool isPending() const = 0;
    };

    static constexpr int hideDelayMs = 500;
    // Without a compositor the band is opaque: only this much of it, in from the edges, shows
    // (the edge line and the brightest part of the glow under it).
    static constexpr int opaqueBandWidth = 8;

    explicit ScreenOverlay(QObject* parent = nullptr);
    ~ScreenOverlay() override;

    // The process-wide overlay, made at first use and never freed.
    static ScreenOverlay& shared();

    void setActive(bool active) override;

    void setHideTimer(std::unique_ptr<HideTimer> timer);
    // Which screen a show covers; none means nothing is shown. By default the primary screen
    // on X11 and none elsewhere.
    void setScreenSource(std::function<QScreen*()> source);

    // The border window while it is shown.
    QQuickWindow* window() const { return m_window; }
    bool isHidePending() const { return m_timer->isPending(); }
    // How many border windows have been built (each show from the hidden state builds one).
    int windowsBuilt() const { return m_windowsBuilt; }

Q_SIGNALS:
    void shownChanged(bool shown);

private:
    void show();
    void hide();
    void releaseViews();
    QQmlEngine* engine();

    std::unique_ptr<HideTimer> m_timer;
    std::function<QScreen*()> m_screenSource;
    QPointer<QQuickWindow> m_window;
    std::unique_ptr<StackKeeper> m_keeper;
    QQmlEngine* m_engine = nullptr;
    int m_windowsBuilt = 0;
};
