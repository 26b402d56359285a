"""What the screen-reader tests share: the checks' tally, the wait that
keeps GLib's bus work going, and a private X server for the real window."""
import os
import subprocess
import time

from gi.repository import GLib

failures = []
passes = []


def check(ok, what):
    print(("ok    " if ok else "FAIL  ") + what, flush=True)
    (passes if ok else failures).append(what)


def summary():
    """Prints the tally; the exit status for it."""
    print("%d passed, %d failed" % (len(passes), len(failures)))
    return 1 if failures else 0


def pump(seconds, until=lambda: False):
    """Lets the bus's messages arrive and be answered for at most seconds,
    or until until() holds."""
    end = time.monotonic() + seconds
    context = GLib.MainContext.default()
    while time.monotonic() < end:
        while context.iteration(False):
            pass
        if until():
            return True
        time.sleep(0.02)
    return until()


def start_x():
    """Xvfb on a free display: the process and the display's name. The
    number is read to its line's end: the server writes the line in parts,
    and ends when a part finds the pipe closed."""
    read, write = os.pipe()
    xvfb = subprocess.Popen(["Xvfb", "-displayfd", str(write), "-screen", "0", "1280x800x24", "-nolisten", "tcp"],
                            pass_fds=[write], stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    os.close(write)
    line = b""
    while not line.endswith(b"\n"):
        part = os.read(read, 64)
        if not part:
            break
        line += part
    os.close(read)
    return xvfb, ":" + line.decode().strip()
