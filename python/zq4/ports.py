"""The serial ports a scan tries, in the order it tries them."""

from __future__ import annotations

from typing import List

from ._library import lib


def serial_ports() -> List[str]:
    """The serial ports ``Chassis()`` tries when given no port, in that order. Never fails.

    Serial hardware first, then the ports that running simulators registered, exactly as the
    SDK's own discovery lists them.
    """
    text = lib.zq4_serial_ports()
    return (text or b"").decode("utf-8", "surrogateescape").splitlines()
