#!/usr/bin/env bash
# Runs every fuzz target of a fuzz build for the given seconds, starting from its seeds in
# fuzz/corpus/<name>/ and growing a corpus under the build folder. A crash, a sanitizer report
# or a broken property fails the run; the input that did it is kept in <build>/fuzz-artifacts/.
set -euo pipefail
build=${1:?fuzz build folder}
seconds=${2:-60}
root=$(cd "$(dirname "$0")/.." && pwd)
# No allocation and free stacks in the reports (malloc_context_size=0): recording one at every
# allocation was a fifth of some targets' time, and finding a fault doesn't need them. Run the
# target on the saved input to see them (it then has ASan's defaults). Freed memory is reused
# after 16 MiB of later frees instead of 256: a dangling pointer is still caught within far more
# than an input allocates, and allocations stop taking fresh pages from the kernel for minutes
# (a page fault for most allocations: three to five times the CPU time of the targets that
# allocate most).
export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=0:abort_on_error=1:malloc_context_size=0:quarantine_size_mb=16}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}
mkdir -p "$build/fuzz-artifacts"
status=0
summary=()

# The CPU seconds this shell's finished children have used, from `times` (its second line), run
# in this shell itself: a subshell starts with no children's time.
cpu_file="$build/fuzz-artifacts/.times"
children_cpu() {
  times > "$cpu_file"
  sed -n 2p "$cpu_file" | awk '{
    total = 0
    for (i = 1; i <= 2; i++) { split($i, p, /[ms]/); total += p[1] * 60 + p[2] }
    printf "%.3f", total }'
}
shopt -s nullglob
targets=("$build"/fuzz/*Fuzz)
if [ ${#targets[@]} -eq 0 ]; then
  echo "run-fuzz: no fuzz targets in $build/fuzz" >&2
  exit 1
fi
for target in "${targets[@]}"; do
  name=$(basename "$target" Fuzz)
  corpus="$build/fuzz-corpus/$name"
  mkdir -p "$corpus"
  echo "== $name: ${seconds}s"
  log="$build/fuzz-artifacts/$name.log"
  children_cpu > "$cpu_file.before"
  cpu_before=$(cat "$cpu_file.before")
  if ! "$target" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 -max_len=65536 \
      -print_final_stats=1 -artifact_prefix="$build/fuzz-artifacts/$name-" \
      "$corpus" "$root/fuzz/corpus/$name" 2>&1 | tee "$log"; then
    echo "run-fuzz: $name failed; for the whole report: $target $build/fuzz-artifacts/$name-<input>" >&2
    status=1
  fi
  children_cpu > "$cpu_file.after"
  cpu=$(awk -v a="$cpu_before" -v b="$(cat "$cpu_file.after")" 'BEGIN { printf "%.3f", b - a }')
  runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log" | tail -n 1)
  speed=$(sed -n 's/^stat::average_exec_per_sec: *//p' "$log" | tail -n 1)
  # Inputs per CPU second don't depend on what else the machine runs, as the wall-clock
  # figure does; the start (loading the corpora) is counted in both.
  per_cpu=$(awk -v r="${runs:-0}" -v c="$cpu" 'BEGIN { if (c > 0) printf "%d", r / c; else print "?" }')
  summary+=("$(printf '%-14s %12s inputs %8s/s wall %8s/s of CPU' "$name" "${runs:-?}" "${speed:-?}" "$per_cpu")")
done
echo "== inputs per second (one target at a time; wall clock and per CPU second)"
printf '%s\n' "${summary[@]}"
exit $status
