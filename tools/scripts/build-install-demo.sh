#!/usr/bin/env bash
# Builds the VST3, installs it into ~/.vst3 and renders a demo through the
# installed bundle with the project's headless host.
set -euo pipefail
root="$(cd "$(dirname "$0")/../.." && pwd)"
"$root/tools/scripts/install-dependencies.sh"
cmake -S "$root" -B "$root/build" -G Ninja -DCMAKE_BUILD_TYPE=Release
cmake --build "$root/build" --target Tessivar_VST3 tessivar_host -j "$(nproc)"
mkdir -p "$HOME/.vst3"
rm -rf "$HOME/.vst3/ORV-707 Tessivar.vst3"
cp -r "$root/build/Tessivar_artefacts/Release/VST3/ORV-707 Tessivar.vst3" "$HOME/.vst3/"
"$root/build/tessivar_host" --plugin "$HOME/.vst3/ORV-707 Tessivar.vst3" --signal program --seconds 10 \
    --level -12 --rate 48000 --set tubeBypass=0 --set tubeDrive=70 --output "$root/build/demo.wav"
echo "demo written to $root/build/demo.wav"
