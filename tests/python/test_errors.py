"""Typed exceptions with messages a user can act on, against the simulator's faults; time
limits on moves; a second connection on the same port."""

import errno
import fcntl
import math
import os
import re
import subprocess
import sys
import time
from pathlib import Path

import pytest

import zq4
from conftest import wait_until
from zq4._library import lib

FLAT_HEADER = Path(__file__).resolve().parents[2] / "sdk/api/include/korvane/zq4_flat.h"
Failure = zq4.errors.Failure


def test_the_codes_are_those_of_the_flat_interface():
    defined = {name: int(value) for name, value in
               re.findall(r"#define ZQ4_ERROR_(\w+) (\d+)", FLAT_HEADER.read_text())}
    assert defined == {code.name: code.value for code in zq4.Code}


def test_every_code_has_its_class_and_words():
    fixed = [code for code in zq4.Code if lib.zq4_error_text(code)]
    assert len(fixed) == 19
    for code in fixed:
        text = lib.zq4_error_text(code).decode()
        error = zq4.errors.error_for(Failure(text, code), port="ttyUSB0")
        assert str(error) != text and (error.text, error.code) == (text, code), code
        assert code in zq4.errors.sdk_codes()
    serial = "error occurred in class serial_port, when frobnicate with code 5\nsdk/serial/" \
             "serial_port(1)"
    for code in (zq4.Code.PORT_UNAVAILABLE, zq4.Code.PORT_IN_USE, zq4.Code.PORT_FAILED):
        error = zq4.errors.error_for(Failure(serial, code, errno.EIO), port="ttyUSB0")
        assert "error occurred" not in str(error) and error.errno == errno.EIO
    # A code of a newer SDK keeps its text.
    assert str(zq4.errors.error_for(Failure("something new", 99))) == "something new"


def test_a_failed_scan_speaks_of_each_port():
    text = "ttyS0 : (open failed)\n/dev/pts/4 : (no chassis)"
    error = zq4.errors.error_for(
        Failure(text, zq4.Code.NO_CHASSIS_FOUND, 0, "",
                [("ttyS0", zq4.Code.PORT_UNAVAILABLE, errno.ENOENT),
                 ("/dev/pts/4", zq4.Code.NOT_A_CHASSIS, 0)]), default=zq4.ConnectionFailed)
    assert isinstance(error, zq4.ConnectionFailed) and error.text == text
    assert [type(e) for e in error.tried] == [zq4.PortNotFound, zq4.NoChassis]
    assert str(error) == ("no chassis answered on any of the ports tried:\n  ttyS0: no such port "
                          "(No such file or directory); is the adapter plugged in? "
                          "zq4.serial_ports() lists the ports there are\n  /dev/pts/4: no ZQ4 "
                          "chassis answered within 1 s (is it switched on and its cable on this "
                          "port?)")


def test_access_denied_on_windows_names_the_likely_cause(monkeypatch):
    monkeypatch.setattr(zq4.errors.sys, "platform", "win32")
    text = "error occurred in class serial_port, when CreateFileW(...) with code 5\nsdk/serial/" \
           "serial_port(91)"
    error = zq4.errors.error_for(Failure(text, zq4.Code.PORT_IN_USE, 5, "COM3"))
    assert isinstance(error, zq4.PortBusy)
    assert str(error).startswith("COM3 is in use by another program, or access denied")


def test_a_missing_port_is_a_file_not_found(tmp_path):
    missing = str(tmp_path / "ttyUSB7")
    with pytest.raises(zq4.PortNotFound) as raised:
        zq4.Chassis(missing)
    error = raised.value
    assert isinstance(error, FileNotFoundError) and isinstance(error, ConnectionError)
    assert (error.port, error.errno) == (missing, errno.ENOENT)
    assert str(error) == (missing + ": no such port (No such file or directory); is the adapter "
                          "plugged in? zq4.serial_ports() lists the ports there are")
    assert error.text.startswith(missing + " : error occurred in class serial_port")


