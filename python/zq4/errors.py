"""Exceptions carrying the SDK's failure texts."""

from __future__ import annotations

from typing import Dict, Optional, Type


class Error(Exception):
    """A call into the SDK failed. ``text`` is the SDK's own message, unchanged."""

    def __init__(self, text: str) -> None:
        super().__init__(text)
        self.text = text


class ConnectionFailed(Error):
    """No chassis answered: one line per port tried, ``"<port> : <reason>"``, or
    "no available port" when a scan found no port at all."""


class NotConnected(Error):
    """The call needs a connected chassis and there is none ("pointer is null"), or this
    :class:`~zq4.Chassis` has been closed ("chassis is closed")."""


class Busy(Error):
    """Another motion command is running ("another action is invoking"), or another thread
    is connecting or disconnecting at this moment ("pointer is busy")."""


class Canceled(Error):
    """The move was canceled ("action canceled"); the chassis has been told to stop."""


class ChassisLocked(Error):
    """A node reports locked and the chassis has not been unlocked ("chassis is locked")."""


class CriticalError(Error):
    """A node went offline during a move ("critical error")."""


class InvalidArgument(Error, ValueError):
    """The SDK refused an argument before anything was commanded ("action never complete",
    "action target argument must be positive", "illegal action parameter", "argument is not
    finite", "undefined id", "parameter value out of range")."""


CLOSED = "chassis is closed"

_BY_TEXT: Dict[str, Type[Error]] = {
    "pointer is null": NotConnected,
    "null chassis pointer": NotConnected,
    CLOSED: NotConnected,
    "another action is invoking": Busy,
    "pointer is busy": Busy,
    "action canceled": Canceled,
    "chassis is locked": ChassisLocked,
    "critical error": CriticalError,
    "action never complete": InvalidArgument,
    "action target argument must be positive": InvalidArgument,
    "illegal action parameter": InvalidArgument,
    "argument is not finite": InvalidArgument,
    "undefined id": InvalidArgument,
    "parameter value out of range": InvalidArgument,
}


def error_for(text: str, default: Optional[Type[Error]] = None) -> Error:
    """The exception for an SDK text: its own class where the text is known, else
    ``default`` (or :class:`Error`)."""
    kind = _BY_TEXT.get(text) or default or Error
    return kind(text)
