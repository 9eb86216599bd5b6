"""Exceptions for the SDK's failures, each with a message a user can act on.

Every exception carries the SDK's own text unchanged in ``text`` and its failure code in
``code`` (a :class:`Code`); ``str()`` of it is the message for the user (what failed, in
words, and what to do), ``port`` the port concerned and ``errno`` the system's error number,
where known. The class and the message follow from the code, never from the text. The classes derive from Python's own
where one fits, so ``except ConnectionError`` or ``except ValueError`` catch them too.
"""

from __future__ import annotations

import enum
import errno as _errno
import os
import sys
from dataclasses import dataclass, field
from typing import Dict, List, Optional, Tuple, Type


class Code(enum.IntEnum):
    """What went wrong, as the SDK numbers it (``ZQ4_ERROR_*`` of zq4_flat.h)."""

    NONE = 0
    POINTER_IS_NULL = 1
    POINTER_IS_BUSY = 2
    NULL_CHASSIS_POINTER = 3
    ANOTHER_ACTION = 4
    ACTION_CANCELED = 5
    CRITICAL_ERROR = 6
    CHASSIS_IS_LOCKED = 7
    ACTION_STALLED = 8
    NEVER_COMPLETE = 9
    NOT_POSITIVE = 10
    ILLEGAL_PARAMETER = 11
    NOT_FINITE = 12
    UNDEFINED_ID = 13
    OUT_OF_RANGE = 14
    NO_AVAILABLE_PORT = 15
    NOT_A_CHASSIS = 16
    UNKNOWN = 17
    PORT_UNAVAILABLE = 18
    PORT_IN_USE = 19
    PORT_FAILED = 20
    NO_CHASSIS_FOUND = 21
    GUARDIAN_UNAVAILABLE = 22
    PROGRAM_SUSPENDED = 23


class Error(Exception):
    """A call into the SDK failed. ``text`` is the SDK's own message, unchanged, and
    ``code`` its :class:`Code` (None for a failure of this package's own); ``port`` and
    ``errno`` are set where the failure concerns a port or a system error."""

    def __init__(
        self,
        text: str,
        message: Optional[str] = None,
        port: Optional[str] = None,
        errno: Optional[int] = None,
        code: Optional[int] = None,
    ) -> None:
        super().__init__(message if message is not None else text)
        self.text = text
        self.message = message if message is not None else text
        self.port = port
        self.errno = errno
        self.code = code

    def __str__(self) -> str:
        return self.message


class ConnectionFailed(Error, ConnectionError):  # type: ignore[misc]
    """No chassis answered on the port (or on any port of a scan): ``text`` holds one line
    per port tried, ``"<port> : <reason>"`` (``Code.NO_AVAILABLE_PORT`` when there was none
    to try); ``tried`` gives each
    port tried with its own exception."""

    tried: List["Error"] = []


class PortNotFound(ConnectionFailed, FileNotFoundError):  # type: ignore[misc]
    """The port does not exist: the adapter is unplugged, or the name is wrong."""


class PortPermissionDenied(ConnectionFailed, PermissionError):  # type: ignore[misc]
    """This user may not open the port (usually: not in the group ``dialout``)."""


class PortBusy(ConnectionFailed):
    """Another program (or this one) holds the port; ``holder`` names it where known."""

    holder: Optional[str] = None


class NoChassis(ConnectionFailed):
    """The port opened, but no ZQ4 answered within 1 s (``Code.NOT_A_CHASSIS``)."""


class Offline(Error, ConnectionError):  # type: ignore[misc]
    """The chassis stopped answering: its port has gone (unplugged, hung up) or it is
    silent (``Code.CRITICAL_ERROR`` during a move, or a command given while it is offline)."""


#: The former name of :class:`Offline`.
CriticalError = Offline


class NotConnected(Error, ConnectionError):  # type: ignore[misc]
    """The call needs a connected chassis and there is none (``Code.POINTER_IS_NULL``), or this
    :class:`~zq4.Chassis` has been closed ("chassis is closed")."""


class Busy(Error):
    """Another motion command is running (``Code.ANOTHER_ACTION``), or another thread is
    connecting or disconnecting at this moment (``Code.POINTER_IS_BUSY``)."""


class Canceled(Error):
    """The move was canceled (``Code.ACTION_CANCELED``); the chassis has been told to stop."""


class Locked(Error):
    """The chassis is locked: call :meth:`~zq4.Chassis.unlock` first
    (``Code.CHASSIS_IS_LOCKED``)."""


#: The former name of :class:`Locked`.
ChassisLocked = Locked


class Timeout(Error, TimeoutError):  # type: ignore[misc]
    """A move did not end within its ``timeout``: it was canceled and the wheels stopped."""


