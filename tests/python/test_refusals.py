"""What the package refuses, with which exception and the SDK's text, and that a refusal
moves nothing."""

import math
import os
import signal
import threading
import time

import pytest

import zq4

NAN = float("nan")

# name, call on a connected (locked) chassis, exception, text
REFUSALS = [
    ("locked", lambda c: c.straight(0.3, 0.2), zq4.ChassisLocked, "chassis is locked"),
    ("nan_speed", lambda c: c.straight(NAN, 1), zq4.InvalidArgument, "argument is not finite"),
    ("nan_distance", lambda c: c.straight(0.3, NAN), zq4.InvalidArgument,
     "argument is not finite"),
    ("nan_radius", lambda c: c.arc(v=0.3, r=NAN, s=1), zq4.InvalidArgument,
     "argument is not finite"),
    ("nan_drive", lambda c: c.drive(NAN, 0), zq4.InvalidArgument, "argument is not finite"),
    ("zero_speed", lambda c: c.straight(0, 1), zq4.InvalidArgument, "action never complete"),
    ("zero_turn_speed", lambda c: c.turn(0, 1), zq4.InvalidArgument, "action never complete"),
    ("zero_arc_speed", lambda c: c.arc(w=0, r=1, a=1), zq4.InvalidArgument,
     "action never complete"),
    # Zero only once narrowed to single precision, as the chassis is commanded.
    ("vanishing_speed", lambda c: c.straight(1e-50, 1), zq4.InvalidArgument,
     "action never complete"),
    # Too slow for the wire's whole pulses a second: the wheels would be commanded to stand.
    ("speed_below_one_pulse", lambda c: c.straight(0.00001, 0.0005), zq4.InvalidArgument,
     "action never complete"),
    ("turn_below_one_pulse", lambda c: c.turn(5e-5, 1), zq4.InvalidArgument,
     "action never complete"),
    ("arc_below_one_pulse", lambda c: c.arc(v=1e-5, r=1, s=1), zq4.InvalidArgument,
     "action never complete"),
    # An arc tighter than single precision: a spin in place that never covers its angle.
    ("vanishing_radius", lambda c: c.arc(v=0.3, r=1e-50, s=1), zq4.InvalidArgument,
     "action never complete"),
    ("vanishing_radius_by_angular_speed", lambda c: c.arc(w=0.3, r=1e-50, a=1),
     zq4.InvalidArgument, "action never complete"),
    ("overflowing_arc_speed", lambda c: c.arc(v=1e38, r=1, s=1), zq4.InvalidArgument,
     "action never complete"),
    ("negative_distance", lambda c: c.straight(0.3, -1), zq4.InvalidArgument,
     "action target argument must be positive"),
    ("negative_time", lambda c: c.turn_for(0.3, -1), zq4.InvalidArgument,
     "action target argument must be positive"),
    # The radius is looked at before the target.
    ("zero_radius", lambda c: c.arc(v=0.3, r=0, s=0), zq4.InvalidArgument,
     "illegal action parameter"),
]


@pytest.mark.parametrize("call, kind, text", [r[1:] for r in REFUSALS],
                         ids=[r[0] for r in REFUSALS])
def test_refused_with_the_sdk_text_and_nothing_moves(sim, chassis, call, kind, text):
    before = sim.status()
    with pytest.raises(kind) as raised:
        call(chassis)
    assert raised.value.text == text
    # The message is the words for the SDK's code.
    failure = zq4.errors.Failure(text, raised.value.code)
    assert str(raised.value) == zq4.errors.error_for(failure).message != text
    assert isinstance(raised.value, zq4.Error)
    after = sim.status()
    assert after.distance == before.distance
    assert after.wheels == (0, 0)


def test_invalid_arguments_are_value_errors():
    assert issubclass(zq4.InvalidArgument, ValueError)


@pytest.mark.parametrize("call", [
    lambda c: c.straight(0.3, 0),
    lambda c: c.turn(0, 0),
    lambda c: c.arc(w=0.3, r=1, t=0),
], ids=["straight", "turn_without_speed", "arc"])
def test_nothing_to_cover_is_done_at_once_even_locked(sim, chassis, call):
    before = sim.status()
    started = time.monotonic()
    call(chassis)
    # At once: well within one 50 ms pass of an action, with a busy machine's margin.
    assert time.monotonic() - started < 0.5
    after = sim.status()
    assert after.wheels == (0, 0) and after.distance == before.distance


