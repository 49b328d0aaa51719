#!/usr/bin/env bash
# Installs every Debian 12 package Sonvira needs to build, run and test. Safe to run again.
set -euo pipefail
SUDO=""
if [ "$(id -u)" -ne 0 ]; then SUDO="sudo"; fi
packages=(
  # build
  g++ cmake ninja-build pkg-config ccache juce-modules-source libjack-jackd2-dev
  libgtest-dev libbenchmark-dev
  # run: xdg-open opens the packs folders in the desktop's file browser
  xdg-utils
  # run and test end to end: a real X server and a real JACK server; Xlib's header for the
  # tests' stand-in for a window manager
  xvfb xauth x11-utils jackd2 xdotool imagemagick sox libx11-dev
  # fuzzing the file readers
  clang libclang-rt-14-dev
  # independent HMAC-SHA256 check of pack signatures in the tests
  python3
)
missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if [ "${#missing[@]}" -gt 0 ]; then
  export DEBIAN_FRONTEND=noninteractive
  $SUDO apt-get update -q
  $SUDO apt-get install -y -q --no-install-recommends "${missing[@]}"
fi
