#!/usr/bin/env bash
# Installs the Debian packages the build and the tests need (bookworm).
set -euo pipefail
packages=(cmake ninja-build g++ pkg-config juce-modules-source libeigen3-dev nlohmann-json3-dev libxsimd-dev
          libgtest-dev libgmock-dev libbenchmark-dev xvfb xauth)
missing=()
for p in "${packages[@]}"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
    sudo=""
    [ "$(id -u)" -ne 0 ] && sudo="sudo"
    $sudo apt-get update -qq
    DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq "${missing[@]}"
fi
