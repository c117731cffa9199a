#!/usr/bin/env bash
# Builds everything and runs every test (unit, end-to-end through the built
# bundle, tool tests) with ctest.
set -euo pipefail
root="$(cd "$(dirname "$0")/../.." && pwd)"
"$root/tools/scripts/install-dependencies.sh"
cmake -S "$root" -B "$root/build" -G Ninja -DCMAKE_BUILD_TYPE=Release
cmake --build "$root/build" -j "$(nproc)"
ctest --test-dir "$root/build" -j "$(nproc)" --output-on-failure --timeout 600
