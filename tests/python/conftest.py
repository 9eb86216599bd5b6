"""Fixtures: a fresh zq4-sim per test (its true pose printed every 20 ms) and a connection."""

import math
import threading
import time

import pytest

import zq4


@pytest.fixture
def sim():
    simulator = zq4.Simulator(no_register=True, status_interval=0.02)
    try:
        yield simulator
    finally:
        simulator.stop()


@pytest.fixture
def chassis(sim):
    with zq4.Chassis(sim.port) as connected:
        yield connected
        connected.resume()


@pytest.fixture
def unlocked(sim, chassis):
    chassis.unlock()
    wait_until(lambda: sim.status().states == (1, 1, 1), 3)
    return chassis


def wait_until(condition, timeout):
    deadline = time.monotonic() + timeout
    while not condition():
        if time.monotonic() > deadline:
            raise AssertionError("condition not reached in time")
        time.sleep(0.02)


def relative(start, end):
    """The pose of ``end`` seen from ``start`` (x, y, theta)."""
    dx, dy = end.x - start.x, end.y - start.y
    c, s = math.cos(start.theta), math.sin(start.theta)
    return dx * c + dy * s, dy * c - dx * s, end.theta - start.theta


class Watcher:
    """A progress callback that records its values and the threads it was called on, and
    sets an event once the progress reaches a mark."""

    def __init__(self, mark=2.0):
        self.values = []
        self.threads = set()
        self.reached = threading.Event()
        self.mark = mark

    def __call__(self, value):
        self.values.append(value)
        self.threads.add(threading.get_ident())
        if value >= self.mark:
            self.reached.set()
