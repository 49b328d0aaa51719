#!/usr/bin/env bash
# The sanitizer pass of the test command: builds the unit tests and the whole core library
# (the JUCE modules included) with clang 14, AddressSanitizer (with LeakSanitizer) and
# UndefinedBehaviorSanitizer into build-asan/, and runs them headless. Any report fails the
# test that caused it. scripts/run-tests.sh calls this after the normal pass; run it alone
# after scripts/setup.sh. The normal build uses g++, so every run builds the tests with both
# compilers. The end-to-end tests, the audio-thread allocation test (it replaces the
# allocator ASan needs), benchmarks and fuzzers are not part of this build.
set -euo pipefail
cd "$(dirname "$0")/.."
export CCACHE_SLOPPINESS=time_macros CCACHE_BASEDIR="$PWD" CCACHE_NOHASHDIR=1
cmake -S . -B build-asan -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DCMAKE_C_COMPILER=clang-14 -DCMAKE_CXX_COMPILER=clang++-14 \
    -DSONVIRA_SANITIZE=ON -DSONVIRA_BUILD_BENCH=OFF -DSONVIRA_BUILD_FUZZ=OFF \
    > build-asan.log.tmp 2>&1 || { cat build-asan.log.tmp; exit 1; }
rm -f build-asan.log.tmp
ninja -C build-asan sonvira_tests

# Headless, whatever the calling shell has: the tests that want a display or the servers
# run in the normal pass.
cd build-asan
env -u DISPLAY -u SONVIRA_E2E ctest --output-on-failure -j "$(nproc)"
