"""serial_ports(): the ports a scan tries, in the SDK's order."""

import os
import shutil
import subprocess

import pytest

import zq4
from zq4 import ports


def make_tty(root, name, device=True, uart_type=None):
    entry = root / name
    entry.mkdir()
    if device:
        (entry / "device").symlink_to(root)
    if uart_type is not None:
        (entry / "type").write_text(uart_type + "\n")


def test_hardware_ports_from_sysfs_in_natural_order(tmp_path):
    for name, device, uart in [("ttyS10", True, "4"), ("ttyS2", True, "4"),
                               ("ttyS1", True, "0"), ("ttyS3", True, None),
                               ("ttyUSB0", True, None), ("ttyACM0", True, None),
                               ("tty1", False, None), ("lp0", True, None),
                               ("parport0", True, None), ("usb!ttyX1", True, None)]:
        make_tty(tmp_path, name, device, uart)
    assert ports.hardware_ports(str(tmp_path)) == [
        "/dev/ttyACM0", "/dev/ttyS2", "/dev/ttyS10", "/dev/ttyUSB0", "/dev/usb/ttyX1"]


@pytest.mark.parametrize("a, b", [("ttyS2", "ttyS10"), ("ttyS02", "ttyS2"), ("tty", "ttyS"),
                                  ("ttyS9", "ttyUSB0"), ("a1b2", "a1b10")])
def test_natural_order(a, b):
    assert ports.natural_less(a, b)
    assert not ports.natural_less(b, a)


@pytest.fixture
def runtime_dir(tmp_path, monkeypatch):
    runtime = tmp_path / "runtime"
    runtime.mkdir(mode=0o700)
    monkeypatch.setenv("XDG_RUNTIME_DIR", str(runtime))
    return runtime


def test_a_registered_simulator_is_listed_as_zq4ctl_lists_it(runtime_dir):
    zq4ctl = shutil.which("zq4ctl")
    with zq4.Simulator() as port:
        listed_here = zq4.serial_ports()
        assert listed_here[-1].startswith(str(runtime_dir / "zq4" / "ports") + "/")
        assert os.path.realpath(listed_here[-1]) == port
        if zq4ctl is None:
            pytest.skip("zq4ctl is not on PATH")
        listed = subprocess.run([zq4ctl, "ports"], capture_output=True, text=True, timeout=30,
                                check=True).stdout.split()
        assert listed_here == listed
    assert zq4.serial_ports() == [p for p in listed if p != listed_here[-1]]
