#!/usr/bin/env bash
# Lints, type-checks and tests the service with the environment dev-venv.sh made.
# Usage: service/check.sh <venv> lint|unit|recognition|e2e|desktop [pytest arguments...]
#   desktop: typing, the shortcut and the worker modules, with their own desktop sessions
set -euo pipefail
venv=${1:?usage: check.sh <venv> lint|unit|recognition|e2e|desktop}
what=${2:?usage: check.sh <venv> lint|unit|recognition|e2e|desktop}
shift 2
cd "$(dirname "$0")"
caches=$venv/caches
case $what in
    lint)
        "$venv/bin/ruff" check --cache-dir "$caches/ruff" src tests
        "$venv/bin/mypy" --cache-dir "$caches/mypy"
        ;;
    unit|recognition|e2e)
        "$venv/bin/python" -m pytest -p no:cacheprovider -q "tests/$what" "$@"
        ;;
    desktop)
        "$venv/bin/python" -m pytest -p no:cacheprovider -q tests/typing tests/workers tests/keys "$@"
        ;;
    *) echo "check.sh: unknown check $what" >&2; exit 2 ;;
esac
