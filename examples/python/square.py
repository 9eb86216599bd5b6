#!/usr/bin/env python3
"""Drives a square of 0.5 m sides and prints the odometry after each side.

    python3 square.py          # on a simulated ZQ4 (zq4-sim)
    python3 square.py PORT     # on the chassis at PORT, e.g. ttyUSB0

Ctrl-C stops the chassis.
"""

import math
import sys

import zq4


def show_progress(value: float) -> None:
    done = int(value * 20)
    print(f"\r  [{'#' * done}{'.' * (20 - done)}] {value:4.0%}", end="", flush=True)


def drive_square(chassis: zq4.Chassis) -> None:
    chassis.unlock()
    for side in range(1, 5):
        chassis.straight(0.3, 0.5, progress=show_progress)
        chassis.turn(0.6, math.pi / 2, progress=show_progress)
        o = chassis.odometry()
        print(f"\rside {side}: x {o.x:+.3f} m, y {o.y:+.3f} m, "
              f"heading {math.degrees(o.theta):+6.1f} deg")


def main() -> int:
    try:
        if len(sys.argv) > 1:
            with zq4.Chassis(sys.argv[1]) as chassis:
                drive_square(chassis)
        else:
            with zq4.Simulator(no_register=True) as sim, zq4.Chassis(sim) as chassis:
                print(f"simulated ZQ4 on {sim.port}")
                drive_square(chassis)
    except zq4.Error as error:
        print(f"\n{type(error).__name__}: {error}", file=sys.stderr)
        return 1
    except KeyboardInterrupt:
        print("\nstopped", file=sys.stderr)
        return 130
    return 0


if __name__ == "__main__":
    sys.exit(main())
