#!/usr/bin/env bash
# Fuzzes the processor's state restore (setStateInformation); see run-library-fuzzer.sh. Inputs
# reach the largest state read (1 MiB) plus one byte, so states whose save lands near that
# limit fit.
#
#   fuzz/run-state-fuzzer.sh [seconds] [libFuzzer arguments...]     (default 600 s)
set -euo pipefail
exec "$(dirname "$0")/run-library-fuzzer.sh" StateFuzz state 1048577 "$@"