@pytest.mark.parametrize("call", [
    lambda c: c.parameters["bogus"],
    lambda c: c.parameters.__setitem__("Width", 0.5),
    lambda c: c.parameters.reset("wheel-radius"),
], ids=["get", "set", "reset"])
def test_unknown_parameter_names_are_key_errors(chassis, call):
    with pytest.raises(KeyError):
        call(chassis)


def test_bad_arguments_of_arc_are_type_errors(chassis):
    for kwargs in ({"r": 1, "s": 1}, {"v": 1, "w": 1, "r": 1, "s": 1}, {"v": 1, "r": 1},
                   {"v": 1, "r": 1, "s": 1, "t": 1}):
        with pytest.raises(TypeError):
            chassis.arc(**kwargs)
    with pytest.raises(TypeError):
        chassis.straight("0.3", 1)


def test_bad_ports_fail_to_connect_with_each_reason(tmp_path):
    missing = str(tmp_path / "no-such-port")
    with pytest.raises(zq4.ConnectionFailed) as raised:
        zq4.Chassis(missing)
    assert raised.value.text.startswith(missing + " : error occurred in class serial_port")
    assert raised.value.code == zq4.Code.PORT_UNAVAILABLE

    not_a_terminal = tmp_path / "file"
    not_a_terminal.write_text("")
    with pytest.raises(zq4.ConnectionFailed) as raised:
        zq4.Chassis(str(not_a_terminal))
    assert raised.value.text.startswith(str(not_a_terminal) + " : ")


def test_a_silent_device_is_no_chassis():
    with zq4.Simulator(no_register=True, silent=True) as silent:
        with pytest.raises(zq4.NoChassis) as raised:
            zq4.Chassis(silent)
    assert raised.value.text == silent.port + " : it's not a zq4 chassis"
    assert raised.value.port == silent.port
    assert raised.value.code == zq4.Code.NOT_A_CHASSIS
    assert str(raised.value).startswith(silent.port + ": no ZQ4 chassis answered within 1 s")


def test_a_failed_connection_keeps_the_one_before(sim, chassis, tmp_path):
    with pytest.raises(zq4.ConnectionFailed):
        zq4.Chassis(str(tmp_path / "no-such-port"))
    assert not chassis.closed
    assert chassis.state is zq4.State.locked
    assert chassis.parameters["width"] == pytest.approx(0.41)


def test_a_closed_chassis_refuses_everything_but_says_offline(sim):
    chassis = zq4.Chassis(sim.port)
    chassis.close()
    chassis.close()
    assert chassis.closed
    assert chassis.state is zq4.State.offline
    for call in (lambda: chassis.odometry(), lambda: chassis.unlock(),
                 lambda: chassis.straight(0.3, 1), lambda: chassis.parameters["width"],
                 lambda: chassis.drive(0.1, 0)):
        with pytest.raises(zq4.NotConnected) as raised:
            call()
        assert raised.value.text == "chassis is closed"


def test_a_new_connection_closes_the_one_before(sim):
    first = zq4.Chassis(sim.port)
    with zq4.Simulator(no_register=True) as other:
        with zq4.Chassis(other) as second:
            assert first.closed
            assert second.port == other.port
            with pytest.raises(zq4.NotConnected):
                first.odometry()
            # Closing the replaced one leaves the new connection alone.
            first.close()
            assert second.state is zq4.State.locked
            second.odometry()


def test_ctrl_c_during_the_handshake_ends_it_at_once():
    # A silent device: the handshake would wait its whole second.
    sim = zq4.Simulator(no_register=True, silent=True)
    try:
        signalled = []

        def interrupt():
            signalled.append(time.monotonic())
            os.kill(os.getpid(), signal.SIGINT)

        timer = threading.Timer(0.3, interrupt)
        timer.start()
        with pytest.raises(KeyboardInterrupt):
            zq4.Chassis(sim.port)
        assert time.monotonic() - signalled[0] < 0.5
        timer.join()
    finally:
        sim.stop()
