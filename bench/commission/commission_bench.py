"""Time per module of dalvex-cli commission at 9600: plug to verified row, and where it goes.

The technician is played through ktq-sim's control FIFO: a module is plugged, its row is
awaited on standard output, it is unplugged by its new address, and the next is plugged once
the program has seen it go. The phases come from the program's status lines on standard
error, timed as they arrive: found (the quick look answered), the look at the line over
("正在把模块": a read at the new address, then the frame), row.
"""
import os
import select
import statistics
import subprocess
import sys
import tempfile
import time

build, modules = sys.argv[1], int(sys.argv[2])
tmp = tempfile.mkdtemp()
env = dict(os.environ, XDG_RUNTIME_DIR=tmp, XDG_CONFIG_HOME=tmp + "/config", LANG="C")
fifo = tmp + "/control"
sim = subprocess.Popen([build + "/sim/ktq-sim", "--control", fifo], env=env,
                       stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, text=True)
sim.stdout.readline()  # the port: the FIFO is there
cli = subprocess.Popen([build + "/cli/dalvex-cli", "commission", "ktq-sim0", "--count", str(modules),
                        "--m1", "rtu,19200,odd", "--m2", "rtu,19200,odd", "--json"],
                       env=env, stdout=subprocess.PIPE, stderr=subprocess.PIPE)


def tell(line):
    with open(fifo, "w") as f:
        f.write(line + "\n")


buffers = {cli.stdout.fileno(): b"", cli.stderr.fileno(): b""}


def wait_for(fd, text, limit=120):
    """Seconds on the clock when a line of `fd` holding `text` came."""
    end = time.monotonic() + limit
    while True:
        data = buffers[fd]
        while b"\n" in data:
            line, data = data.split(b"\n", 1)
            buffers[fd] = data
            if text.encode() in line:
                return time.monotonic()
        left = end - time.monotonic()
        if left <= 0:
            raise SystemExit("commission: no '%s' within %d s" % (text, limit))
        ready, _, _ = select.select([fd], [], [], left)
        if ready:
            chunk = os.read(fd, 4096)
            if not chunk:
                raise SystemExit("commission: the program ended early")
            buffers[fd] += chunk


whole, look, check = [], [], []
out, err = cli.stdout.fileno(), cli.stderr.fileno()
try:
    for k in range(1, modules + 1):
        plugged = time.monotonic()
        tell("plug")
        found = wait_for(err, "找到模块")
        frame = wait_for(err, "正在把模块")
        row = wait_for(out, '"address":%d,' % k)
        whole.append(row - plugged)
        look.append(frame - found)
        check.append(row - frame)
        tell("unplug %d" % k)
        if k < modules:
            wait_for(err, "模块已断开")
    cli.wait(timeout=30)
finally:
    for p in (cli, sim):
        if p.poll() is None:
            p.terminate()
            p.wait()


def ms(values):
    return "%.0f ms median (%.0f–%.0f)" % (statistics.median(values) * 1000, min(values) * 1000,
                                           max(values) * 1000)


print("commission at 9600: plug to verified row\t%s\t%d modules, each found at the factory setting"
      % (ms(whole), modules))
print("commission: look at the line before the frame\t%s\tevery address 1-255 at 9600 (the floor)" % ms(look))
print("commission: after the look, to verified row\t%s\ta read at the new address, the row \"sent\", a read "
      "of the module, the frame, 0.5 s settle, one read" % ms(check))
