"""Exceptions for the SDK's failures, each with a message a user can act on.

Every exception carries the SDK's own text unchanged in ``text``; ``str()`` of it is the
message for the user (what failed, in words, and what to do), ``port`` the port concerned
and ``errno`` the system's error number, where known. The classes derive from Python's own
where one fits, so ``except ConnectionError`` or ``except ValueError`` catch them too.
"""

from __future__ import annotations

import errno as _errno
import os
import re
from typing import Dict, List, Optional, Tuple, Type


class Error(Exception):
    """A call into the SDK failed. ``text`` is the SDK's own message, unchanged; ``port``
    and ``errno`` are set where the failure concerns a port or a system error."""

    def __init__(
        self,
        text: str,
        message: Optional[str] = None,
        port: Optional[str] = None,
        errno: Optional[int] = None,
    ) -> None:
        super().__init__(message if message is not None else text)
        self.text = text
        self.message = message if message is not None else text
        self.port = port
        self.errno = errno

    def __str__(self) -> str:
        return self.message


class ConnectionFailed(Error, ConnectionError):  # type: ignore[misc]
    """No chassis answered on the port (or on any port of a scan): ``text`` holds one line
    per port tried, ``"<port> : <reason>"``, or "no available port"."""


class PortNotFound(ConnectionFailed, FileNotFoundError):  # type: ignore[misc]
    """The port does not exist: the adapter is unplugged, or the name is wrong."""


class PortPermissionDenied(ConnectionFailed, PermissionError):  # type: ignore[misc]
    """This user may not open the port (usually: not in the group ``dialout``)."""


class PortBusy(ConnectionFailed):
    """Another program (or this one) holds the port; ``holder`` names it where known."""

    holder: Optional[str] = None


class NoChassis(ConnectionFailed):
    """The port opened, but no ZQ4 answered within 1 s ("it's not a zq4 chassis")."""


class Offline(Error, ConnectionError):  # type: ignore[misc]
    """The chassis stopped answering: its port has gone (unplugged, hung up) or it is
    silent ("critical error" during a move, or a command given while it is offline)."""


#: The former name of :class:`Offline`.
CriticalError = Offline


class NotConnected(Error, ConnectionError):  # type: ignore[misc]
    """The call needs a connected chassis and there is none ("pointer is null"), or this
    :class:`~zq4.Chassis` has been closed ("chassis is closed")."""


class Busy(Error):
    """Another motion command is running ("another action is invoking"), or another thread
    is connecting or disconnecting at this moment ("pointer is busy")."""


class Canceled(Error):
    """The move was canceled ("action canceled"); the chassis has been told to stop."""


class Locked(Error):
    """The chassis is locked: call :meth:`~zq4.Chassis.unlock` first ("chassis is
    locked")."""


#: The former name of :class:`Locked`.
ChassisLocked = Locked


class Timeout(Error, TimeoutError):  # type: ignore[misc]
    """A move did not end within its ``timeout``: it was canceled and the wheels stopped."""


class Stalled(Error):
    """The move made no progress for 5 s while neither paused nor finished, for example a
    steering that never reaches its angle ("action stalled"); the wheels have been told to
    stop."""


class InvalidArgument(Error, ValueError):
    """The SDK refused an argument before anything was commanded ("action never complete",
    "action target argument must be positive", "illegal action parameter", "argument is not
    finite", "undefined id", "parameter value out of range")."""


CLOSED = "chassis is closed"
OFFLINE = "the chassis is offline"
LOCKED = "the chassis is locked"
NOT_LOCKED = "the chassis did not lock"
TIMED_OUT = "timed out"

# The SDK's fixed texts: the class and the message for the user ("PORT" stands for the port).
_BY_TEXT: Dict[str, Tuple[Type[Error], str]] = {
    "pointer is null": (NotConnected, "not connected to a chassis"),
    "null chassis pointer": (NotConnected, "not connected to a chassis"),
    "pointer is busy": (Busy, "the connection is being opened or closed by another thread; "
                        "try again"),
    "another action is invoking": (Busy, "another move is running on this connection; wait "
                                   "for it to end or cancel it"),
    "action canceled": (Canceled, "action canceled: the wheels were told to stop"),
    "critical error": (Offline, ""),
    "chassis is locked": (Locked, "the chassis is locked: call unlock() first"),
    "action stalled": (Stalled, "the move made no progress for 5 s (is the steering or a wheel "
                       "blocked?): the wheels were told to stop"),
    "action never complete": (InvalidArgument, "the speed is too small to move the chassis, "
                              "or the arc's radius too small to steer: the move would never "
                              "end"),
    "action target argument must be positive": (InvalidArgument, "the distance, angle or time "
                                                 "must not be negative"),
    "illegal action parameter": (InvalidArgument, "the radius must not be zero (turn() turns "
                                 "in place)"),
    "argument is not finite": (InvalidArgument, "a number is not finite (NaN or infinity)"),
    "undefined id": (InvalidArgument, "no parameter has this id"),
    "parameter value out of range": (InvalidArgument, "a parameter's value must be finite and "
                                     "above zero"),
    "no available port": (ConnectionFailed, "no serial port found: is the adapter plugged in, "
                          "or a simulator (zq4.Simulator) running?"),
    "it's not a zq4 chassis": (NoChassis, "PORT: no ZQ4 chassis answered within 1 s (is it "
                               "switched on and its cable on this port?)"),
    "unknown error": (Error, "the SDK failed without saying why"),
    CLOSED: (NotConnected, CLOSED),
}

_SERIAL = re.compile(
    r"error occurred in class serial_port, when (?P<step>.*) with code (?P<code>\d+)\n"
    r"sdk/serial/serial_port\(\d+\)$"
)
_SEPARATOR = " : "


