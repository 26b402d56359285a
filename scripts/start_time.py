#!/usr/bin/python3
"""Time from starting the program to its first frame on the screen, for the
Linux program and the Windows program under Wine, on a private Xvfb screen.

  start_time.py [--floor] LINUX_PROGRAM WINDOWS_EXE [RUNS]

WINDOWS_EXE "-" leaves Wine out. --floor also times, in the same runs, the
smallest Windows programs (bench/start_floor_windows.cpp): one that starts
and ends with no window (timed to its end), a plain Win32 window, and an
SDL window set up as the launcher's. What they take is Wine's own share of
a start.

A run ends when the pixel at the screen's centre (inside the centred
window) is drawn: neither the black of the empty screen nor a blank
window's white. Wine's server is started once before the runs, as it is
on a desktop where any Windows program ran before; the first Wine run,
which also starts Wine's services in the prefix, is shown apart. Prints
the median and every run in milliseconds, with the load average; the
programs take turns run by run.

Then the breakdown: RUNS more starts of each with TRELKIN_TRACE_START=1,
each step the program reports on stderr stamped here as it arrives, so the
first line ("main") also shows the share before the program's own code
(loading its libraries; under Wine, Wine's start too). Prints each step's
median time since the start and the median of its own share.
"""
import ctypes
import os
import pathlib
import select
import statistics
import subprocess
import sys
import tempfile
import time

WIDTH, HEIGHT = 1280, 800


