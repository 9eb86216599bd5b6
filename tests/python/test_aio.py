"""zq4.aio: moves as coroutines, cancellation that stops the wheels, the odometry stream."""

import asyncio
import os
import signal
import time

import pytest

import zq4
import zq4.aio
from conftest import wait_until
from zq4._library import lib


def test_a_move_and_the_odometry_stream(sim):
    async def main():
        async with zq4.aio.Chassis(sim) as chassis:
            assert repr(chassis) == f"<zq4.aio.Chassis port={sim.port!r} state=locked>"
            await chassis.unlock()
            seen = []
            await chassis.straight(0.3, 0.2, progress=seen.append, timeout=20)
            assert seen[-1] == 1
            stamps = []
            async for odometry in chassis.odometry_stream(20):
                stamps.append(time.monotonic())
                if len(stamps) == 10:
                    break
            assert odometry.x == pytest.approx(0.2, abs=0.03)
            assert 0.35 < stamps[-1] - stamps[0] < 1.5  # nine periods of 50 ms
        assert chassis.closed

    asyncio.run(main())


def test_cancelling_the_task_of_a_move_stops_the_wheels(sim):
    async def main():
        async with zq4.aio.Chassis(sim) as chassis:
            await chassis.unlock()
            move = asyncio.create_task(chassis.straight(0.1, 5))
            await asyncio.sleep(1.0)
            assert all(w > 0.5 for w in sim.status().wheels)  # under way
            cancelled = time.monotonic()
            move.cancel()
            with pytest.raises(asyncio.CancelledError):
                await move
            # The simulator's true wheel speeds, not the odometry.
            while any(abs(w) > 1e-3 for w in sim.status().wheels):
                assert time.monotonic() - cancelled < 2
            return time.monotonic() - cancelled

    standing = asyncio.run(main())
    # The wheels ramp down from 1 rad/s within the chassis's acceleration limit (about
    # 0.1 s); the rest is the status period and a busy machine.
    print(f"wheels standing {standing:.3f} s after the cancel")
    assert standing < 0.4, standing


def test_unlock_fails_naming_the_state_when_a_node_stays_locked():
    async def main():
        with zq4.Simulator(no_register=True, stuck_left="locked") as sim:
            async with zq4.aio.Chassis(sim) as chassis:
                with pytest.raises(zq4.Locked) as raised:
                    await chassis.unlock()
                assert str(raised.value) == ("the chassis did not become unlocked within 5 s "
                                             "(state: error)")
                await chassis.lock()
                assert chassis.state is zq4.State.locked

    asyncio.run(main())


def test_the_odometry_stream_of_a_killed_simulator_ends_with_offline(sim):
    async def main():
        seen = []
        async with zq4.aio.Chassis(sim) as chassis:
            with pytest.raises(zq4.Offline):
                # A hung-up port is offline at once; 5 s for a busy machine.
                async with asyncio.timeout(5):
                    async for odometry in chassis.odometry_stream(20):
                        seen.append(odometry)
                        if len(seen) == 3:
                            os.kill(sim.pid, signal.SIGKILL)
            assert chassis.state is zq4.State.offline
        return seen

    assert len(asyncio.run(main())) >= 3


def assert_nothing_holds(port):
    """No connection of the SDK, and the port not held by anyone."""
    assert lib.zq4_get_current_port() == b""
    assert zq4.State(lib.zq4_check_state()) is zq4.State.offline
    assert zq4.errors.port_holder(port) is None


def test_an_open_cancelled_during_the_handshake_gives_the_attempt_up():
    # Each reply comes 0.4 s late: the handshake would take that long.
    with zq4.Simulator(no_register=True, reply_delay_ms=400) as sim:
        async def main():
            chassis = zq4.aio.Chassis(sim)
            with pytest.raises(TimeoutError):
                await asyncio.wait_for(chassis.open(), 0.1)
            assert repr(chassis) == "<zq4.aio.Chassis not open>"
            assert_nothing_holds(sim.port)
            # An attempt still under way would hold the port: this one would be refused.
            async with zq4.aio.Chassis(sim) as again:
                assert again.port == sim.port and not again.closed

        asyncio.run(main())
        assert_nothing_holds(sim.port)


def test_an_open_cancelled_after_it_connected_lets_the_connection_go(sim):
    async def main():
        chassis = zq4.aio.Chassis(sim)
        opening = asyncio.create_task(chassis.open())
        await asyncio.sleep(0)  # the task has started: the connection is being made
        # The loop stands still until the SDK has connected, so the cancel comes after it.
        wait_until(lambda: lib.zq4_get_current_port() != b"", 5)
        opening.cancel()
        with pytest.raises(asyncio.CancelledError):
            await opening
        assert repr(chassis) == "<zq4.aio.Chassis not open>"
        assert_nothing_holds(sim.port)

    asyncio.run(main())
    with zq4.Chassis(sim) as again:
        assert again.port == sim.port
