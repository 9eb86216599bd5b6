"""Blocking SDK calls with progress reports in the caller's thread.

A move blocks in the SDK until it ends. The call runs on a helper thread (ctypes releases
the GIL for it) while the calling thread watches the progress the SDK writes and hands each
new value to the caller's callback. So the callback runs in the thread that asked for the
move, Ctrl-C reaches that thread while the chassis moves, and other threads can pause,
resume or cancel in the meantime.
"""

from __future__ import annotations

import ctypes
import threading
import time
from typing import Any, Callable, Dict, Optional

ProgressCallback = Callable[[float], None]
# A flat function bound to its arguments but the progress pointer; gives a handler id.
FlatCall = Callable[[Any], Any]

# How often the progress is looked at: the SDK advances a move every 50 ms.
POLL_SECONDS = 0.05


def _clamped(value: float) -> float:
    # The SDK may write a last value a little above 1.
    return min(max(value, 0.0), 1.0)


class Expired(Exception):
    """The call did not end before its deadline; it has been interrupted and has ended."""


class GivenUp(Exception):
    """Another thread gave the call up (``give_up`` was set); it has been interrupted and has
    ended."""


def run(
    call: FlatCall,
    progress: Optional[ProgressCallback],
    interrupt: Callable[[], None],
    abandon: Callable[[int], None],
    name: str,
    deadline: Optional[float] = None,
    give_up: Optional[threading.Event] = None,
) -> int:
    """Runs ``call(progress_pointer)`` on a helper thread and returns its handler id.

    ``progress`` gets the value (0 to 1) in this thread whenever it has changed, the last
    one after the call has ended. When this thread is interrupted (an exception from the
    callback, KeyboardInterrupt), ``interrupt`` is called until the call has ended, its
    handler id goes to ``abandon``, and the exception goes on. When ``time.monotonic()``
    passes ``deadline`` first, the same happens and :class:`Expired` is raised; when another
    thread sets ``give_up`` first, the same with :class:`GivenUp`.
    """
    value = ctypes.c_double(0.0)
    outcome: Dict[str, Any] = {}

    # Ended is told by an event, not by Thread.join: on some Python versions a join that
    # Ctrl-C interrupts marks the thread as ended although it still runs.
    ended = threading.Event()

    def work() -> None:
        try:
            outcome["id"] = call(ctypes.pointer(value))
        except BaseException as error:  # handed to the caller's thread
            outcome["error"] = error
        finally:
            ended.set()

    helper = threading.Thread(target=work, name=name, daemon=True)
    helper.start()
    reported = None
    try:
        while True:
            done = ended.is_set()
            if progress is not None:
                now = _clamped(value.value)
                if now != reported:
                    reported = now
                    progress(now)
            if done:
                break
            if deadline is not None and time.monotonic() >= deadline:
                raise Expired()
            if give_up is not None and give_up.is_set():
                raise GivenUp()
            wait = POLL_SECONDS
            if deadline is not None:
                wait = max(0.0, min(wait, deadline - time.monotonic()))
            ended.wait(wait)
    except BaseException:
        # Repeated: an interruption can come before the call has really begun.
        while not ended.is_set():
            interrupt()
            ended.wait(POLL_SECONDS)
        if "id" in outcome:
            abandon(outcome["id"])
        raise
    if "error" in outcome:
        raise outcome["error"]
    return int(outcome["id"])
