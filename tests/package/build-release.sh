#!/usr/bin/env bash
# Builds the two programs as the package has them (the package preset) into a folder of
# its own, for a test tree whose own programs are built otherwise. Only what changed is
# rebuilt on the next run.
#
# Usage: build-release.sh <source folder> <build folder>
set -euo pipefail
source=$1
tree=$2
cd "$source"
cmake --preset package -B "$tree" >/dev/null
cmake --build "$tree"
