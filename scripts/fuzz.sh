#!/usr/bin/env bash
# Builds the fuzz targets with clang (libFuzzer, ASan and UBSan) in build/fuzz and runs
# each one, starting from its seed corpus in fuzz/corpus/<target>/.
#   scripts/fuzz.sh [seconds per target] [targets run at once] [target...]
# Defaults: 25 seconds, one at a time, every target. TOVASK_FUZZ_FORKS=n runs each target
# in n processes at once (libFuzzer's fork mode) for longer local runs. Any finding (crash, sanitizer report,
# leak, timeout, memory blow-up) fails the script; its input is kept in build/fuzz/findings/.
# The targets' own standard error is closed (libical reports every parse problem there);
# libFuzzer's and the sanitizers' reports still come through.
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${1:-25}
parallel=${2:-1}
shift $(( $# < 2 ? $# : 2 ))
targets=("$@")
[ ${#targets[@]} -gt 0 ] || targets=(reply worker vocabulary calendar instancemessage buffersteps)

cmake --preset fuzz >/dev/null
cmake --build --preset fuzz

out=build/fuzz/runs
rm -rf "$out"
mkdir -p "$out" build/fuzz/findings

run() {
    local target=$1
    # The seeds stay as they are; what the fuzzer learns goes to a corpus of the run's own.
    local corpus="$out/corpus-$target"
    mkdir -p "$corpus"
    local status=0
    local forks=()
    [ "${TOVASK_FUZZ_FORKS:-1}" -le 1 ] || forks=(-fork="$TOVASK_FUZZ_FORKS" -ignore_crashes=0)
    ASAN_OPTIONS=${ASAN_OPTIONS:-abort_on_error=1} UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1} \
        nice build/fuzz/fuzz/fuzz_"$target" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 \
        -print_final_stats=1 -close_fd_mask=2 -artifact_prefix="build/fuzz/findings/$target-" "${forks[@]}" \
        "$corpus" "fuzz/corpus/$target" >"$out/$target.log" 2>&1 || status=$?
    local runs
    # The final statistics, or in fork mode the last progress line's total.
    runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$out/$target.log" | tail -1)
    [ -n "$runs" ] || runs=$(sed -n 's/^#\([0-9][0-9]*\):.*/\1/p' "$out/$target.log" | tail -1)
    if [ "$status" -eq 0 ]; then
        echo "fuzz $target: ${runs:-?} executions in ${seconds} s, no finding"
    else
        echo "fuzz $target: FINDING after ${runs:-?} executions (exit $status), see $out/$target.log" >&2
        tail -n 40 "$out/$target.log" >&2
    fi
    return "$status"
}

failed=0
pids=()
for target in "${targets[@]}"; do
    run "$target" &
    pids+=($!)
    if [ ${#pids[@]} -ge "$parallel" ]; then
        wait "${pids[0]}" || failed=1
        pids=("${pids[@]:1}")
    fi
done
for pid in "${pids[@]}"; do
    wait "$pid" || failed=1
done
exit "$failed"
