#!/usr/bin/python3
"""Home Assistant's side of the bridge's discovery, from the messages a subscriber kept.

Reads one JSON object a line ({"topic", "payload"}), takes every sensor config under the
discovery prefix given as the first argument and checks it the way Home Assistant reads
it: the topic's pattern, the entity id's rule, no deprecated key, an origin; then renders
its value_template in a Jinja sandbox (value and value_json bound as HA binds them)
against every state message on its state topic: a number gives that number, a null gives
"None" (HA's word for unknown). Prints one line a fault and a summary; exit 0 when none,
1 with faults, 77 without jinja2.
"""
import json
import re
import sys

try:
    from jinja2.sandbox import SandboxedEnvironment
except ImportError:
    print("jinja2 is not installed (python3-jinja2)")
    sys.exit(77)

prefix = sys.argv[1]
messages = [json.loads(line) for line in sys.stdin if line.strip()]
config_topic = re.compile("^" + re.escape(prefix) + r"/sensor/(?:[a-zA-Z0-9_-]+/)?[a-zA-Z0-9_-]+/config$")
entity_id = re.compile(r"^(?!.+__)(?!_)[\da-z_]+(?<!_)\.(?!_)[\da-z_]+(?<!_)$")
deprecated = {"object_id"}
env = SandboxedEnvironment()
faults, configs, rendered = [], 0, 0

for m in messages:
    if not m["topic"].startswith(prefix + "/sensor/"):
        continue
    configs += 1
    topic = m["topic"]
    if not config_topic.match(topic):
        faults.append(f"{topic}: not a topic HA's discovery takes")
    c = json.loads(m["payload"])
    for key in deprecated & c.keys():
        faults.append(f"{topic}: deprecated key {key}")
    if not entity_id.match(c.get("default_entity_id", "")) or not c["default_entity_id"].startswith("sensor."):
        faults.append(f"{topic}: default_entity_id {c.get('default_entity_id')!r} is no sensor entity id")
    origin = c.get("origin", {})
    if not all(origin.get(k) for k in ("name", "sw_version", "support_url")):
        faults.append(f"{topic}: origin {origin!r} lacks name, sw_version or support_url")
    channel = "ai" + c["name"][2:]
    template = env.from_string(c["value_template"])
    states = [s for s in messages if s["topic"] == c["state_topic"]]
    if not states:
        faults.append(f"{topic}: no state message on {c['state_topic']}")
    for s in states:
        value_json = json.loads(s["payload"])
        want = value_json["values"][channel]
        got = template.render(value=s["payload"], value_json=value_json)
        rendered += 1
        if want is None:
            if got != "None":
                faults.append(f"{topic}: null rendered {got!r}, not 'None'")
        else:
            try:
                if float(got) != float(want):
                    faults.append(f"{topic}: {want} rendered {got!r}")
            except ValueError:
                faults.append(f"{topic}: {want} rendered {got!r}, no number")

for f in faults:
    print(f)
print(f"{configs} configs, {rendered} renderings, {len(faults)} faults")
sys.exit(1 if faults or not configs else 0)
