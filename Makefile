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

.PHONY: all deps configure build run test unit-test asan-test tsan-test fuzz e2e bench install clean

all: build

deps:
	@missing=""; for p in $(PACKAGES); do \
	  dpkg-query -W -f='$${Status}' $$p 2>/dev/null | grep -q "install ok installed" || missing="$$missing $$p"; \
	done; \
	if [ -n "$$missing" ]; then \
	  echo "Installing:$$missing"; \
	  if [ "$$(id -u)" = 0 ]; then sudo=""; else sudo="sudo"; fi; \
	  $$sudo apt-get update -qq && DEBIAN_FRONTEND=noninteractive $$sudo apt-get install -y -qq $$missing; \
	fi

$(BUILD)/build.ninja: | deps
	cmake -S . -B $(BUILD) -G Ninja -DCMAKE_BUILD_TYPE=Release

configure: deps $(BUILD)/build.ninja

build: configure
	cmake --build $(BUILD) -j $(JOBS)

run: build
	./$(BUILD)/orvanel

# Every test: the release build's unit tests, the sanitizer builds, a short fuzz run and
# the end-to-end run of the real binary.
test: deps unit-test asan-test tsan-test fuzz e2e

unit-test: build
	cd $(BUILD) && ctest --output-on-failure -j $(JOBS)

asan-test: deps
	cmake -S . -B build-asan -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DORVANEL_SANITIZE=address,undefined \
	  -DORVANEL_APP=OFF -DORVANEL_TOOLS=OFF -DORVANEL_BENCH=OFF
	cmake --build build-asan -j $(JOBS)
	cd build-asan && ctest --output-on-failure -j $(JOBS)

# The tests that run the audio output thread, under ThreadSanitizer.
tsan-test: deps
	cmake -S . -B build-tsan -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DORVANEL_SANITIZE=thread \
	  -DORVANEL_APP=OFF -DORVANEL_TOOLS=OFF -DORVANEL_BENCH=OFF
	cmake --build build-tsan -j $(JOBS) --target music_tests
	cd build-tsan && ctest --output-on-failure -j $(JOBS) -R '^Threaded'

# The XM loader and player under libFuzzer with AddressSanitizer and UBSan.
fuzz: deps
	bash fuzz/run.sh $(SECONDS)

e2e: build
	bash tests/e2e/run.sh $(BUILD)

bench: build
	@for b in $(BUILD)/bench/bench_*; do [ -x "$$b" ] && "$$b" || exit 1; done

install: build
	cmake --install $(BUILD) --prefix $(PREFIX)

clean:
	rm -rf $(BUILD) build-asan build-tsan build-fuzz
