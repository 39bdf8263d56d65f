"""The insertion worker of the demo: it takes part in the exchange but types nothing, so
Tovask reports that the insertion could not be confirmed and "Copy last" is the way."""

import json
import os
import sys
import time

LOG = os.path.join(os.path.expanduser("~"), ".tovask-demo", "demo.log")


def main():
    sys.stdout.write(json.dumps({"event": "ready"}) + "\n")
    sys.stdout.flush()
    line = sys.stdin.readline()
    try:
        text = json.loads(line).get("text", "")
    except ValueError:
        return 1
    with open(LOG, "a", encoding="utf-8") as log:
        log.write(time.strftime("%H:%M:%S demo service: ") + "insert: would type “%s”\n" % text)
    sys.stdout.write(json.dumps({"event": "unsupported"}) + "\n")
    return 1


if __name__ == "__main__":
    sys.exit(main())
