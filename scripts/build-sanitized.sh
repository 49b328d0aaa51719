#!/usr/bin/env bash
# Configures and builds the sanitizer build into build-asan/: clang 14 with AddressSanitizer,
# LeakSanitizer and UndefinedBehaviorSanitizer on everything, the JUCE modules included. It
# holds the unit tests (scripts/run-sanitizer-tests.sh runs them) and the application, which the
# end-to-end tests of closing the window run in the normal pass (scripts/run-tests.sh names it
# in SONVIRA_SANITIZED_APP). The library is built once for both, so the application adds
# little more than a link. End-to-end tests, the audio-thread allocation test (it replaces the
# allocator ASan needs), benchmarks and fuzzers are not part of this build.
set -euo pipefail
cd "$(dirname "$0")/.."
export CCACHE_SLOPPINESS=time_macros CCACHE_BASEDIR="$PWD" CCACHE_NOHASHDIR=1
cmake -S . -B build-asan -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DCMAKE_C_COMPILER=clang-14 -DCMAKE_CXX_COMPILER=clang++-14 \
    -DSONVIRA_SANITIZE=ON -DSONVIRA_BUILD_BENCH=OFF -DSONVIRA_BUILD_FUZZ=OFF \
    > build-asan.log.tmp 2>&1 || { cat build-asan.log.tmp; exit 1; }
rm -f build-asan.log.tmp
ninja -C build-asan sonvira_tests sonvira_core_Standalone
