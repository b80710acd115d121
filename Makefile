# Tavlo: build, test and benchmark entry points.
BUILD_DEBUG   ?= build/debug
BUILD_RELEASE ?= build/release
JOBS          ?= $(shell nproc)
BUILD_FUZZ    ?= build/fuzz
FUZZ_SECONDS  ?= 60
CMAKE_FLAGS   ?=

.PHONY: deps test bench build run fuzz clean

deps:
	bash scripts/install-deps.sh

# Format check, then a debug build with AddressSanitizer and UndefinedBehaviorSanitizer, then
# every test (LeakSanitizer on).
test: deps
	bash scripts/check-format.sh
	cmake -S . -B $(BUILD_DEBUG) -G Ninja -DCMAKE_BUILD_TYPE=Debug -DTAVLO_SANITIZE=ON $(CMAKE_FLAGS)
	cmake --build $(BUILD_DEBUG) -j $(JOBS)
	bash scripts/run-tests.sh $(BUILD_DEBUG)

build: deps
	cmake -S . -B $(BUILD_RELEASE) -G Ninja -DCMAKE_BUILD_TYPE=Release $(CMAKE_FLAGS)
	cmake --build $(BUILD_RELEASE) -j $(JOBS)

# Release build, then starts Tavlo with ARGS (for example ARGS=--desktop=sim).
ARGS ?=
run: build
	$(BUILD_RELEASE)/Tavlo/main/tavlo $(ARGS)

# Release build; runs every benchmark program.
bench: build
	@for b in $(BUILD_RELEASE)/bench/*Bench; do echo "== $$b"; $$b || exit 1; done

# libFuzzer targets (clang) for every decoder of outside data (fuzz/*Fuzz.cpp, seeds in
# fuzz/corpus/); each runs for FUZZ_SECONDS and its inputs per second are listed at the end.
# Not part of test.
fuzz: deps
	cmake -S . -B $(BUILD_FUZZ) -G Ninja -DCMAKE_BUILD_TYPE=Debug -DCMAKE_CXX_COMPILER=clang++ -DTAVLO_FUZZ=ON -DTAVLO_BENCH=OFF $(CMAKE_FLAGS)
	cmake --build $(BUILD_FUZZ) -j $(JOBS)
	bash scripts/run-fuzz.sh $(BUILD_FUZZ) $(FUZZ_SECONDS)

clean:
	rm -rf build
