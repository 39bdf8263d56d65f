#!/usr/bin/env python3
"""Random recurrence rules around clock changes, with the instants python-dateutil
expands them to, read the way iCalendar reads local times: a time the clock skips
takes the offset from before the change, one it shows twice means the first.

    dateutil_oracle.py SEED COUNT

prints one JSON object a line: zone ("" for floating time), local start, rule, the
window [from, to) in seconds since the epoch and the expected starts in it, at most
twelve, each an event lasting one minute.
"""

import json
import random
import sys
from datetime import datetime, timedelta, timezone

from dateutil import rrule, tz

ZONES = [
    "America/New_York",
    "America/Los_Angeles",
    "Europe/Berlin",
    "Europe/London",
    "Australia/Sydney",
    "Australia/Lord_Howe",
    "Pacific/Chatham",
    "America/Santiago",
]
FREQUENCIES = {
    "HOURLY": rrule.HOURLY,
    "MINUTELY": rrule.MINUTELY,
    "DAILY": rrule.DAILY,
    "WEEKLY": rrule.WEEKLY,
}
DAYS = ["MO", "TU", "WE", "TH", "FR", "SA", "SU"]
DURATION = 60
MOST = 12


def changes(zone, year):
    """The local dates in `year` on which the zone's offset changes."""
    found = []
    day = datetime(year, 1, 1, 12, tzinfo=zone)
    before = day.utcoffset()
    for _ in range(366):
        day += timedelta(days=1)
        offset = day.utcoffset()
        if offset != before:
            found.append((day - timedelta(days=1)).date())
        before = offset
    return found


def instant(wall, zone):
    """The iCalendar instant of a local reading, in seconds since the epoch."""
    local = wall.replace(tzinfo=zone)
    if not tz.datetime_exists(local):
        local = tz.resolve_imaginary(local)
    return int(local.astimezone(timezone.utc).timestamp())


def one(rand, cache):
    name = rand.choice(ZONES)
    zone = tz.gettz(name)
    year = rand.randint(2020, 2030)
    key = (name, year)
    if key not in cache:
        cache[key] = changes(zone, year)
    change = rand.choice(cache[key])
    frequency = rand.choice(list(FREQUENCIES))
    parts = {}
    if frequency == "HOURLY":
        parts["INTERVAL"] = rand.choice([1, 1, 2, 3])
        days_before = rand.randint(0, 10)
    elif frequency == "MINUTELY":
        parts["INTERVAL"] = rand.choice([15, 20, 30, 45, 60, 90])
        days_before = rand.randint(0, 5)
        if rand.random() < 0.5:
            parts["BYHOUR"] = sorted(rand.sample(range(0, 6), rand.randint(1, 3)))
    elif frequency == "DAILY":
        parts["INTERVAL"] = rand.choice([1, 1, 2])
        days_before = rand.randint(0, 60)
        if rand.random() < 0.6:
            parts["BYHOUR"] = sorted(rand.sample(range(0, 5), rand.randint(1, 3)))
        if rand.random() < 0.4:
            parts["BYMINUTE"] = sorted(rand.sample([0, 15, 30, 45], rand.randint(1, 2)))
    else:
        parts["INTERVAL"] = rand.choice([1, 1, 2])
        days_before = rand.randint(0, 120)
        if rand.random() < 0.6:
            parts["BYDAY"] = sorted(rand.sample(range(7), rand.randint(1, 3)))
        if rand.random() < 0.5:
            parts["BYHOUR"] = sorted(rand.sample(range(0, 5), rand.randint(1, 2)))
    start = datetime.combine(change - timedelta(days=days_before), datetime.min.time()) + timedelta(
        hours=rand.randint(0, 4), minutes=rand.choice([0, 15, 30, 45]))
    ending = rand.random()
    window_from = instant(datetime.combine(change, datetime.min.time()), zone) - 3 * 3600
    window_to = window_from + 30 * 3600
    until = None
    if ending < 0.2:
        parts["COUNT"] = rand.randint(1, 400)
    elif ending < 0.4:
        until = window_from + rand.randint(0, 30 * 3600) // 60 * 60 + 7

    arguments = {"dtstart": start, "interval": parts["INTERVAL"]}
    for rule_part, argument in (("BYHOUR", "byhour"), ("BYMINUTE", "byminute"), ("COUNT", "count")):
        if rule_part in parts:
            arguments[argument] = parts[rule_part]
    if "BYDAY" in parts:
        arguments["byweekday"] = parts["BYDAY"]
    text = ["FREQ=" + frequency]
    for rule_part, value in parts.items():
        if rule_part == "BYDAY":
            value = ",".join(DAYS[day] for day in value)
        elif isinstance(value, list):
            value = ",".join(str(item) for item in value)
        text.append(f"{rule_part}={value}")
    if until is not None:
        text.append("UNTIL=" + datetime.fromtimestamp(until, timezone.utc).strftime("%Y%m%dT%H%M%SZ"))

    floating = rand.random() < 0.25
    starts = {instant(start, zone)}
    last_wall = datetime.fromtimestamp(window_to, timezone.utc).replace(tzinfo=None) + timedelta(days=2)
    for wall in rrule.rrule(FREQUENCIES[frequency], **arguments):
        if wall > last_wall:
            break
        seconds = instant(wall, zone)
        if until is not None and seconds > until:
            continue
        starts.add(seconds)
    kept = sorted(s for s in starts if s < window_to and s + DURATION > window_from)
    if len(kept) > MOST:
        window_to = kept[MOST - 1] + 1
        kept = kept[:MOST]
    return {
        "zone": "" if floating else name,
        "local": name,
        "start": start.strftime("%Y%m%dT%H%M%S"),
        "rule": ";".join(text),
        "from": window_from,
        "to": window_to,
        "expected": kept,
    }


def main():
    seed = int(sys.argv[1])
    count = int(sys.argv[2])
    rand = random.Random(seed)
    cache = {}
    made = 0
    while made < count:
        try:
            case = one(rand, cache)
        except ValueError:
            # dateutil refuses rules that can never match (every 90 minutes in one hour).
            continue
        print(json.dumps(case))
        made += 1


if __name__ == "__main__":
    main()