class Stalled(Error):
    """The move made no progress for 5 s while neither paused nor finished, for example a
    steering that never reaches its angle (``Code.ACTION_STALLED``); the wheels have been told to
    stop."""


class Suspended(Error):
    """The program did not run for 0.5 s or more during a move (stopped with SIGSTOP or Ctrl-Z,
    frozen), so its guardian stopped the wheels (``Code.PROGRAM_SUSPENDED``); the next command
    works as usual."""


class InvalidArgument(Error, ValueError):
    """The SDK refused an argument before anything was commanded (``Code.NEVER_COMPLETE``,
    ``NOT_POSITIVE``, ``ILLEGAL_PARAMETER``, ``NOT_FINITE``, ``UNDEFINED_ID``,
    ``OUT_OF_RANGE``)."""


CLOSED = "chassis is closed"
OFFLINE = "the chassis is offline"
LOCKED = "the chassis is locked"
NOT_LOCKED = "the chassis did not lock"
TIMED_OUT = "timed out"

CLOSED = "chassis is closed"
OFFLINE = "the chassis is offline"
LOCKED = "the chassis is locked"
NOT_LOCKED = "the chassis did not lock"
TIMED_OUT = "timed out"

# The class and the message for the user of each code ("PORT" stands for the port). The
# serial port's codes and a failed scan are worded from their system error and ports.
_BY_CODE: Dict[int, Tuple[Type[Error], str]] = {
    Code.POINTER_IS_NULL: (NotConnected, "not connected to a chassis"),
    Code.NULL_CHASSIS_POINTER: (NotConnected, "not connected to a chassis"),
    Code.POINTER_IS_BUSY: (Busy, "the connection is being opened or closed by another thread; "
                           "try again"),
    Code.ANOTHER_ACTION: (Busy, "another move is running on this connection; wait for it to "
                          "end or cancel it"),
    Code.ACTION_CANCELED: (Canceled, "action canceled: the wheels were told to stop"),
    Code.CRITICAL_ERROR: (Offline, ""),
    Code.CHASSIS_IS_LOCKED: (Locked, "the chassis is locked: call unlock() first"),
    Code.ACTION_STALLED: (Stalled, "the move made no progress for 5 s (is the steering or a "
                          "wheel blocked?): the wheels were told to stop"),
    Code.NEVER_COMPLETE: (InvalidArgument, "the speed is too small to move the chassis, or the "
                          "arc's radius too small to steer: the move would never end"),
    Code.NOT_POSITIVE: (InvalidArgument, "the distance, angle or time must not be negative"),
    Code.ILLEGAL_PARAMETER: (InvalidArgument, "the radius must not be zero (turn() turns in "
                             "place)"),
    Code.NOT_FINITE: (InvalidArgument, "a number is not finite (NaN or infinity)"),
    Code.UNDEFINED_ID: (InvalidArgument, "no parameter has this id"),
    Code.OUT_OF_RANGE: (InvalidArgument, "the value is outside the parameter's range, that of "
                        "a chassis of this kind (see zq4.RANGES)"),
    Code.NO_AVAILABLE_PORT: (ConnectionFailed, "no serial port found: is the adapter plugged "
                             "in, or a simulator (zq4.Simulator) running?"),
    Code.NOT_A_CHASSIS: (NoChassis, "PORT: no ZQ4 chassis answered within 1 s (is it switched "
                         "on and its cable on this port?)"),
    Code.UNKNOWN: (Error, "the SDK failed without saying why"),
    Code.GUARDIAN_UNAVAILABLE: (Error, "the guardian process that stops the wheels if this "
                                "program ends has ended and could not be started again: the "
                                "wheels stand until it runs"),
    Code.PROGRAM_SUSPENDED: (Suspended, "the program was suspended (stopped or frozen) for "
                             "0.5 s or more during the move: its guardian stopped the wheels"),
}


@dataclass
class Failure:
    """A failure as the SDK stores it under a handler id."""

    text: str
    code: int = Code.NONE
    errno: int = 0
    port: str = ""
    tried: List[Tuple[str, int, int]] = field(default_factory=list)


def sdk_codes() -> List[Code]:
    """The codes that have their own class and message."""
    return [Code(c) for c in _BY_CODE]


def gone_message(port: Optional[str]) -> str:
    return f"port {port or '?'} has gone or stopped answering (cable, power?)"


def offline_message(port: Optional[str]) -> str:
    return f"{OFFLINE}: {gone_message(port)}"


def port_status(port: str) -> Optional[os.stat_result]:
    """The device a port name leads to, as the SDK's open resolves the name. None when there
    is none."""
    from ._library import lib  # the library is loaded once the package is used

    path = (lib.zq4_port_device(port.encode("utf-8")) or b"").decode("utf-8", errors="replace")
    try:
        return os.stat(path) if path else None
    except OSError:
        return None


