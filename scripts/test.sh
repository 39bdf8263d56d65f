#!/usr/bin/env bash
# Installs what is missing, builds everything and runs every test, then runs each fuzz
# target for a short while (TOVASK_FUZZ_SECONDS, default 25; 0 skips them).
# TOVASK_PRESET selects the build (default: sanitize, as in CI).
set -euo pipefail
cd "$(dirname "$0")/.."
preset=${TOVASK_PRESET:-sanitize}
scripts/install-deps.sh
cmake --preset "$preset" >/dev/null
cmake --build --preset "$preset"
ctest --preset "$preset"
fuzz_seconds=${TOVASK_FUZZ_SECONDS:-25}
if [ "$fuzz_seconds" -gt 0 ]; then
    scripts/fuzz.sh "$fuzz_seconds"
fi
