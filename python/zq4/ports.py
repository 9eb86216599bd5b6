"""The serial ports a scan tries, in the order it tries them.

The same list as the SDK's port discovery: serial hardware from sysfs (ttyS* only where a
UART is present), then the ports that running simulators registered in the per-user ports
directory. Parallel ports are never listed.
"""

from __future__ import annotations

import functools
import os
import stat
from typing import List


def _is_parallel_port_name(name: str) -> bool:
    return name.startswith("lp") or name.startswith("parport")


def _digit(byte: int) -> bool:
    return 0x30 <= byte <= 0x39


def natural_less(a: str, b: str) -> bool:
    """Runs of digits compare by value (ttyS2 before ttyS10), everything else by byte."""
    x, y = a.encode("utf-8", "surrogateescape"), b.encode("utf-8", "surrogateescape")
    i = j = 0
    while i < len(x) and j < len(y):
        if _digit(x[i]) and _digit(y[j]):
            i_end, j_end = i, j
            while i_end < len(x) and _digit(x[i_end]):
                i_end += 1
            while j_end < len(y) and _digit(y[j_end]):
                j_end += 1
            x_value = x[i:i_end].lstrip(b"0") or b"0"
            y_value = y[j:j_end].lstrip(b"0") or b"0"
            if len(x_value) != len(y_value):
                return len(x_value) < len(y_value)
            if x_value != y_value:
                return x_value < y_value
            i, j = i_end, j_end
            continue
        if x[i] != y[j]:
            return x[i] < y[j]
        i += 1
        j += 1
    if i < len(x) or j < len(y):
        return i == len(x)
    return x < y


def _natural_sorted(names: List[str]) -> List[str]:
    def compare(a: str, b: str) -> int:
        return -1 if natural_less(a, b) else (1 if natural_less(b, a) else 0)

    return sorted(names, key=functools.cmp_to_key(compare))


def _entries(directory: str) -> List[str]:
    try:
        return os.listdir(directory)
    except OSError:
        return []


def _uart_present(entry: str) -> bool:
    # An 8250-style driver registers ttyS* placeholders whether or not a UART answers; the
    # port type of such a placeholder is 0 (unknown).
    try:
        with open(os.path.join(entry, "type"), encoding="ascii", errors="replace") as f:
            kind = f.readline().rstrip("\n")
    except OSError:
        return False
    return kind not in ("", "0")


def hardware_ports(class_tty_directory: str = "/sys/class/tty") -> List[str]:
    """Serial hardware under a sysfs tty class directory, as /dev paths."""
    names = []
    for name in _entries(class_tty_directory):
        if _is_parallel_port_name(name):
            continue
        entry = os.path.join(class_tty_directory, name)
        # Virtual consoles, pseudo-terminals and the like have no device behind them.
        if not os.path.lexists(os.path.join(entry, "device")):
            continue
        if name.startswith("ttyS") and not _uart_present(entry):
            continue
        names.append(name)
    # sysfs writes the '/' of a device in a subdirectory of /dev as '!'.
    return ["/dev/" + name.replace("!", "/") for name in _natural_sorted(names)]


def _is_private_directory(path: str) -> bool:
    try:
        st = os.lstat(path)
    except OSError:
        return False
    return (
        stat.S_ISDIR(st.st_mode)
        and st.st_uid == os.geteuid()
        and stat.S_IMODE(st.st_mode) == 0o700
    )


def ports_directory() -> str:
    """The per-user directory where simulators register their ports."""
    runtime = os.environ.get("XDG_RUNTIME_DIR", "")
    if runtime.startswith("/"):
        try:
            st = os.stat(runtime)
            if (
                stat.S_ISDIR(st.st_mode)
                and st.st_uid == os.geteuid()
                and os.access(runtime, os.W_OK | os.X_OK)
            ):
                return runtime + "/zq4/ports"
        except OSError:
            pass
    return f"/tmp/zq4-{os.geteuid()}/ports"


def registered_ports(directory: str) -> List[str]:
    """Links in ``directory`` (a private directory of this user) to character devices."""
    if not _is_private_directory(directory):
        return []
    links = []
    for name in _entries(directory):
        if _is_parallel_port_name(name):
            continue
        link = directory + "/" + name
        try:
            if not stat.S_ISLNK(os.lstat(link).st_mode):
                continue
            # A provider that ended without cleaning up leaves a dangling link behind.
            if not stat.S_ISCHR(os.stat(link).st_mode):
                continue
            target = os.path.realpath(link, strict=True)
        except OSError:
            continue
        if _is_parallel_port_name(os.path.basename(target)):
            continue
        links.append(link)
    return _natural_sorted(links)


def serial_ports() -> List[str]:
    """The serial ports ``Chassis()`` tries when given no port, in that order. Never fails."""
    try:
        return hardware_ports() + registered_ports(ports_directory())
    except Exception:
        return []