def test_a_busy_port_names_its_holder(sim):
    with open(sim.port, "rb", buffering=0) as held:
        fcntl.flock(held, fcntl.LOCK_EX)
        with pytest.raises(zq4.PortBusy) as raised:
            zq4.Chassis(sim.port)
    assert raised.value.holder == f"PID {os.getpid()} ({Path('/proc/self/comm').read_text().strip()})"
    assert str(raised.value).startswith(f"{sim.port} is in use by PID {os.getpid()}")
    assert raised.value.errno in (errno.EAGAIN, errno.EWOULDBLOCK)


@pytest.mark.skipif(os.geteuid() != 0, reason="needs root to connect as another user")
def test_a_port_the_user_may_not_open_is_a_permission_error(sim):
    os.chmod(sim.port, 0o600)
    code = ("import zq4, sys\n"
            "try:\n    zq4.Chassis(sys.argv[1])\n"
            "except zq4.PortPermissionDenied as e:\n"
            "    assert isinstance(e, PermissionError) and e.errno == 13, e\n"
            "    print(e)\n")
    done = subprocess.run([sys.executable, "-c", code, sim.port], user=65534, group=65534,
                          extra_groups=[], capture_output=True, text=True, timeout=60)
    if "ImportError" in done.stderr or "ModuleNotFoundError" in done.stderr:
        pytest.skip("user 65534 cannot read this build")
    assert done.returncode == 0, done.stderr
    assert done.stdout.startswith(sim.port + ": Permission denied; you may not open this port")


def test_a_hang_up_makes_moves_and_commands_offline():
    with zq4.Simulator(no_register=True, hang_up_after=1.5) as sim, zq4.Chassis(sim) as chassis:
        chassis.unlock()
        with pytest.raises(zq4.Offline) as raised:
            chassis.straight(0.1, 5, timeout=20)
        assert isinstance(raised.value, ConnectionError)
        assert str(raised.value) == (f"the chassis is offline: port {sim.port} has gone or "
                                     "stopped answering (cable, power?)")
        for call in (lambda: chassis.drive(0.1, 0), lambda: chassis.reset_odometry(),
                     lambda: chassis.drive_wheels(1, 1)):
            with pytest.raises(zq4.Offline):
                call()
        assert "state=offline" in repr(chassis)


def test_direct_driving_a_locked_chassis_is_refused(sim, chassis):
    for call in (lambda: chassis.drive(0.1, 0), lambda: chassis.drive_physical(1, 0)):
        with pytest.raises(zq4.Locked):
            call()
    assert sim.status().wheels == (0, 0)
    assert repr(chassis) == f"<zq4.Chassis port={sim.port!r} state=locked>"


def test_a_move_that_outlasts_its_timeout_is_canceled_and_stops(sim, unlocked):
    started = time.monotonic()
    with pytest.raises(zq4.Timeout) as raised:
        unlocked.straight(0.2, 5, timeout=1.0)
    assert isinstance(raised.value, TimeoutError)
    assert 0.9 < time.monotonic() - started < 3
    assert str(raised.value).startswith("the move did not end within 1 s")
    sim.wait_standing(timeout=2)
    # A move within its time ends as usual.
    unlocked.straight(0.2, 0.05, timeout=10)
    for bad in (0, -1, math.nan, math.inf):
        with pytest.raises(ValueError):
            unlocked.turn(0.5, 1, timeout=bad)
    with pytest.raises(TypeError):
        unlocked.turn(0.5, 1, timeout="1")


def test_a_second_chassis_on_the_same_port_replaces_the_first(sim):
    first = zq4.Chassis(sim.port)
    second = zq4.Chassis(sim)
    try:
        assert first.closed and not second.closed
        assert repr(first) == f"<zq4.Chassis port={sim.port!r} closed>"
        wait_until(lambda: second.state is zq4.State.locked, 3)
    finally:
        second.close()
