#!/usr/bin/env bash
# Builds everything and runs every test: the Release build's unit,
# end-to-end (through the built bundle) and tool tests; the unit and
# end-to-end tests again under AddressSanitizer and UndefinedBehaviorSanitizer;
# the concurrency tests under ThreadSanitizer; and a short run of every fuzz
# target on its seeds.
#
# TESSIVAR_TESTS=release runs only the first part (the quick check while
# working); TESSIVAR_FUZZ_SECONDS sets the fuzz run per target (default 20).
set -euo pipefail
root="$(cd "$(dirname "$0")/../.." && pwd)"
"$root/tools/scripts/install-dependencies.sh"

launcher=()
if command -v ccache >/dev/null 2>&1; then
    export CCACHE_BASEDIR="$root"
    launcher=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache -DCMAKE_C_COMPILER_LAUNCHER=ccache)
fi

cmake -S "$root" -B "$root/build" -G Ninja -DCMAKE_BUILD_TYPE=Release "${launcher[@]}"
cmake --build "$root/build" -j "$(nproc)"
"$root/tools/scripts/with-display.sh" ctest --test-dir "$root/build" -j "$(nproc)" --output-on-failure --timeout 600

if [ "${TESSIVAR_TESTS:-all}" = release ]; then
    exit 0
fi

"$root/tools/scripts/run-sanitizer-tests.sh" asan
"$root/tools/scripts/run-sanitizer-tests.sh" tsan
TESSIVAR_FUZZ_PARALLEL="${TESSIVAR_FUZZ_PARALLEL:-$(nproc)}" \
    "$root/tools/scripts/run-fuzzers.sh" "${TESSIVAR_FUZZ_SECONDS:-20}"
