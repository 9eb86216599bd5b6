"""A move blocks its caller only: other threads cancel, pause and resume it, and leaving a
`with` block on an exception stops the chassis and closes the connection."""

import signal
import threading
import time

import pytest

import zq4
from conftest import Watcher


def in_thread(work):
    """Runs work() on a thread; join() gives its exception (or None)."""
    outcome = {}

    def run():
        try:
            work()
            outcome["error"] = None
        except BaseException as error:  # handed to the test
            outcome["error"] = error

    thread = threading.Thread(target=run)
    thread.start()

    def join(timeout=10):
        thread.join(timeout)
        assert not thread.is_alive(), "the thread is still running"
        return outcome["error"]

    return join


@pytest.mark.parametrize("end", [lambda c: c.cancel(), lambda c: c.stop()],
                         ids=["cancel", "stop"])
def test_cancel_from_another_thread_ends_the_move_and_stops(sim, unlocked, end):
    watcher = Watcher(mark=0.05)
    returned = {}

    def cancel_when_moving():
        assert watcher.reached.wait(10)
        end(unlocked)
        returned["distance"] = sim.status().distance

    join = in_thread(cancel_when_moving)
    with pytest.raises(zq4.Canceled) as raised:
        unlocked.straight(0.4, 3, progress=watcher)
    assert join() is None
    assert raised.value.text == "action canceled"
    standing = sim.wait_standing(3)
    assert standing.distance < 1
    # The stop command went out: the chassis halted within a short braking distance.
    assert standing.distance - returned["distance"] < 0.1
    # The move let go of the chassis: the next one runs.
    unlocked.straight(0.3, 0.05)


def test_pause_holds_the_move_and_resume_finishes_it(sim, unlocked):
    watcher = Watcher(mark=0.3)
    seen = {}

    def pause_and_resume():
        assert watcher.reached.wait(10)
        unlocked.pause()
        seen["paused"] = unlocked.paused
        held = sim.wait_standing(3)
        progress = watcher.values[-1]
        time.sleep(0.5)
        seen["still"] = sim.status()
        seen["progress"] = (progress, watcher.values[-1])
        seen["held"] = held
        unlocked.resume()

    start = sim.wait_standing()
    join = in_thread(pause_and_resume)
    unlocked.straight(0.4, 0.6, progress=watcher)
    assert join() is None
    assert seen["paused"] is True
    assert not unlocked.paused
    held_progress, later_progress = seen["progress"]
    assert 0.3 <= held_progress < 1
    assert later_progress == held_progress
    assert seen["still"].distance == pytest.approx(seen["held"].distance, abs=1e-3)
    assert watcher.values[-1] == 1
    assert watcher.values == sorted(watcher.values)
    # The whole amount is covered (the stop and restart cost some accuracy).
    end = sim.wait_standing()
    assert 0.59 <= end.distance - start.distance <= 0.7


def test_a_second_command_during_a_move_is_busy(unlocked):
    watcher = Watcher(mark=0.05)
    refusals = []

    def interfere():
        assert watcher.reached.wait(10)
        for call in (lambda: unlocked.drive(0.1, 0), lambda: unlocked.turn(0.5, 1)):
            with pytest.raises(zq4.Busy) as raised:
                call()
            refusals.append(raised.value.text)
        unlocked.cancel()

    join = in_thread(interfere)
    with pytest.raises(zq4.Canceled):
        unlocked.straight(0.4, 3, progress=watcher)
    assert join() is None
    assert refusals == ["another action is invoking"] * 2


def test_an_exception_in_the_progress_callback_cancels_the_move(sim, unlocked):
    def fail_midway(value):
        if value > 0.1:
            raise RuntimeError("enough")

    with pytest.raises(RuntimeError, match="enough"):
        unlocked.straight(0.4, 3, progress=fail_midway)
    assert sim.wait_standing(3).distance < 1
    unlocked.straight(0.3, 0.05)


def test_leaving_the_block_on_an_exception_stops_and_closes(sim):
    watcher = Watcher(mark=0.05)
    with pytest.raises(RuntimeError, match="in the block"):
        with zq4.Chassis(sim.port) as chassis:
            chassis.unlock()
            join = in_thread(lambda: chassis.straight(0.4, 3, progress=watcher))
            assert watcher.reached.wait(10)
            raise RuntimeError("in the block")
    assert isinstance(join(), zq4.Canceled)
    assert chassis.closed
    with pytest.raises(zq4.NotConnected):
        chassis.odometry()
    assert sim.wait_standing(3).distance < 1
    # The port is free again.
    with zq4.Chassis(sim.port) as again:
        assert again.state is not zq4.State.offline


def test_ctrl_c_during_a_move_cancels_it(sim, unlocked):
    watcher = Watcher(mark=0.05)

    def interrupt():
        assert watcher.reached.wait(10)
        signal.pthread_kill(threading.main_thread().ident, signal.SIGINT)

    assert threading.current_thread() is threading.main_thread()
    # A background job may have started with SIGINT ignored.
    before = signal.signal(signal.SIGINT, signal.default_int_handler)
    try:
        join = in_thread(interrupt)
        with pytest.raises(KeyboardInterrupt):
            unlocked.straight(0.4, 3, progress=watcher)
    finally:
        signal.signal(signal.SIGINT, before)
    assert join() is None
    assert sim.wait_standing(3).distance < 1
    unlocked.straight(0.3, 0.05)


def test_an_interrupted_connection_is_let_go(sim):
    def interrupt_at_the_end(value):
        if value == 1:
            raise KeyboardInterrupt

    with pytest.raises(KeyboardInterrupt):
        zq4.Chassis(sim.port, progress=interrupt_at_the_end)
    # The port is free: nothing holds it open any more.
    with zq4.Chassis(sim.port) as again:
        assert again.port == sim.port
