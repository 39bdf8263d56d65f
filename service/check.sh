#!/usr/bin/env bash
# Lints, type-checks and tests the service with the environment dev-venv.sh made.
# Usage: service/check.sh <venv> lint|unit|e2e [pytest arguments...]
set -euo pipefail
venv=${1:?usage: check.sh <venv> lint|unit|e2e}
what=${2:?usage: check.sh <venv> lint|unit|e2e}
shift 2
cd "$(dirname "$0")"
caches=$venv/caches
case $what in
    lint)
        "$venv/bin/ruff" check --cache-dir "$caches/ruff" src tests
        "$venv/bin/mypy" --cache-dir "$caches/mypy"
        ;;
    unit|e2e)
        "$venv/bin/python" -m pytest -p no:cacheprovider -q "tests/$what" "$@"
        ;;
    *) echo "check.sh: unknown check $what" >&2; exit 2 ;;
esac
