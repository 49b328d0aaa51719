#!/usr/bin/env bash
# Fuzzes the processor's state restore (setStateInformation); see run-library-fuzzer.sh.
#
#   fuzz/run-state-fuzzer.sh [seconds] [libFuzzer arguments...]     (default 600 s)
set -euo pipefail
exec "$(dirname "$0")/run-library-fuzzer.sh" StateFuzz state 65536 "$@"