def sdk_texts() -> List[str]:
    """The SDK texts that have their own class and message."""
    return list(_BY_TEXT)


def gone_message(port: Optional[str]) -> str:
    return f"port {port or '?'} has gone or stopped answering (cable, power?)"


def offline_message(port: Optional[str]) -> str:
    return f"{OFFLINE}: {gone_message(port)}"


def _ports_directory() -> str:
    runtime = os.environ.get("XDG_RUNTIME_DIR")
    if runtime:
        return os.path.join(runtime, "zq4", "ports")
    return f"/tmp/zq4-{os.geteuid()}/ports"


def port_status(port: str) -> Optional[os.stat_result]:
    """The device a port name leads to, as the SDK finds it: a path; else a name under /dev,
    under /dev/serial/by-id or in the directory of registered ports. None when there is
    none."""
    if "/" in port:
        candidates = [port]
    else:
        candidates = [os.path.join(d, port)
                      for d in ("/dev", "/dev/serial/by-id", _ports_directory())]
    for path in candidates:
        try:
            return os.stat(path)
        except OSError:
            continue
    return None


def port_holder(port: Optional[str]) -> Optional[str]:
    """The process that holds a lock on the port: ``"PID 1234 (zq4ctl)"``, from the kernel's
    table of file locks, or None."""
    status = port_status(port) if port else None
    if status is None:
        return None
    try:
        with open("/proc/locks", encoding="ascii", errors="replace") as locks:
            lines = locks.read().splitlines()
    except OSError:
        return None
    # "1: FLOCK  ADVISORY  WRITE 1234 00:05:87 0 EOF": file system major:minor (hex), inode.
    for line in lines:
        fields = line.split()
        if len(fields) < 6 or fields[1] == "->":
            continue
        parts = fields[5].split(":")
        if len(parts) != 3:
            continue
        try:
            device = os.makedev(int(parts[0], 16), int(parts[1], 16))
            inode = int(parts[2])
        except ValueError:
            continue
        if device != status.st_dev or inode != status.st_ino:
            continue
        pid = fields[4]
        try:
            with open(f"/proc/{pid}/comm", encoding="utf-8", errors="replace") as comm:
                name = comm.read().strip()
        except OSError:
            name = ""
        return f"PID {pid} ({name})" if name else f"PID {pid}"
    return None


def _serial_error(text: str, step: str, code: int, port: Optional[str]) -> Error:
    name = port or "the port"
    words = os.strerror(code)
    opening = step.startswith("open") or step.startswith("CreateFile")
    if step.startswith("CreateFile") and code == 5:
        # Windows refuses a port that another program holds as it refuses one this user may
        # not open (ERROR_ACCESS_DENIED); the first is by far the more common.
        return PortBusy(text, f"{name} is in use by another program, or access denied: end "
                        "that program or choose another port", port, code)
    if step.startswith("flock") or code == _errno.EBUSY:
        holder = port_holder(port)
        busy = PortBusy(text, f"{name} is in use by {holder or 'another program'}: end that "
                        "program or choose another port", port, code)
        busy.holder = holder
        return busy
    if opening and code == _errno.ENOENT:
        return PortNotFound(text, f"{name}: no such port ({words}); is the adapter plugged "
                            "in? zq4.serial_ports() lists the ports there are", port, code)
    if opening and code == _errno.EACCES:
        return PortPermissionDenied(text, f"{name}: {words}; you may not open this port (is "
                                    "this user in the port's group, usually dialout?)", port,
                                    code)
    if opening and code in (_errno.ENOTTY, _errno.ENODEV):
        return ConnectionFailed(text, f"{name} is not a serial port ({words})", port, code)
    if opening:
        return ConnectionFailed(text, f"{name}: cannot open the port: {words}", port, code)
    return Offline(text, f"the chassis stopped answering on {name} (cable, power?): {words}",
                   port, code)


def _connection_error(text: str) -> Error:
    """A connection failure: ``"<port> : <reason>"`` for each port tried."""
    tried: List[Tuple[str, str]] = []
    for line in text.split("\n"):
        if _SEPARATOR in line and not line.startswith("sdk/"):
            port, reason = line.split(_SEPARATOR, 1)
            tried.append((port, reason))
        elif tried:
            tried[-1] = (tried[-1][0], tried[-1][1] + "\n" + line)
    if not tried:
        return ConnectionFailed(text)
    errors = [error_for(reason, port=port) for port, reason in tried]
    if len(errors) == 1:
        only = errors[0]
        kind: Type[Error] = type(only) if isinstance(only, ConnectionFailed) else ConnectionFailed
        error = kind(text, only.message, only.port, only.errno)
        if isinstance(only, PortBusy) and isinstance(error, PortBusy):
            error.holder = only.holder
        return error
    message = "no chassis answered on any of the ports tried:" + "".join(
        "\n  " + e.message for e in errors)
    return ConnectionFailed(text, message)


def error_for(text: str, default: Optional[Type[Error]] = None,
              port: Optional[str] = None) -> Error:
    """The exception for an SDK text: its own class and message where the text is known,
    else ``default`` (or :class:`Error`) with the text as it is."""
    known = _BY_TEXT.get(text)
    if known is not None:
        kind, message = known
        if kind is Offline:
            message = offline_message(port)
        elif port:
            message = message.replace("PORT", port)
        else:
            message = message.replace("PORT: ", "")
        return kind(text, message, port)
    serial = _SERIAL.match(text)
    if serial:
        return _serial_error(text, serial.group("step"), int(serial.group("code")), port)
    if _SEPARATOR in text:
        return _connection_error(text)
    fallback: Type[Error] = default or Error
    return fallback(text, None, port)
