#!/usr/bin/env bash
# FreeType for the page: Debian's source package (its patches applied by apt-get
# source), compiled with emscripten into a static library under DIR/freetype. Only what
# the text needs: the optional zlib, bzip2, PNG, HarfBuzz and Brotli links are off, as
# the face compiled in is a plain TrueType file.
#   cmake/web/build_freetype.sh DIR
set -euo pipefail
out=$(mkdir -p "$1" && cd "$1" && pwd)
export NODE_PATH=/usr/share/nodejs
cd "$out"
if ! ls -d freetype-*/CMakeLists.txt >/dev/null 2>&1; then
    rm -rf freetype-src && mkdir freetype-src
    (cd freetype-src && apt-get source -qq freetype)
    src=$(ls -d freetype-src/freetype-* | head -1)
    mv "$src" .
    rm -rf freetype-src
fi
src=$(ls -d "$out"/freetype-*/ | head -1)
emcmake cmake -S "$src" -B "$out/freetype-build" -G Ninja -DCMAKE_BUILD_TYPE=Release \
    -DCMAKE_INSTALL_PREFIX="$out/freetype" -DBUILD_SHARED_LIBS=OFF \
    -DFT_DISABLE_ZLIB=ON -DFT_DISABLE_BZIP2=ON -DFT_DISABLE_PNG=ON \
    -DFT_DISABLE_HARFBUZZ=ON -DFT_DISABLE_BROTLI=ON
cmake --build "$out/freetype-build" -j "$(nproc)"
cmake --install "$out/freetype-build" >/dev/null
