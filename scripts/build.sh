#!/usr/bin/env bash
# Configures and builds Sonvira (app, tests, benchmarks) into build/. ccache keeps rebuilds fast.
set -euo pipefail
cd "$(dirname "$0")/.."
export CCACHE_SLOPPINESS=time_macros CCACHE_BASEDIR="$PWD" CCACHE_NOHASHDIR=1
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo > build.log.tmp 2>&1 || { cat build.log.tmp; exit 1; }
rm -f build.log.tmp
ninja -C build "$@"
