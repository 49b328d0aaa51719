#!/usr/bin/env bash
# Fuzzes a session on the settings file: the start-up reading (the stored plug-in state
# included), what the quit stores, the save and the next start's reading; see
# run-library-fuzzer.sh. Inputs reach 1.5 MiB: room for a file nested 40,000 deep, and for a
# stored state that would save larger than the largest state read (base64 of a state of raw
# TABs, each written back as four bytes) or a stored state beyond its place in the file.
#
#   fuzz/run-settings-fuzzer.sh [seconds] [libFuzzer arguments...]  (default 600 s)
set -euo pipefail
exec "$(dirname "$0")/run-library-fuzzer.sh" SettingsFuzz settings 1572864 "$@"
