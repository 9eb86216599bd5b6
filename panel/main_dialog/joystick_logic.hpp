#pragma once

// Geometry of the joystick pad and the targets it gives, without widgets: the knob dragged
// with the mouse, the arrow keys and the wheel speeds sent to the chassis.

#include <QPoint>
#include <QRect>

namespace tovrig {

// The pad square as the panel measures it: left, top, side w = h, centre ((l+r)/2, (t+b)/2)
// with r = l + w and b = t + h, knob radius (and margin) m = w / 10.
struct PadMetrics {
    int left = 0;
    int top = 0;
    int w = 0;
    int h = 0;
    int pcx = 0;
    int pcy = 0;
    int m = 0;
};

PadMetrics MetricsOf(const QRect& pad);

// True when a press at p lies within the square of side 2m around the pad centre.
bool HitsKnob(const QRect& pad, QPoint p);

struct KnobDrive {
    QPoint knob;
    double speed = 0;     // m/s, positive forward
    double turnRate = 0;  // degree/s, positive counter-clockwise
};

// The knob dragged to the pointer p: kept on the disc, and the targets it stands for.
KnobDrive DragKnob(const QRect& pad, QPoint p, double maxDriveSpeed, double maxAngular);

// Where the knob stands for a stick deflection (x right, y down, on the unit disc): the pad centre
// moved by the deflection times half the pad's side, to the nearest pixel.
QPoint KnobAt(const QRect& pad, double x, double y);

enum class Arrow { up, down, left, right };

struct ArrowKeys {
    bool up = false;
    bool down = false;
    bool left = false;
    bool right = false;

    bool& flag(Arrow a);
    bool flag(Arrow a) const;
    bool any() const { return up || down || left || right; }
};

// What one arrow key event changes: either the speed and the knob's y, or the turn rate and
// the knob's x.
struct ArrowStep {
    bool speedChanged = false;  // otherwise the turn rate changed
    double value = 0;           // new speed (m/s) or turn rate (degree/s)
    int knobCoordinate = 0;     // new knob y (speed) or x (turn rate)
};

// `held` is the set of keys held before the event (the pressed key not yet set, the released
// key already cleared); `speed` the current speed target.
ArrowStep ArrowPressed(Arrow key, const ArrowKeys& held, double speed, const QRect& pad,
                       double minDriveSpeed, double maxDriveSpeed, double minAngular,
                       double maxAngular);
ArrowStep ArrowReleased(Arrow key, const ArrowKeys& held, double speed, const QRect& pad,
                        double minDriveSpeed, double maxDriveSpeed, double minAngular,
                        double maxAngular);

struct WheelSpeeds {
    float left = 0;   // rad/s
    float right = 0;  // rad/s
};

// Wheel speeds, in single precision, for a speed (m/s) and a turn rate (degree/s), with a half
// track of 0.205 m and a wheel radius of 0.1 m.
WheelSpeeds WheelsFor(double speed, double turnRate);

}  // namespace tovrig
