#!/usr/bin/env bash
# Installs what Sonvira needs, builds everything and runs every test: unit tests headless,
# end-to-end tests against a real X server (Xvfb) and a real JACK server (dummy backend),
# both started here and stopped on exit.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh
bash scripts/build.sh

work=$(mktemp -d)
pids=()
cleanup() {
  for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
  wait 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT

display=":$(( 90 + RANDOM % 100 ))"
Xvfb "$display" -screen 0 1280x900x24 -nolisten tcp > "$work/xvfb.log" 2>&1 &
pids+=($!)

export JACK_DEFAULT_SERVER="sonvira-test-$$"
export JACK_NO_AUDIO_RESERVATION=1
jackd --no-realtime -d dummy -r 48000 -p 256 > "$work/jackd.log" 2>&1 &
pids+=($!)
jack_wait -w -t 15 > /dev/null

for _ in $(seq 50); do xdpyinfo -display "$display" > /dev/null 2>&1 && break; sleep 0.1; done

export DISPLAY="$display"
export SONVIRA_E2E=1
export SONVIRA_ARTIFACTS="$PWD/build/test-artifacts"
mkdir -p "$SONVIRA_ARTIFACTS"
cd build
ctest --output-on-failure -j "$(nproc)"
