#!/usr/bin/env bash
# The sanitizer pass of the test command: builds build-asan/ (scripts/build-sanitized.sh: the
# unit tests and the whole core library, the JUCE modules included, with clang 14,
# AddressSanitizer with LeakSanitizer, and UndefinedBehaviorSanitizer) and runs the unit tests
# headless. Any report fails the test that caused it. scripts/run-tests.sh calls this after the
# normal pass; run it alone after scripts/setup.sh. The normal build uses g++, so every run
# builds the tests with both compilers.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/build-sanitized.sh

# Headless, whatever the calling shell has: the tests that want a display or the servers
# run in the normal pass.
cd build-asan
env -u DISPLAY -u SONVIRA_E2E ctest --output-on-failure -j "$(nproc)"
