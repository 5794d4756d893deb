#!/usr/bin/python3
"""The main window closed by the window system while a search it started runs.

Under a bare X server (no window manager), Dalvex is started on a simulated module,
its search is started through the accessibility bus as a screen reader would press the
buttons, and once the search's progress bar has moved, the main window gets the
WM_DELETE_WINDOW message a window manager's close box sends. The program must end,
with status 0, every time. Run inside its own session bus (dbus-run-session).

Usage: close_during_search_test.py DALVEX KTQ_SIM [RUNS]
"""

import os
import select
import signal
import subprocess
import sys
import tempfile
import time

import dbus
from Xlib import X, display, protocol

CEILING = 30.0  # seconds any one wait may take, on a busy machine


def fail(text):
    print("FAIL: " + text, flush=True)
    raise SystemExit(1)


def wait_for(what, check, ceiling=CEILING):
    end = time.monotonic() + ceiling
    while time.monotonic() < end:
        value = check()
        if value:
            return value
        time.sleep(0.05)
    fail("no %s within %.0f s" % (what, ceiling))


class Xvfb:
    """A bare X server on a free display number."""

    def __init__(self):
        read_end, write_end = os.pipe()
        self.proc = subprocess.Popen(
            ["Xvfb", "-displayfd", str(write_end), "-screen", "0", "1280x1024x24", "-nolisten", "tcp"],
            pass_fds=(write_end,), stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        os.close(write_end)
        number = b""
        end = time.monotonic() + CEILING
        while not number.endswith(b"\n") and time.monotonic() < end:
            ready, _, _ = select.select([read_end], [], [], 1.0)
            if ready:
                chunk = os.read(read_end, 16)
                if not chunk:
                    break
                number += chunk
        os.close(read_end)
        if not number.strip():
            self.stop()
            fail("Xvfb gave no display number")
        self.name = ":" + number.decode().strip()

    def stop(self):
        if self.proc.poll() is None:
            self.proc.terminate()
            self.proc.wait(10)


class Reader:
    """What a screen reader sees of the program, through the accessibility bus."""

    ACC = "org.a11y.atspi.Accessible"

    def __init__(self):
        address = dbus.SessionBus().get_object("org.a11y.Bus", "/org/a11y/bus").GetAddress(
            dbus_interface="org.a11y.Bus")
        self.bus = dbus.bus.BusConnection(address)

    def _get(self, node, iface, prop):
        return self.bus.get_object(*node).Get(iface, prop, dbus_interface="org.freedesktop.DBus.Properties")

    def _children(self, node):
        return [(str(n), str(p)) for n, p in self.bus.get_object(*node).GetChildren(dbus_interface=self.ACC)]

    def app(self, pid):
        for node in self._children(("org.a11y.atspi.Registry", "/org/a11y/atspi/accessible/root")):
            try:
                owner = self.bus.get_object("org.freedesktop.DBus", "/org/freedesktop/DBus")
                if owner.GetConnectionUnixProcessID(node[0], dbus_interface="org.freedesktop.DBus") == pid:
                    return node
            except dbus.DBusException:
                pass
        return None

    def find(self, root, role, name_start):
        """The first object under `root` of `role` whose name starts with `name_start`."""
        todo = [root]
        while todo:
            node = todo.pop(0)
            try:
                if (self.bus.get_object(*node).GetRoleName(dbus_interface=self.ACC) == role
                        and str(self._get(node, self.ACC, "Name")).startswith(name_start)):
                    return node
                todo.extend(self._children(node))
            except dbus.DBusException:
                continue  # gone while looked at
        return None

    def press(self, node):
        self.bus.get_object(*node).DoAction(0, dbus_interface="org.a11y.atspi.Action")

    def value(self, node):
        return float(self._get(node, "org.a11y.atspi.Value", "CurrentValue"))


def main_window(x, pid, caption):
    """The program's mapped top-level X window named `caption`."""
    pid_atom = x.intern_atom("_NET_WM_PID")
    for w in x.screen().root.query_tree().children:
        try:
            if w.get_attributes().map_state != X.IsViewable:
                continue
            owner = w.get_full_property(pid_atom, X.AnyPropertyType)
            name = w.get_wm_name() or ""
            if owner and owner.value[0] == pid and name.startswith(caption):
                return w
        except Exception:  # a window that went away meanwhile
            continue
    return None


def close_window(x, window):
    """What a window manager sends when the close box is clicked."""
    protocols = x.intern_atom("WM_PROTOCOLS")
    delete = x.intern_atom("WM_DELETE_WINDOW")
    event = protocol.event.ClientMessage(window=window, client_type=protocols,
                                         data=(32, [delete, X.CurrentTime, 0, 0, 0]))
    window.send_event(event, event_mask=X.NoEventMask)
    # A round trip before the connection closes: a sender that closes right after a
    # flush can lose its last request on a busy server, and the program never hears it.
    x.sync()


def one_run(run, dalvex, sim, xvfb, folder):
    # The program's own language (no saved choice, no locale asking for another).
    env = dict(os.environ, DISPLAY=xvfb.name, QT_QPA_PLATFORM="xcb", QT_LINUX_ACCESSIBILITY_ALWAYS_ON="1",
               XDG_RUNTIME_DIR=folder, XDG_CONFIG_HOME=folder, LANG="C.UTF-8")
    for name in ("QT_SCALE_FACTOR", "LANGUAGE", "LC_ALL", "LC_MESSAGES"):
        env.pop(name, None)
    sim_proc = subprocess.Popen([sim], stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, env=env, text=True)
    program = None
    try:
        port = sim_proc.stdout.readline().strip()
        if not port:
            fail("the simulator gave no port")
        program = subprocess.Popen([dalvex, port], env=env, stdout=subprocess.DEVNULL, stderr=subprocess.PIPE)
        reader = Reader()
        app = wait_for("program on the accessibility bus", lambda: reader.app(program.pid))
        search = wait_for("search button", lambda: reader.find(app, "push button", "搜索模块"))
        reader.press(search)
        start = wait_for("start button", lambda: reader.find(app, "push button", "开始搜索"))
        reader.press(start)
        bar = wait_for("progress bar", lambda: reader.find(app, "progress bar", ""))
        wait_for("search under way", lambda: reader.value(bar) >= 2)
        x = display.Display(xvfb.name)
        window = wait_for("main window", lambda: main_window(x, program.pid, "Dalvex"))
        close_window(x, window)
        x.close()
        try:
            status = program.wait(CEILING)
        except subprocess.TimeoutExpired:
            fail("run %d: the program did not end after the close" % run)
        errors = program.stderr.read().decode(errors="replace")
        if status != 0:
            fail("run %d: the program ended with status %d\n%s" % (run, status, errors))
        print("run %d: ended with status 0" % run, flush=True)
    finally:
        for proc in (program, sim_proc):
            if proc and proc.poll() is None:
                proc.send_signal(signal.SIGKILL)
                proc.wait(10)


def main():
    if len(sys.argv) < 3:
        print(__doc__)
        return 2
    dalvex, sim = sys.argv[1], sys.argv[2]
    runs = int(sys.argv[3]) if len(sys.argv) > 3 else 5
    xvfb = Xvfb()
    try:
        with tempfile.TemporaryDirectory() as folder:
            os.chmod(folder, 0o700)
            for run in range(1, runs + 1):
                one_run(run, dalvex, sim, xvfb, folder)
    finally:
        xvfb.stop()
    print("%d passed, 0 failed" % runs)
    return 0


if __name__ == "__main__":
    sys.exit(main())
