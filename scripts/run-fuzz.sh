#!/usr/bin/env bash
# Runs every fuzz target of a fuzz build for the given seconds, starting from its seeds in
# fuzz/corpus/<name>/ and growing a corpus under the build folder. A crash, a sanitizer report
# or a broken property fails the run; the input that did it is kept in <build>/fuzz-artifacts/.
set -euo pipefail
build=${1:?fuzz build folder}
seconds=${2:-60}
root=$(cd "$(dirname "$0")/.." && pwd)
export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=0:abort_on_error=1}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}
mkdir -p "$build/fuzz-artifacts"
status=0
summary=()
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
  if ! "$target" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 -max_len=65536 \
      -print_final_stats=1 -artifact_prefix="$build/fuzz-artifacts/$name-" \
      "$corpus" "$root/fuzz/corpus/$name" 2>&1 | tee "$log"; then
    echo "run-fuzz: $name failed" >&2
    status=1
  fi
  runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log" | tail -n 1)
  speed=$(sed -n 's/^stat::average_exec_per_sec: *//p' "$log" | tail -n 1)
  summary+=("$(printf '%-14s %12s inputs %8s/s' "$name" "${runs:-?}" "${speed:-?}")")
done
echo "== inputs per second (one core each)"
printf '%s\n' "${summary[@]}"
exit $status
