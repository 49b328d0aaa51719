#!/usr/bin/env bash
# Fuzzes the start-up reading of the settings file, the stored plug-in state included; see
# run-library-fuzzer.sh. Inputs reach 256 KiB, room for a file nested 40,000 deep.
#
#   fuzz/run-settings-fuzzer.sh [seconds] [libFuzzer arguments...]  (default 600 s)
set -euo pipefail
exec "$(dirname "$0")/run-library-fuzzer.sh" SettingsFuzz settings 262144 "$@"
