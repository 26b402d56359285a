#!/usr/bin/python3
"""The launcher as a screen reader meets it: its real window on a private
Xvfb, read and driven through AT-SPI2 with pyatspi (the library Orca uses).

Run inside a private session bus (dbus-run-session), where org.a11y.Bus
starts Debian's at-spi2-core on request: scripts/a11y-test.sh does both.
Usage: reader_test.py PROGRAM
"""
import os
import shutil
import subprocess
import sys
import tempfile

from harness import check, pump, start_x, summary

REPO = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
EXE = os.path.abspath(sys.argv[1])


def enable_readers():
    """Says, as a screen reader does on start, that one listens."""
    subprocess.run(["dbus-send", "--session", "--print-reply", "--dest=org.a11y.Bus", "/org/a11y/bus",
                    "org.freedesktop.DBus.Properties.Set", "string:org.a11y.Status", "string:IsEnabled",
                    "variant:boolean:true"], check=True, stdout=subprocess.DEVNULL)


# The setup: three steps, the first two held until the test lets them end,
# so the work screen can be read at each.
SETUP = """#!/bin/sh
PROJECT=reader . ../harbor-tools/bin/steps.sh
step 1/3 "Checking the game"
while [ ! -f next1 ]; do sleep 0.05; done
step 2/3 "Compiling"
while [ ! -f next2 ]; do sleep 0.05; done
step 3/3 "Making the launcher"
mkdir -p out
printf '#!/bin/sh\\necho harbor\\n' > out/harbor.sh
chmod +x out/harbor.sh
echo "Done."
"""


def new_home(top):
    """A game copy, a saved state naming it, and sources that need no download."""
    home = os.path.join(top, "home")
    os.makedirs(os.path.join(home, "game", "data"))
    os.makedirs(os.path.join(home, ".config", "trelkin-launcher"))
    for name in ("HARBOR.EXE", "data/one.pak"):
        open(os.path.join(home, "game", name), "w").close()
    with open(os.path.join(home, ".config", "trelkin-launcher", "harbor-lights.json"), "w") as f:
        f.write('{"root": "%s/trelkin", "game": "%s/game", "picked": []}\n' % (home, home))
    project = os.path.join(home, "trelkin", "harbor-lights")
    os.makedirs(os.path.join(project, ".git"))
    with open(os.path.join(project, "setup.sh"), "w") as f:
        f.write(SETUP)
    shutil.copytree(os.path.join(REPO, "tests", "data", "projects", "harbor-tools"),
                    os.path.join(home, "trelkin", "harbor-tools"))
    os.makedirs(os.path.join(home, "trelkin", "harbor-tools", ".git"))
    return home, project


