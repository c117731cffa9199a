#!/usr/bin/env bash
# Runs a command with an X display: the caller's own when DISPLAY is set,
# else a private Xvfb large enough for the editor at 150 % (1617 x 1275).
# Tests that open real windows need one; the rest do not care.
set -euo pipefail
if [ -n "${DISPLAY:-}" ]; then
    exec "$@"
fi
command -v xvfb-run >/dev/null 2>&1 || { echo "xvfb-run is missing (install xvfb xauth)" >&2; exit 1; }
exec xvfb-run -a -s "-screen 0 1920x1400x24" "$@"
