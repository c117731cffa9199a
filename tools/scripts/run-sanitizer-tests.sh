#!/usr/bin/env bash
# Runs the tests under the sanitizers, each build in a directory of its own:
#   asan  unit and end-to-end tests with AddressSanitizer and
#         UndefinedBehaviorSanitizer (build-sanitize, -DTESSIVAR_SANITIZE=ON)
#   tsan  the concurrency tests with ThreadSanitizer (build-tsan,
#         -DTESSIVAR_TSAN=ON); a data race fails the run
#
#   tools/scripts/run-sanitizer-tests.sh [asan|tsan|all]      (default: all)
#
# TESSIVAR_BUILD_JOBS sets the build and test parallelism (default: nproc).
# ccache is used when it is installed.
set -euo pipefail
root="$(cd "$(dirname "$0")/../.." && pwd)"
mode="${1:-all}"
jobs="${TESSIVAR_BUILD_JOBS:-$(nproc)}"

case "$mode" in
    asan|tsan|all) ;;
    *) echo "usage: $0 [asan|tsan|all]" >&2; exit 2 ;;
esac

"$root/tools/scripts/install-dependencies.sh"

launcher=()
if command -v ccache >/dev/null 2>&1; then
    export CCACHE_BASEDIR="$root"
    launcher=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache -DCMAKE_C_COMPILER_LAUNCHER=ccache)
fi

configure_and_build() {
    local dir="$1"; shift
    local option="$1"; shift
    cmake -S "$root" -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo "$option" "${launcher[@]}"
    cmake --build "$dir" -j "$jobs" --target "$@"
}

if [ "$mode" = asan ] || [ "$mode" = all ]; then
    # Any report ends the test that caused it; leaks are reported at exit.
    export ASAN_OPTIONS="detect_leaks=1:detect_stack_use_after_return=1:check_initialization_order=1:strict_init_order=1"
    export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"
    export LSAN_OPTIONS="suppressions=$root/tools/scripts/lsan-suppressions.txt:print_suppressions=0"
    configure_and_build "$root/build-sanitize" -DTESSIVAR_SANITIZE=ON unit_tests e2e_tests
    "$root/tools/scripts/with-display.sh" ctest --test-dir "$root/build-sanitize" -L 'unit|e2e' -j "$jobs" --output-on-failure --timeout 1200
fi

if [ "$mode" = tsan ] || [ "$mode" = all ]; then
    # The tests where several threads meet one instance: the concurrency
    # test, the host-state tests that save or suspend the link rules while
    # another thread restores, and the update check's thread at unload; and
    # instances created and destroyed on eight threads at once around the
    # loaded networks and curves they share; and the editor's tick on the
    # message thread while the audio thread renders and re-prepares. (The
    # whole unit suite also runs clean under ThreadSanitizer, in about 7
    # minutes on 4 cores.)
    export TSAN_OPTIONS="halt_on_error=1:second_deadlock_stack=1:suppressions=$root/tools/scripts/tsan-suppressions.txt"
    export TESSIVAR_CONCURRENCY_SECONDS="${TESSIVAR_CONCURRENCY_SECONDS:-3}"
    configure_and_build "$root/build-tsan" -DTESSIVAR_TSAN=ON unit_tests
    "$root/tools/scripts/with-display.sh" ctest --test-dir "$root/build-tsan" -L unit -R 'ConcurrentHostCalls|OnAnotherThread|DuringARestore|StalledCheck|SharedModelsConcurrency|EditorTimerConcurrency' \
        -j "$jobs" --output-on-failure --timeout 1200
fi