def port_holder(port: Optional[str]) -> Optional[str]:
    """The process that holds the port: ``"PID 1234 (zq4ctl)"`` as the SDK finds it in the
    kernel's table of file locks, or None."""
    if not port:
        return None
    from ._library import lib  # the library is loaded once the package is used

    holder = (lib.zq4_describe_port_holder(port.encode("utf-8")) or b"").decode(
        "utf-8", errors="replace")
    return holder or None


def port_refusal(port: Optional[str]) -> Optional[str]:
    """Why the SDK refused a port name before opening its device (a registration in a ports
    directory that cannot be trusted, or one whose program has ended), or None."""
    if not port:
        return None
    from ._library import lib

    refusal = (lib.zq4_describe_port_refusal(port.encode("utf-8")) or b"").decode(
        "utf-8", errors="replace")
    return refusal or None


def _port_error(text: str, code: int, number: int, port: Optional[str]) -> Error:
    """A serial port failure: opening, held by another program, or the open line failing."""
    name = port or "the port"
    words = os.strerror(number)
    if code == Code.PORT_IN_USE:
        holder = port_holder(port)
        if holder is None and sys.platform == "win32":
            # Windows refuses a port that another program holds as it refuses one this user
            # may not open; the first is by far the more common.
            by = "another program, or access denied"
        else:
            by = holder or "another program"
        busy = PortBusy(text, f"{name} is in use by {by}: end that program or choose another "
                        "port", port, number, code)
        busy.holder = holder
        return busy
    if code == Code.PORT_UNAVAILABLE:
        # A name from the ports directory, refused before its device was looked at: the SDK
        # says why, in place of the error number's words.
        refusal = port_refusal(port)
        if number == _errno.ENOENT:
            return PortNotFound(text, f"{name}: {refusal}" if refusal else
                                f"{name}: no such port ({words}); is the adapter plugged in? "
                                "zq4.serial_ports() lists the ports there are", port, number,
                                code)
        if number == _errno.EACCES:
            return PortPermissionDenied(text, f"{name}: {refusal}" if refusal else
                                        f"{name}: {words}; you may not open this port (is "
                                        "this user in the port's group, usually dialout?)",
                                        port, number, code)
        if number in (_errno.ENOTTY, _errno.ENODEV):
            return ConnectionFailed(text, f"{name}: {refusal}" if refusal else
                                    f"{name} is not a serial port ({words})", port, number,
                                    code)
        return ConnectionFailed(text, f"{name}: cannot open the port: {words}", port, number,
                                code)
    return Offline(text, f"the chassis stopped answering on {name} (cable, power?): {words}",
                   port, number, code)


def error_for(failure: Failure, port: Optional[str] = None,
              default: Optional[Type[Error]] = None) -> Error:
    """The exception for an SDK failure: its own class and message where the code is known,
    else ``default`` (or :class:`Error`) with the text as it is. ``port`` is the port of the
    connection, for a failure that does not name its own."""
    where = failure.port or port or None
    if failure.code == Code.NO_CHASSIS_FOUND and failure.tried:
        tried = [error_for(Failure("", c, n, p)) for p, c, n in failure.tried]
        message = "no chassis answered on any of the ports tried:" + "".join(
            "\n  " + e.message for e in tried)
        scan = ConnectionFailed(failure.text, message, None, None, failure.code)
        scan.tried = tried
        return scan
    error: Error
    if failure.code in (Code.PORT_UNAVAILABLE, Code.PORT_IN_USE, Code.PORT_FAILED):
        error = _port_error(failure.text, failure.code, failure.errno, where)
    else:
        known = _BY_CODE.get(failure.code)
        if known is None:
            fallback: Type[Error] = default or Error
            return fallback(failure.text, None, where, None, failure.code)
        kind, message = known
        if kind is Offline:
            message = offline_message(where)
        elif where:
            message = message.replace("PORT", where)
        else:
            message = message.replace("PORT: ", "")
        error = kind(failure.text, message, where, None, failure.code)
    # A failed connection is a ConnectionFailed whatever the one port's failure was.
    if default is ConnectionFailed and not isinstance(error, ConnectionFailed):
        error = ConnectionFailed(failure.text, error.message, error.port, error.errno, error.code)
    return error


def refusal(code: Code) -> Error:
    """The exception for a move the SDK's rules refuse before anything is commanded, with
    the SDK's own text for the code."""
    from ._library import lib

    text = (lib.zq4_error_text(int(code)) or b"").decode("utf-8", errors="replace")
    return error_for(Failure(text, code))
