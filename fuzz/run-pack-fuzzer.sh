#!/usr/bin/env bash
# Fuzzes the artist-pack reader (loadPackFile, the canonical text and its signature).
#
#   fuzz/run-pack-fuzzer.sh [seconds]            # default 600; needs clang and libclang-rt-14-dev
#
# Builds fuzz-out/packs/pack_reader_fuzz with clang -fsanitize=fuzzer,address from
# presets/Packs.cpp and the two JUCE modules it needs (juce_core, juce_cryptography), then runs
# it on a scratch copy of fuzz/corpus/packs (the seed corpus is never modified) with the
# token dictionary fuzz/pack.dict. Crashes, leaks and hangs are written to fuzz-out/packs/
# as crash-*, leak-*, timeout-* files; keep each one as a regression input in
# fuzz/corpus/packs/ (the reader tests load every file there). Extra arguments after the
# seconds go to libFuzzer (e.g. -jobs=4 -workers=4).
set -euo pipefail

here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
root="$(dirname "$here")"
juce="${JUCE_MODULES:-/usr/share/juce/modules}"
out="$root/fuzz-out/packs"
seconds="${1:-600}"
shift || true

mkdir -p "$out/obj"

cxx="${CXX_FUZZ:-clang++}"
common=(-std=c++17 -O1 -g -fno-omit-frame-pointer -fsanitize=address,fuzzer-no-link
        -DNDEBUG=1 -DJUCE_GLOBAL_MODULE_SETTINGS_INCLUDED=1 -DJUCE_STANDALONE_APPLICATION=1
        -DJUCE_MODULE_AVAILABLE_juce_core=1 -DJUCE_MODULE_AVAILABLE_juce_cryptography=1
        -DJUCE_USE_CURL=0 -DJUCE_LOG_ASSERTIONS=0
        -I"$juce" -I"$root")

compile() { # source object
    if [ ! -f "$2" ] || [ "$1" -nt "$2" ] || [ "$0" -nt "$2" ]; then
        echo "compiling $(basename "$1")"
        "$cxx" "${common[@]}" -w -c "$1" -o "$2"
    fi
}

compile "$juce/juce_core/juce_core.cpp" "$out/obj/juce_core.o"
compile "$juce/juce_cryptography/juce_cryptography.cpp" "$out/obj/juce_cryptography.o"
compile "$root/presets/Packs.cpp" "$out/obj/Packs.o"
compile "$here/PackReaderFuzz.cpp" "$out/obj/PackReaderFuzz.o"

# The fuzzer signs with a throw-away key of the right form, made here, never the product's.
key="fuzz-only:not-the-product-key:$(od -An -N8 -tx1 /dev/urandom | tr -d ' \n')"
cat > "$out/obj/FuzzSigningKey.cpp" <<CPP
#include "presets/PackSigningKey.h"
const char* snv::packSigningKey() noexcept { return "$key"; }
CPP
"$cxx" "${common[@]}" -c "$out/obj/FuzzSigningKey.cpp" -o "$out/obj/FuzzSigningKey.o"

"$cxx" -fsanitize=address,fuzzer -o "$out/pack_reader_fuzz" \
    "$out"/obj/PackReaderFuzz.o "$out"/obj/Packs.o "$out"/obj/FuzzSigningKey.o \
    "$out"/obj/juce_core.o "$out"/obj/juce_cryptography.o -lz -lpthread -ldl -lrt

scratch="$(mktemp -d)"
trap 'rm -rf "$scratch"' EXIT
cp -r "$here/corpus/packs/." "$scratch/"

# With -jobs, libFuzzer writes fuzz-<n>.log into the current folder: keep them in the output.
cd "$out"
"$out/pack_reader_fuzz" "$scratch" -max_total_time="$seconds" -max_len=65536 -timeout=10 \
    -rss_limit_mb=4096 -dict="$here/pack.dict" -artifact_prefix="$out/" -print_final_stats=1 "$@"
