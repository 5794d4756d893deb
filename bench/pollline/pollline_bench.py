"""The poll loop with a late module, and configuring through a gateway; rows for scripts/bench."""
import datetime
import json
import os
import re
import statistics
import subprocess
import sys
import time

build, rounds = sys.argv[1], int(sys.argv[2])
sim_path = os.path.join(build, "sim", "ktq-sim")
cli_path = os.path.join(build, "cli", "dalvex-cli")
period = 1.0
late = 3


def start_sim(args):
    sim = subprocess.Popen([sim_path, "--no-publish", "--line-time"] + args, stdout=subprocess.PIPE,
                           stderr=subprocess.DEVNULL, text=True)
    port = sim.stdout.readline().strip()
    return sim, port


def stop(sim):
    sim.terminate()
    sim.wait()


def row(name, value, note=""):
    print(f"{name}\t{value}\t{note}")


# --- the poll loop: period, drift, neighbours lost ---------------------------------------
modules = []
for a in (1, 2, 3, 4, 6):
    spec = f"address={a}" + (",delay=120" if a == late else "")
    modules += ["--module", spec]
sim, port = start_sim(modules)
out = subprocess.run([cli_path, "poll", port, "-a", "1,2,3,4,6", "--every", str(period), "--count", str(rounds),
                      "--json"], capture_output=True, text=True, timeout=rounds * 5 + 30).stdout
stop(sim)
starts, lost, told_late, asked = [], 0, 0, 0
for line in out.splitlines():
    r = json.loads(line)
    t = datetime.datetime.fromisoformat(r["time"]).timestamp()
    if r["address"] == 1:
        starts.append(t)
    if r["address"] == late:
        told_late += r.get("error") == "late"
    else:
        asked += 1
        lost += not r["ok"]
periods = [b - a for a, b in zip(starts, starts[1:])]
drift = (starts[-1] - starts[0]) - (len(starts) - 1) * period
row("poll, 1 late module of 5, 9600: period", f"{statistics.mean(periods) * 1000:.1f} ms mean",
    f"asked {period * 1000:.0f} ms; spread {min(periods) * 1000:.0f}-{max(periods) * 1000:.0f} ms; "
    f"drift {drift * 1000:+.0f} ms over {len(periods)} rounds")
row("poll, 1 late module of 5, 9600: neighbours", f"{lost} of {asked} lost",
    f"the late module told late {told_late} of {len(starts)} times")


# --- configure through a gateway, against the pseudo-terminal ------------------------------
def configure(gateway):
    sim, port = start_sim(["--tcp", "0"] if gateway else [])
    if gateway:
        for _ in range(5):
            m = re.search(r"tcp://[0-9.:]+", sim.stdout.readline())
            if m:
                port = m.group(0)
                break
    begin = time.monotonic()
    done = subprocess.run([cli_path, "configure", port, "--new-address", "5", "--yes"], capture_output=True,
                          text=True, timeout=300)
    took = time.monotonic() - begin
    stop(sim)
    return took if done.returncode == 0 else float("nan")


serial = [configure(False) for _ in range(3)]
network = [configure(True) for _ in range(3)]
row("configure through RTU over TCP, 9600 (loopback)", f"{statistics.median(network):.2f} s median",
    f"{min(network):.2f}-{max(network):.2f} s; on the pseudo-terminal {statistics.median(serial):.2f} s "
    f"(ratio {statistics.median(network) / statistics.median(serial):.2f})")
