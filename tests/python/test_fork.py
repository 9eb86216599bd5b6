"""A script that forks after connecting: the child's copy of the connection is inert."""

import os
import signal
import subprocess
import sys
import time

import zq4

# Connects, forks a child that ends as given, and tells how the child ended: within the time
# the child gets, or not at all. The parent drives on afterwards.
SCRIPT = """
import os, sys, time, zq4
chassis = zq4.Chassis(sys.argv[1])
chassis.unlock()
pid = os.fork()
if pid == 0:
    if sys.argv[2] == "close":
        chassis.close()
    sys.exit(0)
deadline = time.monotonic() + 10
while time.monotonic() < deadline:
    done, status = os.waitpid(pid, os.WNOHANG)
    if done == pid:
        print("child", os.waitstatus_to_exitcode(status), flush=True)
        break
    time.sleep(0.02)
else:
    os.kill(pid, 9)
    print("child hung", flush=True)
chassis.drive(0.2, 0)
time.sleep(1)
chassis.stop()
chassis.close()
"""


def test_a_forked_child_ends_at_once_however_it_ends(sim):
    for ending in ("exit", "close"):
        start = sim.status().x
        run = subprocess.run([sys.executable, "-c", SCRIPT, sim.port, ending],
                             capture_output=True, text=True, timeout=60)
        assert run.returncode == 0, run.stderr
        assert run.stdout.splitlines()[0] == "child 0", ending
        # The parent drove on with its connection after the child's end.
        assert sim.status().x - start > 0.05, ending


def test_a_forked_child_does_not_hold_the_port_after_the_parent_closed(sim):
    chassis = zq4.Chassis(sim.port)
    pid = os.fork()
    if pid == 0:
        time.sleep(60)
        os._exit(0)
    try:
        chassis.close()
        with zq4.Chassis(sim.port) as again:
            assert again.state is not None
    finally:
        os.kill(pid, signal.SIGKILL)
        os.waitpid(pid, 0)
