"""Parameters by the names and units zq4ctl uses, their single-precision values, and the
odometry origin."""

import json
import math
import shutil
import struct
import subprocess
import time

import pytest

import zq4
from conftest import wait_until
from zq4.parameters import IDS, RANGES


def test_names_units_and_defaults_are_those_of_zq4ctl_params():
    zq4ctl = shutil.which("zq4ctl")
    if zq4ctl is None:
        pytest.skip("zq4ctl is not on PATH")
    rows = subprocess.run([zq4ctl, "params"], capture_output=True, text=True, check=True,
                          timeout=30).stdout.splitlines()[1:]
    # zq4ctl prints single-precision values as the shortest text that reads back the same.
    listed = {name: (int(i), unit, struct.unpack("f", struct.pack("f", float(default)))[0])
              for i, name, unit, default in (row.split() for row in rows)}
    defaults = zq4.default_parameters()
    assert listed == {name: (IDS[name], zq4.UNITS[name], defaults[name]) for name in IDS}


def test_ranges_are_those_of_the_sdk_as_zq4ctl_params_shows_them():
    zq4ctl = shutil.which("zq4ctl")
    if zq4ctl is None:
        pytest.skip("zq4ctl is not on PATH")
    rows = json.loads(subprocess.run([zq4ctl, "params", "--json"], capture_output=True,
                                     text=True, check=True, timeout=30).stdout)
    assert {row["name"]: (row["min"], row["max"]) for row in rows} == dict(RANGES)
    defaults = zq4.default_parameters()
    for name, (low, high) in RANGES.items():
        assert 2 * low <= defaults[name] <= high / 2, name


def test_values_are_set_in_single_precision_and_reset_to_the_default(chassis):
    parameters = chassis.parameters
    assert list(parameters) == list(IDS)
    assert dict(parameters) == zq4.default_parameters()
    parameters["width"] = 0.5
    assert parameters["width"] == 0.5
    parameters["width"] = 0.41
    assert parameters["width"] == 0.4099999964237213
    parameters["length"] = 0.3
    assert parameters.reset("length") == 0.3240000009536743
    assert parameters["length"] == 0.3240000009536743
    assert parameters.get("bogus") is None
    assert "wheel_radius" in parameters and "bogus" not in parameters


def test_values_outside_the_range_are_refused_with_it_and_change_nothing(chassis):
    parameters = chassis.parameters
    for name, (low, high) in RANGES.items():
        # Just inside is taken (as single precision has it), just outside is not.
        parameters[name] = low
        parameters[name] = high
        parameters[name] = (low + high) / 2
        before = parameters[name]
        below = struct.unpack("f", struct.pack("f", low))[0] * (1 - 1e-6)
        above = struct.unpack("f", struct.pack("f", high))[0] * (1 + 1e-6)
        for value in (below, above, 1e-45, 1e39, -5.0, 0.0, math.nan, math.inf, -math.inf):
            with pytest.raises(zq4.InvalidArgument) as raised:
                parameters[name] = value
            assert raised.value.text == "parameter value out of range"
            assert raised.value.code == zq4.Code.OUT_OF_RANGE
            assert isinstance(raised.value, ValueError)
            assert str(raised.value) == f"{zq4.parameters.range_text(name)}, not {value!r}"
            assert parameters[name] == before
    assert str(raised.value).startswith("max_wheel_acceleration must be from 0.1 to 1000 rad/s^2")


def test_a_refused_wheel_radius_leaves_the_chassis_standing_and_moves_as_before(sim, unlocked):
    # 1e-45 m would make a 0.3 m straight drive on for ever; it is refused, nothing moves, and
    # the next move drives its distance with the default radius.
    start = sim.wait_standing()
    with pytest.raises(zq4.InvalidArgument, match="wheel_radius must be from 0.01 to 1 m"):
        unlocked.parameters["wheel_radius"] = 1e-45
    assert unlocked.parameters["wheel_radius"] == zq4.default_parameters()["wheel_radius"]
    assert sim.wait_standing().distance == start.distance
    unlocked.straight(0.2, 0.1)
    end = sim.wait_standing()
    assert end.distance - start.distance == pytest.approx(0.1, abs=0.01)


def test_a_changed_wheel_radius_is_what_the_chassis_measures_with(sim, unlocked):
    # Wheels taken for twice their size: the chassis thinks it has driven twice as far.
    unlocked.parameters["wheel_radius"] = 0.2
    start = sim.wait_standing()
    unlocked.straight(0.4, 0.2)
    end = sim.wait_standing()
    assert end.distance - start.distance == pytest.approx(0.1, abs=0.01)
    assert unlocked.odometry().x == pytest.approx(0.2, abs=0.01)


def test_reset_odometry_makes_the_pose_the_origin(sim, unlocked):
    unlocked.straight(0.4, 0.1)
    sim.wait_standing()
    assert unlocked.odometry().x > 0.09
    unlocked.reset_odometry()
    odometry = unlocked.odometry()
    assert (odometry.x, odometry.y, odometry.theta) == (0, 0, 0)


def test_lock_and_unlock_show_in_the_state(chassis):
    assert chassis.state is zq4.State.locked
    for request, state in ((chassis.unlock, zq4.State.unlocked),
                           (chassis.lock, zq4.State.locked)):
        request()
        wait_until(lambda: chassis.state is state, 3)


def test_odometry_carries_the_time_of_its_encoder_sample(unlocked):
    # Zero until the first sample, which comes within 50 ms of connecting.
    wait_until(lambda: unlocked.odometry().time.monotonic_ns > 0, 1)
    before = unlocked.odometry()
    readings = []
    deadline = time.monotonic() + 0.6
    while time.monotonic() < deadline:
        unlocked.drive(0.3, 0)
        # The system clock's reading between two monotonic ones: a busy machine may stall
        # between the calls, and the offset is then known within the bracket only.
        readings.append((unlocked.odometry(), time.monotonic_ns(), time.time_ns(),
                         time.monotonic_ns()))
        time.sleep(0.01)
    unlocked.stop()
    assert isinstance(before.time, zq4.SampleTime)
    samples = {}
    for odometry, monotonic_ns, system_ns, monotonic_after_ns in readings:
        stamp = odometry.time
        # A sample arrives every 50 ms; on a busy machine one may come late.
        assert 0 <= monotonic_ns - stamp.monotonic_ns < 500_000_000
        # The same instant on both clocks.
        offset_ns = stamp.system_ns - stamp.monotonic_ns
        assert system_ns - monotonic_after_ns - 5_000_000 <= offset_ns
        assert offset_ns <= system_ns - monotonic_ns + 5_000_000
        assert stamp.monotonic == stamp.monotonic_ns / 1e9
        # One pose per sample.
        assert samples.setdefault(stamp.monotonic_ns, odometry.x) == odometry.x
    assert len(samples) >= 5
    poses = [samples[t] for t in sorted(samples)]
    assert poses[-1] > poses[0]
