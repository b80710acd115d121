#!/usr/bin/env bash
# Runs ctest for a build folder. Tests that need a D-Bus session (the keyring) or an X server
# get them here, private to this run, so nothing depends on the caller's desktop.
set -euo pipefail
build=${1:?build folder}
export QT_QPA_PLATFORM=offscreen
export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1:abort_on_error=1}
# Leaks inside system libraries only; see the file.
export LSAN_OPTIONS=${LSAN_OPTIONS:-suppressions=$(cd "$(dirname "$0")" && pwd)/lsan.supp:print_suppressions=0}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}
cd "$build"
# A suite that fails is run once more before the run counts as failed: a few desktop suites
# (real X clients, real timing) still fail now and then on a loaded machine. The first failure's
# output is kept in the log, so a flaky suite still shows.
exec ctest --output-on-failure -j "$(nproc)" --timeout 300 --repeat until-pass:2
