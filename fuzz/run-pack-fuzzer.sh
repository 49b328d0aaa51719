#!/usr/bin/env bash
# Fuzzes the artist-pack reader (loadPackFile, the canonical text and its signature) and the
# packs-folder scan, with file names of raw bytes.
#
#   fuzz/run-pack-fuzzer.sh [seconds]            # default 600; needs clang and libclang-rt-14-dev
#
# Builds fuzz-out/packs/pack_reader_fuzz with clang -fsanitize=fuzzer,address,undefined from
# presets/Pack*.cpp and the two JUCE modules it needs (juce_core, juce_cryptography), then runs
# it on a scratch copy of fuzz/corpus/packs (the seed corpus is never modified) with the
# token dictionary fuzz/pack.dict. An input is a pack file's bytes, optionally followed by a
# NUL, "@name:" and the file name to write it under (see PackReaderFuzz.cpp); inputs reach
# the reader's 4 MiB limit plus one byte, and two seeds made here sit on either side of it.
# Crashes, leaks and hangs are written to fuzz-out/packs/ as crash-*, leak-*, timeout-* files;
# keep each one as a regression input in fuzz/corpus/packs/ (the reader tests load every file
# there). Extra arguments after the seconds go to libFuzzer (e.g. -jobs=4 -workers=4). A pack
# of 4 MiB with tens of thousands of presets takes seconds under the sanitizers (and twice
# that while libFuzzer looks for leaks), hence the long -timeout.
# UndefinedBehaviorSanitizer reports but does not stop: the framework's JSON number reading
# overflows signed integers on very long digit runs and exponents (the value wraps), which it
# reports once per site.
set -euo pipefail

here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
root="$(dirname "$here")"
juce="${JUCE_MODULES:-/usr/share/juce/modules}"
out="$root/fuzz-out/packs"
seconds="${1:-600}"
shift || true

mkdir -p "$out/obj"

cxx="${CXX_FUZZ:-clang++}"
sanitizers="${SONVIRA_FUZZ_SANITIZERS:-address,undefined}"
common=(-std=c++17 -O1 -g -fno-omit-frame-pointer -fsanitize="$sanitizers",fuzzer-no-link
        -DNDEBUG=1 -DJUCE_GLOBAL_MODULE_SETTINGS_INCLUDED=1 -DJUCE_STANDALONE_APPLICATION=1
        -DJUCE_MODULE_AVAILABLE_juce_core=1 -DJUCE_MODULE_AVAILABLE_juce_cryptography=1
        -DJUCE_USE_CURL=0 -DJUCE_LOG_ASSERTIONS=0
        -I"$juce" -I"$root")

compile() { # source object [warning flags]
    echo "compiling $(basename "$1")"
    "$cxx" "${common[@]}" "${@:3}" -c "$1" -o "$2"
}

# The two JUCE modules are compiled once and kept; the pack code is always recompiled.
for module in juce_core juce_cryptography; do
    if [ ! -f "$out/obj/$module.o" ] || [ "$0" -nt "$out/obj/$module.o" ]; then
        compile "$juce/$module/$module.cpp" "$out/obj/$module.o" -w
    fi
done
for part in Packs PackReader PackSignature; do
    compile "$root/presets/$part.cpp" "$out/obj/$part.o" -Wall -Wextra
done
compile "$here/PackReaderFuzz.cpp" "$out/obj/PackReaderFuzz.o" -Wall -Wextra

# The fuzzer signs with a throw-away key of the right form, made here, never the product's.
key="fuzz-only:not-the-product-key:$(od -An -N8 -tx1 /dev/urandom | tr -d ' \n')"
cat > "$out/obj/FuzzSigningKey.cpp" <<CPP
#include "presets/PackSigningKey.h"
const char* snv::packSigningKey() noexcept { return "$key"; }
CPP
"$cxx" "${common[@]}" -c "$out/obj/FuzzSigningKey.cpp" -o "$out/obj/FuzzSigningKey.o"

"$cxx" -fsanitize="$sanitizers",fuzzer -o "$out/pack_reader_fuzz" \
    "$out"/obj/PackReaderFuzz.o "$out"/obj/Packs.o "$out"/obj/PackReader.o "$out"/obj/PackSignature.o "$out"/obj/FuzzSigningKey.o \
    "$out"/obj/juce_core.o "$out"/obj/juce_cryptography.o -lz -lpthread -ldl -lrt

scratch="$(mktemp -d)"
trap 'rm -rf "$scratch"' EXIT
mkdir -p "$scratch/corpus" "$scratch/files"
cp -r "$here/corpus/packs/." "$scratch/corpus/"
# The largest file the reader accepts (4 MiB) and one byte more: a valid pack padded with spaces.
limit=4194304
seed="$here/corpus/packs/valid-minimal.sonvirapack"
for size in "$limit" "$((limit + 1))"; do
    { cat "$seed"; head -c "$((size - $(stat -c %s "$seed")))" /dev/zero | tr '\0' ' '; } > "$scratch/corpus/padded-$size.sonvirapack"
done
export SONVIRA_FUZZ_SCRATCH="$scratch/files"

# With -jobs, libFuzzer writes fuzz-<n>.log into the current folder: keep them in the output.
cd "$out"
"$out/pack_reader_fuzz" "$scratch/corpus" -max_total_time="$seconds" -max_len=$((limit + 1 + 7 + 200)) -timeout=60 \
    -rss_limit_mb=4096 -dict="$here/pack.dict" -artifact_prefix="$out/" -print_final_stats=1 "$@"
