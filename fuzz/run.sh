#!/usr/bin/env bash
# Fuzzes the XM loader (and the player and mixer behind it) for DURATION seconds:
#   bash fuzz/run.sh DURATION
# Builds the player library with clang, coverage and address+undefined sanitizers into
# build-fuzz/, writes the seed corpus with the XM writer (plus the embedded tunes), then
# runs libFuzzer on one job. Exits non-zero when the fuzzer finds anything; the input
# that triggered it lands in build-fuzz/artifacts/.
set -euo pipefail

DURATION="${1:-60}"
ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
BUILD="${FUZZ_BUILD:-$ROOT/build-fuzz}"
SAN="address,undefined"

cmake -S "$ROOT" -B "$BUILD" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
  -DORVANEL_SANITIZE="fuzzer-no-link,$SAN" \
  -DORVANEL_APP=OFF -DORVANEL_TOOLS=OFF -DORVANEL_TESTS=OFF -DORVANEL_BENCH=OFF >/dev/null
cmake --build "$BUILD" --target music

LIBS=("$BUILD/music/libmusic.a" "$BUILD/runtime/libruntime_core.a")
clang++ -std=c++20 -g -O1 -Wall -Wextra -fsanitize=fuzzer,$SAN -fno-sanitize-recover=all \
  -I"$ROOT" "$ROOT/fuzz/xm_fuzz.cpp" \
  -Wl,--start-group "${LIBS[@]}" -Wl,--end-group -o "$BUILD/xm_fuzz"
clang++ -std=c++20 -O1 -Wall -Wextra -I"$ROOT" "$ROOT/fuzz/make_corpus.cpp" \
  "$ROOT/tools/xmwriter/xm_writer.cpp" -o "$BUILD/make_corpus"

rm -rf "$BUILD/seeds"
mkdir -p "$BUILD/seeds" "$BUILD/corpus" "$BUILD/artifacts"
"$BUILD/make_corpus" "$BUILD/seeds"
cp "$ROOT"/data/*.xm "$BUILD/seeds/" 2>/dev/null || true

# New inputs go to corpus/ (kept between runs); seeds/ is read only.
"$BUILD/xm_fuzz" "$BUILD/corpus" "$BUILD/seeds" \
  -max_total_time="$DURATION" -timeout=10 -rss_limit_mb=2048 -max_len=65536 \
  -artifact_prefix="$BUILD/artifacts/" -print_final_stats=1
