#include "Overlay.h"

#include <QSurfaceFormat>
#include <QWindow>

Overlay::Overlay() = default;
Overlay::~Overlay() = default;

void Overlay::highlight(const QRectF&)
{
    ensurePanel();
}

void Overlay::moveVirtualCursor(const QPointF&)
{
}

void Overlay::clear()
{
    if (m_panel)
        m_panel->hide();
}

// The panel is built but not put on the screen, and its native window is made only when it is.
QWindow* Overlay::ensurePanel()
{
    if (m_panel)
        return m_panel.get();
    auto panel = std::make_unique<QWindow>();
    panel->setFlags(Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint | Qt::X11BypassWindowManagerHint
                    | Qt::WindowDoesNotAcceptFocus | Qt::Tool | Qt::WindowTransparentForInput);
    QSurfaceFormat format = panel->format();
    format.setAlphaBufferSize(8);
    panel->setFormat(format);
    panel->setGeometry(QRect(0, 0, 0, 0));
    m_panel = std::move(panel);
    return m_panel.get();
}
