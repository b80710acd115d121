# Tavlo: build, test and benchmark entry points.
BUILD_DEBUG   ?= build/debug
BUILD_RELEASE ?= build/release
JOBS          ?= $(shell nproc)
BUILD_FUZZ    ?= build/fuzz
FUZZ_SECONDS  ?= 60
CMAKE_FLAGS   ?=
# Where make install puts Tavlo; set when the release build is configured. DESTDIR, when given,
# is put in front of every installed path (staging, packaging).
PREFIX        ?= /usr/local
DESTDIR       ?=

.PHONY: deps test bench build run fuzz install uninstall deb clean

deps:
	bash scripts/install-deps.sh

# Format check, then a debug build with AddressSanitizer and UndefinedBehaviorSanitizer, then
# every test (LeakSanitizer on).
test: deps
	bash scripts/check-format.sh
	cmake -S . -B $(BUILD_DEBUG) -G Ninja -DCMAKE_BUILD_TYPE=Debug -DTAVLO_SANITIZE=ON $(CMAKE_FLAGS)
	cmake --build $(BUILD_DEBUG) -j $(JOBS)
	bash scripts/run-tests.sh $(BUILD_DEBUG)

CONFIGURE_RELEASE = cmake -S . -B $(BUILD_RELEASE) -G Ninja -DCMAKE_BUILD_TYPE=Release \
	-DCMAKE_INSTALL_PREFIX="$(abspath $(PREFIX))" $(CMAKE_FLAGS)

build: deps
	$(CONFIGURE_RELEASE)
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

# Release build of the program and its icons, installed under PREFIX (and DESTDIR). Installing
# to the real prefix also refreshes the desktop's handler list and icon cache.
install: deps
	$(CONFIGURE_RELEASE)
	cmake --build $(BUILD_RELEASE) -j $(JOBS) --target tavlo tavlo-icon-files
	DESTDIR="$(DESTDIR)" cmake --install $(BUILD_RELEASE)

# Removes what the last make install from this build wrote (its install_manifest.txt); give the
# same DESTDIR.
uninstall:
	DESTDIR="$(DESTDIR)" cmake --build $(BUILD_RELEASE) --target uninstall

# The Debian package from a release build, in $(BUILD_RELEASE)/packages (Debian's file name,
# tavlo_<version>_<arch>.deb); install it with apt install ./tavlo_*.deb.
deb: deps
	$(CONFIGURE_RELEASE)
	cmake --build $(BUILD_RELEASE) -j $(JOBS) --target tavlo tavlo-icon-files
	cd $(BUILD_RELEASE) && cpack -G DEB -B "$(abspath $(BUILD_RELEASE))/packages"

clean:
	rm -rf build
