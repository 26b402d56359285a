#!/usr/bin/python3
"""The launcher's accessibility exporter against what its buses may bring:
its real window on a private Xvfb and a private session bus, where this
script plays the status service (org.a11y.Bus), another client that forges
its signals, and the screen reader on an accessibility bus of its own.

Run inside a private session bus that can start no service (dbus-run-session
with tests/data/private-bus.conf), so Debian's at-spi2-core stays out.
Usage: bus_test.py PROGRAM
"""
import os
import shutil
import subprocess
import sys
import tempfile
import time

from gi.repository import Gio, GLib

from harness import check, pump, start_x, summary

REPO = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
EXE = os.path.abspath(sys.argv[1])
BUS_CONF = os.path.join(REPO, "tests", "data", "private-bus.conf")
OBJECTS = "/org/a11y/atspi/accessible/"
WINDOW = OBJECTS + "window"

STATUS_XML = """<node>
  <interface name="org.a11y.Bus"><method name="GetAddress"><arg type="s" direction="out"/></method></interface>
  <interface name="org.a11y.Status">
    <property name="IsEnabled" type="b" access="readwrite"/>
    <property name="ScreenReaderEnabled" type="b" access="readwrite"/>
  </interface>
</node>"""


class StatusService:
    """org.a11y.Bus: says whether a reader runs and where the accessibility
    bus is; its first answer for the address comes late, and it refuses as
    many questions for it as `refusals` says."""

    def __init__(self, session, address, first_delay_ms):
        self.session, self.address, self.delay = session, address, first_delay_ms
        self.enabled = False
        self.asked_address = 0
        self.asked_status = 0
        self.refusals = 0
        info = Gio.DBusNodeInfo.new_for_xml(STATUS_XML)
        for iface in info.interfaces:
            session.register_object("/org/a11y/bus", iface, self.call, self.get, None)
        reply = session.call_sync("org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus",
                                  "RequestName", GLib.Variant("(su)", ("org.a11y.Bus", 4)), None,
                                  Gio.DBusCallFlags.NONE, 5000, None)
        assert reply.unpack()[0] == 1, "org.a11y.Bus is taken"

    def call(self, connection, sender, path, iface, method, params, invocation):
        self.asked_address += 1
        answer = lambda: invocation.return_value(GLib.Variant("(s)", (self.address,))) or False
        if self.refusals > 0:
            self.refusals -= 1
            invocation.return_dbus_error("org.freedesktop.DBus.Error.Failed", "not yet")
        elif self.asked_address == 1:
            GLib.timeout_add(self.delay, answer)
        else:
            answer()

    def get(self, connection, sender, path, iface, name):
        self.asked_status += 1
        return GLib.Variant("b", self.enabled if name == "IsEnabled" else False)

    def enable(self, on=True):
        self.enabled = on
        self.session.emit_signal(None, "/org/a11y/bus", "org.freedesktop.DBus.Properties", "PropertiesChanged",
                                 status_body("(sa{sv}as)", {"IsEnabled": GLib.Variant("b", on)}))


def status_body(signature, changed):
    return GLib.Variant(signature, ("org.a11y.Status", changed, []))


def connect(address):
    flags = Gio.DBusConnectionFlags.AUTHENTICATION_CLIENT | Gio.DBusConnectionFlags.MESSAGE_BUS_CONNECTION
    return Gio.DBusConnection.new_for_address_sync(address, flags, None, None)


def names_of(session, pid):
    """The program's connections to the session bus."""
    listed = session.call_sync("org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus", "ListNames",
                               None, None, Gio.DBusCallFlags.NONE, 5000, None).unpack()[0]
    found = []
    for name in listed:
        if not name.startswith(":"):
            continue
        try:
            owner = session.call_sync("org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus",
                                      "GetConnectionUnixProcessID", GLib.Variant("(s)", (name,)), None,
                                      Gio.DBusCallFlags.NONE, 5000, None).unpack()[0]
        except GLib.Error:
            continue
        if owner == pid:
            found.append(name)
    return found


def new_home(top):
    """A game copy and a saved state naming it; the home folder's name, and
    so the build folder shown on the start screen, holds byte 0xE9."""
    home = os.path.join(os.fsencode(top), b"h\xe9me")
    config = os.path.join(top, "config")
    game = os.path.join(top, "game")
    os.makedirs(home)
    os.makedirs(os.path.join(game, "data"))
    os.makedirs(os.path.join(config, "trelkin-launcher"))
    for name in ("HARBOR.EXE", "data/one.pak"):
        open(os.path.join(game, name), "w").close()
    with open(os.path.join(config, "trelkin-launcher", "harbor-lights.json"), "w") as f:
        f.write('{"game": "%s", "picked": []}\n' % game)
    return home, config


