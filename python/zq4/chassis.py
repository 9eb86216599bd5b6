"""The connection to a ZQ4 chassis."""

from __future__ import annotations

import ctypes
import enum
import threading
from dataclasses import dataclass
from types import TracebackType
from typing import Optional, Type

from . import _blocking, moves
from ._blocking import ProgressCallback
from ._library import lib
from .errors import CLOSED, ConnectionFailed, NotConnected, error_for
from .parameters import Parameters, number

#: A callable given the progress, 0 to 1, in the thread that waits for the call.
Progress = Optional[ProgressCallback]


class State(enum.Enum):
    """The chassis state as its three nodes report it."""

    offline = 0x00  #: not connected, or a node stopped answering
    unlocked = 0x01  #: free to move
    error = 0x7F  #: the nodes disagree
    locked = 0xFF  #: the drive is held; moves end with ChassisLocked


@dataclass(frozen=True)
class SampleTime:
    """When the encoder sample behind an odometry reading arrived, in nanoseconds: on the
    monotonic clock (on Linux the clock of :func:`time.monotonic_ns`) and on the system clock
    (as :func:`time.time_ns`) at the same instant. Both are 0 before the first sample."""

    monotonic_ns: int
    system_ns: int

    @property
    def monotonic(self) -> float:
        """The monotonic time in seconds, comparable with :func:`time.monotonic`."""
        return self.monotonic_ns / 1e9

    @property
    def system(self) -> float:
        """The system time in seconds since the epoch, comparable with :func:`time.time`."""
        return self.system_ns / 1e9


@dataclass(frozen=True)
class Odometry:
    """Pose since the connection (or the last :meth:`Chassis.reset_odometry`) and the
    present velocities: x, y in metres (x forward, y left at the origin), theta in radians
    (counterclockwise), vx, vy in m/s and w in rad/s; ``time`` is when the encoder sample they
    were computed from arrived (a new sample comes about every 50 ms)."""

    x: float
    y: float
    theta: float
    vx: float
    vy: float
    w: float
    time: SampleTime = SampleTime(0, 0)


def _take_text(handler: int) -> str:
    text = lib.zq4_get_error_info(handler) or b""
    lib.zq4_remove_error_info(handler)
    return text.decode("utf-8", errors="replace")


def _check(handler: int) -> None:
    text = _take_text(handler)
    if text:
        raise error_for(text)


# The SDK holds one connection per process; this is the Chassis that owns it.
_owner_lock = threading.Lock()
_owner: Optional["Chassis"] = None


def _replace_owner(chassis: Optional["Chassis"]) -> None:
    """Records a new connection (or none); the SDK has dropped the one before."""
    global _owner
    if _owner is not None:
        _owner._closed = True
    _owner = chassis


def _disconnect_if_connected(handler: int) -> None:
    if not _take_text(handler):
        with _owner_lock:
            _replace_owner(None)
            _take_text(lib.zq4_shutdown())


def _forget(handler: int) -> None:
    _take_text(handler)


