#!/usr/bin/env bash
# Installs the Debian packages the build, the show and the test suite need,
# skipping what is already there. Runs apt-get through sudo when not root.
# Usage: scripts/install-deps.sh [group...]   (default: base)
set -euo pipefail

base_packages=(
  build-essential cmake pkg-config ninja-build
  libsdl2-dev libvorbis-dev libkissfft-dev libgtk-3-dev libcairo2-dev fonts-dejavu-core
  libgtest-dev libgmock-dev libbenchmark-dev libpng-dev
  xvfb xdotool x11-apps x11-utils imagemagick ffmpeg
  clang libclang-rt-14-dev
)

packages=("${base_packages[@]}")

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done

if [ ${#missing[@]} -eq 0 ]; then
  exit 0
fi

sudo=()
if [ "$(id -u)" -ne 0 ]; then sudo=(sudo); fi

echo "Installing: ${missing[*]}" >&2
export DEBIAN_FRONTEND=noninteractive
"${sudo[@]}" apt-get update -qq
"${sudo[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}"
