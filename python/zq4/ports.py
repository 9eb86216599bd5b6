"""The serial ports a scan tries, in the order it tries them."""

from __future__ import annotations

from dataclasses import dataclass, field
from typing import List, Literal, Optional, Union, overload

from ._library import lib


@dataclass(frozen=True)
class PortDescription:
    """What the system knows about a port: what ``zq4ctl ports --verbose`` shows. Texts it
    does not know are empty."""

    name: str  #: as serial_ports() gives it; what Chassis() takes
    device: str = ""  #: the device behind the name, links resolved
    driver: str = ""  #: the kernel driver, e.g. ftdi_sio, cdc_acm
    vendor_id: str = ""  #: USB vendor id, four hex digits
    product_id: str = ""  #: USB product id
    manufacturer: str = ""
    product: str = ""
    serial_number: str = ""
    by_id: List[str] = field(default_factory=list)  #: stable names; Chassis() takes them too
    by_path: List[str] = field(default_factory=list)  #: stable names of the socket
    simulator: bool = False  #: registered by a running simulator
    latency_timer_ms: Optional[int] = None  #: the adapter's receive latency timer


def _descriptions(text: str) -> List[PortDescription]:
    # The SDK's own text: per port "key<TAB>value" lines, then an empty line.
    ports: List[PortDescription] = []
    fields: dict[str, Union[str, List[str], bool, int]] = {}
    for line in text.split("\n"):
        if not line:
            if fields:
                ports.append(PortDescription(**fields))  # type: ignore[arg-type]
                fields = {}
            continue
        key, _, value = line.partition("\t")
        if key in ("by_id", "by_path"):
            listed = fields.setdefault(key, [])
            assert isinstance(listed, list)
            listed.append(value)
        elif key == "simulator":
            fields[key] = value == "1"
        elif key == "latency_timer_ms":
            fields[key] = int(value)
        elif key in PortDescription.__dataclass_fields__:
            fields[key] = value
    return ports


@overload
def serial_ports(verbose: Literal[False] = False) -> List[str]: ...


@overload
def serial_ports(verbose: Literal[True]) -> List[PortDescription]: ...


def serial_ports(verbose: bool = False) -> Union[List[str], List[PortDescription]]:
    """The serial ports ``Chassis()`` tries when given no port, in that order. Never fails.

    Serial hardware first, then the ports that running simulators registered, exactly as the
    SDK's own discovery lists them. With ``verbose=True``, a :class:`PortDescription` of each
    (driver, USB ids, stable names, ...), from the same SDK function as
    ``zq4ctl ports --verbose``.
    """
    if verbose:
        text = lib.zq4_describe_serial_ports()
        return _descriptions((text or b"").decode("utf-8", "surrogateescape"))
    text = lib.zq4_serial_ports()
    return (text or b"").decode("utf-8", "surrogateescape").splitlines()
