"""Straight, turning and arc moves as the SDK's two blocking actions.

Each move is checked the way the SDK's result interface checks it, in the same order and
with the same codes, and then becomes a distance-like action (``drive_spatial``: until the
travel of both drive wheels added up, the spatium, reaches an amount) or a timed one
(``drive_timing``).
"""

from __future__ import annotations

import ctypes
from dataclasses import dataclass
from typing import Optional, Tuple

from ._library import lib
from .errors import Code, refusal
from .parameters import IDS, number


@dataclass(frozen=True)
class Plan:
    """One blocking action: velocity (v, w) until ``amount`` (spatium, or seconds when
    ``timed``) has been covered."""

    v: float
    w: float
    amount: float
    timed: bool


def spatium(distance: float, angle: float) -> float:
    """The travel of both drive wheels added up for a path of ``distance`` metres turning
    by ``angle`` radians: what a distance or angle move measures."""
    return float(lib.zq4_calculate_spatium(number(distance, "distance"), number(angle, "angle")))


def _single(value: float) -> float:
    # The SDK commands speeds in single precision (beyond its range: infinite here, its
    # largest value in the SDK; either is out of reach).
    return ctypes.c_float(value).value


# The largest single-precision number.
_SINGLE_MAX = 3.4028234663852886e38


def _arc_never_completes(linear: float, angular: float, r: float) -> bool:
    """An arc tighter than single precision, or whose wheel speeds overflow it, is driven as
    a spin in place that never covers the arc."""
    if _single(r) == 0:
        return True
    v, w = _single(linear), _single(angular)
    # The SDK converts a velocity to wheel speeds with the default geometry.
    half_width = lib.zq4_get_default_parameter(IDS["width"]) / 2
    wheel_radius = lib.zq4_get_default_parameter(IDS["wheel_radius"])
    fastest = max(abs(v - w * half_width), abs(v + w * half_width)) / wheel_radius
    return bool(fastest > _SINGLE_MAX)


# A wheel's turn per encoder pulse, in single precision; the wire carries wheel speeds in whole
# pulses a second, truncated.
_RADIANS_PER_PULSE = _single(0.00019634955)


def _commanded_as_zero(linear: float, angular: float) -> bool:
    """Whether the faster wheel's speed for the velocity, as the SDK computes it in single
    precision, is commanded as 0 pulses a second."""
    v, w = _single(linear), _single(angular)
    half_width = lib.zq4_get_default_parameter(IDS["width"]) / 2
    wheel_radius = lib.zq4_get_default_parameter(IDS["wheel_radius"])
    turn = _single(w * half_width)
    fastest = max(abs(_single(_single(v - turn) / wheel_radius)),
                  abs(_single(_single(v + turn) / wheel_radius)))
    return _single(fastest / _RADIANS_PER_PULSE) < 1


def _check_spatial(speed: float, target: float, velocity: Tuple[float, float],
                   arc: Optional[Tuple[float, float, float]] = None) -> bool:
    """False when there is nothing to do; raises when the move is refused. ``velocity`` is
    the move's (v, w), ``arc`` the arc's (v, w, r)."""
    if target == 0:
        return False
    # A speed that single precision, or the wire's whole pulses a second, turns into 0 would
    # never arrive either.
    if speed == 0 or _single(speed) == 0 or _commanded_as_zero(*velocity):
        raise refusal(Code.NEVER_COMPLETE)
    if arc is not None and _arc_never_completes(*arc):
        raise refusal(Code.NEVER_COMPLETE)
    if target < 0:
        raise refusal(Code.NOT_POSITIVE)
    return True


def _check_timing(t: float) -> bool:
    if t == 0:
        return False
    if t < 0:
        raise refusal(Code.NOT_POSITIVE)
    return True


def _check_radius(r: float) -> None:
    if r == 0:
        raise refusal(Code.ILLEGAL_PARAMETER)


def straight(v: float, s: float) -> Optional[Plan]:
    v, s = number(v, "v"), number(s, "s")
    if not _check_spatial(v, s, (v, 0.0)):
        return None
    return Plan(v, 0.0, spatium(s, 0.0), False)


def straight_for(v: float, t: float) -> Optional[Plan]:
    v, t = number(v, "v"), number(t, "t")
    if not _check_timing(t):
        return None
    return Plan(v, 0.0, t, True)


def turn(w: float, a: float) -> Optional[Plan]:
    w, a = number(w, "w"), number(a, "a")
    if not _check_spatial(w, a, (0.0, w)):
        return None
    return Plan(0.0, w, spatium(0.0, a), False)


def turn_for(w: float, t: float) -> Optional[Plan]:
    w, t = number(w, "w"), number(t, "t")
    if not _check_timing(t):
        return None
    return Plan(0.0, w, t, True)


def arc(
    r: float,
    v: Optional[float] = None,
    w: Optional[float] = None,
    s: Optional[float] = None,
    a: Optional[float] = None,
    t: Optional[float] = None,
) -> Optional[Plan]:
    """An arc of radius ``r`` (its sign gives the side) at linear speed ``v`` or angular
    speed ``w``, by distance ``s``, angle ``a`` or time ``t``: one speed and one target."""
    speeds = [name for name, x in (("v", v), ("w", w)) if x is not None]
    targets = [name for name, x in (("s", s), ("a", a), ("t", t)) if x is not None]
    if len(speeds) != 1 or len(targets) != 1:
        raise TypeError("arc() takes r, one of v or w, and one of s, a or t")
    r = number(r, "r")
    speed = number(v if v is not None else w, speeds[0])
    target = number({"s": s, "a": a, "t": t}[targets[0]], targets[0])
    _check_radius(r)
    # v and w of the curve: w = v / r, v = w * r.
    linear, angular = (speed, speed / r) if v is not None else (speed * r, speed)
    if targets[0] == "t":
        if not _check_timing(target):
            return None
        return Plan(linear, angular, target, True)
    if not _check_spatial(speed, target, (linear, angular), (linear, angular, r)):
        return None
    # Distance and angle along the arc: a = s / r, s = r * a.
    distance, angle = (target, target / r) if targets[0] == "s" else (r * target, target)
    return Plan(linear, angular, spatium(distance, angle), False)
