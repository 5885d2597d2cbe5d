#include "NormalGeometry.h"

namespace {

constexpr Qt::WindowStates kLaidOut = Qt::WindowMaximized | Qt::WindowFullScreen;
// The normal geometry, the step into a state and the state's geometry.
constexpr qsizetype kHeld = 3;

// A step of the window manager's between two geometries: at the place of the one, with the size
// of the other.
bool isStep(const QRect& geometry, const QRect& from, const QRect& to)
{
    if (!from.isValid() || !to.isValid() || geometry == from || geometry == to)
        return false;
    return (geometry.topLeft() == from.topLeft() && geometry.size() == to.size()) ||
           (geometry.topLeft() == to.topLeft() && geometry.size() == from.size());
}

} // namespace

void NormalGeometry::setStates(Qt::WindowStates states)
{
    const bool wasLaidOut = m_states & kLaidOut;
    const bool laidOut = states & kLaidOut;
    if (!wasLaidOut && laidOut) {
        // The window went there before the app learned of the state, or it is still at its normal
        // geometry and a geometry in the state follows.
        m_stateGeometry = m_geometry;
    } else if (wasLaidOut && !laidOut) {
        m_kept = normalBefore(m_stateGeometry);
        m_held.clear();
        m_left = m_stateGeometry;
    }
    m_states = states;
}

void NormalGeometry::setGeometry(const QRect& geometry)
{
    if (geometry == m_geometry)
        return;
    m_geometry = geometry;
    if (m_states & Qt::WindowMinimized)
        return;
    if (m_states & kLaidOut) {
        const QRect normal = normalBefore(m_stateGeometry);
        if (geometry != normal && !isStep(geometry, normal, m_stateGeometry))
            m_stateGeometry = geometry;
        return;
    }
    if (m_left.isValid()) {
        const QRect left = m_left;
        m_left = QRect();
        if (geometry == m_kept || isStep(geometry, m_kept, left))
            return;
    }
    m_held.append(geometry);
    if (m_held.size() > kHeld)
        m_kept = m_held.takeFirst();
}

QRect NormalGeometry::normal() const
{
    if (m_states & kLaidOut)
        return normalBefore(m_stateGeometry);
    return m_held.isEmpty() ? m_kept : m_held.last();
}

QRect NormalGeometry::normalBefore(const QRect& stateGeometry) const
{
    const auto at = [this](qsizetype i) { return i >= 0 ? m_held[i] : m_kept; };
    qsizetype end = m_held.size();
    if (end > 0 && m_held[end - 1] == stateGeometry)
        --end;
    if (end > 0 && isStep(m_held[end - 1], at(end - 2), stateGeometry))
        --end;
    return at(end - 1);
}
