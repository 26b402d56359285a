#!/usr/bin/python3
"""Time from starting the program to its first frame on the screen, for the
Linux program and the Windows program under Wine, on a private Xvfb screen.

  start_time.py LINUX_PROGRAM WINDOWS_EXE [RUNS]

A run ends when the pixel at the screen's centre (inside the centred
window) is drawn: neither the black of the empty screen nor a blank
window's white. Wine's server is started once before the runs, as it is
on a desktop where any Windows program ran before; the first Wine run,
which also starts Wine's services in the prefix, is shown apart. Prints
the median and every run in milliseconds, with the load average.
"""
import os
import statistics
import struct
import subprocess
import sys
import tempfile
import time

WIDTH, HEIGHT = 1280, 800


def centre_pixel(display):
    dump = subprocess.run(["xwd", "-root", "-silent", "-display", display], capture_output=True).stdout
    if len(dump) < 100:
        return None
    header = struct.unpack(">25I", dump[:100])
    size, bytes_per_line, colours = header[0], header[12], header[19]
    at = size + colours * 12 + (HEIGHT // 2) * bytes_per_line + (WIDTH // 2) * 4
    return tuple(dump[at:at + 3])


def first_frame(command, env, display):
    begun = time.monotonic()
    program = subprocess.Popen(command, env=env, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL,
                               start_new_session=True)
    try:
        while time.monotonic() - begun < 60:
            pixel = centre_pixel(display)
            if pixel and pixel not in ((0, 0, 0), (255, 255, 255)):
                return (time.monotonic() - begun) * 1000
            time.sleep(0.01)
        raise SystemExit(f"no frame within 60 s: {command}")
    finally:
        os.killpg(program.pid, 9)
        program.wait()
        # The screen must be empty again before the next run.
        while centre_pixel(display) not in (None, (0, 0, 0)):
            time.sleep(0.05)


def main():
    linux, exe = sys.argv[1:3]
    runs = int(sys.argv[3]) if len(sys.argv) > 3 else 5
    number = 80
    while os.path.exists(f"/tmp/.X11-unix/X{number}"):
        number += 1
    display = f":{number}"
    screen = subprocess.Popen(["Xvfb", display, "-screen", "0", f"{WIDTH}x{HEIGHT}x24", "-nolisten", "tcp"],
                              stderr=subprocess.DEVNULL)
    prefix = tempfile.mkdtemp(prefix="start-time-wine-")
    env = dict(os.environ, DISPLAY=display, WINEPREFIX=prefix, WINEDEBUG="-all",
               WINEDLLOVERRIDES="mscoree,mshtml=", LC_ALL="C.UTF-8")
    try:
        while not os.path.exists(f"/tmp/.X11-unix/X{number}"):
            time.sleep(0.05)
        wine = "/usr/lib/wine/wine64"
        subprocess.run([wine, "wineboot", "--init"], env=dict(env, DISPLAY=""), capture_output=True)
        subprocess.Popen(["wineserver", "-p"], env=env).wait()
        figures = {
            "Linux": [first_frame([linux], env, display) for _ in range(runs)],
            "Wine, first run": [first_frame([wine, exe], env, display)],
            "Wine": [first_frame([wine, exe], env, display) for _ in range(runs)],
        }
        for name, times in figures.items():
            print(f"{name}: median {statistics.median(times):.0f} ms ({', '.join(f'{t:.0f}' for t in times)})")
        ratio = statistics.median(figures["Wine"]) / statistics.median(figures["Linux"])
        print(f"Wine against Linux: {ratio:.1f} times; load average {os.getloadavg()[0]:.2f}")
    finally:
        subprocess.run(["wineserver", "-k"], env=env, capture_output=True)
        screen.kill()
        subprocess.run(["rm", "-rf", prefix])


main()