class Screen:
    """Reads single pixels of an X screen through libX11: reading one is
    quick, where a whole-screen dump would take longer than a start."""

    def __init__(self, display):
        self.x = ctypes.CDLL("libX11.so.6")
        self.x.XOpenDisplay.restype = ctypes.c_void_p
        self.x.XOpenDisplay.argtypes = [ctypes.c_char_p]
        self.x.XDefaultRootWindow.restype = ctypes.c_ulong
        self.x.XDefaultRootWindow.argtypes = [ctypes.c_void_p]
        self.x.XGetImage.restype = ctypes.c_void_p
        self.x.XGetImage.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_int, ctypes.c_int, ctypes.c_uint,
                                     ctypes.c_uint, ctypes.c_ulong, ctypes.c_int]
        self.x.XGetPixel.restype = ctypes.c_ulong
        self.x.XGetPixel.argtypes = [ctypes.c_void_p, ctypes.c_int, ctypes.c_int]
        self.x.XDestroyImage.argtypes = [ctypes.c_void_p]
        self.dpy = self.x.XOpenDisplay(display.encode())
        if not self.dpy:
            raise SystemExit(f"cannot open {display}")
        self.root = self.x.XDefaultRootWindow(self.dpy)

    def centre_pixel(self):
        z_pixmap, all_planes = 2, 0xFFFFFFFF
        image = self.x.XGetImage(self.dpy, self.root, WIDTH // 2, HEIGHT // 2, 1, 1, all_planes, z_pixmap)
        if not image:
            return None
        value = self.x.XGetPixel(image, 0, 0)
        self.x.XDestroyImage(image)
        return (value >> 16) & 255, (value >> 8) & 255, value & 255


def first_frame(command, env, screen):
    begun = time.monotonic()
    program = subprocess.Popen(command, env=env, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL,
                               start_new_session=True)
    try:
        while time.monotonic() - begun < 60:
            pixel = screen.centre_pixel()
            if pixel and pixel not in ((0, 0, 0), (255, 255, 255)):
                return (time.monotonic() - begun) * 1000
            time.sleep(0.002)
        raise SystemExit(f"no frame within 60 s: {command}")
    finally:
        os.killpg(program.pid, 9)
        program.wait()
        # The screen must be empty again before the next run.
        while screen.centre_pixel() not in (None, (0, 0, 0)):
            time.sleep(0.05)


def ended(command, env):
    begun = time.monotonic()
    subprocess.run(command, env=env, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, check=True)
    return (time.monotonic() - begun) * 1000


def build_floor(folder):
    """The floor programs, by name, built into folder."""
    root = pathlib.Path(__file__).resolve().parent.parent
    prefix = subprocess.run(["bash", root / "scripts/windows-deps.sh"], capture_output=True, text=True,
                            check=True).stdout.split()[-1]
    sdl = subprocess.run(["pkg-config", "--static", "--cflags", "--libs", "sdl2"], capture_output=True, text=True,
                         check=True, env=dict(os.environ, PKG_CONFIG_LIBDIR=f"{prefix}/lib/pkgconfig",
                                              PKG_CONFIG_PATH="")).stdout.split()
    kinds = {"empty": ["-DFLOOR_EMPTY"], "Win32 window": ["-DFLOOR_WIN32", "-mwindows"],
             "SDL window": ["-DFLOOR_SDL", *sdl]}
    programs = {}
    for name, options in kinds.items():
        exe = f"{folder}/floor-{name.split()[0].lower()}.exe"
        subprocess.run(["x86_64-w64-mingw32-g++-posix", "-std=c++23", "-O2", "-o", exe,
                        root / "bench/start_floor_windows.cpp", *options, "-static", "-static-libgcc",
                        "-static-libstdc++"], check=True)
        programs[name] = exe
    return programs


def traced_start(command, env):
    """The time since the start at which each step's line arrived."""
    begun = time.monotonic()
    program = subprocess.Popen(command, env=dict(env, TRELKIN_TRACE_START="1"), stdout=subprocess.DEVNULL,
                               stderr=subprocess.PIPE, start_new_session=True, bufsize=0)
    steps = {}
    try:
        # A program without the trace, or one that never draws, is given up
        # on: what it started may keep the pipe open after it ends.
        while "first frame shown" not in steps and time.monotonic() - begun < 60:
            if not select.select([program.stderr], [], [], 1)[0]:
                continue
            words = program.stderr.readline().decode(errors="replace").split(None, 2)
            if len(words) == 3 and words[0] == "start:":
                steps[words[2].strip()] = (time.monotonic() - begun) * 1000
        if "first frame shown" not in steps:
            raise SystemExit(f"no traced first frame within 60 s: {command}")
    finally:
        os.killpg(program.pid, 9)
        program.wait()
    return steps


def breakdown(name, command, env, runs):
    starts = [traced_start(command, env) for _ in range(runs)]
    print(f"{name}, step by step (median ms since the start, and the step's own share):")
    before = [0.0] * runs
    for step in starts[0]:
        at = [s.get(step, float("nan")) for s in starts]
        own = [a - b for a, b in zip(at, before)]
        print(f"  {step:20} {statistics.median(at):7.1f} {statistics.median(own):+7.1f}")
        before = at


def main():
    arguments = sys.argv[1:]
    floor = "--floor" in arguments
    if floor:
        arguments.remove("--floor")
    linux, exe = arguments[:2]
    runs = int(arguments[2]) if len(arguments) > 2 else 5
    number = 80
    while os.path.exists(f"/tmp/.X11-unix/X{number}"):
        number += 1
    display = f":{number}"
    server = subprocess.Popen(["Xvfb", display, "-screen", "0", f"{WIDTH}x{HEIGHT}x24", "-nolisten", "tcp"],
                              stderr=subprocess.DEVNULL)
    prefix = tempfile.mkdtemp(prefix="start-time-wine-")
    env = dict(os.environ, DISPLAY=display, WINEPREFIX=prefix, WINEDEBUG="-all",
               WINEDLLOVERRIDES="mscoree,mshtml=", LC_ALL="C.UTF-8")
    try:
        while not os.path.exists(f"/tmp/.X11-unix/X{number}"):
            time.sleep(0.05)
        screen = Screen(display)
        wine = "/usr/lib/wine/wine64"
        if exe != "-":
            subprocess.run([wine, "wineboot", "--init"], env=dict(env, DISPLAY=""), capture_output=True)
            subprocess.Popen(["wineserver", "-p"], env=env).wait()
        # The programs take turns, so a change in the machine's load falls on all alike.
        timed = {"Linux": lambda: first_frame([linux], env, screen)}
        if exe != "-":
            first = first_frame([wine, exe], env, screen)
            timed["Wine"] = lambda: first_frame([wine, exe], env, screen)
        if exe != "-" and floor:
            programs = build_floor(prefix)
            timed["floor, Wine, empty program to its end"] = lambda: ended([wine, programs["empty"]], env)
            for name in ("Win32 window", "SDL window"):
                timed[f"floor, Wine, {name}"] = lambda name=name: first_frame([wine, programs[name]], env, screen)
        figures = {name: [] for name in timed}
        for _ in range(runs):
            for name, run in timed.items():
                figures[name].append(run())
        if exe != "-":
            figures["Wine, first run"] = [first]
        for name, times in figures.items():
            print(f"{name}: median {statistics.median(times):.0f} ms ({', '.join(f'{t:.0f}' for t in times)})")
        if exe != "-":
            ratio = statistics.median(figures["Wine"]) / statistics.median(figures["Linux"])
            print(f"Wine against Linux: {ratio:.1f} times")
        if exe != "-" and floor:
            ratio = statistics.median(figures["floor, Wine, Win32 window"]) / statistics.median(figures["Linux"])
            print(f"the plain Win32 window under Wine against Linux: {ratio:.1f} times")
        print(f"load average {os.getloadavg()[0]:.2f}")
        breakdown("Linux", [linux], env, runs)
        if exe != "-":
            breakdown("Wine", [wine, exe], env, runs)
        print(f"load average {os.getloadavg()[0]:.2f}")
    finally:
        subprocess.run(["wineserver", "-k"], env=env, capture_output=True)
        server.kill()
        subprocess.run(["rm", "-rf", prefix])


main()
