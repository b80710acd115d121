# Tavlo: build, test and benchmark entry points.
BUILD_DEBUG   ?= build/debug
BUILD_RELEASE ?= build/release
JOBS          ?= $(shell nproc)
CMAKE_FLAGS   ?=

.PHONY: deps test bench build clean

deps:
	bash scripts/install-deps.sh

# Debug build with AddressSanitizer and UndefinedBehaviorSanitizer, then every test.
test: deps
	cmake -S . -B $(BUILD_DEBUG) -G Ninja -DCMAKE_BUILD_TYPE=Debug -DTAVLO_SANITIZE=ON $(CMAKE_FLAGS)
	cmake --build $(BUILD_DEBUG) -j $(JOBS)
	bash scripts/run-tests.sh $(BUILD_DEBUG)

build: deps
	cmake -S . -B $(BUILD_RELEASE) -G Ninja -DCMAKE_BUILD_TYPE=Release $(CMAKE_FLAGS)
	cmake --build $(BUILD_RELEASE) -j $(JOBS)

# Release build; runs every benchmark program.
bench: build
	@for b in $(BUILD_RELEASE)/bench/*Bench; do echo "== $$b"; $$b || exit 1; done

clean:
	rm -rf build
