# The two set-up commands: `make run` and `make test`. Both install the Debian packages
# that are missing (apt-get, with sudo when not root), configure with CMake and Ninja,
# and build into build/.
SHELL := /bin/bash
BUILD ?= build
JOBS ?= $(shell nproc)
SECONDS ?= 60
PREFIX ?= /usr/local

PACKAGES := cmake ninja-build g++ pkg-config libsdl2-dev libfreetype-dev fonts-wine \
            libgtest-dev libgmock-dev libbenchmark-dev libpng-dev clang libclang-rt-14-dev \
            libavcodec-dev libavformat-dev libavutil-dev libswresample-dev libswscale-dev \
            xvfb xdotool x11-apps x11-utils python3
# The aarch64 cross build: Debian's cross compiler, qemu's user-mode emulator and the
# arm64 libraries the unit tests link (GoogleTest is compiled from libgtest-dev's sources).
CROSS_PACKAGES := g++-aarch64-linux-gnu qemu-user-static libfreetype-dev:arm64 libpng-dev:arm64
# The page: Debian's emscripten (its node modules need acorn), and for the browser test
# headless Chromium driven through its WebDriver by python3-selenium. dpkg-dev unpacks
# the FreeType source the page is built with.
WEB_PACKAGES := emscripten node-acorn dpkg-dev chromium chromium-driver python3-selenium
WEB_BUILD ?= build-web
WEB_DEPS ?= build-web-deps
EMENV := NODE_PATH=/usr/share/nodejs

.PHONY: all format deps deps-cross deps-web configure build run test unit-test asan-test tsan-test test-arm64 fuzz e2e bench install clean \
        web serve-web web-test

all: build

# Installs the packages of $(1) that are missing; arm64 ones switch on the architecture.
define install_missing
	@missing=""; for p in $(1); do \
	  dpkg-query -W -f='$${Status}' $$p 2>/dev/null | grep -q "install ok installed" || missing="$$missing $$p"; \
	done; \
	if [ -n "$$missing" ]; then \
	  echo "Installing:$$missing"; \
	  if [ "$$(id -u)" = 0 ]; then sudo=""; else sudo="sudo"; fi; \
	  case "$$missing" in *:arm64*) \
	    dpkg --print-foreign-architectures | grep -qx arm64 || $$sudo dpkg --add-architecture arm64;; \
	  esac; \
	  $$sudo apt-get update -qq && DEBIAN_FRONTEND=noninteractive $$sudo apt-get install -y -qq --no-remove $$missing; \
	fi
endef

deps:
	$(call install_missing,$(PACKAGES))

# Only the tests need the cross compiler and the emulator.
deps-cross: deps
	$(call install_missing,$(CROSS_PACKAGES))

$(BUILD)/build.ninja: | deps
	cmake -S . -B $(BUILD) -G Ninja -DCMAKE_BUILD_TYPE=Release

configure: deps $(BUILD)/build.ninja

build: configure
	cmake --build $(BUILD) -j $(JOBS)

run: build
	./$(BUILD)/orvanel

# Every test: the release build's unit tests, the sanitizer builds, a short fuzz run and
# the end-to-end run of the real binary.
test: deps unit-test asan-test tsan-test test-arm64 fuzz e2e web-test

unit-test: build
	cd $(BUILD) && ctest --output-on-failure -j $(JOBS)

asan-test: deps
	cmake -S . -B build-asan -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DORVANEL_SANITIZE=address,undefined \
	  -DORVANEL_APP=OFF -DORVANEL_TOOLS=OFF -DORVANEL_BENCH=OFF
	cmake --build build-asan -j $(JOBS)
	cd build-asan && ctest --output-on-failure -j $(JOBS)

# The tests that run the audio output thread or the raster band workers, under ThreadSanitizer.
tsan-test: deps
	cmake -S . -B build-tsan -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DORVANEL_SANITIZE=thread \
	  -DORVANEL_APP=OFF -DORVANEL_TOOLS=OFF -DORVANEL_BENCH=OFF
	cmake --build build-tsan -j $(JOBS) --target audio_tests platform_raster_tests
	cd build-tsan && ctest --output-on-failure -j $(JOBS) -R '^(Threaded|RasterBands|RasterQueue)'

