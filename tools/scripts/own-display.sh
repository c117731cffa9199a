#!/usr/bin/env bash
# Runs one test process on a private X server of its own. Tests that click
# on screen positions or read pixels back from the screen must not share a
# display with other tests running in parallel: a window of another test can
# sit on top of theirs. Xvfb picks a free display number itself (-displayfd),
# so parallel starts cannot collide. Without Xvfb the command runs as it is
# (the tests that need a display then skip).
set -uo pipefail
if ! command -v Xvfb >/dev/null 2>&1; then
    exec "$@"
fi
folder="$(mktemp -d /tmp/tessivar-display-XXXXXX)"
Xvfb -displayfd 3 -screen 0 1920x1400x24 -nolisten tcp 3>"$folder/number" 2>"$folder/log" &
server=$!
cleanup() {
    kill "$server" 2>/dev/null
    wait "$server" 2>/dev/null
    rm -rf "$folder"
}
trap cleanup EXIT
for _ in $(seq 1 200); do
    [ -s "$folder/number" ] && break
    if ! kill -0 "$server" 2>/dev/null; then
        cat "$folder/log" >&2
        echo "Xvfb did not start" >&2
        exit 1
    fi
    sleep 0.02
done
number="$(head -n 1 "$folder/number")"
[ -n "$number" ] || { echo "Xvfb gave no display number" >&2; exit 1; }
export DISPLAY=":$number"
"$@"
