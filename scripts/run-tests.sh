#!/usr/bin/env bash
# Runs ctest for a build folder. Tests that need a D-Bus session (the keyring) or an X server
# get them here, private to this run, so nothing depends on the caller's desktop.
#
# Every suite runs once: a failure fails the run, unless the suite is in test-quarantine.txt
# (next to this script), whose failures are printed and named on a line of their own.
set -euo pipefail
build=${1:?build folder}
scripts=$(cd "$(dirname "$0")" && pwd)
export QT_QPA_PLATFORM=offscreen
# Freed memory is filled (the first 4 KiB of each block) with a byte that makes a bad pointer:
# a freed object read from code the sanitizer does not instrument (Qt) then fails instead of
# still holding its old bytes. The caller's options come last and win.
export ASAN_OPTIONS="detect_leaks=1:abort_on_error=1:max_free_fill_size=4096:free_fill_byte=85${ASAN_OPTIONS:+:$ASAN_OPTIONS}"
# Leaks inside system libraries only; see the file.
export LSAN_OPTIONS=${LSAN_OPTIONS:-suppressions=$scripts/lsan.supp:print_suppressions=0}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}

quarantined=()
while IFS= read -r line; do
    line=${line%%#*}
    line=${line//[[:space:]]/}
    [[ -n $line ]] && quarantined+=("$line")
done <"$scripts/test-quarantine.txt"

# An entry names a ctest suite, or a whole program's suites as "<Program>.".
isQuarantined() {
    local entry
    for entry in "${quarantined[@]}"; do
        [[ $1 == "$entry" || ($entry == *. && $1 == "$entry"*) ]] && return 0
    done
    return 1
}

cd "$build"
failedLog=Testing/Temporary/LastTestsFailed.log
rm -f "$failedLog"
status=0
ctest --output-on-failure -j "$(nproc)" --timeout 300 || status=$?
((status == 0)) && exit 0
# No list of failed tests: ctest itself failed (no tests, a bad build folder).
[[ -s $failedLog ]] || exit "$status"

counted=()
excused=()
while IFS= read -r line; do
    name=${line#*:}
    if isQuarantined "$name"; then excused+=("$name"); else counted+=("$name"); fi
done <"$failedLog"
if ((${#excused[@]})); then
    echo "Quarantined, so not counted (see scripts/test-quarantine.txt): ${excused[*]}"
fi
if ((${#counted[@]})); then
    echo "Failed: ${counted[*]}"
    exit 1
fi
exit 0
