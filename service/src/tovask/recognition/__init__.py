"""Speech recognition: decoding files, finding models, and the recogniser itself."""

import os

# The hub's client adds facts about this computer to its requests, and asks the hub for
# more, unless told not to; the service only downloads models.
os.environ.setdefault("HF_HUB_DISABLE_TELEMETRY", "1")
