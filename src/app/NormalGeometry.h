#pragma once

#include <QList>
#include <QRect>
#include <Qt>

// The geometry a window last had in no state (neither maximized nor full screen), followed through
// the geometries and states its platform reports: the one to give a window that lost its platform
// window in a state, for the window manager to restore it to.
//
// The window manager takes a window into a state straight to the state's geometry, or through one
// step at the place of the one with the size of the other, and back out the same way to the normal
// geometry it had going in. The geometries reach the app in the order the window had them, though
// not all of them: the platform passes on only the last of those waiting for the app. The state
// does not: the platform reads it from the window manager when it gets round to it, so the app may
// learn of a state before, between or after the steps, and as late as after the steps of the next
// change. So:
// - the last few geometries seen in no state are held; those at their end that are the state's
//   geometry, or the step to it, are dropped once the window is in the state;
// - the state's geometry is the one the window had when the state came, until it is seen at
//   another that is not on the way back to its normal geometry;
// - a geometry seen in a state that is the normal one, or a step to it, is the way out arriving
//   before the state's end; the first seen after a state's end that is a step from the state's
//   geometry to the normal one is the way out arriving after it.
class NormalGeometry
{
public:
    // The window's states now. Only maximized and full screen take a window out of its normal
    // geometry; a minimized window's geometry is not followed.
    void setStates(Qt::WindowStates states);
    void setGeometry(const QRect& geometry);
    // The last geometry given, invalid before the first.
    QRect geometry() const { return m_geometry; }

    // Invalid while the window has not been seen in no state.
    QRect normal() const;

private:
    // The normal geometry if `stateGeometry` is the state's.
    QRect normalBefore(const QRect& stateGeometry) const;

    Qt::WindowStates m_states = Qt::WindowNoState;
    QRect m_geometry;
    // Normal before the geometries held.
    QRect m_kept;
    // The latest geometries seen in no state, oldest first.
    QList<QRect> m_held;
    // While in a state: its geometry as far as known.
    QRect m_stateGeometry;
    // Out of a state, until the first geometry in no state: the state's geometry.
    QRect m_left;
};