def main():
    top = tempfile.mkdtemp(prefix="trelkin-a11y-")
    xvfb, display = start_x()
    program = None
    try:
        home, project = new_home(top)
        enable_readers()
        closed = "http://127.0.0.1:9"
        env = dict(os.environ, HOME=home, XDG_CONFIG_HOME=os.path.join(home, ".config"), DISPLAY=display,
                   SDL_VIDEODRIVER="x11", TRELKIN_API_HOST=closed, TRELKIN_WEB_HOST=closed, TRELKIN_RAW_HOST=closed)
        program = subprocess.Popen([EXE], env=env, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        os.environ["DISPLAY"] = display
        run_reader(program.pid, project)
    finally:
        if program:
            program.terminate()
            program.wait()
        xvfb.terminate()
        xvfb.wait()
        shutil.rmtree(top, ignore_errors=True)
    return summary()


def run_reader(pid, project):
    import pyatspi  # connects to the accessibility bus, which exists only now

    events = []
    pyatspi.Registry.registerEventListener(
        events.append, "focus:", "object:state-changed", "object:property-change:accessible-value",
        "object:announcement", "object:children-changed")

    def ours():
        desktop = pyatspi.Registry.getDesktop(0)
        for app in desktop:
            if app is not None and app.get_process_id() == pid and app.childCount > 0:
                return app
        return None

    check(pump(60, lambda: ours() is not None), "the program shows on the accessibility bus")
    app = ours()
    if app is None:
        return
    window = app[0]

    def nodes(role):
        return [n for n in window if n is not None and n.getRole() == role] + \
               [c for n in window if n is not None and n.getRole() == pyatspi.ROLE_DIALOG for c in n
                if c.getRole() == role]

    def named(role, name):
        return next((n for n in nodes(role) if n.name == name), None)

    def enabled(node):
        return node.getState().contains(pyatspi.STATE_ENABLED)

    # The start screen.
    check(window.getRole() == pyatspi.ROLE_FRAME and window.name.startswith("Harbor Lights"),
          "the window is a frame named after the game: %r" % window.name)
    buttons = {b.name: enabled(b) for b in nodes(pyatspi.ROLE_PUSH_BUTTON)}
    check(buttons == {"Choose folder\u2026": True, "Change\u2026": True, "Choose what to build": True},
          "the start screen's buttons with their enabled states: %r" % buttons)
    labels = [n.name for n in nodes(pyatspi.ROLE_LABEL)]
    check("The folder you chose before" in labels, "the game status line is read: %r" % labels[:6])
    first = named(pyatspi.ROLE_PUSH_BUTTON, "Choose folder\u2026")
    ext = first.queryComponent().getExtents(pyatspi.DESKTOP_COORDS)
    check(ext.width == 170 and ext.height == 40, "a button's extents: %r" % ((ext.x, ext.y, ext.width, ext.height),))

    # Tab moves the keyboard's focus, and the reader hears of it.
    events.clear()
    found = subprocess.run(["xdotool", "search", "--sync", "--onlyvisible", "--pid", str(pid)], check=True,
                           capture_output=True, text=True)
    subprocess.run(["xdotool", "windowfocus", "--sync", found.stdout.split()[0], "key", "Tab"], check=True)
    focused = lambda: [e for e in events if e.type.startswith("focus") and e.source.name == "Choose folder\u2026"]
    check(pump(5, lambda: focused()), "Tab raises a focus event on the first button")
    check(named(pyatspi.ROLE_PUSH_BUTTON, "Choose folder\u2026").getState().contains(pyatspi.STATE_FOCUSED),
          "the first button's state says focused")

    # The Action interface presses what a click presses.
    named(pyatspi.ROLE_PUSH_BUTTON, "Choose what to build").queryAction().doAction(0)
    check(pump(5, lambda: len(nodes(pyatspi.ROLE_CHECK_BOX)) == 3), "\"Choose what to build\" leads to three tiles")
    check(window.description == "What to build", "the window describes the screen: %r" % window.description)
    tiles = {t.name: t.getState().contains(pyatspi.STATE_CHECKED) for t in nodes(pyatspi.ROLE_CHECK_BOX)}
    check(tiles == {"High-resolution textures: about 2 GB more": False, "Remastered music": False,
                    "Level editor: adds a second Play button": False}, "the tiles are unticked check boxes: %r" % tiles)
    music = named(pyatspi.ROLE_CHECK_BOX, "Remastered music")
    music.queryAction().doAction(0)
    check(pump(5, lambda: music.getState().contains(pyatspi.STATE_CHECKED)), "pressing a tile ticks it")

    # A build: the progress bar rises and each step is said.
    events.clear()
    named(pyatspi.ROLE_PUSH_BUTTON, "Build 1").queryAction().doAction(0)
    said = lambda: [e.any_data for e in events if e.type == "object:announcement"]
    bar = lambda: next(iter(nodes(pyatspi.ROLE_PROGRESS_BAR)), None)
    values = []
    for n, step in enumerate(["Checking the game", "Compiling", "Making the launcher"], start=1):
        line = "Step %d of 3:  %s" % (n, step)
        check(pump(10, lambda: line in said()), "%r is announced" % line)
        if n < 3:
            values.append(bar().queryValue().currentValue)
            open(os.path.join(project, "next%d" % n), "w").close()
    check(pump(10, lambda: "Ready to play" in said()), "the end of the build is announced: %r" % said())
    check(len(values) == 2 and 0 < values[0] < values[1], "the progress bar's value rises: %r" % values)
    sent = [e for e in events if e.type == "object:property-change:accessible-value"]
    check(len(sent) >= 2, "each rise is sent as a value change: %d sent" % len(sent))


if __name__ == "__main__":
    sys.exit(main())
