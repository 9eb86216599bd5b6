"""Lock and unlock wait for the nodes to follow; a chassis that went away raises Offline."""

import os
import signal
import time

import pytest

import zq4
from conftest import wait_until

# The wait of lock() and unlock() (zq4ctl's too), and what a busy machine may add to it.
STATE_CHANGE_LIMIT = 5.0
MARGIN = 2.0


def test_unlock_and_lock_return_once_every_node_reports_it(sim, chassis):
    chassis.unlock()
    # The SDK's state and the simulated nodes' own, read after the call has returned.
    assert chassis.state is zq4.State.unlocked
    assert sim.status().states == (1, 1, 1)
    chassis.lock()
    assert chassis.state is zq4.State.locked
    assert sim.status().states == (0xFF, 0xFF, 0xFF)


@pytest.mark.parametrize("faults, call, kind, state", [
    ({"stuck_left": "locked"}, "unlock", zq4.Locked, "error"),
    ({"stuck_left": "locked", "stuck_right": "locked", "stuck_steering": "locked"}, "unlock",
     zq4.Locked, "locked"),
    ({"stuck_steering": "unlocked"}, "lock", zq4.Error, "error"),
])
def test_nodes_that_do_not_follow_fail_naming_the_state(faults, call, kind, state):
    with zq4.Simulator(no_register=True, status_interval=0.02, **faults) as sim, \
            zq4.Chassis(sim) as chassis:
        started = time.monotonic()
        with pytest.raises(zq4.Error) as raised:
            getattr(chassis, call)()
        waited = time.monotonic() - started
        assert type(raised.value) is kind
        wanted = "unlocked" if call == "unlock" else "locked"
        assert str(raised.value) == (f"the chassis did not become {wanted} within 5 s "
                                     f"(state: {state})")
        assert raised.value.port == sim.port
        assert STATE_CHANGE_LIMIT - 0.1 <= waited < STATE_CHANGE_LIMIT + MARGIN
        assert chassis.state.name == state
        assert sim.status().wheels == (0, 0)


def test_unlocking_a_chassis_whose_nodes_never_report_is_offline():
    # The encoders and the steering answer, so it connects; no node tells its state.
    with zq4.Simulator(no_register=True, no_state_replies=True) as sim, \
            zq4.Chassis(sim) as chassis:
        with pytest.raises(zq4.Offline) as raised:
            chassis.unlock()
        assert str(raised.value) == (
            f"the chassis did not become unlocked within 5 s (state: offline): port {sim.port} "
            "has gone or stopped answering (cable, power?)")


def kill(sim):
    os.kill(sim.pid, signal.SIGKILL)


def fall_silent(sim):
    """Nothing to do: the simulator stops answering by itself (stop_answering_after)."""


# How the chassis goes away, and by when (from its going) odometry() says so: a killed
# simulator hangs its terminal up at once; a silent one leaves the nodes' states to lapse
# after 2 s without a reply.
@pytest.mark.parametrize("options, go_away, limit", [
    ({}, kill, 0.5),
    ({"stop_answering_after": 2}, fall_silent, 2 + 2),
], ids=["killed", "silent"])
def test_odometry_of_a_chassis_that_went_away_raises_offline(options, go_away, limit):
    with zq4.Simulator(no_register=True, **options) as sim, zq4.Chassis(sim) as chassis:
        # A sample has come: the SDK would go on giving it.
        wait_until(lambda: chassis.odometry().time.monotonic_ns > 0, 3)
        go_away(sim)
        deadline = time.monotonic() + limit + MARGIN
        while True:
            try:
                chassis.odometry()
            except zq4.Offline as error:
                offline = error
                break
            assert time.monotonic() < deadline, "odometry() still answers"
            time.sleep(0.02)
        assert isinstance(offline, ConnectionError)
        assert str(offline) == (f"the chassis is offline: port {sim.port} has gone or stopped "
                                "answering (cable, power?)")
        assert chassis.state is zq4.State.offline
        # It stays so.
        with pytest.raises(zq4.Offline):
            chassis.odometry()
