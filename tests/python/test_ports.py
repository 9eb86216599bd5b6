"""serial_ports(): the ports a scan tries, in the SDK's order."""

import json
import os
import shutil
import subprocess

import pytest

import zq4


@pytest.fixture
def runtime_dir(tmp_path, monkeypatch):
    runtime = tmp_path / "runtime"
    runtime.mkdir(mode=0o700)
    monkeypatch.setenv("XDG_RUNTIME_DIR", str(runtime))
    return runtime


def test_a_registered_simulator_is_listed_as_zq4ctl_lists_it(runtime_dir):
    zq4ctl = shutil.which("zq4ctl")
    with zq4.Simulator() as sim:
        listed_here = zq4.serial_ports()
        assert listed_here[-1].startswith(str(runtime_dir / "zq4" / "ports") + "/")
        assert os.path.realpath(listed_here[-1]) == sim.port
        if zq4ctl is None:
            pytest.skip("zq4ctl is not on PATH")
        listed = subprocess.run([zq4ctl, "ports"], capture_output=True, text=True, timeout=30,
                                check=True).stdout.split()
        assert listed_here == listed
    assert zq4.serial_ports() == [p for p in listed if p != listed_here[-1]]


def test_a_registered_name_connects(runtime_dir):
    name = f"zq4-python-test-{os.getpid()}"
    with zq4.Simulator(port_name=name) as sim, zq4.Chassis(name) as chassis:
        assert chassis.port == name
        assert os.path.realpath(sim.registered_port or "") == sim.port
        assert chassis.state is zq4.State.locked


def test_a_name_in_a_ports_directory_open_to_others_is_refused_with_why(runtime_dir):
    name = f"zq4-python-untrusted-{os.getpid()}"
    ports = runtime_dir / "zq4" / "ports"
    with zq4.Simulator(port_name=name) as sim:
        assert sim.registered_port in zq4.serial_ports()
        ports.chmod(0o777)
        try:
            assert sim.registered_port not in zq4.serial_ports()
            with pytest.raises(zq4.PortPermissionDenied) as refused:
                zq4.Chassis(name)
            assert str(refused.value) == (
                f"{name}: not taken from the ports directory: {ports} is open to other users "
                f"(mode 0777), who could have registered any name in it: make it private with "
                f"'chmod 700 {ports}'")
        finally:
            ports.chmod(0o700)
        with zq4.Chassis(name) as chassis:
            assert chassis.state is zq4.State.locked


def test_verbose_ports_describe_what_zq4ctl_describes(runtime_dir):
    with zq4.Simulator(port_name=f"zq4-verbose-{os.getpid()}") as sim:
        described = zq4.serial_ports(verbose=True)
        assert [p.name for p in described] == zq4.serial_ports()
        mine = described[-1]
        assert mine.simulator and mine.device == sim.port and mine.name == sim.registered_port
        zq4ctl = shutil.which("zq4ctl")
        if zq4ctl is None:
            pytest.skip("zq4ctl is not on PATH")
        listed = json.loads(subprocess.run([zq4ctl, "ports", "--json"], capture_output=True,
                                           text=True, timeout=30, check=True).stdout)
        for port, shown in zip(described, listed):
            assert port.name == shown["name"] and port.device == shown["device"]
            assert port.by_id == shown["by_id"] and port.simulator == shown["simulator"]
            assert port.latency_timer_ms == shown["latency_timer_ms"]