class Chassis:
    """A connected ZQ4 chassis.

    ``Chassis(port)`` connects on a serial port name or path (``"ttyUSB0"``,
    ``"/dev/pts/3"``); without a port it tries every port of :func:`zq4.serial_ports` in
    turn and keeps the first that answers. ``progress`` is called with 0 to 1 while it
    connects. Raises :class:`~zq4.ConnectionFailed` when no chassis answers.

    A process has one connection: a new Chassis replaces (and closes) the one before. The
    chassis starts locked; call :meth:`unlock` before moving it. Used as a context manager
    it stops every move and disconnects on leaving the block, also on an exception.

    Blocking moves (:meth:`straight`, :meth:`turn`, :meth:`arc`, ...) return when the
    chassis has covered the amount; their ``progress`` callback runs in the calling thread.
    While one runs, other threads may call :meth:`pause`, :meth:`resume` and
    :meth:`cancel`; Ctrl-C (or an exception from the callback) cancels the move.
    """

    def __init__(self, port: Optional[str] = None, *, progress: Progress = None) -> None:
        if port is not None and not isinstance(port, str):
            raise TypeError(f"port must be a text, not {type(port).__name__}")
        self._closed = True
        name = (port or "").encode("utf-8")
        # A connection is not waited out: interrupted, it is let go once it stands.
        handler = _blocking.run(lambda p: lib.zq4_initialize(name, p), progress, lambda: None,
                                _disconnect_if_connected, "zq4-connect")
        text = _take_text(handler)
        if text:
            raise ConnectionFailed(text)
        with _owner_lock:
            _replace_owner(self)
            self._closed = False
        self._port = (lib.zq4_get_current_port() or b"").decode("utf-8", errors="replace")
        self._parameters = Parameters(_check, self._guard)

    # Connection -----------------------------------------------------------------------

    @property
    def port(self) -> str:
        """The port this chassis is connected on."""
        return self._port

    @property
    def closed(self) -> bool:
        """True after :meth:`close`, or once another Chassis has taken the connection."""
        return self._closed

    def close(self) -> None:
        """Ends a running move and disconnects; the chassis stops. Does nothing when closed."""
        with _owner_lock:
            if self._closed:
                return
            _replace_owner(None)
            lib.zq4_cancel_action()
            # Letting go of the chassis commands its wheels to stand still.
            _take_text(lib.zq4_shutdown())

    def __enter__(self) -> "Chassis":
        return self

    def __exit__(
        self,
        kind: Optional[Type[BaseException]],
        value: Optional[BaseException],
        traceback: Optional[TracebackType],
    ) -> None:
        self.close()

    def __repr__(self) -> str:
        return f"<zq4.Chassis port={self._port!r}{' closed' if self._closed else ''}>"

    def _guard(self) -> None:
        if self._closed:
            raise NotConnected(CLOSED)

    # State, odometry, parameters ------------------------------------------------------

    @property
    def state(self) -> State:
        """The chassis state now (offline once closed)."""
        if self._closed:
            return State.offline
        return State(lib.zq4_check_state())

    def odometry(self) -> Odometry:
        """Pose relative to the odometry origin, with the latest velocities."""
        self._guard()
        scratch = ctypes.c_double()
        values = [ctypes.c_double() for _ in range(6)]
        monotonic_ns = ctypes.c_int64()
        system_ns = ctypes.c_int64()
        _check(lib.zq4_get_odometry_sample(ctypes.byref(scratch), ctypes.byref(scratch),
                                           *(ctypes.byref(v) for v in values),
                                           ctypes.byref(monotonic_ns), ctypes.byref(system_ns)))
        x, y, theta, vx, vy, w = (v.value for v in values)
        return Odometry(x, y, theta, vx, vy, w, SampleTime(monotonic_ns.value, system_ns.value))

    def reset_odometry(self) -> None:
        """Makes the present pose the origin of :meth:`odometry`."""
        self._guard()
        _check(lib.zq4_reset_odometry())

    def lock(self) -> None:
        """Asks the nodes to lock; :attr:`state` follows once they report it (about 1 s)."""
        self._guard()
        _check(lib.zq4_lock())

    def unlock(self) -> None:
        """Asks the nodes to unlock. Moves may start at once."""
        self._guard()
        _check(lib.zq4_unlock())

    @property
    def parameters(self) -> Parameters:
        """The kinematic parameters by name: ``chassis.parameters["width"] = 0.42``."""
        return self._parameters

    # Direct driving -------------------------------------------------------------------
    # A direct target holds for half a second: repeat it at least that often.

    def drive(self, v: float, w: float) -> None:
        """Drives at linear speed v (m/s) and angular speed w (rad/s)."""
        self._guard()
        _check(lib.zq4_drive_velocity(number(v, "v"), number(w, "w")))

    def drive_physical(self, speed: float, rudder: float) -> None:
        """Drives with the faster drive wheel at ``speed`` (rad/s) and the steering at
        ``rudder`` (rad, positive turns right)."""
        self._guard()
        _check(lib.zq4_drive_physical(number(speed, "speed"), number(rudder, "rudder")))

    def drive_wheels(self, left: float, right: float) -> None:
        """Drives the wheels at ``left`` and ``right`` rad/s."""
        self._guard()
        _check(lib.zq4_drive_wheels(number(left, "left"), number(right, "right")))

    def stop(self) -> None:
        """Ends a running move, stops the drive wheels and holds the steering where it is."""
        self._guard()
        lib.zq4_cancel_action()
        _check(lib.zq4_drive_physical(0.0, float("nan")))

    # Blocking moves -------------------------------------------------------------------

    def straight(self, v: float, s: float, *, progress: Progress = None) -> None:
        """Drives straight at v m/s (negative: backwards) for s metres."""
        self._move(moves.straight(v, s), progress)

    def straight_for(self, v: float, t: float, *, progress: Progress = None) -> None:
        """Drives straight at v m/s for t seconds (v may be 0: it waits)."""
        self._move(moves.straight_for(v, t), progress)

    def turn(self, w: float, a: float, *, progress: Progress = None) -> None:
        """Turns in place at w rad/s (positive: counterclockwise) by a radians."""
        self._move(moves.turn(w, a), progress)

    def turn_for(self, w: float, t: float, *, progress: Progress = None) -> None:
        """Turns in place at w rad/s for t seconds."""
        self._move(moves.turn_for(w, t), progress)

    def arc(
        self,
        v: Optional[float] = None,
        w: Optional[float] = None,
        *,
        r: float,
        s: Optional[float] = None,
        a: Optional[float] = None,
        t: Optional[float] = None,
        progress: Progress = None,
    ) -> None:
        """Drives on an arc of radius r metres (positive: to the left) at linear speed v or
        angular speed w, by distance s, angle a or time t. ``arc(v=0.3, r=1, s=0.5)``."""
        self._move(moves.arc(r, v=v, w=w, s=s, a=a, t=t), progress)

    def adjust_rudder(self, angle: float, *, progress: Progress = None) -> None:
        """Turns the steering to ``angle`` (rad) and makes that position its new zero."""
        given = number(angle, "angle")
        self._guard()
        self._run_blocking(lambda p: lib.zq4_adjust_rudder(given, p), progress)

    def _move(self, plan: Optional[moves.Plan], progress: Progress) -> None:
        self._guard()
        if plan is None:  # nothing to cover: done without touching the chassis
            return
        drive = lib.zq4_drive_timing if plan.timed else lib.zq4_drive_spatial
        v, w, amount = plan.v, plan.w, plan.amount
        self._run_blocking(lambda p: drive(v, w, amount, p), progress)

    def _run_blocking(self, call: _blocking.FlatCall, progress: Progress) -> None:
        _check(_blocking.run(call, progress, lib.zq4_cancel_action, _forget, "zq4-move"))

    # From other threads while a move runs -------------------------------------------

    def pause(self) -> None:
        """Holds the running move (and one started later) until :meth:`resume`."""
        lib.zq4_set_paused(1)

    def resume(self) -> None:
        """Lets a paused move go on from where it stopped."""
        lib.zq4_set_paused(0)

    @property
    def paused(self) -> bool:
        """True between :meth:`pause` and :meth:`resume` (a new connection clears it)."""
        return bool(lib.zq4_is_paused())

    def cancel(self) -> None:
        """Ends the running move (it raises :class:`~zq4.Canceled`) and returns once it has
        ended. Returns at once when no move runs."""
        lib.zq4_cancel_action()
