#!/usr/bin/env bash
# Builds everything and runs every test: the Release build's unit,
# end-to-end (through the built bundle) and tool tests; the unit and
# end-to-end tests again under AddressSanitizer and UndefinedBehaviorSanitizer;
# the concurrency tests under ThreadSanitizer; and a short run of every fuzz
# target on its seeds. At the end it lists each step's wall and CPU time
# (also in build/ci-times.txt).
#
# TESSIVAR_TESTS=release runs only the first part (the quick check while
# working); TESSIVAR_FUZZ_SECONDS sets the fuzz run per target (default 20);
# TESSIVAR_BUILD_JOBS the build and test parallelism (default: nproc).
#
# Builds never run two at once (the instrumented framework GUI module alone
# takes 2 GB to compile). While the AddressSanitizer tests run, which leave
# cores idle towards their end, the ThreadSanitizer build and tests and the
# fuzz build go on beside them at a lower priority; the fuzzers run last,
# alone, so that their fixed time gets the whole machine.
set -euo pipefail
root="$(cd "$(dirname "$0")/../.." && pwd)"
jobs="${TESSIVAR_BUILD_JOBS:-$(nproc)}"
export TESSIVAR_BUILD_JOBS="$jobs"
source "$root/tools/scripts/stage-times.sh"

"$root/tools/scripts/install-dependencies.sh"

launcher=()
if command -v ccache >/dev/null 2>&1; then
    export CCACHE_BASEDIR="$root"
    launcher=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache -DCMAKE_C_COMPILER_LAUNCHER=ccache)
fi

mkdir -p "$root/build"
export TESSIVAR_STAGE_TIMES="$root/build/ci-times.txt"
: > "$TESSIVAR_STAGE_TIMES"
runStart="$(date +%s)"
summary() {
    echo "== steps (wall: with whatever ran beside them; cpu: user + system):"
    cat "$TESSIVAR_STAGE_TIMES"
    echo "whole run          wall $(( $(date +%s) - runStart )) s" | tee -a "$TESSIVAR_STAGE_TIMES"
}
trap summary EXIT

release_build() {
    cmake -S "$root" -B "$root/build" -G Ninja -DCMAKE_BUILD_TYPE=Release "${launcher[@]}"
    cmake --build "$root/build" -j "$jobs"
}
timed "release build" release_build
timed "release tests" "$root/tools/scripts/with-display.sh" ctest --test-dir "$root/build" -j "$jobs" \
    --output-on-failure --timeout 600

if [ "${TESSIVAR_TESTS:-all}" = release ]; then
    exit 0
fi

# The AddressSanitizer build first, alone; then its tests, with the second
# lane beside them, building with half the jobs so that its compilers and the
# tests together stay well within the memory.
"$root/tools/scripts/run-sanitizer-tests.sh" asan build
secondLog="$root/build/tsan-and-fuzz-build.log"
secondJobs=$(( jobs / 2 > 2 ? jobs / 2 : 2 ))
(
    export TESSIVAR_BUILD_JOBS="$secondJobs"
    nice -n 10 "$root/tools/scripts/run-sanitizer-tests.sh" tsan &&
        nice -n 10 "$root/tools/scripts/run-fuzzers.sh" build
) > "$secondLog" 2>&1 &
second=$!
status=0
"$root/tools/scripts/run-sanitizer-tests.sh" asan test || status=$?
secondStatus=0
wait $second || secondStatus=$?
if [ $secondStatus -ne 0 ]; then
    tail -n 200 "$secondLog"
    echo "the ThreadSanitizer tests or the fuzz build failed (whole log: $secondLog)" >&2
    status=1
fi
[ $status -eq 0 ] || exit $status

export TESSIVAR_FUZZ_PARALLEL="${TESSIVAR_FUZZ_PARALLEL:-$jobs}"
timed "fuzz run" "$root/tools/scripts/run-fuzzers.sh" "${TESSIVAR_FUZZ_SECONDS:-20}"
