#pragma once

#include <QPoint>

// Moving a frameless window by its self-drawn caption: while the button is held, the window's
// top-left corner stays at the same offset from the pointer as at the press. The starting corner
// is read from the press itself (its global position less its window position), which is where
// the window system really shows the window even before it has told the toolkit.
class CCaptionDrag {
  public:
    // The button went down at `global` on the screen, `inWindow` in window coordinates.
    void Press(QPoint global, QPoint inWindow) {
        m_active = true;
        m_pressGlobal = global;
        m_startTopLeft = global - inWindow;
    }
    bool IsActive() const { return m_active; }
    QPoint PressGlobal() const { return m_pressGlobal; }
    // Where the window's top-left corner goes for the pointer at `global`.
    QPoint TopLeftFor(QPoint global) const { return m_startTopLeft + (global - m_pressGlobal); }
    void End() { m_active = false; }

  private:
    bool m_active = false;
    QPoint m_pressGlobal;
    QPoint m_startTopLeft;
};
