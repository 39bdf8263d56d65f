#!/usr/bin/env bash
# Installs what is missing, builds everything and runs every test.
# TOVASK_PRESET selects the build (default: sanitize, as in CI).
set -euo pipefail
cd "$(dirname "$0")/.."
preset=${TOVASK_PRESET:-sanitize}
scripts/install-deps.sh
cmake --preset "$preset" >/dev/null
cmake --build --preset "$preset"
ctest --preset "$preset"
