#!/usr/bin/env bash
# Runs the tests under the sanitizers, each build in a directory of its own:
#   asan  unit and end-to-end tests with AddressSanitizer and
#         UndefinedBehaviorSanitizer (build-sanitize, -DTESSIVAR_SANITIZE=ON)
#   tsan  the concurrency tests with ThreadSanitizer (build-tsan,
#         -DTESSIVAR_TSAN=ON, target concurrency_tests); a data race fails
#         the run
#
#   tools/scripts/run-sanitizer-tests.sh [asan|tsan|all] [build|test]
#
# (default: all, both steps; `build` only builds, `test` only runs the tests
# of a build made before).
# TESSIVAR_BUILD_JOBS sets the build and test parallelism (default: nproc).
# ccache is used when it is installed. Both builds are RelWithDebInfo with
# line tables only (CMakeLists.txt): what a sanitizer report needs.
set -euo pipefail
root="$(cd "$(dirname "$0")/../.." && pwd)"
mode="${1:-all}"
step="${2:-both}"
jobs="${TESSIVAR_BUILD_JOBS:-$(nproc)}"
source "$root/tools/scripts/stage-times.sh"

case "$mode" in
    asan|tsan|all) ;;
    *) echo "usage: $0 [asan|tsan|all] [build|test]" >&2; exit 2 ;;
esac
case "$step" in
    build|test|both) ;;
    *) echo "usage: $0 [asan|tsan|all] [build|test]" >&2; exit 2 ;;
esac
building() { [ "$step" != test ]; }
testing() { [ "$step" != build ]; }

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

# ctest starts the tests it knows to be long first, from the times of an
# earlier run in the same build directory. A fresh sanitizer build has none,
# and a long render that happens to start last keeps the whole run waiting on
# one core; the Release run's times (the same tests, each a few times faster)
# order them as well. `prefix` is put before every name.
seed_test_order() {
    local dir="$1" prefix="${2:-}"
    local known="$root/build/Testing/Temporary/CTestCostData.txt"
    local costs="$dir/Testing/Temporary/CTestCostData.txt"
    [ -f "$known" ] && [ ! -f "$costs" ] || return 0
    mkdir -p "$(dirname "$costs")"
    awk -v prefix="$prefix" '$0 == "---" { exit } NF == 3 { print prefix $0 }' "$known" > "$costs"
    echo "---" >> "$costs"
}

if [ "$mode" = asan ] || [ "$mode" = all ]; then
    # Any report ends the test that caused it; leaks are reported at exit.
    export ASAN_OPTIONS="detect_leaks=1:detect_stack_use_after_return=1:check_initialization_order=1:strict_init_order=1"
    export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"
    export LSAN_OPTIONS="suppressions=$root/tools/scripts/lsan-suppressions.txt:print_suppressions=0"
    if building; then
        timed "asan build" configure_and_build "$root/build-sanitize" -DTESSIVAR_SANITIZE=ON unit_tests e2e_tests
    fi
    if testing; then
        seed_test_order "$root/build-sanitize"
        timed "asan tests" "$root/tools/scripts/with-display.sh" ctest --test-dir "$root/build-sanitize" -L 'unit|e2e' \
            -j "$jobs" --output-on-failure --timeout 1200
    fi
fi

if [ "$mode" = tsan ] || [ "$mode" = all ]; then
    # The tests where several threads meet one instance: the concurrency
    # test, the host-state tests that save or suspend the link rules while
    # another thread restores, and the update check's thread at unload; and
    # instances created and destroyed on eight threads at once around the
    # loaded networks and curves they share; and the editor's tick on the
    # message thread while the audio thread renders and re-prepares. They are
    # named in CMakeLists.txt (TESSIVAR_CONCURRENCY_TESTS), which builds them
    # into concurrency_tests. (The whole unit suite also runs clean under
    # ThreadSanitizer, in about 7 minutes on 4 cores: build unit_tests in
    # build-tsan and run ctest -L unit there.)
    export TSAN_OPTIONS="halt_on_error=1:second_deadlock_stack=1:suppressions=$root/tools/scripts/tsan-suppressions.txt"
    export TESSIVAR_CONCURRENCY_SECONDS="${TESSIVAR_CONCURRENCY_SECONDS:-3}"
    if building; then
        timed "tsan build" configure_and_build "$root/build-tsan" -DTESSIVAR_TSAN=ON concurrency_tests
    fi
    if testing; then
        seed_test_order "$root/build-tsan" "concurrency."
        timed "tsan tests" "$root/tools/scripts/with-display.sh" ctest --test-dir "$root/build-tsan" -L concurrency \
            -j "$jobs" --output-on-failure --timeout 1200 --no-tests=error
    fi
fi
