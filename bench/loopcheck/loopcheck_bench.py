"""Time from `set` to capture in dalvex-cli loopcheck, against --settle.

ktq-sim plays the calibrator: each prompt on standard error is answered by a `set` on the
control FIFO (with a jitter of 0.002 mA, well inside the steadiness band), and the point's
JSON line is awaited on standard output. The module is read every 0.2 s, so a capture
comes at the settle time plus up to a read period, plus the time for the first reading in
the window to arrive.
"""
import os
import select
import statistics
import subprocess
import sys
import tempfile
import time

build, points = sys.argv[1], int(sys.argv[2])
tmp = tempfile.mkdtemp()
os.chmod(tmp, 0o700)
env = dict(os.environ, XDG_RUNTIME_DIR=tmp, XDG_CONFIG_HOME=tmp + "/config", LANG="en_US.UTF-8")
fifo = tmp + "/control"
with open(tmp + "/map.csv", "w") as f:
    f.write("address,channel,tag,signal,low,high,unit,alarm_low,alarm_high\n3,AI0,PT-101,4-20mA,0,16,bar,,\n")
sim = subprocess.Popen([build + "/sim/ktq-sim", "--control", fifo], env=env,
                       stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, text=True)
sim.stdout.readline()  # the port: the FIFO is there


def tell(line):
    with open(fifo, "w") as f:
        f.write(line + "\n")


tell("plug address=3")
tell("set 3 ai0=0,noise=0.002")


def run(settle):
    spread = [100.0 * k / (points - 1) for k in range(points)]
    cli = subprocess.Popen([build + "/cli/dalvex-cli", "loopcheck", "ktq-sim0", "-a", "3", "--channels",
                            tmp + "/map.csv", "--settle", str(settle), "--timeout", "60", "--json",
                            "--points", ",".join("%g" % p for p in spread)],
                           env=env, stdout=subprocess.PIPE, stderr=subprocess.PIPE)
    buffers = {cli.stdout.fileno(): b"", cli.stderr.fileno(): b""}

    def wait_for(fd, text, limit=120):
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
                raise SystemExit("loopcheck: no '%s' within %d s" % (text, limit))
            ready, _, _ = select.select([fd], [], [], left)
            if ready:
                chunk = os.read(fd, 4096)
                if not chunk:
                    raise SystemExit("loopcheck: the program ended early")
                buffers[fd] += chunk

    took = []
    try:
        for p in spread:
            wait_for(cli.stderr.fileno(), "(%g %%)" % p)
            sent = time.monotonic()
            tell("set 3 ai0=%.3f" % (4 + 16 * p / 100))
            row = wait_for(cli.stdout.fileno(), '"point":%g,' % p)
            took.append(row - sent)
        cli.wait(timeout=30)
    finally:
        if cli.poll() is None:
            cli.terminate()
            cli.wait()
    return took


def ms(values):
    return "%.0f ms median (%.0f–%.0f)" % (statistics.median(values) * 1000, min(values) * 1000,
                                           max(values) * 1000)


try:
    for settle in (0.5, 1.0, 2.0):
        took = run(settle)
        over = [t - settle for t in took]
        print("loopcheck, --settle %g s: set to captured line\t%s\t%d points; over the settle time: %s"
              % (settle, ms(took), points, ms(over)))
finally:
    sim.terminate()
    sim.wait()
