#!/usr/bin/env bash
# Fuzzes the processor's state restore (setStateInformation) with libFuzzer + AddressSanitizer
# + UndefinedBehaviorSanitizer.
#
#   fuzz/run-state-fuzzer.sh [seconds]        (default 600)
#
# Builds a clang copy of the library and the target in build-fuzz/ (kept apart from the
# normal build and CI), then fuzzes from a scratch copy of fuzz/corpus/state/ so the checked-in
# seeds stay small. Crashing inputs land in fuzz-out/state/; add each one to
# fuzz/corpus/state/ and to the regression tests once fixed. Extra arguments after the
# seconds go to libFuzzer (e.g. -jobs=4 -workers=4).
set -euo pipefail
here="$(cd "$(dirname "$0")/.." && pwd)"
seconds="${1:-600}"
shift || true

export CCACHE_SLOPPINESS=time_macros CCACHE_BASEDIR="$here" CCACHE_NOHASHDIR=1
sanitize="-fsanitize=address,undefined,fuzzer-no-link -fno-sanitize-recover=undefined -fno-omit-frame-pointer"
cmake -S "$here" -B "$here/build-fuzz" -G Ninja \
    -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
    -DCMAKE_C_FLAGS="$sanitize" -DCMAKE_CXX_FLAGS="$sanitize" \
    -DCMAKE_EXE_LINKER_FLAGS="-fsanitize=address,undefined" \
    -DSONVIRA_BUILD_TESTS=OFF -DSONVIRA_BUILD_BENCH=OFF -DSONVIRA_BUILD_FUZZ=ON >/dev/null
ninja -C "$here/build-fuzz" StateFuzz

out="$here/fuzz-out/state"
mkdir -p "$out/corpus"
cp -n "$here"/fuzz/corpus/state/* "$out/corpus/" 2>/dev/null || true
cd "$out"
exec "$here/build-fuzz/fuzz/StateFuzz" -max_total_time="$seconds" -max_len=65536 -timeout=10 \
    -dict="$here/fuzz/state.dict" -artifact_prefix="$out/" -print_final_stats=1 "$@" "$out/corpus"
