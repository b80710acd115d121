#!/usr/bin/env bash
# CI as it runs on a loaded build machine: a fresh clone of this repository's HEAD runs the whole
# of .ci/run (dependencies, format check, the sanitizer build from nothing, every test) while as
# many busy processes as the machine has cores compete with it for the CPU. Runs it RUNS times in
# a row (default 3), each in a clone of its own, and stops at the first failing run, whose clone
# is kept for its logs; a passing run's clone is removed. Each run's wall time and the load
# average (at its start and end, and the mean of the one-minute figure sampled every 30 s) are
# printed. The busy processes end with this script, and on their own after a bound (STRESS_BOUND,
# default an hour a run) should it be killed.
#   scripts/stress-tests.sh [RUNS]
# The clones go into STRESS_DIR (default the repository's build/ folder, so a compiler cache whose
# base folder holds the repository still finds its objects). The caller's environment goes along:
# JOBS for the build's parallelism, CMAKE_CXX_COMPILER_LAUNCHER (and _C_) for a compiler cache.
set -euo pipefail
runs=${1:-3}
root=$(cd "$(dirname "$0")/.." && pwd)
cores=$(nproc)
bound=${STRESS_BOUND:-$((runs * 3600))s}
place=${STRESS_DIR:-$root/build}
mkdir -p "$place"

busy=()
sampler=
stopBusy() {
    local pid
    [[ -n $sampler ]] && kill "$sampler" 2>/dev/null || true
    for pid in "${busy[@]}"; do kill "$pid" 2>/dev/null || true; done
    for pid in "${busy[@]}"; do wait "$pid" 2>/dev/null || true; done
    busy=()
}
trap stopBusy EXIT
for ((i = 0; i < cores; i++)); do
    timeout "$bound" sh -c 'while :; do :; done' &
    busy+=($!)
done

load() { cut -d' ' -f1-3 /proc/loadavg; }

results=()
for ((run = 1; run <= runs; run++)); do
    clone=$(mktemp -d "$place/stress.XXXXXX")
    git clone --quiet "$root" "$clone"
    samples="$clone.load"
    : >"$samples"
    (while :; do cut -d' ' -f1 /proc/loadavg >>"$samples"; sleep 30; done) &
    sampler=$!
    start=$(date +%s)
    echo "== stress run $run of $runs in $clone ($(git -C "$clone" rev-parse --short HEAD)): $cores busy processes on $cores cores, load $(load)"
    status=0
    (cd "$clone" && bash .ci/run) >"$clone.log" 2>&1 || status=$?
    kill "$sampler" 2>/dev/null || true
    wait "$sampler" 2>/dev/null || true
    sampler=
    seconds=$(($(date +%s) - start))
    mean=$(awk '{ s += $1; n++ } END { if (n) printf "%.1f", s / n; else print "?" }' "$samples")
    summary="run $run: ${seconds} s, mean load $mean (start to end: $(head -n 1 "$samples") to $(load))"
    if ((status != 0)); then
        echo "== stress run $run failed: $summary; its output: $clone.log, its clone: $clone"
        tail -n 40 "$clone.log"
        printf '%s\n' "${results[@]}"
        exit 1
    fi
    results+=("$summary")
    echo "== stress run $run passed: $summary"
    rm -rf "$clone" "$samples"
    echo "   (its output: $clone.log)"
done
echo "== $runs stress runs passed in a row on $cores cores:"
printf '%s\n' "${results[@]}"
