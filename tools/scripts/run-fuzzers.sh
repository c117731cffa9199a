#!/usr/bin/env bash
# Builds the libFuzzer targets of tests/fuzz with clang (AddressSanitizer and
# UndefinedBehaviorSanitizer on) and runs each for the given time on its seed
# corpus, at most three at once and at low priority.
#
#   tools/scripts/run-fuzzers.sh <seconds> [target ...]
#   tools/scripts/run-fuzzers.sh build [target ...]      (builds, runs nothing)
#
# Targets: host_state preset_file lstm_document film_document static_curves
# expansion_curve filter_coefficients update_reply (default: all).
# TESSIVAR_FUZZ_PARALLEL sets how many run at once (default 3),
# TESSIVAR_BUILD_JOBS the build parallelism (default: nproc),
# TESSIVAR_FUZZ_TIMEOUT the seconds after which one input counts as a hang
# (default 30). With
# TESSIVAR_FUZZ_KEEP_GOING=1 a target goes on after a crash (libFuzzer's fork
# mode) and collects every crashing input for the whole time; for long local
# runs.
#
# The committed seeds in tests/fuzz/corpus/<target>/ are only read; what a run
# finds goes to build-fuzz/corpus/<target>/, a crashing input to
# build-fuzz/artifacts/<target>/ (and the script fails). To keep a new seed,
# copy it into the committed corpus by hand.
set -euo pipefail
root="$(cd "$(dirname "$0")/../.." && pwd)"
seconds="${1:-}"
# libFuzzer reads -max_total_time=0 as "no limit".
if ! [[ "$seconds" =~ ^[0-9]+$ && "$seconds" -gt 0 ]] && [ "$seconds" != build ]; then
    echo "usage: $0 <seconds>|build [target ...]" >&2
    exit 2
fi
shift
all_targets=(host_state preset_file lstm_document film_document static_curves expansion_curve filter_coefficients
             update_reply)
targets=("$@")
[ ${#targets[@]} -eq 0 ] && targets=("${all_targets[@]}")
parallel="${TESSIVAR_FUZZ_PARALLEL:-3}"
jobs="${TESSIVAR_BUILD_JOBS:-$(nproc)}"
build="$root/build-fuzz"
source "$root/tools/scripts/stage-times.sh"

"$root/tools/scripts/install-dependencies.sh"
missing=()
for p in clang libclang-rt-14-dev; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
    sudo=""
    [ "$(id -u)" -ne 0 ] && sudo="sudo"
    $sudo apt-get update -qq
    DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq "${missing[@]}"
fi

launcher=()
if command -v ccache >/dev/null 2>&1; then
    export CCACHE_BASEDIR="$root"
    launcher=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache -DCMAKE_C_COMPILER_LAUNCHER=ccache)
fi
fuzz_build() {
    cmake -S "$root/tests/fuzz" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
        -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ "${launcher[@]}"
    cmake --build "$build" -j "$jobs" --target "${targets[@]/#/fuzz_}"
}
if [ "$seconds" = build ]; then
    timed "fuzz build" fuzz_build
    exit 0
fi
fuzz_build

# Leaks are checked per input; the framework's singletons stay reachable.
export ASAN_OPTIONS="detect_leaks=1:allocator_may_return_null=1"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"

keep_going=()
if [ "${TESSIVAR_FUZZ_KEEP_GOING:-0}" = 1 ]; then
    keep_going=(-fork=1 -ignore_crashes=1 -ignore_timeouts=1 -ignore_ooms=1)
fi

run_one() {
    local target="$1"
    mkdir -p "$build/corpus/$target" "$build/artifacts/$target" "$build/logs"
    rm -f "$build/artifacts/$target"/*
    # -rss_limit_mb: the preset reader accepts files up to 1 MiB, the model
    # documents are parsed whole; 4 GiB leaves room for ASan's shadow.
    if nice -n 10 "$build/fuzz_$target" "${keep_going[@]}" -max_total_time="$seconds" -timeout="${TESSIVAR_FUZZ_TIMEOUT:-30}" -rss_limit_mb=4096 \
        -print_final_stats=1 -artifact_prefix="$build/artifacts/$target/" \
        "$build/corpus/$target" "$root/tests/fuzz/corpus/$target" > "$build/logs/$target.log" 2>&1 \
        && [ -z "$(ls -A "$build/artifacts/$target")" ]; then
        # Runs: the final statistics, or in fork mode the last progress line.
        local runs
        runs="$(grep -a -o 'stat::number_of_executed_units: *[0-9]*' "$build/logs/$target.log" | grep -o '[0-9]*$' | tail -1)"
        [ -z "$runs" ] && runs="$(grep -a -o '^#[0-9]*' "$build/logs/$target.log" | tail -1 | tr -d '#')"
        echo "$target: no crash (${runs:-?} runs)"
    else
        echo "$target: FAILED, see $build/logs/$target.log and $build/artifacts/$target/"
        return 1
    fi
}

status=0
pids=()
for target in "${targets[@]}"; do
    while [ "$(jobs -rp | wc -l)" -ge "$parallel" ]; do
        sleep 1
    done
    run_one "$target" &
    pids+=($!)
done
for i in "${!pids[@]}"; do
    wait "${pids[$i]}" || status=1
done
exit $status
