#!/usr/bin/env bash
# Runs the whole suite (scripts/run-tests.sh) while as many busy processes as the machine has
# cores compete with it for the CPU, as on a loaded build machine. Runs it RUNS times in a row
# (default 3) and stops at the first failing run. The busy processes end with this script, and
# on their own after a bound (STRESS_BOUND, default an hour a run) should it be killed.
#   scripts/stress-tests.sh <build folder> [RUNS]
set -euo pipefail
build=${1:?build folder}
runs=${2:-3}
scripts=$(cd "$(dirname "$0")" && pwd)
cores=$(nproc)
bound=${STRESS_BOUND:-$((runs * 3600))s}

busy=()
stopBusy() {
    local pid
    for pid in "${busy[@]}"; do kill "$pid" 2>/dev/null || true; done
    for pid in "${busy[@]}"; do wait "$pid" 2>/dev/null || true; done
    busy=()
}
trap stopBusy EXIT
for ((i = 0; i < cores; i++)); do
    timeout "$bound" sh -c 'while :; do :; done' &
    busy+=($!)
done

times=()
for ((run = 1; run <= runs; run++)); do
    start=$(date +%s)
    echo "== stress run $run of $runs: $cores busy processes on $cores cores, load $(cut -d' ' -f1-3 /proc/loadavg)"
    if ! bash "$scripts/run-tests.sh" "$build"; then
        echo "== stress run $run failed after $(($(date +%s) - start)) s (passed before it: ${times[*]:-none})"
        exit 1
    fi
    times+=("$(($(date +%s) - start))s")
    echo "== stress run $run passed in ${times[-1]}, load $(cut -d' ' -f1-3 /proc/loadavg)"
done
echo "== $runs stress runs passed in a row on $cores cores: ${times[*]}"