def start_access_bus():
    """A bus of this script's own as the accessibility bus, where it owns the registry's name."""
    daemon = subprocess.Popen(["dbus-daemon", "--config-file=" + BUS_CONF, "--print-address", "--nofork"],
                              stdout=subprocess.PIPE, text=True)
    return daemon, daemon.stdout.readline().strip()


def main():
    top = tempfile.mkdtemp(prefix="trelkin-a11y-bus-")
    xvfb, display = start_x()
    daemon, access_address = start_access_bus()
    program = None
    try:
        home, config = new_home(top)
        session_address = os.environ["DBUS_SESSION_BUS_ADDRESS"]
        session = connect(session_address)
        status = StatusService(session, access_address, 1500)
        closed = b"http://127.0.0.1:9"
        env = dict(os.environb)
        env.update({b"HOME": home, b"XDG_CONFIG_HOME": os.fsencode(config), b"DISPLAY": display.encode(),
                    b"SDL_VIDEODRIVER": b"x11", b"TRELKIN_API_HOST": closed, b"TRELKIN_WEB_HOST": closed,
                    b"TRELKIN_RAW_HOST": closed})
        program = subprocess.Popen([EXE], env=env, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        run(program, session, session_address, status, access_address)
    finally:
        if program:
            program.terminate()
            program.wait()
        for p in (daemon, xvfb):
            p.terminate()
            p.wait()
        shutil.rmtree(top, ignore_errors=True)
    return summary()


def run(program, session, session_address, status, access_address):
    embeds = []
    reader = connect(access_address)
    reader.call_sync("org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus", "RequestName",
                     GLib.Variant("(su)", ("org.a11y.atspi.Registry", 4)), None, Gio.DBusCallFlags.NONE, 5000, None)

    def embedded(connection, message, incoming):
        if incoming and message.get_member() == "Embed":
            embeds.append(message.get_sender())
        return message
    reader.add_filter(embedded)

    # The program asks the status once, at its start: then it follows the signals.
    check(pump(30, lambda: status.asked_status >= 2), "the program asks whether a reader runs")
    if not alone_off_bus(program, session, session_address, status, embeds):
        return

    status.enable()
    start = time.monotonic()
    pump(30, lambda: embeds or program.poll() is not None)
    check(bool(embeds), "the program joins though the first answer for the bus's address came 1.5 s late "
          "(in %.1f s)" % (time.monotonic() - start))
    if not embeds:
        return
    read_as_reader(program, reader, embeds[0])
    if program.poll() is None:
        rejoin(program, reader, status, embeds)


def rejoin(program, reader, status, embeds):
    """The reader goes away and comes back while the status service refuses
    to say where the bus is: the program leaves, then keeps asking."""
    def on_bus(name):
        return reader.call_sync("org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus",
                                "NameHasOwner", GLib.Variant("(s)", (name,)), None, Gio.DBusCallFlags.NONE, 5000,
                                None).unpack()[0]
    status.enable(False)
    check(pump(10, lambda: not on_bus(embeds[0])), "the program leaves the accessibility bus when readers stop")
    status.refusals = 2
    status.enable()
    pump(30, lambda: len(embeds) > 1 or program.poll() is not None)
    check(len(embeds) > 1 and status.refusals == 0,
          "readers back, the program joins again after two refused questions for the address")


def alone_off_bus(program, session, session_address, status, embeds):
    """Signals of the status interface that the status service did not send
    neither end the program nor switch its exporter on."""
    pids = names_of(session, program.pid)
    check(bool(pids), "the program is on the session bus: %r" % pids)
    forger = connect(session_address)
    owner_is_forger = GLib.Variant("(sss)", ("org.a11y.Bus", session.get_unique_name(), forger.get_unique_name()))
    enabled = {"IsEnabled": GLib.Variant("b", True)}
    forged = [
        ("a well-formed status from another client, to all", None, "(sa{sv}as)", enabled),
        ("a well-formed status from another client, to the program", pids, "(sa{sv}as)", enabled),
        ("integer keys, to all", None, "(sa{iv}as)", {1: GLib.Variant("b", True)}),
        ("integer keys, to the program", pids, "(sa{iv}as)", {1: GLib.Variant("b", True)}),
        ("a string where the boolean goes, to the program", pids, "(sa{sv}as)", {"IsEnabled": GLib.Variant("s", "1")}),
    ]
    for what, destinations, signature, changed in forged:
        for destination in destinations or [None]:
            forger.emit_signal(destination, "/org/a11y/bus", "org.freedesktop.DBus.Properties", "PropertiesChanged",
                               status_body(signature, changed))
        forger.flush_sync(None)
        pump(1.5, lambda: program.poll() is not None or status.asked_address or embeds)
        check(program.poll() is None, "%s: the program lives" % what)
        check(not status.asked_address and not embeds, "%s: the program stays off the accessibility bus" % what)
        if program.poll() is not None:
            return False
    # Only the bus itself says who owns a name.
    for destination in pids:
        forger.emit_signal(destination, "/org/freedesktop/DBus", "org.freedesktop.DBus", "NameOwnerChanged",
                           owner_is_forger)
        forger.emit_signal(destination, "/org/a11y/bus", "org.freedesktop.DBus.Properties", "PropertiesChanged",
                           status_body("(sa{sv}as)", enabled))
    forger.flush_sync(None)
    pump(1.5, lambda: program.poll() is not None or status.asked_address or embeds)
    check(program.poll() is None and not status.asked_address and not embeds,
          "a forged change of the status service's owner: the program stays off the accessibility bus")
    return program.poll() is None


def read_as_reader(program, reader, app):
    def call(path, iface, method, args=None):
        """The reply's values, or the D-Bus error's name."""
        try:
            return reader.call_sync(app, path, iface, method, args, None, Gio.DBusCallFlags.NONE, 5000,
                                    None).unpack()
        except GLib.Error as e:
            return Gio.DBusError.get_remote_error(e)

    def name(path):
        return call(path, "org.freedesktop.DBus.Properties", "Get",
                    GLib.Variant("(ss)", ("org.a11y.atspi.Accessible", "Name")))[0]

    def children():
        return [path for _, path in call(WINDOW, "org.a11y.atspi.Accessible", "GetChildren")[0]]

    # Wait for the first frame's tree.
    pump(10, lambda: len(children()) > 3)
    names = [name(path) for path in children()]
    paths = [n for n in names if "trelkin" in n and "/" in n]
    check(program.poll() is None and any("h\ufffdme" in n for n in paths),
          "a build folder named with byte 0xE9 is read with U+FFFD: %r" % paths)
    if program.poll() is not None:
        return

    button = next((p for p in children() if name(p) == "Choose what to build"), None)
    check(button is not None, "the start screen offers \"Choose what to build\"")
    if button is None:
        return
    wrong = [
        (button, "org.a11y.atspi.Action", "DoAction", GLib.Variant("(s)", ("no",))),
        (button, "org.a11y.atspi.Action", "DoAction", GLib.Variant("(ii)", (0, 0))),
        (WINDOW, "org.a11y.atspi.Accessible", "GetChildAtIndex", GLib.Variant("(s)", ("x",))),
        (WINDOW, "org.a11y.atspi.Component", "GetExtents", GLib.Variant("(s)", ("0",))),
        (WINDOW, "org.freedesktop.DBus.Properties", "Get", GLib.Variant("(is)", (0, "Name"))),
    ]
    for path, iface, method, args in wrong:
        answer = call(path, iface, method, args)
        check(answer == "org.freedesktop.DBus.Error.InvalidArgs",
              "%s%s answers InvalidArgs: %r" % (method, args.print_(False), answer))
    pump(1)
    check(button in children(), "no action ran: the start screen is still shown")

    # An action and the questions queued behind it: those are answered from
    # the screen the action led to.
    replies = []
    reader.call(app, button, "org.a11y.atspi.Action", "DoAction", GLib.Variant("(i)", (0,)), None,
                Gio.DBusCallFlags.NONE, 5000, None, lambda c, r: replies.append(("DoAction", c.call_finish(r))))
    for _ in range(10):
        reader.call(app, WINDOW, "org.a11y.atspi.Accessible", "GetChildren", None, None, Gio.DBusCallFlags.NONE, 5000,
                    None, lambda c, r: replies.append(("GetChildren", c.call_finish(r))))
    pump(10, lambda: len(replies) == 11)
    after = [r.unpack()[0] for what, r in replies if what == "GetChildren"]
    stale = [kids for kids in after if any(path == button for _, path in kids)]
    check(replies and replies[0][0] == "DoAction" and replies[0][1].unpack() == (True,) and not stale,
          "questions queued behind an action are answered from the next screen: %d of %d stale"
          % (len(stale), len(after)))


if __name__ == "__main__":
    sys.exit(main())
