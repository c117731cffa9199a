#!/usr/bin/env bash
# Takes the editor's pictures under docs/ui: the editor opened by the headless
# host from the built bundle, with program material playing through it, at
# 75, 100 and 150 % with the second control row shown and hidden.
#   tools/scripts/make-editor-pictures.sh [build directory]   (default: build)
set -euo pipefail
root="$(cd "$(dirname "$0")/../.." && pwd)"
build="${1:-$root/build}"
host="$build/tessivar_host"
bundle="$build/Tessivar_artefacts/Release/VST3/ORV-707 Tessivar.vst3"
[ -x "$host" ] && [ -d "$bundle" ] || { echo "build first: $host, $bundle" >&2; exit 1; }
mkdir -p "$root/docs/ui"
for scale in 75 100 150; do
    for row2 in on off; do
        out="$root/docs/ui/editor-$scale-row2-$row2.png"
        "$root/tools/scripts/with-display.sh" "$host" --plugin "$bundle" --editor --scale "$scale" --row2 "$row2" \
            --ticks 45 --screenshot "$out" | grep '^editor:'
    done
done
