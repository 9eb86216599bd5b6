"""Moves against the simulator's true pose, and their progress reports."""

import math
import threading
import time

import pytest

import zq4

from conftest import Watcher, relative, wait_until

ONE_DEGREE = math.pi / 180

# move, expected (x, y, theta) in the start pose's frame, tolerance in m and rad
MOVES = [
    ("straight", lambda c, p: c.straight(0.5, 0.5, progress=p), (0.5, 0, 0), (0.01, ONE_DEGREE)),
    ("backwards", lambda c, p: c.straight(-0.3, 0.3, progress=p), (-0.3, 0, 0), (0.01, ONE_DEGREE)),
    ("turn", lambda c, p: c.turn(0.6, math.pi / 2, progress=p), (0, 0, math.pi / 2),
     (0.01, ONE_DEGREE)),
    # A quarter circle of radius 0.6 to the right, forwards (v = w * r = 0.3), given by
    # angular speed and angle.
    ("arc_right", lambda c, p: c.arc(w=-0.5, r=-0.6, a=math.pi / 2, progress=p),
     (0.6, -0.6, -math.pi / 2), (0.03, 3 * ONE_DEGREE)),
]


@pytest.mark.parametrize("move, expected, tolerance", [m[1:] for m in MOVES],
                         ids=[m[0] for m in MOVES])
def test_move_ends_where_the_chassis_really_is(sim, unlocked, move, expected, tolerance):
    start = sim.wait_standing()
    watcher = Watcher()
    move(unlocked, watcher)
    end = sim.wait_standing()

    x, y, theta = relative(start, end)
    metres, radians = tolerance
    assert x == pytest.approx(expected[0], abs=metres)
    assert y == pytest.approx(expected[1], abs=metres)
    assert theta == pytest.approx(expected[2], abs=radians)
    # The chassis's own odometry agrees with the truth.
    odometry = unlocked.odometry()
    assert odometry.x == pytest.approx(x, abs=0.01)
    assert odometry.y == pytest.approx(y, abs=0.01)
    assert odometry.theta == pytest.approx(theta, abs=ONE_DEGREE)

    # Progress: reported in the calling thread, from 0, never backwards, ending at exactly 1.
    assert watcher.threads == {threading.get_ident()}
    assert watcher.values[0] == 0
    assert watcher.values[-1] == 1
    assert watcher.values == sorted(watcher.values)
    assert len(watcher.values) > 10


def test_connecting_reports_progress_to_one(sim):
    import zq4

    watcher = Watcher()
    with zq4.Chassis(sim.port, progress=watcher) as chassis:
        assert chassis.port == sim.port
        assert chassis.state is zq4.State.locked
    assert watcher.threads == {threading.get_ident()}
    assert watcher.values[-1] == 1


def test_timed_move_without_speed_waits_without_moving(sim, unlocked):
    start = sim.wait_standing()
    began = time.monotonic()
    unlocked.straight_for(0, 0.5)
    assert time.monotonic() - began >= 0.45
    assert sim.status().distance == pytest.approx(start.distance, abs=1e-3)


# command, wheel speeds (left, right) in rad/s it leads to
DIRECT = [
    ("wheels", lambda c: c.drive_wheels(2, 1), (2, 1)),
    ("velocity", lambda c: c.drive(0.2, 0), (2, 2)),
    ("physical", lambda c: c.drive_physical(2, 0), (2, 2)),
]


@pytest.mark.parametrize("command, wheels", [d[1:] for d in DIRECT], ids=[d[0] for d in DIRECT])
def test_direct_driving_while_renewed_then_stop(sim, unlocked, command, wheels):
    for _ in range(25):  # half a second of statuses; a target holds for 0.5 s
        command(unlocked)
        now = sim.status()
    assert now.wheels == pytest.approx(wheels, abs=0.2)
    unlocked.stop()
    assert sim.wait_standing(2).wheels == (0, 0)


def test_adjust_rudder_turns_the_steering_and_makes_it_the_zero(sim, unlocked):
    watcher = Watcher()
    steering = []
    done = threading.Event()

    def sample():
        while not done.is_set():
            steering.append(sim.status().steering)

    sampler = threading.Thread(target=sample)
    sampler.start()
    try:
        unlocked.adjust_rudder(0.3, progress=watcher)
    finally:
        done.set()
        sampler.join()
    assert watcher.values[-1] == 1
    assert watcher.threads == {threading.get_ident()}
    assert 0.25 < max(steering) < 0.35
    # The node takes the position reached as its new zero a moment later.
    wait_until(lambda: abs(sim.status().steering) < 0.03, 2)
    unlocked.adjust_rudder(-0.3)


def test_a_turn_whose_steering_never_arrives_ends_as_stalled():
    # The steering turns at a micro-radian a second: the turn never starts.
    sim = zq4.Simulator(no_register=True, status_interval=0.02, steering_rate=1e-6)
    with sim as port, zq4.Chassis(port) as chassis:
        chassis.unlock()
        wait_until(lambda: sim.status().states == (1, 1, 1), 3)
        start = time.monotonic()
        with pytest.raises(zq4.Stalled) as raised:
            chassis.turn(0.3, 1)
        assert raised.value.text == "action stalled"
        assert 4.9 <= time.monotonic() - start < 6.0
        assert sim.status().wheels == (0, 0)
