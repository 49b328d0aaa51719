#!/usr/bin/env bash
# Builds and runs one of the libFuzzer targets that link the whole library (fuzz/CMakeLists.txt)
# with libFuzzer + AddressSanitizer + UndefinedBehaviorSanitizer.
#
#   fuzz/run-library-fuzzer.sh TARGET CORPUS MAX_LEN [seconds] [libFuzzer arguments...]
#
# Builds a clang copy of the library and the target in build-fuzz/ (kept apart from the
# normal build and CI), then fuzzes from a scratch copy of fuzz/corpus/CORPUS/ (with the
# dictionary fuzz/CORPUS.dict) so the checked-in seeds stay small. Crashing inputs land in
# fuzz-out/CORPUS/; add each one to fuzz/corpus/CORPUS/ and to the regression tests once
# fixed. Extra arguments after the seconds go to libFuzzer (e.g. -jobs=4 -workers=4).
set -euo pipefail
here="$(cd "$(dirname "$0")/.." && pwd)"
target="$1"
corpus="$2"
max_len="$3"
seconds="${4:-600}"
shift 4 || shift $#

export CCACHE_SLOPPINESS=time_macros CCACHE_BASEDIR="$here" CCACHE_NOHASHDIR=1
sanitize="-fsanitize=address,undefined,fuzzer-no-link -fno-omit-frame-pointer"
# UBSan stops at the first report, except for the framework faults listed in ubsan.supp.
export UBSAN_OPTIONS="halt_on_error=1:print_stacktrace=1:suppressions=$here/fuzz/ubsan.supp"
cmake -S "$here" -B "$here/build-fuzz" -G Ninja \
    -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
    -DCMAKE_C_FLAGS="$sanitize" -DCMAKE_CXX_FLAGS="$sanitize" \
    -DCMAKE_EXE_LINKER_FLAGS="-fsanitize=address,undefined" \
    -DSONVIRA_BUILD_TESTS=OFF -DSONVIRA_BUILD_BENCH=OFF -DSONVIRA_BUILD_FUZZ=ON >/dev/null
ninja -C "$here/build-fuzz" "$target"

out="$here/fuzz-out/$corpus"
mkdir -p "$out/corpus"
cp -n "$here"/fuzz/corpus/"$corpus"/* "$out/corpus/" 2>/dev/null || true
cd "$out"
exec "$here/build-fuzz/fuzz/$target" -max_total_time="$seconds" -max_len="$max_len" -timeout=10 \
    -dict="$here/fuzz/$corpus.dict" -artifact_prefix="$out/" -print_final_stats=1 "$@" "$out/corpus"
