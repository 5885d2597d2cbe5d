#pragma once

#include <QPointF>
#include <QRectF>

#include <memory>

class QWindow;

// A transparent, click-through panel above every window, meant for marking a rectangle of the
// screen and showing a virtual pointer. Only the panel is prepared: a highlight makes sure it
// exists, and neither a highlight nor a pointer move draws anything yet.
class Overlay
{
public:
    Overlay();
    ~Overlay();
    Overlay(const Overlay&) = delete;
    Overlay& operator=(const Overlay&) = delete;

    void highlight(const QRectF& rectGlobal);
    void moveVirtualCursor(const QPointF& pointGlobal);
    // Takes the panel off the screen; the panel is kept.
    void clear();

    // The panel once a highlight has made it.
    QWindow* panel() const { return m_panel.get(); }

private:
    QWindow* ensurePanel();

    std::unique_ptr<QWindow> m_panel;
};
