#!/usr/bin/env bash
# Installs what Sonvira needs, builds everything and runs every test, in two passes:
#  1. the normal build (g++): unit tests headless, and end-to-end tests against a real X server
#     (Xvfb) and a real JACK server (dummy backend), both started here and stopped after it;
#     the tests of closing the window run the sanitizer build of the application;
#  2. the sanitizer build (clang 14, AddressSanitizer, LeakSanitizer, UndefinedBehaviorSanitizer):
#     the unit tests again (scripts/run-sanitizer-tests.sh).
# Both builds come first; one that fails stops at once. When tests fail, the other pass still
# runs, and the command fails if either pass did.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh
bash scripts/build.sh
bash scripts/build-sanitized.sh
sanitized_app="$PWD/build-asan/sonvira_core_artefacts/RelWithDebInfo/Standalone/Sonvira"
[ -x "$sanitized_app" ] || { echo "no sanitizer build of the application at $sanitized_app"; exit 1; }

# Called in an "||" list, where bash ignores set -e: every step that can fail says so itself.
normal_pass() (
  work=$(mktemp -d) || exit 1
  pids=()
  cleanup() {
    for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
    wait 2>/dev/null || true
    rm -rf "$work"
  }
  trap cleanup EXIT

  # Xvfb on the first free display from 90 up: display 0, the one Sonvira falls back to when
  # DISPLAY is not set, stays free, so that the tests of that case find no server there.
  display=""
  for n in $(seq 90 189); do
    [ -e "/tmp/.X$n-lock" ] || [ -e "/tmp/.X11-unix/X$n" ] && continue
    Xvfb ":$n" -screen 0 1280x900x24 -nolisten tcp > "$work/xvfb.log" 2>&1 &
    xvfb=$!
    for _ in $(seq 100); do
      kill -0 "$xvfb" 2>/dev/null || break
      xdpyinfo -display ":$n" > /dev/null 2>&1 && { display=":$n"; break; }
      sleep 0.1
    done
    if [ -n "$display" ]; then pids+=("$xvfb"); break; fi
    kill "$xvfb" 2>/dev/null; wait "$xvfb" 2>/dev/null || true # taken meanwhile: try the next
  done
  [ -n "$display" ] || { echo "Xvfb did not start:"; cat "$work/xvfb.log"; exit 1; }

  export JACK_DEFAULT_SERVER="sonvira-test-$$"
  export JACK_NO_AUDIO_RESERVATION=1
  jackd --no-realtime -d dummy -r 48000 -p 256 > "$work/jackd.log" 2>&1 &
  pids+=($!)
  jack_wait -w -t 15 > /dev/null || { echo "jackd did not start:"; cat "$work/jackd.log"; exit 1; }

  xdpyinfo -display "$display" > /dev/null || { echo "X server $display does not answer"; exit 1; }

  export DISPLAY="$display"
  export SONVIRA_E2E=1
  export SONVIRA_SANITIZED_APP="$sanitized_app"
  export SONVIRA_ARTIFACTS="$PWD/build/test-artifacts"
  mkdir -p "$SONVIRA_ARTIFACTS" || exit 1
  cd build || exit 1
  ctest --output-on-failure -j "$(nproc)"
)

failed=()
normal_pass || failed+=("normal")
bash scripts/run-sanitizer-tests.sh || failed+=("sanitizer")

if [ "${#failed[@]}" -gt 0 ]; then
  echo "FAILED: ${failed[*]} test pass(es)"
  exit 1
fi
echo "Both test passes (normal and sanitizer) passed."
