#!/usr/bin/python3
"""Home Assistant's side of the bridge's discovery, from the messages a subscriber kept.

Reads one JSON object a line ({"topic", "payload"}), takes every sensor and binary_sensor
config under the discovery prefix given as the first argument (an empty payload clears
one: counted, nothing more) and checks it the way Home Assistant reads it: the topic's
pattern, the entity id's rule, no deprecated key, an origin, a device class with a unit
it takes; then renders its templates in a Jinja sandbox (value and value_json bound as HA
binds them) against every state message on its state topic. A sensor: a number gives that
number, a null gives "None" (HA's word for unknown). A problem binary_sensor: the channel's
state word "ok" gives payload_off, any other payload_on, a null "None"; its attributes
template gives that word. Prints each entity's last rendering ("<entity id> = <text>"), one
line a fault and a summary; exit 0 when none, 1 with faults, 77 without jinja2.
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
config_topic = re.compile(
    "^" + re.escape(prefix) + r"/(sensor|binary_sensor)/(?:[a-zA-Z0-9_-]+/)?[a-zA-Z0-9_-]+/config$")
entity_id = re.compile(r"^(?!.+__)(?!_)[\da-z_]+(?<!_)\.(?!_)[\da-z_]+(?<!_)$")
deprecated = {"object_id"}
# The units HA's sensor takes with each device class the bridge gives.
class_units = {
    "pressure": {"Pa", "hPa", "kPa", "MPa", "bar", "cbar", "mbar", "mmHg", "inHg", "psi", "inH2O"},
    "temperature": {"°C", "°F", "K"},
    "current": {"A", "mA"},
    "voltage": {"V", "mV", "µV", "kV", "MV"},
}
env = SandboxedEnvironment()
faults, configs, cleared, rendered = [], 0, 0, 0

# The last config a topic holds: a later empty one clears an earlier.
latest = {}
for m in messages:
    if config_topic.match(m["topic"]) or m["topic"].startswith((prefix + "/sensor/", prefix + "/binary_sensor/")):
        latest[m["topic"]] = m["payload"]

for topic, payload in latest.items():
    match = config_topic.match(topic)
    if not match:
        faults.append(f"{topic}: not a topic HA's discovery takes")
        continue
    if not payload:
        cleared += 1
        continue
    configs += 1
    domain = match.group(1)
    c = json.loads(payload)
    for key in deprecated & c.keys():
        faults.append(f"{topic}: deprecated key {key}")
    entity = c.get("default_entity_id", "")
    if not entity_id.match(entity) or not entity.startswith(domain + "."):
        faults.append(f"{topic}: default_entity_id {entity!r} is no {domain} entity id")
    origin = c.get("origin", {})
    if not all(origin.get(k) for k in ("name", "sw_version", "support_url")):
        faults.append(f"{topic}: origin {origin!r} lacks name, sw_version or support_url")
    device_class = c.get("device_class")
    if domain == "sensor" and device_class and c.get("unit_of_measurement") not in class_units.get(device_class, ()):
        faults.append(f"{topic}: device class {device_class} with unit {c.get('unit_of_measurement')!r}")
    if domain == "binary_sensor" and device_class != "problem":
        faults.append(f"{topic}: device class {device_class!r}, not problem")
    channel = re.search(r"_(ai\d)(?:_problem)?$", c["unique_id"]).group(1)
    template = env.from_string(c["value_template"])
    attributes = env.from_string(c["json_attributes_template"]) if "json_attributes_template" in c else None
    states = [s for s in messages if s["topic"] == c["state_topic"]]
    if not states:
        faults.append(f"{topic}: no state message on {c['state_topic']}")
    got = None
    for s in states:
        value_json = json.loads(s["payload"])
        got = template.render(value=s["payload"], value_json=value_json)
        rendered += 1
        if domain == "binary_sensor":
            word = value_json["states"][channel]
            want = "None" if word is None else c["payload_off"] if word == "ok" else c["payload_on"]
            if got != want:
                faults.append(f"{topic}: state {word!r} rendered {got!r}, not {want!r}")
            if attributes and json.loads(attributes.render(value=s["payload"], value_json=value_json)) != {"state": word}:
                faults.append(f"{topic}: the attributes do not give the state {word!r}")
            continue
        want = value_json["values"][channel]
        if want is None:
            if got != "None":
                faults.append(f"{topic}: null rendered {got!r}, not 'None'")
        else:
            try:
                if float(got) != float(want):
                    faults.append(f"{topic}: {want} rendered {got!r}")
            except ValueError:
                faults.append(f"{topic}: {want} rendered {got!r}, no number")
    if got is not None:
        print(f"{entity} = {got}")

for f in faults:
    print(f)
print(f"{configs} configs, {cleared} cleared, {rendered} renderings, {len(faults)} faults")
sys.exit(1 if faults or not configs else 0)