# The libraries and unit tests cross-built for aarch64 and run under qemu's user-mode
# emulator, against the same goldens and checksums as on x86-64.
test-arm64: deps-cross
	cmake -S . -B build-arm64 -G Ninja -DCMAKE_BUILD_TYPE=Release -DCMAKE_TOOLCHAIN_FILE=cmake/aarch64-linux-gnu.cmake \
	  -DORVANEL_APP=OFF -DORVANEL_TOOLS=OFF -DORVANEL_BENCH=OFF
	cmake --build build-arm64 -j $(JOBS)
	cd build-arm64 && ctest --output-on-failure -j $(JOBS)

# The XM loader and player under libFuzzer with AddressSanitizer and UBSan.
fuzz: deps
	bash fuzz/run.sh $(SECONDS)

e2e: build
	bash tests/e2e/run.sh $(BUILD)

bench: build
	@for b in $(BUILD)/bench/bench_*; do [ -x "$$b" ] && "$$b" || exit 1; done

install: build
	cmake --install $(BUILD) --prefix $(PREFIX)

# ---- the page ------------------------------------------------------------------------
# FreeType for WebAssembly is built from Debian's own source package: Debian ships no
# emscripten port of it. The source entry added for that names Debian's archive only.
deps-web: deps
	$(call install_missing,$(WEB_PACKAGES))
	@if ! apt-get source --print-uris freetype >/dev/null 2>&1; then \
	  if [ "$$(id -u)" = 0 ]; then sudo=""; else sudo="sudo"; fi; \
	  codename=$$(. /etc/os-release && echo $$VERSION_CODENAME); \
	  printf 'Types: deb-src\nURIs: http://deb.debian.org/debian\nSuites: %s\nComponents: main\nSigned-By: /usr/share/keyrings/debian-archive-keyring.gpg\n' \
	    "$$codename" | $$sudo tee /etc/apt/sources.list.d/orvanel-deb-src.sources >/dev/null; \
	  $$sudo apt-get update -qq; \
	fi

$(WEB_DEPS)/freetype/lib/libfreetype.a: | deps-web
	bash cmake/web/build_freetype.sh $(WEB_DEPS)

# The data is embedded by the native build's embed.
$(WEB_DEPS)/cmake/build.ninja: $(WEB_DEPS)/freetype/lib/libfreetype.a | deps-web $(BUILD)/build.ninja
	cmake --build $(BUILD) -j $(JOBS) --target embed
	$(EMENV) emcmake cmake -S . -B $(WEB_DEPS)/cmake -G Ninja -DCMAKE_BUILD_TYPE=Release \
	  -DORVANEL_WEB_OUT=$(CURDIR)/$(WEB_BUILD) \
	  -DORVANEL_APP=OFF -DORVANEL_TOOLS=OFF -DORVANEL_TESTS=OFF -DORVANEL_BENCH=OFF \
	  -DORVANEL_EMBED_TOOL=$(CURDIR)/$(BUILD)/tools/embed/embed \
	  -DORVANEL_BOLD_FACE=$$(ls /usr/share/wine/fonts/tahomabd.ttf /usr/share/fonts/truetype/wine/tahomabd.ttf 2>/dev/null | head -1) \
	  -DFREETYPE_INCLUDE_DIR_ft2build=$(CURDIR)/$(WEB_DEPS)/freetype/include/freetype2 \
	  -DFREETYPE_INCLUDE_DIR_freetype2=$(CURDIR)/$(WEB_DEPS)/freetype/include/freetype2 \
	  -DFREETYPE_LIBRARY=$(CURDIR)/$(WEB_DEPS)/freetype/lib/libfreetype.a

# build-web/ holds the whole page and nothing else: copy the folder to any static host.
# The CMake build and FreeType live in build-web-deps/.
web: deps-web $(WEB_DEPS)/cmake/build.ninja
	$(EMENV) cmake --build $(WEB_DEPS)/cmake -j $(JOBS) --target orvanel-web

serve-web: web
	/usr/bin/python3 tests/web/serve.py $(WEB_BUILD)

# The page in headless Chromium against the native capture of the same tree.
web-test: web build
	/usr/bin/python3 tests/web/web_test.py $(WEB_BUILD) $(BUILD)

# Rewrites every C++ file in the style .clang-format states.
format:
	$(call install_missing,clang-format)
	git ls-files '*.cpp' '*.h' | xargs clang-format -i

clean:
	rm -rf $(BUILD) build-asan build-tsan build-arm64 build-fuzz $(WEB_BUILD) $(WEB_DEPS)
